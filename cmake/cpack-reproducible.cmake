# Run by cpack on each package (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS of reproducible.cmake).
#
# Before it packs: each staged file and folder gets the changelog's time, and
# the modes that the builder's umask left are made those of umask 022 (what
# its owner can read, all can; nothing is writable by others). The archive
# writers then see the same files in every build; they take their own
# members' times (a .deb's control.tar) from SOURCE_DATE_EPOCH.
#
# After: a zip is written once more, its entries in bytewise order of their
# names (CPack's follow the order in which the file system lists a folder,
# which differs from one file system to another), its times in UTC and no
# extra fields (of owners, or of times beyond the zip's own).
if(NOT CPACK_KELVO_SOURCE_DATE_EPOCH)
  message(FATAL_ERROR "cpack-reproducible: no CPACK_KELVO_SOURCE_DATE_EPOCH")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KELVO_SOURCE_DATE_EPOCH})

if(NOT DEFINED CPACK_PACKAGE_FILES)
  set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
  if(NOT IS_DIRECTORY "${staged}")
    message(FATAL_ERROR "cpack-reproducible: no staging folder '${staged}'")
  endif()
  execute_process(COMMAND find ${staged} ! -type l -exec chmod go=u,go-w {} +
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find ${staged} -exec touch -h -d @${CPACK_KELVO_SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # The same entries as CPack's (the folders inside, not the top one), from
  # the staged tree, which is the top folder where the zip has one.
  set(root ${CPACK_TEMPORARY_DIRECTORY})
  set(list "find . -mindepth 1 -printf '%P\\n'")
  if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
    get_filename_component(top ${root} NAME)
    get_filename_component(root ${root} DIRECTORY)
    set(list "find '${top}' -mindepth 1")
  endif()
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE ${package})
    execute_process(COMMAND sh -c "${list} | LC_ALL=C sort | TZ=UTC zip -qX -@ \"$0\"" ${package}
      WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
