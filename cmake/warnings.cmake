# Every target of ours compiles with the same strict warnings; as errors when
# KELVO_WERROR is on (the project's own builds).
#
# clang adds some of its own: shadowing of fields and in lambdas too, stray
# semicolons, the comma operator, code that can never run, loop variables that
# copy or never change, undefined macros in #if, functions with external
# linkage that no header declares, and unused members and templates. (Its
# -Wconversion already covers sign changes and 64-to-32-bit narrowing.)
set(KELVO_CLANG_WARNINGS
  -Wshadow-all -Wextra-semi -Wcomma -Wunreachable-code-aggressive
  -Wrange-loop-analysis -Wloop-analysis -Wundef -Wmissing-prototypes
  -Wmissing-noreturn -Wconditional-uninitialized -Wunused-member-function
  -Wunused-template)

function(kelvo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion
    -Wimplicit-fallthrough "$<$<CXX_COMPILER_ID:Clang>:${KELVO_CLANG_WARNINGS}>"
    $<$<BOOL:${KELVO_WERROR}>:-Werror>)
endfunction()
