# The libFuzzer target for the expression compiler and evaluator and a
# CTest test that runs it for a bounded time (RAVEL_FUZZ_SECONDS, 30 by
# default). With clang as the compiler the target is part of the build.
# With another compiler, when clang++ is installed, the test builds the
# target itself by running this same file as a script.

set(ravel_fuzz_units expression_fuzz.cpp expression_code.cpp expression_lexer.cpp expression_compile.cpp
    expression_eval.cpp expression_functions.cpp expression_date.cpp number_text.cpp clock.cpp field_text.cpp)
set(ravel_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DCLANGXX=... -DSOURCE_DIR=<src> -DOUT=<dir> -DSECONDS=n -P fuzz.cmake
  set(sources)
  foreach(unit ${ravel_fuzz_units})
    list(APPEND sources ${SOURCE_DIR}/engine/${unit})
  endforeach()
  execute_process(COMMAND ${CLANGXX} -std=c++20 -O1 -g ${ravel_fuzz_flags} -I${SOURCE_DIR} ${sources}
                          -o ${OUT}/engine_expression_fuzz
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "the expression fuzzer did not build")
  endif()
  execute_process(COMMAND ${OUT}/engine_expression_fuzz -max_total_time=${SECONDS} -seed=1 -timeout=10
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE found)
  if(NOT found EQUAL 0)
    message(FATAL_ERROR "the expression fuzzer found a failure")
  endif()
  return()
endif()

set(RAVEL_FUZZ_SECONDS 30 CACHE STRING "How long the expression fuzz test runs")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(TRANSFORM ravel_fuzz_units PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(engine_expression_fuzz ${ravel_fuzz_units})
  target_include_directories(engine_expression_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(engine_expression_fuzz PRIVATE ${ravel_fuzz_flags})
  target_link_options(engine_expression_fuzz PRIVATE ${ravel_fuzz_flags})
  add_test(NAME engine_expression_fuzz
           COMMAND engine_expression_fuzz -max_total_time=${RAVEL_FUZZ_SECONDS} -seed=1 -timeout=10
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
else()
  find_program(RAVEL_CLANGXX NAMES clang++)
  if(RAVEL_CLANGXX)
    add_test(NAME engine_expression_fuzz
             COMMAND ${CMAKE_COMMAND} -DCLANGXX=${RAVEL_CLANGXX} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR} -DSECONDS=${RAVEL_FUZZ_SECONDS}
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
endif()
if(TEST engine_expression_fuzz)
  set_tests_properties(engine_expression_fuzz PROPERTIES TIMEOUT 300 LABELS fuzz)
endif()
