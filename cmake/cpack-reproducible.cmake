# Run by cpack (CPACK_PRE_BUILD_SCRIPTS of reproducible.cmake) on the staged
# files of a package, before it packs them: each file and folder gets the
# changelog's time, and the modes that the builder's umask left are made
# those of umask 022 (a folder or file its owner can read is readable by all,
# nothing is writable by others). The archive writers then see the same
# files in every build; they take their own members' times (a .deb's
# control.tar) from SOURCE_DATE_EPOCH.
if(NOT CPACK_KELVO_SOURCE_DATE_EPOCH)
  message(FATAL_ERROR "cpack-reproducible: no CPACK_KELVO_SOURCE_DATE_EPOCH")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KELVO_SOURCE_DATE_EPOCH})
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
if(NOT IS_DIRECTORY "${staged}")
  message(FATAL_ERROR "cpack-reproducible: no staging folder '${staged}'")
endif()
execute_process(
  COMMAND find ${staged} ! -type l -exec chmod go=u,go-w {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find ${staged} -exec touch -h -d @${CPACK_KELVO_SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
