# Two install layouts of the one program, as two install components. Both keep
# the bundle shape the program relies on: the folder Resources/assets beside
# the folder of the real executable.
#
# bundle (what `cmake --install <dir> --prefix <P>` installs):
#   <P>/bin/kelvo_hex, <P>/Resources/assets/
#
# deb (installed only when asked for by name, which the CPack configuration
# below does; prefix /usr). Debian keeps arch-dependent files under /usr/lib
# and arch-independent data under /usr/share, so a link joins the halves:
#   /usr/lib/kelvo-hex/bin/kelvo_hex
#   /usr/lib/kelvo-hex/Resources -> ../../share/kelvo-hex
#   /usr/share/kelvo-hex/assets/
#   /usr/games/kelvo_hex -> ../lib/kelvo-hex/bin/kelvo_hex
# (a game's command goes in /usr/games, which Debian puts on users' PATH)
# plus the desktop entry, the software-centre listing (AppStream metainfo),
# the icons, the manual page and the Debian documents.
# The program reads /proc/self/exe, which the kernel gives with every link
# resolved, so it finds /usr/lib/kelvo-hex/Resources/assets however it is
# started.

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
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake)
  return()
endif()

set(deb_name kelvo-hex)
set(deb_staging ${CMAKE_BINARY_DIR}/packaging)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
file(MAKE_DIRECTORY ${deb_staging}/links)
# install(FILES) copies a link as a link; these dangle in the build tree.
file(CREATE_LINK ../../share/${deb_name} ${deb_staging}/links/Resources SYMBOLIC)
file(CREATE_LINK ../lib/${deb_name}/bin/kelvo_hex ${deb_staging}/links/kelvo_hex SYMBOLIC)

# Debian wants its changelog and manual pages compressed with gzip -9 and
# without a time stamp; made here, once a configuration.
configure_file(${packaging}/kelvo_hex.6.in ${deb_staging}/kelvo_hex.6 @ONLY)
foreach(doc ${deb_staging}/kelvo_hex.6 ${packaging}/changelog)
  get_filename_component(doc_name ${doc} NAME)
  execute_process(COMMAND gzip -9nc ${doc} OUTPUT_FILE ${deb_staging}/${doc_name}.gz
    RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip ${doc} failed: ${gzip_status}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${packaging}/kelvo_hex.6.in ${packaging}/changelog)

set(deb_rules COMPONENT deb EXCLUDE_FROM_ALL)
install(TARGETS kelvo_hex RUNTIME DESTINATION lib/${deb_name}/bin ${deb_rules})
install(FILES ${deb_staging}/links/Resources DESTINATION lib/${deb_name} ${deb_rules})
install(FILES ${KELVO_ASSET_FILES} DESTINATION share/${deb_name}/assets ${deb_rules})
install(FILES ${deb_staging}/links/kelvo_hex DESTINATION games ${deb_rules})
install(FILES ${packaging}/${deb_name}.desktop DESTINATION share/applications ${deb_rules})
install(FILES ${KELVO_METAINFO} DESTINATION share/metainfo ${deb_rules})
install(DIRECTORY ${packaging}/icons/ DESTINATION share/icons ${deb_rules})
install(FILES ${deb_staging}/kelvo_hex.6.gz DESTINATION share/man/man6 ${deb_rules})
install(FILES ${packaging}/copyright ${deb_staging}/changelog.gz
  DESTINATION share/doc/${deb_name} ${deb_rules})

# The Debian package: cpack --config <build>/CPackConfig.cmake (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_PACKAGE_NAME ${deb_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Seed 67871588 maintainers <maintainers@users.noreply.c-seed-67871588.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fly over a lit, textured map of hexagonal tiles")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kelvo_hex opens one fullscreen OpenGL 3.3 window and shows a map of 21
hexagonal tiles, lit by a point light that a small cube marks, under a sky
box. A first-person fly camera is steered with the mouse and with W, A, S, D
or the arrow keys; Escape quits.
.
It runs on any OpenGL 3.3 driver, Mesa's software renderer included.")
# The linked libraries come from dpkg-shlibdeps. SDL opens libGL and through
# it the Mesa GLX and DRI drivers only at run time, so no scan finds those.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglx-mesa0, libgl1-mesa-dri")
# A cross build's package is for the architecture it builds for, dpkg's name
# of the toolchain's triplet, not for the machine that builds it; so is the
# dpkg-shlibdeps run, which reads DEB_HOST_ARCH while cpack runs.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT deb_arch)
    message(FATAL_ERROR "dpkg-architecture knows no architecture for ${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  file(WRITE ${deb_staging}/cpack-host-arch.cmake "set(ENV{DEB_HOST_ARCH} ${deb_arch})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${deb_staging}/cpack-host-arch.cmake)
endif()
include(CPack)
