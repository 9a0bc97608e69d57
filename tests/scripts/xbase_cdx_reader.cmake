# CDX files our engine makes, walked by an independent reader (Perl's XBase::Index, Debian's
# libdbd-xbase-perl) in the order our engine walks them: tests/xbase/readers/cdx_*.
if(NOT WIN32 AND TARGET tesselxb_core)
  find_program(TESSEL_PERL perl)
  add_executable(xbase_cdx_make ${PROJECT_SOURCE_DIR}/tests/xbase/readers/cdx_make.cpp)
  target_link_libraries(xbase_cdx_make PRIVATE tessel_xbtestsupport tesselxb_core tessel_warnings)
  target_include_directories(xbase_cdx_make PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME xbase_cdx_reader
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$2\" \"$1\" && \"$3\" \"$4\" \"$1\""
                   cdx_reader ${CMAKE_BINARY_DIR}/xb-cdx-reader $<TARGET_FILE:xbase_cdx_make> ${TESSEL_PERL}
                   ${PROJECT_SOURCE_DIR}/tests/xbase/readers/cdx_walk.pl)
  set_tests_properties(xbase_cdx_reader PROPERTIES TIMEOUT 300)
endif()
