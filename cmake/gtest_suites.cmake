# Run by ctest when it starts (a test include file of tollbeck_tests): adds one test per suite of a
# GoogleTest program, named <prefix>.<suite>. A process per suite, not per test, because a sanitized
# test program takes most of a second to start and a suite's tests share their fixture's set-up.
# The listing is kept beside the program and made again only when the program is newer.
# In: suite_program, suite_prefix, suite_listing, suite_directory.
if(NOT EXISTS "${suite_listing}" OR "${suite_program}" IS_NEWER_THAN "${suite_listing}")
  execute_process(COMMAND "${suite_program}" --gtest_list_tests WORKING_DIRECTORY "${suite_directory}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE listed_result TIMEOUT 120)
  if(NOT listed_result EQUAL 0)
    # Left to fail as a test of its own, with the program's own words, rather than drop its tests.
    add_test("${suite_prefix}.ListTests" "${suite_program}" --gtest_list_tests)
    set_tests_properties("${suite_prefix}.ListTests" PROPERTIES WORKING_DIRECTORY "${suite_directory}" LABELS unit)
    return()
  endif()
  # A suite line starts in the first column and ends in a dot, perhaps before a "# TypeParam" remark.
  string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*" suite_lines "${listed}")
  set(suites)
  foreach(line IN LISTS suite_lines)
    string(REGEX REPLACE "^\n" "" line "${line}")
    # gtest_main's own greeting is no suite.
    if(line MATCHES "^([^ ]+)\\.( +#.*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${suite_listing}" "${suites}")
endif()
file(READ "${suite_listing}" suites)
foreach(suite IN LISTS suites)
  add_test("${suite_prefix}.${suite}" "${suite_program}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite_prefix}.${suite}" PROPERTIES WORKING_DIRECTORY "${suite_directory}" LABELS unit)
endforeach()
