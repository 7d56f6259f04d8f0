# The Debian package (scripts/package), for the targets whose settings name
# this file: the install component deb, installed only when asked for by name,
# which the CPack configuration below does; prefix /usr. Debian keeps
# arch-dependent files under /usr/lib and arch-independent data under
# /usr/share, so a link joins the halves:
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
