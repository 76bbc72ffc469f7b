# Read by cpack as it packs. Every time that a package holds is that of the
# commit the sources are of (a tarball's too, wherever it is unpacked),
# unless SOURCE_DATE_EPOCH gives another, so that two builds of one commit
# give packages that are the same to the byte. A zip file holds local times,
# so the time zone is fixed as well.
include(${CPACK_TUNEPAK_SOURCE_DIR}/cmake/package_version.cmake)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  tunepak_source_commit(${CPACK_TUNEPAK_SOURCE_DIR} "${CPACK_TUNEPAK_GIT}" _
                        commit_time _)
  if(commit_time STREQUAL "")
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
tunepak_package_version(${CPACK_TUNEPAK_SOURCE_DIR} ${CPACK_TUNEPAK_RELEASE}
                        "${CPACK_TUNEPAK_GIT}" version _)
if(NOT version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "The build was configured as version "
                      "${CPACK_PACKAGE_VERSION}, the sources are now "
                      "${version}: configure again (cmake --preset ...)")
endif()
