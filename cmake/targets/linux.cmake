# linux: amd64 Debian 12, the machine that builds it (the presets
# test-release, test-sanitize, clang and clang-sanitize). The default target
# (CMakeLists.txt); included right after project().

# The program's platform parts (src/): the file of each that this target
# compiles, the definitions for all of the project's code, and what the
# program itself needs beyond the common settings.
set(KELVO_OS_SOURCE os_posix.cpp os_linux.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_desktop.cpp)
set(KELVO_PACING_SOURCE pacing_desktop.cpp)
set(KELVO_WINDOW_SIZE_SOURCE window_size_desktop.cpp)
set(KELVO_TARGET_DEFINITIONS "")
function(kelvo_target_program target)
endfunction()

# Its package: the Debian package (scripts/package), made by
# cmake/deb-package.cmake and tested with the bundle's install in
# tests/package.
set(KELVO_PACKAGE_CMAKE ${PROJECT_SOURCE_DIR}/cmake/deb-package.cmake)
set(KELVO_PACKAGE_TESTS ${PROJECT_SOURCE_DIR}/tests/package)

# What the tests meet here (cmake/testing.cmake passes each to the test
# scripts in their environment, under the same name).
# The OS layer's own cases (tests/unit).
set(KELVO_OS_TEST_SOURCE os_posix_test.cpp)
# Programs run as they are, the screen probe (tests/e2e/probe) too, which is
# built here.
set(KELVO_TEST_EMULATOR "")
set(KELVO_TEST_PROBE "")
set(KELVO_TEST_PROBE_EMULATOR "")
# How many times longer the program may take to react than natively.
set(KELVO_TEST_WAIT_FACTOR 1)
# A SIGINT reaches the program (SDL turns it into a quit).
set(KELVO_TEST_SIGNALS ON)
# Paths as the program prints them, SDL's video driver, and the OS's text
# for a file that does not exist (an extended regular expression).
set(KELVO_TEST_PATH_STYLE posix)
set(KELVO_TEST_VIDEO_DRIVER x11)
set(KELVO_TEST_MISSING_FILE_TEXT "No such file or directory")
# A line the emulator adds to stderr when the program it runs aborts.
set(KELVO_TEST_EMULATOR_ABORT_LINE "")
# The end-to-end tests run the build's bundle.
set(KELVO_TEST_PACKAGE_DIR "")
# No platform-only tests, no environment of the target's own.
set(KELVO_TARGET_TESTS "")
set(KELVO_TARGET_TEST_ENVIRONMENT "")
# The end-to-end tests drive the program on an X screen (tests/e2e).
set(KELVO_TEST_X_SCREEN ON)
# The benchmarks of bench/ as they are.
set(KELVO_TARGET_BENCH "")
