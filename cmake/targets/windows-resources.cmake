# kelvo_windows_resources(target): the icon (packaging/windows/kelvo_hex.ico,
# made by tools/make_assets), the version information from PROJECT_VERSION
# and the application manifest (packaging/windows/kelvo_hex.manifest.in),
# compiled by the RC compiler (windres under mingw-w64).
#
# In an object library of their own, so that the project's C++ warning flags
# never reach the resource compiler.
function(kelvo_windows_resources target)
  set(KELVO_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kelvo_hex.ico)
  set(KELVO_WINDOWS_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kelvo_hex.manifest.in
    ${KELVO_WINDOWS_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kelvo_hex.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${KELVO_WINDOWS_ICON};${KELVO_WINDOWS_MANIFEST}")
  add_library(${target}_resources OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
endfunction()
