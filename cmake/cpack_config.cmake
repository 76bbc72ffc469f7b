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

# The version was found when the build was configured; a commit, a tag or a
# change since then would make the packages' name a lie.
include(${CPACK_TUNEPAK_SOURCE_DIR}/cmake/package_version.cmake)
tunepak_package_version(${CPACK_TUNEPAK_SOURCE_DIR} ${CPACK_TUNEPAK_RELEASE}
                        "${CPACK_TUNEPAK_GIT}" version _)
if(NOT version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "The build was configured as version "
                      "${CPACK_PACKAGE_VERSION}, the sources are now "
                      "${version}: configure again (cmake --preset ...)")
endif()
