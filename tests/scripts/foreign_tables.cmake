# Tables of other xBase programs (fixtures/foreign beside the xBase fixtures): tests/foreign. Their
# readers' JSON is kept gzipped in part; a set-up step unpacks every oracle into the build folder
# (on the build machine, so the Windows suite under Wine reads the same files).
if(TARGET test_foreign)
  get_filename_component(TESSEL_FOREIGN ${TESSEL_FIXTURES}/../foreign ABSOLUTE)
  set(TESSEL_FOREIGN_ORACLES ${CMAKE_BINARY_DIR}/foreign-oracle)
  # nlohmann/json is header-only (Debian's nlohmann-json3-dev); a folder of our own holding only
  # it lets the Windows cross build read it without seeing any other host header.
  set(foreign_json_dir ${CMAKE_BINARY_DIR}/foreign-json-include)
  file(MAKE_DIRECTORY ${foreign_json_dir})
  if(NOT EXISTS ${foreign_json_dir}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${foreign_json_dir}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(test_foreign SYSTEM PRIVATE ${foreign_json_dir})
  target_compile_definitions(test_foreign PRIVATE TESSEL_FOREIGN_ORACLES="${TESSEL_FOREIGN_ORACLES}")
  add_test(NAME foreign_oracles
           COMMAND ${CMAKE_COMMAND} -DSRC=${TESSEL_FOREIGN}/oracle -DDST=${TESSEL_FOREIGN_ORACLES}
                   -P ${CMAKE_CURRENT_LIST_DIR}/foreign_tables_run.cmake)
  set_tests_properties(foreign_oracles PROPERTIES FIXTURES_SETUP foreign_oracles)
  set_tests_properties(foreign PROPERTIES FIXTURES_REQUIRED foreign_oracles)
endif()
