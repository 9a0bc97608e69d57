# The tessel tool end to end: tests/cli/*_test.cpp run the built tool (bin/tessel, or
# bin/tessel.exe under Wine) on copies of the sample tables and compare with tests/cli/expected.
file(GLOB cli_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/cli/*_test.cpp)
add_executable(test_cli ${cli_test_sources} ${PROJECT_SOURCE_DIR}/tests/cli/cli_support.cpp)
target_include_directories(test_cli PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_cli PRIVATE tessel_testsupport gtest_main tessel_warnings)
# Whether the tool has SQLite (export --to sqlite), and the sqlite3 command that reads its
# output back.
find_program(TESSEL_SQLITE3_COMMAND sqlite3)
if(NOT TESSEL_SQLITE3_COMMAND)
  set(TESSEL_SQLITE3_COMMAND "")
endif()
target_compile_definitions(test_cli PRIVATE TESSEL_CLI_SQLITE=$<BOOL:${TESSEL_CLI_SQLITE}>
                                            TESSEL_SQLITE3_COMMAND="${TESSEL_SQLITE3_COMMAND}")

# The other user's program in the exclusive-use test: the table holder (tests/support/holder).
add_dependencies(test_cli tessel_tool tessel_make_samples table_holder)
add_test(NAME cli COMMAND test_cli --gtest_brief=1)
# The C locale: the library reads its number and date settings from the environment at load.
set_tests_properties(cli PROPERTIES TIMEOUT 900 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                                    ENVIRONMENT "LC_ALL=C;LANG=C")
