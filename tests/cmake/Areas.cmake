# The ctest tests of a divided test program, made at ctest time from the program's own list of cases
# (--gtest_list_tests), so that a new case, suite or row never needs an entry by hand.
#
# vistrelle_list_cases(<exe> <out-var>): the program's cases as "Suite.Case" names (a parameterized
# one as "Prefix/Suite.Case/Row"), in the program's order; the disabled ones (helpers that tests
# start as children) are left out, as a run leaves them out. Fails when the program cannot list them.
#
# vistrelle_write_areas(<name> <exe> <workdir> <environment> <suites> <by-case suites> <ctest file>):
# writes the ctest file of the program's tests, each run in <workdir> with <environment>. A suite
# among <suites> is one test, "<name>.<Suite>", running --gtest_filter=<Suite>.*; a suite among
# <by-case suites> is one test per case or row, "<name>.<Suite>.<Case>", running that case alone
# (both named without an instantiation's prefix).
# The program's other cases are one test, "<name>", running all but those suites. A suite named
# that the program does not have is a test that runs no case, which test_areas reports.

function(vistrelle_list_cases exe out)
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests failed (${rc}):\n${listed}${errors}")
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

function(vistrelle_write_areas name exe workdir env suites by_case ctest_file)
  vistrelle_list_cases("${exe}" cases)
  set(tests "")         # "test name", then its filter, for each test
  set(taken_out "")     # the suites run by tests of their own
  set(rest 0)           # the cases left to the program's own test
  foreach(full IN LISTS cases)
    string(FIND "${full}" "." dot)
    string(SUBSTRING "${full}" 0 ${dot} suite)
    math(EXPR after "${dot} + 1")
    string(SUBSTRING "${full}" ${after} -1 case)
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    list(FIND by_case "${bare}" by_case_at)
    list(FIND suites "${bare}" suite_at)
    list(FIND taken_out "${suite}.*" taken_at)
    if(by_case_at GREATER -1)
      list(APPEND tests "${name}.${suite}.${case}" "${full}")
      if(taken_at EQUAL -1)
        list(APPEND taken_out "${suite}.*")
      endif()
    elseif(suite_at GREATER -1)
      if(taken_at EQUAL -1)
        list(APPEND tests "${name}.${suite}" "${suite}.*")
        list(APPEND taken_out "${suite}.*")
      endif()
    else()
      math(EXPR rest "${rest} + 1")
    endif()
  endforeach()
  # A suite named in the table that the program no longer has: a test that runs nothing, which
  # test_areas reports.
  foreach(bare IN LISTS suites by_case)
    if(NOT taken_out MATCHES "(^|;|/)${bare}\\.")
      list(APPEND tests "${name}.${bare}" "${bare}.*:*/${bare}.*")
    endif()
  endforeach()
  if(rest GREATER 0)
    list(JOIN taken_out ":" out)
    list(PREPEND tests "${name}" "-${out}")
  endif()

  set(script "")
  list(LENGTH tests n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR f "${i} + 1")
      list(GET tests ${i} test)
      list(GET tests ${f} filter)
      string(APPEND script
        "add_test([==[${test}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] "
        "ENVIRONMENT [==[${env}]==] TIMEOUT 600)\n")
    endforeach()
  endif()
  # What is left of the program, the longest of its tests, starts first where ctest has no timings.
  if(rest GREATER 0)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES COST 1)\n")
  endif()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
