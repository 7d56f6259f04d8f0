# arm64: Debian 12 on 64-bit ARM, cross-built with g++ 12 inside the chroot of
# scripts/arm64 (cmake/targets/arm64-toolchain.cmake, which names this file),
# tests under qemu-user.

# The program's platform parts (src/): as on amd64.
set(KELVO_OS_SOURCE os_posix.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_desktop.cpp)
set(KELVO_PACING_SOURCE pacing_desktop.cpp)
set(KELVO_TARGET_DEFINITIONS "")
function(kelvo_target_program target)
endfunction()

# Its package: the same Debian package, for arm64 (scripts/package arm64).
# tests/targets/arm64/deb_install.sh installs it on an arm64 Debian, by hand.
set(KELVO_PACKAGE_CMAKE ${PROJECT_SOURCE_DIR}/cmake/deb-package.cmake)
set(KELVO_PACKAGE_TESTS ${PROJECT_SOURCE_DIR}/tests/package)

# What the tests meet here (cmake/testing.cmake).
set(KELVO_OS_TEST_SOURCE os_posix_test.cpp)
# Every program of the build runs under the toolchain's qemu-user, the screen
# probe too, which is built for arm64 like the rest.
set(KELVO_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
set(KELVO_TEST_PROBE "")
set(KELVO_TEST_PROBE_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
# qemu emulates the CPU: frames come several times slower. (The drive tests
# also take a quarter of the screen then, tests/e2e.)
set(KELVO_TEST_WAIT_FACTOR 4)
set(KELVO_TEST_SIGNALS ON)
set(KELVO_TEST_PATH_STYLE posix)
set(KELVO_TEST_VIDEO_DRIVER x11)
set(KELVO_TEST_MISSING_FILE_TEXT "No such file or directory")
# qemu's own words when the program it runs aborts (tests/unit/base_test.cpp).
set(KELVO_TEST_EMULATOR_ABORT_LINE "qemu: uncaught target signal 6 (Aborted) - core dumped")
set(KELVO_TEST_PACKAGE_DIR "")
set(KELVO_TARGET_TESTS "")
set(KELVO_TARGET_TEST_ENVIRONMENT "")
# The end-to-end tests drive the program on an X screen (tests/e2e).
set(KELVO_TEST_X_SCREEN ON)
# The benchmarks of bench/ as they are.
set(KELVO_TARGET_BENCH "")
