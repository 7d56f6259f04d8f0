# The web: WebAssembly with Debian's emscripten 3.1.6, offline against its
# prebuilt, frozen cache (/usr/share/emscripten/cache). Libraries come from
# the prefix that scripts/targets/web-deps builds (KELVO_WEB_DEPS, default
# build/web-deps); programs run under node (context-free suites) or in
# headless Chromium (GL suites).
# node 20's fetch() cannot load a .wasm from a file path (node 18 accepts the
# flag too). Set before emscripten's file, which otherwise names plain node.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT KELVO_WEB_DEPS)
  set(KELVO_WEB_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build/web-deps)
endif()
get_filename_component(KELVO_WEB_DEPS ${KELVO_WEB_DEPS} ABSOLUTE)
set(KELVO_WEB_PREFIX ${KELVO_WEB_DEPS}/prefix)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVO_WEB_DEPS)

# Our prefix first: the sysroot's own sdl2-config.cmake asks for emscripten's
# SDL port, which downloads.
list(PREPEND CMAKE_FIND_ROOT_PATH ${KELVO_WEB_PREFIX})
set(SDL2_DIR ${KELVO_WEB_PREFIX}/lib/cmake/SDL2)
# pkg-config reads the prefix's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${KELVO_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# emcc adds SDL 1's headers and library unless told not to.
set(CMAKE_C_FLAGS_INIT "-sUSE_SDL=0")
set(CMAKE_CXX_FLAGS_INIT "-sUSE_SDL=0")
# Reproducible code, the libraries' (scripts/targets/web-deps) as the
# program's: debug information relative to the tree, and the libraries'
# sources named relative to their folder, __FILE__ too (their asserts'
# strings land in the .wasm; the project's own __FILE__ stays whole, as its
# tests find their files through it). Quoted, for a path with a space.
get_filename_component(kelvo_toolchain_tree ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
foreach(lang C CXX)
  string(APPEND CMAKE_${lang}_FLAGS_INIT
    " \"-fdebug-prefix-map=${kelvo_toolchain_tree}/=\" \"-ffile-prefix-map=${KELVO_WEB_DEPS}/=\"")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sUSE_SDL=0")

# emcc's JS optimiser needs node to find Debian's acorn, which a node from
# another source does not: at configure time (try_compile) and at each link.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

set(KELVO_TARGET_SETTINGS ${CMAKE_CURRENT_LIST_DIR}/web.cmake)
