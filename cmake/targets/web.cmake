# The web (emscripten, WebAssembly + WebGL 2): the program's platform parts,
# its link options and what the tests need to run it. Named by
# cmake/targets/web-toolchain.cmake, which also sets KELVO_WEB_PREFIX.
set(KELVO_OS_SOURCE os_posix.cpp os_web.cpp)
set(KELVO_GL_PLATFORM_SOURCE gl_platform_web.cpp)
set(KELVO_PACING_SOURCE pacing_web.cpp)
set(KELVO_WINDOW_SIZE_SOURCE window_size_web.cpp)
set(KELVO_TARGET_DEFINITIONS "")

# tl::expected (base/expected.hpp takes it where <expected> is missing) and
# Khronos' GL/glcorearb.h, which the sysroot lacks: both copied into the prefix.
include_directories(SYSTEM ${KELVO_WEB_PREFIX}/include)

# The wait at the end of each loop pass (app/pacing_web.cpp) suspends the
# program through ASYNCIFY until the browser's next animation frame, so
# main() runs as everywhere else and returns its status. Only direct calls
# lead to that wait (binaryen inlines it into main), and SDL's own sleeps are
# turned off (app/pacing_web.js), so calls through pointers are left
# uninstrumented: 24 % less code, and the frame twice as fast as with every
# function instrumented. A suspension through such a call would trap
# ("unreachable"), never pass unnoticed.
set(KELVO_WEB_PACING_LIBRARY ${PROJECT_SOURCE_DIR}/src/app/pacing_web.js)
# emscripten's GL bindings never hand out a deleted name again, and their name
# tables grow to the highest name given; this library recycles freed names
# (src/gl/gl_names_web.js), so a page that makes objects every frame stays flat.
set(KELVO_WEB_GL_NAMES_LIBRARY ${PROJECT_SOURCE_DIR}/src/gl/gl_names_web.js)
set(KELVO_WEB_LINK_OPTIONS
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  # The program uses no WebGL extension: enabling every one the browser has
  # when the context is made (emscripten's default) took 54 of the context's
  # 92 ms on the page's main thread.
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  # Returning from main() (or exit()) ends the runtime: streams flushed,
  # Module.onExit called with the status.
  -sEXIT_RUNTIME=1
  # (and the end of a start-up step, base/os_web.cpp, suspends the same way
  # until the browser's next task)
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['kelvo_wait_for_animation_frame','kelvo_yield_to_browser']"
  -sASYNCIFY_IGNORE_INDIRECT=1
  "SHELL:--js-library \"${KELVO_WEB_PACING_LIBRARY}\""
  "SHELL:--js-library \"${KELVO_WEB_GL_NAMES_LIBRARY}\""
  # Linked in everywhere, not only where the loop calls it: its set-up turns
  # off SDL's yield inside each swap, which in a test binary (whose cases
  # GoogleTest calls through pointers) would trap as an unwind it cannot do.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['kelvo_wait_for_animation_frame']")
# Every executable of the build (program, tests, benchmarks) links with them.
add_link_options(${KELVO_WEB_LINK_OPTIONS})
# The tests' executables link at -O1: their code is compiled at -O2 as the
# program's, but binaryen's -O2 over the whole asyncified module takes eight
# times as long (25 s against 3 s for a GL suite; the test executables were
# most of the build's time). The program, its page and the benchmark keep -O2.
set(KELVO_TEST_LINK_OPTIONS -O1)
# ...and so relinks when a library changes: once every folder is read, each
# executable made in any of them depends on the two files.
function(kelvo_web_link_depends folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_property(type TARGET ${target} PROPERTY TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KELVO_WEB_PACING_LIBRARY}
        ${KELVO_WEB_GL_NAMES_LIBRARY})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    kelvo_web_link_depends(${sub})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvo_web_link_depends
  ${PROJECT_SOURCE_DIR})

# The program: kelvo_hex.js, .wasm and .data (its assets, preloaded into the
# in-memory file system where the usual rule finds them from the executable's
# path, /app/bin/kelvo_hex). No .html: Debian's emcc crashes minifying one at
# -O2, and the page is the project's own.
set(KELVO_WEB_ASSET_PATH /app/Resources/assets)
# Each asset named on its own, in the glob's sorted order: the packager
# would take a folder's files in the order the file system lists them, which
# differs from one to another, and so would the .data and the loader.
function(kelvo_target_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=web)
  foreach(asset IN LISTS KELVO_ASSET_FILES)
    get_filename_component(name ${asset} NAME)
    target_link_options(${target} PRIVATE
      "SHELL:--preload-file \"${asset}@${KELVO_WEB_ASSET_PATH}/${name}\"")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KELVO_ASSET_FILES})
  # The packager names the .data with a random UUID in the loader (a key of
  # its optional cache); one made from the .data's own SHA-256 instead.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DJS=$<TARGET_FILE:${target}>
      -DDATA=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.data
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web-package-uuid.cmake
    VERBATIM)
endfunction()

# The source folders a test reads (kelvo_test_files, cmake/testing.cmake),
# preloaded into its in-memory file system at the paths it reads them from:
# in node and in the browser alike, a test sees only that file system.
function(kelvo_target_test_files target folder)
  set(at ${folder})
  if(ARGN STREQUAL "BUNDLE")
    set(at ${KELVO_WEB_ASSET_PATH})
  endif()
  target_link_options(${target} PRIVATE "SHELL:--preload-file \"${folder}@${at}\"")
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
endfunction()

# Its package: the page's zip (scripts/targets/web package), tested among
# the target's own tests; no install rules beyond the bundle's.
set(KELVO_PACKAGE_CMAKE ${CMAKE_CURRENT_LIST_DIR}/web-package.cmake)
set(KELVO_PACKAGE_TESTS "")

# What the tests meet here (cmake/testing.cmake). The context-free suites run
# under node; the GL suites in headless Chromium through the browser runner
# (KELVO_TEST_GL_EMULATOR); the end-to-end tests drive the page there
# (tests/targets/web), not an X screen.
# os_posix_test.cpp interrupts a read with a signal from another thread:
# there are neither here.
set(KELVO_OS_TEST_SOURCE "")
set(KELVO_TEST_EMULATOR /usr/bin/node --no-experimental-fetch)
set(KELVO_TEST_GL_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/targets/web-browser-run)
set(KELVO_TEST_X_SCREEN OFF)
# SDL's virtual joysticks come with its HIDAPI, which this SDL lacks; a pad
# here is the browser's, and the page's test scripts one (tests/targets/web).
set(KELVO_TEST_VIRTUAL_GAMEPAD OFF)
set(KELVO_TEST_PROBE "")
set(KELVO_TEST_PROBE_EMULATOR "")
set(KELVO_TEST_WAIT_FACTOR 2)
# A page has one WebGL context (emscripten's EGL): a test's own context
# replaces the shared one (tests/gl/shutdown_test.cpp).
set(KELVO_TEST_ONE_GL_CONTEXT ON)
# os_web.cpp's executable path, the same for every program of the build.
set(KELVO_TEST_FIXED_EXE_PATH /app/bin/kelvo_hex)
# ANGLE's shader compiler: "ERROR: 0:2: ..." for a compile, and for a link
# of stages that do not fit "Types of varying 'x' differ between ...".
set(KELVO_TEST_COMPILE_LOG_WORD ERROR)
set(KELVO_TEST_LINK_LOG_WORD differ)
# emscripten's GL bindings look a name up in their own table and hand
# WebGL nothing for one they never made: WebGL throws a TypeError.
set(KELVO_TEST_GL_UNKNOWN_NAME_ERRORS OFF)
# They also forget a name at its deletion, though WebGL keeps a shader
# that a program holds.
set(KELVO_TEST_GL_DELETED_NAMES_LIVE OFF)
# A page cannot be sent a SIGINT.
set(KELVO_TEST_SIGNALS OFF)
set(KELVO_TEST_PATH_STYLE posix)
set(KELVO_TEST_VIDEO_DRIVER emscripten)
set(KELVO_TEST_MISSING_FILE_TEXT "No such file or directory")
set(KELVO_TEST_EMULATOR_ABORT_LINE "")
set(KELVO_TEST_PACKAGE_DIR "")
set(KELVO_TARGET_TESTS ${PROJECT_SOURCE_DIR}/tests/targets/web)
# Its benchmark: the program's frame against the made-once renderer's in the
# browser (bench/web), in place of the desktop ones.
set(KELVO_TARGET_BENCH ${PROJECT_SOURCE_DIR}/bench/web)
set(KELVO_TARGET_TEST_ENVIRONMENT "")
