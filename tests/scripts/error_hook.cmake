# Linux: C hosts that take the library's errors through an error hook, one registering it with
# TesselSetErrorHook and one exporting TesselErrorHook from the program.
if(NOT WIN32)
  add_executable(tessel_error_hook_registered ${CMAKE_CURRENT_SOURCE_DIR}/hook/error_hook_host.c)
  add_executable(tessel_error_hook_exported ${CMAKE_CURRENT_SOURCE_DIR}/hook/error_hook_host.c)
  target_compile_definitions(tessel_error_hook_exported PRIVATE TESSEL_TEST_EXPORTED_HOOK)
  set_target_properties(tessel_error_hook_exported PROPERTIES ENABLE_EXPORTS ON)
  foreach(host tessel_error_hook_registered tessel_error_hook_exported)
    target_compile_options(${host} PRIVATE -Wall -Wextra -Werror)
    target_link_libraries(${host} PRIVATE tessel tesselmm)
  endforeach()
  add_test(NAME error_hook_registered COMMAND tessel_error_hook_registered)
  add_test(NAME error_hook_exported COMMAND tessel_error_hook_exported)
endif()
