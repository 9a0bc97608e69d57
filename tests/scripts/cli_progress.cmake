# The tool's progress line, which is drawn only on a terminal: `script` gives the tool one
# (Linux only). tests/scripts/cli_progress_run.cmake.
find_program(TESSEL_SCRIPT_PROGRAM script)
if(NOT WIN32 AND TESSEL_SCRIPT_PROGRAM)
  add_test(NAME cli_progress
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${TESSEL_SCRIPT_PROGRAM} -DTOOL=$<TARGET_FILE:tessel_tool>
      -DMAKER=$<TARGET_FILE:tessel_make_samples> -DSCRATCH=${CMAKE_BINARY_DIR}/cli-progress-scratch
      -P ${PROJECT_SOURCE_DIR}/tests/scripts/cli_progress_run.cmake)
  set_tests_properties(cli_progress PROPERTIES TIMEOUT 600)
endif()
