# kelvo_add_test(name SOURCES ... [LIBS ...] [GL] [LABELS ...])
#
# One executable, registered with CTest as a single test so that a GL test
# binary shares one window and context across all its cases. GL tests run on
# an Xvfb screen of their own (scripts/with-xvfb) and get the "gl" label.

# Sanitizer settings for every test process. Leaks inside the GL driver and
# SDL are theirs, not ours: tests/lsan.supp names those libraries only.
set(KELVO_TEST_ENVIRONMENT "")
if(KELVO_SANITIZE)
  # Named, as clang 16's runtime does not find the symbolizer on PATH itself.
  find_program(KELVO_LLVM_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer)
  set(symbolizer "")
  if(KELVO_LLVM_SYMBOLIZER)
    set(symbolizer ":external_symbolizer_path=${KELVO_LLVM_SYMBOLIZER}")
  endif()
  set(KELVO_TEST_ENVIRONMENT
    "ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1${symbolizer}"
    # Quoted: the sanitizers' options end a value at a blank.
    "LSAN_OPTIONS=suppressions='${PROJECT_SOURCE_DIR}/tests/lsan.supp':print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${symbolizer}")
endif()
set(KELVO_WITH_XVFB ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)
# The target's test capabilities (its settings, cmake/targets/<name>.cmake),
# which the generic tests read instead of a platform's name. The scripts find
# each in their environment under the same name, lists joined with blanks.
#
# KELVO_TEST_EMULATOR is what runs a binary of this build, as a list: empty
# natively. CTest puts the toolchain's emulator in front of a test whose
# command is a target by itself; a test that starts with a script such as
# with-xvfb names it there.
# The two emulators are commands, whose words may hold blanks (the Wine
# wrapper's path in a checkout whose path has a space): a blank or backslash
# of a word is written after a backslash, as the shell's `read -a` and
# tests/support/death_test.hpp read them.
foreach(capability KELVO_TEST_EMULATOR KELVO_TEST_PROBE_EMULATOR KELVO_TEST_WAIT_FACTOR
    KELVO_TEST_SIGNALS KELVO_TEST_PATH_STYLE KELVO_TEST_VIDEO_DRIVER KELVO_TEST_MISSING_FILE_TEXT
    KELVO_TEST_PACKAGE_DIR)
  set(words ${${capability}})
  if(capability MATCHES "EMULATOR$")
    list(TRANSFORM words REPLACE "([\\ ])" "\\\\\\1")
  endif()
  list(JOIN words " " value)
  list(APPEND KELVO_TEST_ENVIRONMENT "${capability}=${value}")
endforeach()
list(APPEND KELVO_TEST_ENVIRONMENT ${KELVO_TARGET_TEST_ENVIRONMENT})

# The word a GL compiler's log of a failed compile and of a failed link
# carries (tests/gl): Mesa's and Wine's say "error"; a target with another
# compiler names its own.
if(NOT DEFINED KELVO_TEST_COMPILE_LOG_WORD)
  set(KELVO_TEST_COMPILE_LOG_WORD error)
endif()
if(NOT DEFINED KELVO_TEST_LINK_LOG_WORD)
  set(KELVO_TEST_LINK_LOG_WORD error)
endif()

# Whether a GL query of a name it never made sets GL_INVALID_VALUE, as
# desktop GL does (emscripten's WebGL bindings throw instead).
if(NOT DEFINED KELVO_TEST_GL_UNKNOWN_NAME_ERRORS)
  set(KELVO_TEST_GL_UNKNOWN_NAME_ERRORS ON)
endif()

# Whether glIsShader sees a deleted shader that a program still holds, as
# desktop GL's does (emscripten's bindings drop the name at deletion).
if(NOT DEFINED KELVO_TEST_GL_DELETED_NAMES_LIVE)
  set(KELVO_TEST_GL_DELETED_NAMES_LIVE ON)
endif()

# What runs a GL test binary: the same, unless the target's settings name
# another (the web: a browser, for WebGL).
if(NOT KELVO_TEST_GL_EMULATOR)
  set(KELVO_TEST_GL_EMULATOR ${KELVO_TEST_EMULATOR})
endif()

# GoogleTest's header is most of what a small test file parses: compile it
# once for all test targets (they share the project's compile options).
add_library(kelvo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
kelvo_warnings(kelvo_test_pch)
target_link_libraries(kelvo_test_pch PRIVATE GTest::gtest)
target_precompile_headers(kelvo_test_pch PRIVATE <gtest/gtest.h>)

function(kelvo_add_test name)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kelvo_warnings(${name})
  target_precompile_headers(${name} REUSE_FROM kelvo_test_pch)
  # The target's settings may give the test executables, and only them, link
  # options of their own.
  target_link_options(${name} PRIVATE ${KELVO_TEST_LINK_OPTIONS})
  # death_test.hpp
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(T_GL)
    target_link_libraries(${name} PRIVATE kelvo_gl_test_support ${T_LIBS} GTest::gtest GTest::gmock)
    list(APPEND T_LABELS gl)
    add_test(NAME ${name} COMMAND ${KELVO_WITH_XVFB} ${KELVO_TEST_GL_EMULATOR} $<TARGET_FILE:${name}>)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(KELVO_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KELVO_TEST_ENVIRONMENT}")
  endif()
endfunction()

# kelvo_test_files(target folder [BUNDLE]): a source folder the test reads
# while it runs, at the folder's own path (BUNDLE: as the program's assets,
# found from its executable). Natively the files are simply there; a target
# whose programs see a file system of their own (the web's, in memory) puts
# them there through kelvo_target_test_files in its settings.
function(kelvo_test_files target folder)
  if(COMMAND kelvo_target_test_files)
    kelvo_target_test_files(${target} ${folder} ${ARGN})
  endif()
endfunction()

# kelvo_add_softpipe_test(name COMMAND ... [LABELS ...]): a test run once more
# on Mesa's second rasterizer, softpipe, so that no read-back result rests on
# llvmpipe's habits alone. KELVO_GL_RENDERER makes the run check that it got
# softpipe. Slow: only the cases that look at the picture.
function(kelvo_add_softpipe_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set(environment ${KELVO_TEST_ENVIRONMENT} GALLIUM_DRIVER=softpipe KELVO_GL_RENDERER=softpipe)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS};softpipe" ENVIRONMENT "${environment}")
endfunction()
