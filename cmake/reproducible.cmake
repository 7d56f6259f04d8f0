# The same sources give the same bytes wherever and whenever they are built.
#
# Debug information names the source and build trees relative to them, so a
# copy in another folder compiles alike (a stripped program keeps none, but
# its build ID is a checksum of it all); the build folder is usually inside
# the tree, but need not be. __FILE__ keeps the full path: the program
# prints none, and tests find their files through it.
add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" binary_dir_in_tree)
if(NOT binary_dir_in_tree)
  add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()

# The time every package carries (file times in the archives, the .deb's
# members): that of the changelog's last entry, as SOURCE_DATE_EPOCH gives
# it to Debian's tools, so that a rebuild on another day matches. Read here
# from the changelog itself, whatever the caller's environment holds.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "  ([A-Z][a-z][a-z], .*)$" _ "${trailer}")
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s
  OUTPUT_VARIABLE KELVO_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0 OR NOT KELVO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time in packaging/changelog's line '${trailer}'")
endif()
set(KELVO_SOURCE_DATE_EPOCH ${KELVO_SOURCE_DATE_EPOCH} CACHE INTERNAL
  "packaging/changelog's last time, in seconds since 1970 (scripts read it here)")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)

# Every CPack package: after CPack has staged its files, their times and
# modes are made the same for every build, and a zip is written once more
# with its entries in order (cpack-reproducible.cmake).
set(CPACK_KELVO_SOURCE_DATE_EPOCH ${KELVO_SOURCE_DATE_EPOCH})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-reproducible.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-reproducible.cmake)
