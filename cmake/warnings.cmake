# Every target of ours compiles with the same strict warnings; as errors when
# KELVO_WERROR is on (the project's own builds).
function(kelvo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion
    -Wimplicit-fallthrough $<$<BOOL:${KELVO_WERROR}>:-Werror>)
endfunction()
