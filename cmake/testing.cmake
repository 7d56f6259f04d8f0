# kelvo_add_test(name SOURCES ... [LIBS ...] [GL] [LABELS ...])
#
# One executable, registered with CTest as a single test so that a GL test
# binary shares one window and context across all its cases. GL tests get the
# "gl" label; they need a DISPLAY, which scripts/test provides with Xvfb.
function(kelvo_add_test name)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kelvo_warnings(${name})
  if(T_GL)
    target_link_libraries(${name} PRIVATE kelvo_gl_test_support ${T_LIBS} GTest::gtest GTest::gmock)
    list(APPEND T_LABELS gl)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
