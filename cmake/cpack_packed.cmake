# Run by cpack on the packages it has made, before it copies them out: the
# .deb gets the Static-Built-Using field, which CPack has no variable for.
foreach(package ${CPACK_PACKAGE_FILES})
  if(package MATCHES "\\.deb$")
    execute_process(
      COMMAND ${CPACK_TUNEPAK_PYTHON}
              ${CPACK_TUNEPAK_SOURCE_DIR}/cmake/debian_control_field.py
              ${package} Static-Built-Using "${CPACK_TUNEPAK_STATIC_BUILT_USING}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
