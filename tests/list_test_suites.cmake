# Run after a test program is linked, in the configurations that register one
# ctest entry per test suite: asks the program for its tests and writes one
# line "<number of cases> <suite>" per suite to OUTPUT.
#   cmake -D EXECUTABLE=<program> -D OUTPUT=<file> -D WORKING_DIR=<dir> -P list_test_suites.cmake
# Listing is no test: the leak check a sanitizer program runs at its exit
# would only add its time to the build.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# The listing names a suite on an unindented line ending in a dot (a typed or
# parameterised suite adds "  # ..." after it) and each of its cases on an
# indented line below it.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
set(cases 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    if(NOT suite STREQUAL "")
      string(APPEND suites "${cases} ${suite}\n")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
if(NOT suite STREQUAL "")
  string(APPEND suites "${cases} ${suite}\n")
endif()
file(WRITE "${OUTPUT}" "${suites}")
