# The CDX fuzz target built without libFuzzer, replaying its saved corpus (fuzz/corpus/xbase_cdx):
# the seeds and every crasher kept there stay regression inputs.
if(TARGET tesselxb_core)
  add_executable(xbase_cdx_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/xbase_cdx_fuzz.cpp
                                       ${PROJECT_SOURCE_DIR}/fuzz/xbase_replay_main.cpp)
  target_link_libraries(xbase_cdx_fuzz_replay PRIVATE tesselxb_core tessel_warnings)
  target_include_directories(xbase_cdx_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME xbase_cdx_fuzz_corpus COMMAND xbase_cdx_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/xbase_cdx)
endif()
