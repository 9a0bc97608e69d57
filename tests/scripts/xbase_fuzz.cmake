# The xBase table fuzz target built without libFuzzer, replaying its saved corpus
# (fuzz/corpus/xbase_table): the seeds and every crasher kept there stay regression inputs.
if(TARGET tesselxb_core)
  add_executable(xbase_table_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_table_fuzz.cpp
                                         ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_table_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  add_test(NAME xbase_fuzz_corpus COMMAND xbase_table_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_table)
endif()
