# Linux (amd64): the program's platform parts.
set(KELVO_OS_SOURCE os_posix.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_desktop.cpp)
set(KELVO_PACING_SOURCE pacing_desktop.cpp)
set(KELVO_TARGET_DEFINITIONS "")

function(kelvo_target_program target)
endfunction()
