# The tool's bash completion (tools/completion/tessel.bash), driven by tests/scripts/cli_completion.sh.
if(NOT WIN32)
  find_program(TESSEL_BASH bash)
  if(TESSEL_BASH)
    add_test(NAME cli_completion COMMAND ${TESSEL_BASH} ${PROJECT_SOURCE_DIR}/tests/scripts/cli_completion.sh
                                         ${PROJECT_SOURCE_DIR}/tools/completion/tessel.bash)
  endif()
endif()
