# Run by cpack on the files it has staged, before it packs them: what only
# the packages hold joins what `cmake --install` puts there, the manual
# pages are compressed as Debian wants them, and the folders are made
# readable by all, as the system's own folders are, whatever the umask of
# the one who builds.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

if(CPACK_TUNEPAK_PAGE AND NOT EXISTS "${CPACK_TUNEPAK_PAGE}")
  message(FATAL_ERROR "${CPACK_TUNEPAK_PAGE} is not built: run "
                      "cmake --workflow --preset web first")
endif()
set(packaged ${CPACK_TUNEPAK_PACKAGED})
while(packaged)
  list(POP_FRONT packaged file folder)
  file(COPY ${file} DESTINATION ${root}/${folder}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endwhile()
if(CPACK_TUNEPAK_MANDIR)
  file(GLOB pages ${root}/${CPACK_TUNEPAK_MANDIR}/*.1)
  foreach(page ${pages})
    # No name or time in the header, so that two builds give the same bytes.
    execute_process(COMMAND ${CPACK_TUNEPAK_GZIP} -9nf ${page}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)

# A build's folder holds the packages of one version only: those of another
# would be taken for them by a name such as tunepak_*.deb.
file(GLOB others ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_*.deb
                 ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-*.zip)
if(others)
  file(REMOVE ${others})
endif()
