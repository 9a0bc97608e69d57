# The indexed-table fuzz target built without libFuzzer, replaying its saved corpus
# (fuzz/corpus/xbase_indexed_table): tables with their production index, walked and sought tag by tag.
if(TARGET tesselxb_core)
  add_executable(xbase_indexed_table_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_indexed_table_fuzz.cpp
                                                 ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_indexed_table_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  add_test(NAME xbase_indexed_fuzz_corpus
           COMMAND xbase_indexed_table_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_indexed_table)
endif()
