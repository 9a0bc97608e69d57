# Tables our engine makes, read by the independent readers Debian ships (python3-dbf,
# python3-dbfread, libdbd-xbase-perl): tests/xbase/readers/.
if(NOT WIN32 AND TARGET tesselxb_core)
  add_executable(xb_make_tables ${PROJECT_SOURCE_DIR}/tests/xbase/readers/xb_make_tables.cpp)
  target_link_libraries(xb_make_tables PRIVATE tesselxb_core tessel_warnings)
  add_test(NAME xbase_readers
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/xbase/readers/run_readers.sh $<TARGET_FILE:xb_make_tables>
                   ${CMAKE_BINARY_DIR}/xb-readers)
  set_tests_properties(xbase_readers PROPERTIES TIMEOUT 300)
endif()
