# Windows x64 with mingw-w64's GCC, posix thread model (the win32 one has no
# std::thread or std::mutex). Libraries come from the prefix that
# scripts/windows-deps builds (KELVO_WINDOWS_DEPS, default build/windows-deps);
# programs run under Wine (scripts/targets/windows-wine). The target's
# settings: cmake/targets/windows.cmake.
set(KELVO_TARGET_SETTINGS ${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT KELVO_WINDOWS_DEPS)
  set(KELVO_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps)
endif()
get_filename_component(KELVO_WINDOWS_DEPS ${KELVO_WINDOWS_DEPS} ABSOLUTE)
set(KELVO_WINDOWS_PREFIX ${KELVO_WINDOWS_DEPS}/prefix)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVO_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KELVO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the prefix's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${KELVO_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The GCC runtime, libstdc++ and winpthread linked in, so that no MinGW DLL
# has to travel with the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Reproducible binaries, the libraries' (scripts/targets/windows-deps) as the
# program's: no link time in the PE header (ld writes one by default), debug
# information relative to the tree, and the libraries' sources named relative
# to their folder, __FILE__ too (their asserts' strings land in the DLLs;
# the project's own __FILE__ stays whole, as its tests find their files
# through it). Quoted, for a path with a space.
get_filename_component(kelvo_toolchain_tree ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
foreach(lang C CXX)
  string(APPEND CMAKE_${lang}_FLAGS_INIT
    " \"-fdebug-prefix-map=${kelvo_toolchain_tree}/=\" \"-ffile-prefix-map=${KELVO_WINDOWS_DEPS}/=\"")
endforeach()
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
endforeach()

get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/targets/windows-wine ABSOLUTE)
