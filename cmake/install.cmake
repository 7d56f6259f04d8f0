# The install layouts of the one program, as install components. Each keeps
# the bundle shape the program relies on: the folder Resources/assets beside
# the folder of the real executable.
#
# bundle (what `cmake --install <dir> --prefix <P>` installs):
#   <P>/bin/kelvo_hex, <P>/Resources/assets/
#
# The target's package comes from the file its settings name
# (KELVO_PACKAGE_CMAKE in cmake/targets/<name>.cmake): the Debian package
# (deb-package.cmake) or one of the target's own.

# The version is project()'s alone. The changelog's last entry and the
# listing's release carry it too, with one date (which the manual page takes
# over): a mismatch stops the configuration rather than ship two versions.
set(KELVO_METAINFO_ID example.c_seed_67871588.kelvo_hex)
set(KELVO_METAINFO ${PROJECT_SOURCE_DIR}/packaging/${KELVO_METAINFO_ID}.metainfo.xml)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
string(REGEX MATCH "^kelvo-hex \\(([^)]+)\\)" _ "${changelog_head}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's last entry is '${CMAKE_MATCH_1}', the project ${PROJECT_VERSION}")
endif()
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 changelog_trailer)
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "no date in packaging/changelog's line '${changelog_trailer}'")
endif()
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month_name} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 1)
  message(FATAL_ERROR "no month '${month_name}' in packaging/changelog's date")
endif()
string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
set(KELVO_RELEASE_DATE ${year}-${month}-${day})
file(READ ${KELVO_METAINFO} metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\" date=\"([^\"]*)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_2 STREQUAL KELVO_RELEASE_DATE)
  message(FATAL_ERROR "the listing's last release is '${CMAKE_MATCH_1}' of '${CMAKE_MATCH_2}', "
    "the project ${PROJECT_VERSION} of ${KELVO_RELEASE_DATE} (packaging/changelog)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/changelog ${KELVO_METAINFO})

install(TARGETS kelvo_hex RUNTIME DESTINATION bin COMPONENT bundle)
install(FILES ${KELVO_ASSET_FILES} DESTINATION Resources/assets COMPONENT bundle)
include(${KELVO_PACKAGE_CMAKE})
