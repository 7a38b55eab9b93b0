# sintaro_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s] [COST s])
# One Qt Test executable, run by CTest headless: the offscreen platform and
# a private runtime folder per test, so tests never touch a real display.
# COST: about how many seconds the test runs (plain build). CTest starts the
# costliest tests first, so that no long one is left running alone at the
# end of `ctest -j`; a fresh build folder has no timings of its own yet.
set(SINTARO_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

function(sintaro_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test sintaro_test_support ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SINTARO_TEST_BIN_DIR})
  target_compile_definitions(${name} PRIVATE
    SINTARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SINTARO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TEST_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  set(rt ${CMAKE_BINARY_DIR}/xdg-runtime/${name})
  file(MAKE_DIRECTORY ${rt})
  file(CHMOD ${rt} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${name} COMMAND ${name})
  # Qt Test ends any one test function after 300 s on its own; a test given
  # a longer limit gets it for its functions too (a slow sanitizer build).
  math(EXPR function_ms "${T_TIMEOUT} * 1000")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${rt};SINTARO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QTEST_FUNCTION_TIMEOUT=${function_ms}")
  if(T_COST)
    set_tests_properties(${name} PROPERTIES COST ${T_COST})
  endif()
endfunction()
