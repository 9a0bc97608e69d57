# The DBFUtils test program: the table holder (tests/support/holder) for the exclusive-use tests,
# and JSON for the oracle files of the shared fixtures.
if(TARGET test_DBFUtils)
  add_dependencies(test_DBFUtils table_holder)

  # nlohmann/json is header-only (Debian's nlohmann-json3-dev); a folder holding only it lets the
  # Windows cross build read it without seeing any other host header.
  set(dbfutils_json_dir ${CMAKE_BINARY_DIR}/dbfutils-json-include)
  file(MAKE_DIRECTORY ${dbfutils_json_dir})
  if(NOT EXISTS ${dbfutils_json_dir}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${dbfutils_json_dir}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(test_DBFUtils SYSTEM PRIVATE ${dbfutils_json_dir})
  if(TARGET test_CBase)
    target_include_directories(test_CBase SYSTEM PRIVATE ${dbfutils_json_dir})
  endif()
endif()
