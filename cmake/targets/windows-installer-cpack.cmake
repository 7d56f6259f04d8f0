# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE of
# windows-installer.cmake): the installer's own name, and its files straight
# in the install folder, without the zip's top folder.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-windows-x64-setup")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
