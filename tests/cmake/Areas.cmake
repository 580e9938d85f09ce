# The ctest tests of a test program divided into areas, made at ctest time from the program's own
# list of cases (--gtest_list_tests), so that a new case, suite or row never needs an entry by hand.
#
# vistrelle_list_cases(<exe> <out-var>): the program's cases as "Suite.Case" names (a parameterized
# one as "Prefix/Suite.Case/Row"), in the program's order; the disabled ones (helpers that tests
# start as children) are left out, as a run leaves them out. Fails when the program cannot list them.
#
# vistrelle_write_areas(<name> <exe> <workdir> <by-case suites> <ctest file>): writes the
# ctest file that adds one test per GoogleTest test suite, named "<name>.<Suite>", running
# "--gtest_filter=<Suite>.*"; a suite among <by-case suites> (its name without an instantiation's
# prefix) is one test per case instead, named "<name>.<Suite>.<Case>", running that case alone.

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

function(vistrelle_write_areas name exe workdir by_case ctest_file)
  vistrelle_list_cases("${exe}" cases)
  set(props "ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false]==] TIMEOUT 600")
  set(script "")
  set(done_suites "")
  foreach(full IN LISTS cases)
    string(FIND "${full}" "." dot)
    string(SUBSTRING "${full}" 0 ${dot} suite)
    math(EXPR after "${dot} + 1")
    string(SUBSTRING "${full}" ${after} -1 case)
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    list(FIND by_case "${bare}" by_case_at)
    list(FIND done_suites "${suite}" done_at)
    if(by_case_at GREATER -1)
      set(test "${name}.${suite}.${case}")
      set(filter "${full}")
    elseif(done_at GREATER -1)
      continue()
    else()
      list(APPEND done_suites "${suite}")
      set(test "${name}.${suite}")
      set(filter "${suite}.*")
    endif()
    string(APPEND script "add_test([==[${test}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
                         "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] ${props})\n")
  endforeach()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
