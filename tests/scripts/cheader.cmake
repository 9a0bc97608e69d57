# tessel.h compiled as strict C11 and linked to the shipped library as a C host links it.
add_executable(tessel_cheader_test ${CMAKE_CURRENT_SOURCE_DIR}/cheader/cheader_test.c)
set_target_properties(tessel_cheader_test PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(tessel_cheader_test PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(tessel_cheader_test PRIVATE tessel tesselmm ${CMAKE_DL_LIBS})
add_test(NAME c_header COMMAND tessel_cheader_test)
