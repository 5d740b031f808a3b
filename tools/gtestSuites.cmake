# Lists the test suites of a built test program and writes a CTest file with
# one entry per suite (the program run with --gtest_filter=<suite>.*).
#
# A test program start costs more than most of its tests (the sanitizers set
# up every global of the engine first), so a suite shares one start.
#
# Run after the program is built, with:
#   -DPROGRAM=<test program> -DOUTPUT=<CTest file> -DWORKING_DIRECTORY=<dir>
#   -DENVIRONMENT=<VAR=value> -DFILTER=<gtest filter or empty> -DLABELS=<label or empty>
#   -DTIMEOUT=<seconds>

if(NOT FILTER)
   set(FILTER "*")
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${FILTER}"
   WORKING_DIRECTORY "${WORKING_DIRECTORY}"
   OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
   message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line ${lines})
   # Suite lines start in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = …".
   if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
         "add_test([=[${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
         "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
         " ENVIRONMENT [=[${ENVIRONMENT}]=] TIMEOUT ${TIMEOUT})\n")
      if(LABELS)
         string(APPEND script "set_tests_properties([=[${suite}]=] PROPERTIES LABELS [=[${LABELS}]=])\n")
      endif()
   endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
