# The browser page, tunepak.html: both programs built as WebAssembly modules
# that the page makes anew for each run, as a shell starts a program, and
# put together with the page into one file that needs no server.
foreach(program tunepak cvdinfo)
  set_target_properties(${program} PROPERTIES SUFFIX .js)
  target_link_options(${program} PRIVATE
    -sMODULARIZE -sEXPORT_NAME=create_${program} -sSINGLE_FILE
    -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME -sALLOW_MEMORY_GROWTH
    -sMAXIMUM_MEMORY=2GB -sEXPORTED_RUNTIME_METHODS=FS
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_exit)
endforeach()
target_sources(cvdinfo PRIVATE web/page_tools.cc)

add_custom_command(
  OUTPUT tunepak.html
  COMMAND ${CMAKE_COMMAND}
          -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/page.html
          -Dstyle=${CMAKE_CURRENT_SOURCE_DIR}/web/page.css
          -Dscript=${CMAKE_CURRENT_SOURCE_DIR}/web/page.js
          -Dtunepak=$<TARGET_FILE:tunepak> -Dcvdinfo=$<TARGET_FILE:cvdinfo>
          -DOUTPUT=tunepak.html -P ${CMAKE_CURRENT_SOURCE_DIR}/web/assemble.cmake
  DEPENDS web/page.html web/page.css web/page.js web/assemble.cmake tunepak
          cvdinfo
  COMMENT "Putting tunepak.html together")
add_custom_target(page ALL DEPENDS tunepak.html)
