# The Windows build's portable zip (scripts/package windows), made by CPack
# from the bundle component:
#   kelvo_hex-<version>-windows-x64/bin/kelvo_hex.exe and the DLLs it loads
#   kelvo_hex-<version>-windows-x64/Resources/assets/
#   kelvo_hex-<version>-windows-x64/README.txt
# The GCC runtime is linked in (windows-toolchain.cmake), so the DLLs are
# those of the libraries alone; tests/targets/windows/zip.sh checks that
# nothing is missing. Included at the end of cmake/install.cmake.
set(KELVO_WINDOWS_DLLS SDL2.dll libturbojpeg.dll libspng.dll)
list(TRANSFORM KELVO_WINDOWS_DLLS PREPEND ${KELVO_WINDOWS_PREFIX}/bin/)
install(FILES ${KELVO_WINDOWS_DLLS} DESTINATION bin COMPONENT bundle)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION . COMPONENT bundle)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${KELVO_WINDOWS_PACKAGE_NAME})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};bundle;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
include(CPack)
