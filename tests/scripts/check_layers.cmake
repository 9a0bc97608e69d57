# tools/check-layers.sh, which CI runs over src/xbase, tried on a small tree of its own: each kind
# of include it must refuse, and the ones it must let through (tests/scripts/check_layers_run.cmake).
find_program(TESSEL_BASH bash)
if(TESSEL_BASH AND NOT WIN32)
  add_test(NAME check_layers
           COMMAND ${CMAKE_COMMAND} -DBASH=${TESSEL_BASH} -DSCRIPT=${PROJECT_SOURCE_DIR}/tools/check-layers.sh
                   -DSCRATCH=${CMAKE_BINARY_DIR}/check-layers-scratch
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers_run.cmake)
endif()
