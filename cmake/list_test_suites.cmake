# Script mode, run after a test executable is linked: writes the names of
# its GoogleTest suites to OUTPUT as a CMake list, for the CTest include
# file that registers one test per suite.
#   cmake -D EXECUTABLE=... -D OUTPUT=... -P list_test_suites.cmake
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${EXECUTABLE} failed (${status}):\n${errors}")
endif()

set(suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot; a
  # typed suite adds "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(JOIN "\n" body ${suites})
file(WRITE "${OUTPUT}.new" "set(orbalen_suites [==[${body}]==])\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
