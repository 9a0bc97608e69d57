# The xBase memo fuzz target built without libFuzzer, replaying its saved corpus
# (fuzz/corpus/xbase_memo): memo files of the three formats read, written and emptied;
# the seeds and every crasher kept there stay regression inputs.
if(TARGET tesselxb_core)
  add_executable(xbase_memo_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_memo_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_memo_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  target_include_directories(xbase_memo_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME xbase_memo_fuzz_corpus
           COMMAND xbase_memo_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_memo)
endif()
