# Runs the tool on a large table with a terminal as standard error (through `script`), and
# again with standard error sent to a file: a bar in the first case, nothing in the second.
#   -DSCRIPT= -DTOOL= -DMAKER= -DSCRATCH=
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${MAKER} ${SCRATCH} --big 100000 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make the large table")
endif()

function(on_terminal log command)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TESSEL_PROGRESS_FIRST_MS=0 ${SCRIPT} -qfec "${command}" ${log}
                  WORKING_DIRECTORY ${SCRATCH}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${command}: exit ${rc}")
  endif()
  file(READ ${log} seen)
  set(seen "${seen}" PARENT_SCOPE)
endfunction()

on_terminal(${SCRATCH}/dump.log "'${TOOL}' dump big --format csv > /dev/null")
if(NOT seen MATCHES "\rdump big \\[[#.]+\\] +[0-9]+%  [0-9]+/100000")
  message(FATAL_ERROR "no progress bar on the terminal:\n${seen}")
endif()

on_terminal(${SCRATCH}/copy.log "'${TOOL}' copy big big2 > copy.out")
if(NOT seen MATCHES "\rcopy big \\[[#.]+\\] +[0-9]+%  [0-9]+/100000")
  message(FATAL_ERROR "no progress bar for copy:\n${seen}")
endif()

on_terminal(${SCRATCH}/quiet.log "'${TOOL}' dump big --format csv > /dev/null 2> dump.err")
file(READ ${SCRATCH}/dump.err err)
if(NOT err STREQUAL "" OR seen MATCHES "%")
  message(FATAL_ERROR "progress drawn without a terminal: ${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
