# Read by cpack as it packs. Every time that a package holds is the last
# commit's, unless SOURCE_DATE_EPOCH gives another, so that two builds of one
# commit give packages that are the same to the byte. A zip file holds local
# times, so the time zone is fixed as well.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${CPACK_TUNEPAK_SOURCE_DIR}
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT commit_time MATCHES "^[0-9]+$")
    message(WARNING "No commit to take the packages' times from (no git, or "
                    "no history): they take the time of packing, unless "
                    "SOURCE_DATE_EPOCH is set.")
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
set(ENV{TZ} UTC)
