# The rollback journal's fuzz target built without libFuzzer, replaying its saved corpus
# (fuzz/corpus/xbase_journal): journals of real units, torn and damaged; the seeds and every
# crasher kept there stay regression inputs.
if(TARGET tesselxb_core)
  add_executable(xbase_journal_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_journal_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_journal_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  target_include_directories(xbase_journal_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME xbase_journal_fuzz_corpus
           COMMAND xbase_journal_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_journal)
endif()
