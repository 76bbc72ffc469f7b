# The Debian source packages, and their exact versions, of the libraries that
# a static program holds, for the .deb's Static-Built-Using field: each
# library as the compiler finds it, traced by dpkg to its package.

# Sets `out_field` to "glibc (= 2.36-9), gcc-12 (= 12.2.0-14)" or the like,
# and `out_sources` to the sources' names; both empty without dpkg.
function(tunepak_static_built_using out_field out_sources)
  set(${out_field} "" PARENT_SCOPE)
  set(${out_sources} "" PARENT_SCOPE)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT DPKG_QUERY)
    message(WARNING "No dpkg-query: the .deb names no Static-Built-Using")
    return()
  endif()
  set(field "")
  set(sources "")
  # The C and C++ libraries, and the compiler's own runtime.
  foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH ${path} path)
    execute_process(COMMAND ${DPKG_QUERY} -S ${path}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
      message(FATAL_ERROR "No Debian package holds ${path}, which the "
                          "programs are linked with statically")
    endif()
    execute_process(COMMAND ${DPKG_QUERY} -W
                            "-f=\${source:Package} (= \${source:Version})"
                            ${CMAKE_MATCH_1}${CMAKE_MATCH_2}
                    OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
    if(NOT source IN_LIST field)
      list(APPEND field "${source}")
      string(REGEX REPLACE " .*" "" name "${source}")
      list(APPEND sources ${name})
    endif()
  endforeach()
  list(JOIN field ", " field)
  set(${out_field} "${field}" PARENT_SCOPE)
  set(${out_sources} "${sources}" PARENT_SCOPE)
endfunction()
