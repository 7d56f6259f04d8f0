# Every target of ours compiles with the same strict warnings, as errors.
function(kelvo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion
    -Wimplicit-fallthrough -Werror)
endfunction()
