# The library loads with the shared memory-manager module beside it and refuses to load without.
add_executable(tessel_loadcheck ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/loadcheck.c)
target_link_libraries(tessel_loadcheck PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(tessel_loadcheck tessel tesselmm tesselxb)
add_test(NAME load_needs_memory_manager
  COMMAND ${CMAKE_COMMAND}
    -DLOADCHECK=$<TARGET_FILE:tessel_loadcheck>
    -DLIBRARY=$<TARGET_FILE:tessel> -DENGINE=$<TARGET_FILE:tesselxb>
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/loadcheck-scratch
    -P ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/loadcheck_run.cmake)
