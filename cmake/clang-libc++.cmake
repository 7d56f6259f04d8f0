# clang 16 with LLVM's libc++ 16, the pair Apple's toolchain is made of
# (CMakePresets.json: the clang presets).
set(CMAKE_CXX_COMPILER clang++-16)
# C only for GoogleTest's project(), which enables it.
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
# libc++'s link script also names LLVM's libunwind, which would then answer
# the process's __register_frame: Mesa's shader JIT (libLLVM, built against
# libgcc) hands that whole .eh_frame sections, which libunwind rejects with a
# line on stderr for every shader. Naming the libraries themselves leaves the
# unwinding to libgcc_s, as in the rest of the process.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib++ -l:libc++.so.1 -l:libc++abi.so.1 -lm")
