# Windows x64 (mingw-w64): the program's platform parts.
set(KELVO_OS_SOURCE os_windows.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_desktop.cpp)
set(KELVO_PACING_SOURCE pacing_desktop.cpp)
# <GL/glcorearb.h> includes all of <windows.h>, whose macros "near" and
# "far" break every later name of those, unless APIENTRY is already set.
# main() stays main(): SDL would rename it for its SDL2main's WinMain.
set(KELVO_TARGET_DEFINITIONS APIENTRY=__stdcall SDL_MAIN_HANDLED)

# The executable's icon and version information (cmake/windows-resources.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/../windows-resources.cmake)

# A GUI-subsystem program: Explorer opens no console window for it, and its
# start-up report still goes wherever standard output was redirected.
function(kelvo_target_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  kelvo_windows_resources(${target})
endfunction()
