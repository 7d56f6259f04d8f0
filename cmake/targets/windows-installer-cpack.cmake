# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE of
# windows-installer.cmake): the installer's own name, and its files straight
# in the install folder, without the zip's top folder.
# The changelog's time (cmake/reproducible.cmake) from the start, before CPack
# installs and strips the program: strip writes the PE header's time stamp
# anew, from SOURCE_DATE_EPOCH where it is set, else from the clock.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KELVO_SOURCE_DATE_EPOCH})
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-windows-x64-setup")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
