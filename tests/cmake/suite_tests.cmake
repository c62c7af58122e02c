# One CTest test for each GoogleTest suite of a test program, found by
# listing the program's tests once it is built. A test per suite rather than
# per test: starting a sanitizer build of a test program costs about a second
# of a processor, which a test per test paid some 800 times in each
# sanitizer stage.
#
#   corvane_suite_tests(TARGET)   in the folder that makes TARGET

function(corvane_suite_tests target)
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${target}>" -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "OUTPUT=${listed}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/list_suites.cmake"
    VERBATIM)
  # Read by CTest, so a program not yet built has no tests rather than an error.
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake"
    "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
endfunction()
