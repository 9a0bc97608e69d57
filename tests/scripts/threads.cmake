# GetTransDir on several threads at once through the shipped library (Linux). The linux-tsan
# preset builds the same program with ThreadSanitizer: tools/test.sh runs it there.
if(NOT WIN32)
  find_package(Threads REQUIRED)
  add_executable(tessel_transdir_threads ${CMAKE_CURRENT_SOURCE_DIR}/threads/transdir_threads.c)
  target_compile_options(tessel_transdir_threads PRIVATE -Wall -Wextra -Werror)
  target_link_libraries(tessel_transdir_threads PRIVATE tessel tesselmm Threads::Threads)
  add_test(NAME transdir_threads COMMAND tessel_transdir_threads)
endif()
