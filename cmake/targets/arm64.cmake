# arm64: Debian 12 on 64-bit ARM, cross-built with g++ 12 inside the chroot of
# scripts/targets/arm64-chroot (cmake/targets/arm64-toolchain.cmake, which
# names this file), tests under qemu-user. Everything as on amd64 (linux.cmake:
# the platform parts, the Debian package and its tests) but for how the tests
# run its programs.
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)

# Every program of the build runs under the toolchain's qemu-user, the screen
# probe too, which is built for arm64 like the rest.
set(KELVO_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
set(KELVO_TEST_PROBE_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
# qemu emulates the CPU: frames come several times slower. (The drive tests
# also take a quarter of the screen then, tests/e2e.)
set(KELVO_TEST_WAIT_FACTOR 4)
# qemu's own words when the program it runs aborts (tests/unit/base_test.cpp).
set(KELVO_TEST_EMULATOR_ABORT_LINE "qemu: uncaught target signal 6 (Aborted) - core dumped")
