# The Windows build's portable zip (scripts/package windows), made by CPack
# from the bundle component:
#   kelvo_hex-<version>-windows-x64/bin/kelvo_hex.exe and the DLLs it loads
#   kelvo_hex-<version>-windows-x64/Resources/assets/
#   kelvo_hex-<version>-windows-x64/README.txt
#   kelvo_hex-<version>-windows-x64/licenses/  the third-party licences
# The GCC runtime is linked in (windows-toolchain.cmake), so the DLLs are
# those of the libraries alone; tests/targets/windows/zip.sh checks that
# nothing is missing. Included at the end of cmake/install.cmake.
set(KELVO_WINDOWS_DLLS SDL2.dll libturbojpeg.dll libjpeg-62.dll libspng.dll)
list(TRANSFORM KELVO_WINDOWS_DLLS PREPEND ${KELVO_WINDOWS_PREFIX}/bin/)
install(FILES ${KELVO_WINDOWS_DLLS} DESTINATION bin COMPONENT bundle)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION . COMPONENT bundle)

# The licence texts of the prefix's libraries and of the run-time code that
# mingw-w64 links into every program (packaging/licenses), made when the
# prefix changes; tests/package/licenses.py holds them against what the
# program's link map and the zip show.
set(KELVO_WINDOWS_RUNTIME_PACKAGES
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
set(licenses ${CMAKE_BINARY_DIR}/packaging/licenses)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/packaging/licenses ${licenses} ${KELVO_WINDOWS_DEPS}
    ${KELVO_WINDOWS_RUNTIME_PACKAGES}
  RESULT_VARIABLE licenses_status)
if(NOT licenses_status EQUAL 0)
  message(FATAL_ERROR "packaging/licenses failed: ${licenses_status}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/licenses ${KELVO_WINDOWS_PREFIX}/kelvo-deps.stamp)
install(DIRECTORY ${licenses}/ DESTINATION licenses COMPONENT bundle)
# The program's link map, which says which archives went into it (the
# package_zip test reads it); the program's bytes are the same without it.
target_link_options(kelvo_hex PRIVATE "LINKER:-Map=${CMAKE_BINARY_DIR}/kelvo_hex.map")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${KELVO_WINDOWS_PACKAGE_NAME})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};bundle;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
include(CPack)
