# The web's package is the page's zip, made by scripts/targets/web-package
# from the build's bundle/bin; nothing for CPack here.
#
# Its licence texts, in one file the page links (licenses.txt beside
# index.html): the prefix's libraries and emscripten's run-time, which every
# program it links carries (packaging/licenses), made when the prefix changes.
set(KELVO_WEB_LICENSES ${CMAKE_BINARY_DIR}/packaging/licenses.txt)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/packaging/licenses --one-file ${KELVO_WEB_LICENSES}
    ${KELVO_WEB_DEPS} emscripten
  RESULT_VARIABLE licenses_status)
if(NOT licenses_status EQUAL 0)
  message(FATAL_ERROR "packaging/licenses failed: ${licenses_status}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/licenses ${KELVO_WEB_PREFIX}/kelvo-deps.stamp)
# Which archives went into the .wasm (the web_package_zip test reads it):
# wasm-ld's --trace, every input file and archive member it takes, one a
# line on standard output, which the link's launcher keeps in kelvo_hex.map
# (emcc drops wasm-ld's own -Map). The program's bytes are the same without.
target_link_options(kelvo_hex PRIVATE "LINKER:--trace")
set_property(TARGET kelvo_hex PROPERTY CXX_LINKER_LAUNCHER
  sh -c "exec \"$@\" >\"$0\"" ${CMAKE_BINARY_DIR}/kelvo_hex.map ${CMAKE_CXX_LINKER_LAUNCHER})
