# Run by cpack on the files it has staged, before it packs them. The folders
# were made under the umask of the one who builds; in the package they are
# readable by all, as the system's own folders are.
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
