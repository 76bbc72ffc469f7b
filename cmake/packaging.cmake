# Installing and packaging. `cmake --install` puts the programs, their manual
# pages and the browser page, where it is built, under GNUInstallDirs' folders
# of any prefix. The packages add their own files as cpack stages them
# (cmake/cpack_staged.cmake). On Linux, a .deb: the manual pages compressed,
# the README and the user's guide, and the licence and changelog where Debian
# keeps them, the JSON Schema of cvdinfo --json and lintian's overrides. On
# Windows, a .zip: the programs beside a README.txt for Windows users, the
# README and the user's guide, the licence, the schema and the page, and the
# example in a folder of its own.

include(GNUInstallDirs)
include(cmake/package_version.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             CHANGELOG.md LICENSE README.md cmake/debian_changelog.py
             cmake/copyright-static.in doc/cvdinfo.schema.json
             doc/README-windows.txt doc/guide.md)

find_package(Git QUIET)
tunepak_package_version(${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_VERSION}
                        "${GIT_EXECUTABLE}" package_version commit_time)
message(STATUS "The packages' version: ${package_version}")
set(CPACK_PACKAGE_VERSION ${package_version})
# cpack finds it again, and refuses to name a tree that has changed since.
set(CPACK_TUNEPAK_RELEASE ${PROJECT_VERSION})
set(CPACK_TUNEPAK_GIT "${GIT_EXECUTABLE}")
set(CPACK_PACKAGE_CONTACT "tunepak developers <tunepak@example.org>" CACHE
    STRING "The packages' maintainer, as \"Name <address>\"")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Packs an MMF sound file into a CVD bell database file, and back")
set(CPACK_PACKAGE_DESCRIPTION [[
tunepak packs one MMF sound file, a ringtone, into a CVD file: the small bell
database that a phone's software takes, holding one entry with the bell's
name, an optional memo and the sound's bytes, unchanged. Every read and write
is checked, a failure is reported plainly, and no input is ever written to.

Its companion cvdinfo checks every byte of a CVD file's layout, lists what
the file holds, and takes the sound back out.]])

# The latest release in CHANGELOG.md must be this version; its date is the
# manual pages' date.
file(STRINGS CHANGELOG.md release REGEX "^## \\[[0-9]" LIMIT_COUNT 1)
if(NOT release MATCHES "^## \\[([^]]+)\\] - ([0-9-]+)$")
  message(FATAL_ERROR "CHANGELOG.md has no release such as "
                      "\"## [${PROJECT_VERSION}] - 2026-12-22\"")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's latest release is ${CMAKE_MATCH_1}, "
                      "the project's version ${PROJECT_VERSION}")
endif()
set(RELEASE_DATE ${CMAKE_MATCH_2})

set(package_files ${CMAKE_BINARY_DIR}/package)

# The browser page is built by Emscripten in a build of its own (the preset
# "web"); the packages take it from there, and are not made without it.
set(TUNEPAK_PAGE "" CACHE FILEPATH
    "tunepak.html, as the web preset builds it, for the packages to hold")
if(WIN32)
  set(page_folder .)
else()
  set(page_folder ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
endif()
if(TUNEPAK_PAGE)
  # Installed where it is built; cpack refuses to pack without it.
  install(FILES ${TUNEPAK_PAGE} DESTINATION ${page_folder} OPTIONAL)
  set(CPACK_TUNEPAK_PAGE ${TUNEPAK_PAGE})
endif()
# What the packages hold beside what is installed: pairs of a file and the
# folder that it goes to, under the packages' prefix.
set(CPACK_TUNEPAK_PACKAGED "")
file(READ LICENSE license)

if(WIN32)
  # Notepad of every Windows version shows CR LF line ends, not LF alone.
  file(READ doc/README-windows.txt windows_readme)
  file(READ README.md readme)
  file(READ doc/guide.md guide)
  foreach(text windows_readme readme guide license)
    string(REPLACE "\r\n" "\n" ${text} "${${text}}")  # a CR LF checkout
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
  file(WRITE ${package_files}/README.txt "${windows_readme}")
  file(WRITE ${package_files}/README.md "${readme}")
  file(WRITE ${package_files}/guide.md "${guide}")
  file(WRITE ${package_files}/LICENSE "${license}")
  install(TARGETS tunepak cvdinfo RUNTIME DESTINATION .)
  foreach(file ${package_files}/README.txt ${package_files}/README.md
               ${package_files}/guide.md ${package_files}/LICENSE
               ${CMAKE_CURRENT_SOURCE_DIR}/doc/cvdinfo.schema.json)
    list(APPEND CPACK_TUNEPAK_PACKAGED ${file} .)
  endforeach()
  # The example's memo.txt would be the memo of every bell packed in the
  # programs' folder: it is kept in a folder of its own, with its sound.
  foreach(file song.mmf memo.txt)
    list(APPEND CPACK_TUNEPAK_PACKAGED
         ${CMAKE_CURRENT_SOURCE_DIR}/examples/${file} example)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  # The files at the top, as README.txt's steps have them once unpacked into
  # C:\tunepak; Explorer's "Extract All..." puts them into a folder already.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SYSTEM_NAME win32)
else()
  find_program(GZIP gzip REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # Debian's copyright file, in its machine-readable form, from LICENSE:
  # the holder from its copyright line, and the terms that follow it.
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n\n(.*)" _ "${license}")
  set(holder ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(static_parts "")
  if(TUNEPAK_STATIC)
    # The libraries that static programs hold: their sources and versions
    # in the control file, their terms in the copyright file.
    include(cmake/static_built_using.cmake)
    tunepak_static_built_using(static_built_using static_sources)
    if(static_built_using)
      list(JOIN static_sources " and " sources)
      file(READ cmake/copyright-static.in static_parts)
      string(REPLACE "@SOURCES@" "${sources}" static_parts "${static_parts}")
      string(REPLACE "@HOLDER@" "${holder}" static_parts "${static_parts}")
      set(CPACK_TUNEPAK_STATIC_BUILT_USING "${static_built_using}")
      set(CPACK_POST_BUILD_SCRIPTS
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_packed.cmake)
      set(CPACK_TUNEPAK_PYTHON ${Python3_EXECUTABLE})
    endif()
  endif()
  file(WRITE ${package_files}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
${static_parts}")
  # A build of another commit than the release's, or of changes not
  # committed, gets an entry of its own.
  set(snapshot "")
  if(commit_time)
    set(snapshot ${package_version} ${commit_time})
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.py
            ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_NAME}
            "${CPACK_PACKAGE_CONTACT}" ${snapshot}
    OUTPUT_FILE ${package_files}/changelog COMMAND_ERROR_IS_FATAL ANY)
  foreach(page tunepak.1 cvdinfo.1)
    configure_file(doc/${page}.in ${package_files}/${page} @ONLY)
  endforeach()
  configure_file(README.md ${package_files}/README.md COPYONLY)
  configure_file(doc/guide.md ${package_files}/guide.md COPYONLY)
  # Compressed as Debian wants them, without a name or time in the header.
  foreach(file changelog README.md guide.md)
    execute_process(COMMAND ${GZIP} -9nkf ${package_files}/${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(CPACK_TUNEPAK_GZIP ${GZIP})
  set(CPACK_TUNEPAK_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)

  install(TARGETS tunepak cvdinfo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${package_files}/tunepak.1 ${package_files}/cvdinfo.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(TUNEPAK_STATIC)
    set(overrides cmake/lintian-overrides)
  else()
    set(overrides cmake/lintian-overrides-dynamic)
  endif()
  # lintian reads a package's overrides from a file of the package's name.
  configure_file(${overrides} ${package_files}/lintian/tunepak COPYONLY)
  list(APPEND CPACK_TUNEPAK_PACKAGED
       ${package_files}/README.md.gz ${CMAKE_INSTALL_DOCDIR}
       ${package_files}/guide.md.gz ${CMAKE_INSTALL_DOCDIR}
       ${package_files}/copyright ${CMAKE_INSTALL_DOCDIR}
       ${package_files}/changelog.gz ${CMAKE_INSTALL_DOCDIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/doc/cvdinfo.schema.json
       ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}
       ${package_files}/lintian/tunepak
       ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # none when linked statically
endif()

# Two builds of one commit give the same packages: see the two files.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_staged.cmake)
set(CPACK_TUNEPAK_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_STRIP_FILES ON)
include(CPack)
