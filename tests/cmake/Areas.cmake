# The ctest tests of a test program, made at ctest time from the program's own list of cases
# (--gtest_list_tests), so that a new case, suite or row never needs an entry by hand.
#
# vistrelle_list_cases(<exe> <out-var> [<error-var>]): the program's cases as "Suite.Case" names (a
# parameterized one as "Prefix/Suite.Case/Row"), in the program's order; the disabled ones (helpers
# that tests start as children) are left out, as a run leaves them out. When the program cannot
# list them: with <error-var>, that variable says why (else it is empty); without, it fails.
#
# vistrelle_write_areas(<name> <exe> <workdir> <environment> <by-case suites> <ctest file> <cmake>):
# writes the ctest file of the program's tests, each run in <workdir> with <environment>. Every
# ctest test is one area of the program, named so that a failing test says which:
#  - a suite among <by-case suites> is one test per case or row, "<name>.<Suite>.<Case>", running
#    that case alone (named without an instantiation's prefix in the table, with it in the test);
#  - every other suite is one test, "<name>.<Suite>" ("<name>.<Prefix>/<Suite>"), running
#    --gtest_filter=<Suite>.*;
#  - a program that is a single suite, none of it run case by case, is one test named "<name>".
# A suite named in <by-case suites> that the program does not have is a test that runs no case,
# which test_areas reports. A program that cannot list its cases is one test, "<name>_NOT_LISTED",
# that fails saying why (vistrelle_failing_test, run by <cmake>), and VISTRELLE_AREAS_RETRY is set
# in the caller, who drops the ctest file once read so that the next ctest asks the program again:
# a listing never fails ctest as a whole.
#
# vistrelle_failing_test(<test> <why> <cmake> <out-var>): the ctest line of a test that fails saying
# <why>, run by <cmake>.

function(vistrelle_failing_test test why cmake out)
  # A bracket argument holds anything but its own end.
  string(REPLACE "]==]" "] ==]" why "${why}")
  set(${out}
      "add_test([==[${test}]==] [==[${cmake}]==] [==[-DWHY=${why}]==] -P [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Fails.cmake]==])\n"
      PARENT_SCOPE)
endfunction()

function(vistrelle_list_cases exe out)
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
  if(ARGC GREATER 2)
    set(${ARGV2} "" PARENT_SCOPE)
  endif()
  if(NOT rc EQUAL 0)
    set(why "${exe} --gtest_list_tests failed (${rc}):\n${listed}${errors}")
    if(ARGC GREATER 2)
      set(${ARGV2} "${why}" PARENT_SCOPE)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    message(FATAL_ERROR "${why}")
  endif()
  # What follows a row's name ("  # GetParam() = ...") may hold characters a list splits on.
  string(REGEX REPLACE "[][;]" "_" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(cases "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*\\.)( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      set(c "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT c MATCHES "^DISABLED_")
        list(APPEND cases "${suite}${c}")
      endif()
    endif()
  endforeach()
  set(${out} "${cases}" PARENT_SCOPE)
endfunction()

function(vistrelle_write_areas name exe workdir env by_case ctest_file cmake)
  vistrelle_list_cases("${exe}" cases why)
  if(NOT why STREQUAL "")
    vistrelle_failing_test("${name}_NOT_LISTED" "${why}" "${cmake}" script)
    string(APPEND script "set_tests_properties([==[${name}_NOT_LISTED]==] PROPERTIES TIMEOUT 600)\n")
    file(WRITE "${ctest_file}" "${script}")
    set(VISTRELLE_AREAS_RETRY TRUE PARENT_SCOPE)
    return()
  endif()
  set(tests "")         # "test name", then its filter ("*": the whole program), then its cost
  set(suites "")        # the suites run whole, in the program's order
  set(by_case_seen "")  # the suites run case by case
  foreach(full IN LISTS cases)
    string(FIND "${full}" "." dot)
    string(SUBSTRING "${full}" 0 ${dot} suite)
    math(EXPR after "${dot} + 1")
    string(SUBSTRING "${full}" ${after} -1 case)
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    list(FIND by_case "${bare}" by_case_at)
    if(by_case_at GREATER -1)
      list(APPEND tests "${name}.${suite}.${case}" "${full}" 1)
      list(APPEND by_case_seen "${bare}")
    else()
      string(MD5 key "${suite}")
      if(NOT DEFINED count_${key})
        set(count_${key} 0)
        list(APPEND suites "${suite}")
      endif()
      math(EXPR count_${key} "${count_${key}} + 1")
    endif()
  endforeach()
  list(LENGTH suites nsuites)
  if(nsuites EQUAL 1 AND by_case_seen STREQUAL "")
    # The program is one area: its test bears its name and runs it whole.
    string(MD5 key "${suites}")
    list(APPEND tests "${name}" "*" ${count_${key}})
  else()
    foreach(suite IN LISTS suites)
      # A suite's cost is its number of cases: the longest start first where ctest has no timings.
      string(MD5 key "${suite}")
      list(APPEND tests "${name}.${suite}" "${suite}.*" ${count_${key}})
    endforeach()
  endif()
  foreach(bare IN LISTS by_case)
    list(FIND by_case_seen "${bare}" seen_at)
    if(seen_at EQUAL -1)
      list(APPEND tests "${name}.${bare}" "${bare}.*:*/${bare}.*" 1)
    endif()
  endforeach()

  set(script "")
  list(LENGTH tests n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 3)
      math(EXPR f "${i} + 1")
      math(EXPR c "${i} + 2")
      list(GET tests ${i} test)
      list(GET tests ${f} filter)
      list(GET tests ${c} cost)
      set(args "")
      if(NOT filter STREQUAL "*")
        set(args " [==[--gtest_filter=${filter}]==]")
      endif()
      string(APPEND script
        "add_test([==[${test}]==] [==[${exe}]==]${args})\n"
        "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] "
        "ENVIRONMENT [==[${env}]==] TIMEOUT 600 COST ${cost})\n")
    endforeach()
  endif()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
