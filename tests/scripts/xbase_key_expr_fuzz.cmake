# The xBase key-expression fuzz target built without libFuzzer, replaying its saved corpus
# (fuzz/corpus/xbase_key_expr): key expressions and FOR filters compiled and evaluated over records;
# the seeds and every crasher kept there stay regression inputs.
if(TARGET tesselxb_core)
  add_executable(xbase_key_expr_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_key_expr_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_key_expr_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  target_include_directories(xbase_key_expr_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME xbase_key_expr_fuzz_corpus
           COMMAND xbase_key_expr_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_key_expr)
endif()
