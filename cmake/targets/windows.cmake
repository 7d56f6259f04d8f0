# windows: Windows x64, cross-built with mingw-w64
# (cmake/targets/windows-toolchain.cmake, which names this file), tests under
# Wine (scripts/targets/windows-wine) on the same Xvfb and Mesa as natively.

# The program's platform parts (src/).
set(KELVO_OS_SOURCE os_windows.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_desktop.cpp)
set(KELVO_PACING_SOURCE pacing_desktop.cpp)
set(KELVO_WINDOW_SIZE_SOURCE window_size_desktop.cpp)
# <GL/glcorearb.h> includes all of <windows.h>, whose macros "near" and "far"
# break every later name of those, unless APIENTRY is already set; and main()
# stays main(): SDL would rename it for its SDL2main's WinMain.
set(KELVO_TARGET_DEFINITIONS APIENTRY=__stdcall SDL_MAIN_HANDLED)
# ld lists a program's DLLs in its import table in the order of the paths of
# their import libraries, which CPack's zip and a build elsewhere must not
# change: the libraries are found through a link in the build folder, whose
# paths the build writes relative to it (and so after the toolchain's own
# /usr/..., wherever the tree lies).
set(KELVO_WINDOWS_PREFIX_LINK ${CMAKE_BINARY_DIR}/windows-deps)
file(CREATE_LINK ${KELVO_WINDOWS_PREFIX} ${KELVO_WINDOWS_PREFIX_LINK} SYMBOLIC)
list(PREPEND CMAKE_FIND_ROOT_PATH ${KELVO_WINDOWS_PREFIX_LINK})
list(REMOVE_ITEM CMAKE_FIND_ROOT_PATH ${KELVO_WINDOWS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${KELVO_WINDOWS_PREFIX_LINK}/lib/pkgconfig)
# The executable's icon and version information (windows-resources.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/windows-resources.cmake)
# A GUI-subsystem program: Explorer opens no console window for it, and its
# start-up report still goes wherever standard output was redirected.
function(kelvo_target_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  kelvo_windows_resources(${target})
endfunction()

# Its package: the portable zip (scripts/package windows), tested by
# package_zip among the target's own tests.
set(KELVO_WINDOWS_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(KELVO_PACKAGE_CMAKE ${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
set(KELVO_PACKAGE_TESTS "")

# What the tests meet here (cmake/testing.cmake).
# The OS layer's own cases are among the target's tests.
set(KELVO_OS_TEST_SOURCE "")
# Every program of the build runs under Wine.
set(KELVO_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
# The screen probe reads the X screen, so it is a program of the build
# machine: KELVO_HOST_PROBE names one built natively (scripts/test gives the
# one of test-release); otherwise tests/targets/windows builds the probe's own
# small project (tests/e2e/probe) for the build machine.
set(KELVO_HOST_PROBE "" CACHE FILEPATH "A natively built kelvo_e2e_probe for the end-to-end tests")
set(KELVO_HOST_PROBE_BUILD ${CMAKE_BINARY_DIR}/host-probe)
if(KELVO_HOST_PROBE)
  set(KELVO_TEST_PROBE ${KELVO_HOST_PROBE})
else()
  set(KELVO_TEST_PROBE ${KELVO_HOST_PROBE_BUILD}/kelvo_e2e_probe)
endif()
set(KELVO_TEST_PROBE_EMULATOR "")
# Wine runs x86-64 code as it is: no slower than natively.
set(KELVO_TEST_WAIT_FACTOR 1)
# A Windows GUI program receives no SIGINT.
set(KELVO_TEST_SIGNALS OFF)
# Drive-letter paths with backslashes, the root of the build machine being
# drive Z:; SDL's Windows video driver; the missing file's text as Wine words
# it, or as Windows does.
set(KELVO_TEST_PATH_STYLE windows)
set(KELVO_TEST_VIDEO_DRIVER windows)
set(KELVO_TEST_MISSING_FILE_TEXT "File not found|cannot find the file")
set(KELVO_TEST_EMULATOR_ABORT_LINE "")
# The end-to-end tests run the program as users get it: from the unpacked zip
# (package_zip, the fixture kelvo_package), in a folder whose path holds a
# space and a non-ASCII letter.
set(KELVO_TEST_PACKAGE_DIR
  "${CMAKE_BINARY_DIR}/tests/targets/windows/unpacked/Kelvo Hé x64/${KELVO_WINDOWS_PACKAGE_NAME}")
# The Windows-only tests: the OS layer's own cases, the GUI program's
# standard streams, the resources, the zip.
set(KELVO_TARGET_TESTS ${PROJECT_SOURCE_DIR}/tests/targets/windows)
# One Wine prefix for the build folder; the DLLs of the dependencies on
# Wine's search path.
set(KELVO_TARGET_TEST_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
  "WINEPATH=Z:${KELVO_WINDOWS_PREFIX}/bin")
# The end-to-end tests drive the program on an X screen (tests/e2e).
set(KELVO_TEST_X_SCREEN ON)
# The benchmarks of bench/ as they are.
set(KELVO_TARGET_BENCH "")
