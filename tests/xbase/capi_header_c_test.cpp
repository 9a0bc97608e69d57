// Runs the check written in C against the shipped module (capi_header_test.c).
#include <gtest/gtest.h>

#include "support/test_support.hpp"

extern "C" int xb_c_header_check(const char* folder);

TEST(CHeader, ExportedRoutinesFromC) {
  tessel::test::ScratchDir dir;
  EXPECT_EQ(xb_c_header_check(dir.path().string().c_str()), 0);
}
