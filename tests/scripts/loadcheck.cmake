# The library loads with the shared memory-manager module beside it and refuses to load without.
add_executable(tessel_loadcheck ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/loadcheck.c)
target_link_libraries(tessel_loadcheck PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(tessel_loadcheck tessel tesselmm tesselxb)
# On Linux the modules are copied by the names the loader looks for (the sonames, libtessel.so.1).
if(WIN32)
  set(loadcheck_library $<TARGET_FILE:tessel>)
  set(loadcheck_engine $<TARGET_FILE:tesselxb>)
else()
  set(loadcheck_library $<TARGET_SONAME_FILE:tessel>)
  set(loadcheck_engine $<TARGET_SONAME_FILE:tesselxb>)
endif()
add_test(NAME load_needs_memory_manager
  COMMAND ${CMAKE_COMMAND}
    -DLOADCHECK=$<TARGET_FILE:tessel_loadcheck>
    -DLIBRARY=${loadcheck_library} -DENGINE=${loadcheck_engine}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/loadcheck-scratch
    -P ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/loadcheck_run.cmake)
