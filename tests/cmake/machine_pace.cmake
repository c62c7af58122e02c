# A limit that CTest puts on a whole test, stretched by CORVANE_TEST_PACE with
# the rule of tests/pace.hpp: a number above 1 multiplies it, anything else
# leaves it. CTest fixes the limit when the build is configured, so the factor
# is the one the configure finds in its environment (scripts/test configures
# each build in the environment it then tests in). Thousandths of the factor
# count; the seconds are rounded up.
#
#   corvane_machine_paced(OUT SECONDS)

function(corvane_machine_paced out seconds)
  set(thousandths 1000)
  if("$ENV{CORVANE_TEST_PACE}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 fraction)
    math(EXPR given "${CMAKE_MATCH_1} * 1000 + ${fraction}")
    if(given GREATER 1000)
      set(thousandths ${given})
    endif()
  endif()
  math(EXPR paced "(${seconds} * ${thousandths} + 999) / 1000")
  set(${out} ${paced} PARENT_SCOPE)
endfunction()
