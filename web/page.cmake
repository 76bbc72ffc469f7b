# The browser page, tunepak.html: the library's packing and listing, and
# the programs' words, built as one WebAssembly module that the page's
# worker makes once and calls, and put together with the page and the
# worker's script into one file that needs no server.
add_executable(page_tools web/page_tools.cc app/console.cc app/cvd_file.cc
                          app/data_note.cc ${cvdinfo_forms}
                          app/extraction.cc app/messages.cc)
target_link_libraries(page_tools PRIVATE belldb tunepak_platform
                                         tunepak_options)
target_link_options(page_tools PRIVATE
  --no-entry -sMODULARIZE -sEXPORT_NAME=create_tools -sSINGLE_FILE
  -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH -sMAXIMUM_MEMORY=2GB
  -sEXPORTED_FUNCTIONS=_malloc,_free)
set_target_properties(page_tools PROPERTIES SUFFIX .js)

add_custom_command(
  OUTPUT tunepak.html
  COMMAND ${CMAKE_COMMAND}
          -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/page.html
          -Dstyle=${CMAKE_CURRENT_SOURCE_DIR}/web/page.css
          -Dscript=${CMAKE_CURRENT_SOURCE_DIR}/web/page.js
          -Dringtone=${CMAKE_CURRENT_SOURCE_DIR}/web/ringtone.js
          -Dlowpass=${CMAKE_CURRENT_SOURCE_DIR}/web/low_pass.js
          -Dtools=$<TARGET_FILE:page_tools>
          -Dworker=${CMAKE_CURRENT_SOURCE_DIR}/web/tools_worker.js
          -DOUTPUT=tunepak.html -P ${CMAKE_CURRENT_SOURCE_DIR}/web/assemble.cmake
  DEPENDS web/page.html web/page.css web/page.js web/tools_worker.js
          web/ringtone.js web/low_pass.js
          web/assemble.cmake
          page_tools
  COMMENT "Putting tunepak.html together"
  VERBATIM)
add_custom_target(page ALL DEPENDS tunepak.html)

# The page's test drives it in Chromium and in Firefox, with puppeteer-core as the lock
# file gives it, and compares what it makes with the native programs'
# files. Its screenshots are kept in the build's folder.
if(BUILD_TESTING)
  set(TUNEPAK_NATIVE_PROGRAM "" CACHE FILEPATH
      "A native build of tunepak to compare the page's files with")
  set(TUNEPAK_NATIVE_CVDINFO "" CACHE FILEPATH
      "A native build of cvdinfo to compare the page's listings with")
  if(NOT TUNEPAK_NATIVE_PROGRAM OR NOT TUNEPAK_NATIVE_CVDINFO)
    message(FATAL_ERROR "The page's test needs TUNEPAK_NATIVE_PROGRAM and "
                        "TUNEPAK_NATIVE_CVDINFO, native builds of both "
                        "programs; or configure with BUILD_TESTING=OFF")
  endif()
  find_program(NODE node REQUIRED)
  find_program(NPM npm REQUIRED)
  add_test(NAME page.packages
           COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/web)
  set_tests_properties(page.packages PROPERTIES FIXTURES_SETUP page_packages)
  add_test(NAME page
           COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js
                   ${CMAKE_CURRENT_BINARY_DIR}/tunepak.html
                   ${TUNEPAK_NATIVE_PROGRAM} ${TUNEPAK_NATIVE_CVDINFO}
                   ${CMAKE_CURRENT_BINARY_DIR}/screenshots)
  set_tests_properties(page PROPERTIES FIXTURES_REQUIRED page_packages)
  # The same in Firefox, skipped where there is none.
  add_test(NAME page.firefox
           COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js
                   ${CMAKE_CURRENT_BINARY_DIR}/tunepak.html
                   ${TUNEPAK_NATIVE_PROGRAM} ${TUNEPAK_NATIVE_CVDINFO}
                   ${CMAKE_CURRENT_BINARY_DIR}/screenshots-firefox)
  set_tests_properties(page.firefox PROPERTIES
                       FIXTURES_REQUIRED page_packages
                       ENVIRONMENT TUNEPAK_BROWSER=firefox
                       SKIP_RETURN_CODE 77)
endif()
