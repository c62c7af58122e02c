# Checks corvane_machine_paced on a table of factors: cmake -P this file.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/machine_pace.cmake")

set(failed "")
# The factor as the environment gives it, then the seconds 1200 become.
foreach(row IN ITEMS "|1200" "3|3600" "1.5|1800" "2.0005|2400" "1|1200" "0.5|1200" "0|1200" "-3|1200"
                     "fast|1200" "3x|1200" ".5|1200")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 factor)
  list(GET row 1 wanted)
  set(ENV{CORVANE_TEST_PACE} "${factor}")
  corvane_machine_paced(got 1200)
  if(NOT got EQUAL wanted)
    string(APPEND failed "\n  CORVANE_TEST_PACE=\"${factor}\": ${got} s, not ${wanted} s")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a limit stretched by the machine's pace:${failed}")
endif()
