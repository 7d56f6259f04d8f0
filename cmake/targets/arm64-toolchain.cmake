# Debian 12's cross compilers for 64-bit ARM against the arm64 libraries that
# dpkg installs beside the native ones (multiarch, /usr/lib/aarch64-linux-gnu);
# the arm64 preset, run inside the chroot that scripts/arm64 makes. The
# target's settings: cmake/targets/arm64.cmake.
set(KELVO_TARGET_SETTINGS ${CMAKE_CURRENT_LIST_DIR}/arm64.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc-12)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++-12)

# The cross compilers' own folder, then the system root, where multiarch
# keeps each architecture's libraries apart; programs are the build
# machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the arm64 .pc files only (plus the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Tests run under qemu-user with the arm64 libraries of /, on the baseline
# ARMv8.0 core (what QEMU_CPU=cortex-a53 selects, here for every process the
# emulator starts): qemu's default "max" runs instructions that real boards
# lack. An absolute path, as GoogleTest's death tests execv() it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -cpu cortex-a53 -L /)
