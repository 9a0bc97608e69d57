// The test name of mOpen.
#include <gtest/gtest.h>

#include "DBFUtils/open_name.hpp"

namespace tessel::dbfutils {
namespace {

TEST(OpenTestName, Cases) {
  struct Case {
    const char* name;
    const char* folder;
    const char* expect;
  } cases[] = {
      {"CUST", "C:\\DATA", "CUST.DBF"},  // no extension: as passed, relative
      {"CUST.DBF", "C:\\DATA", "C:\\DATA\\CUST.DBF"},
      {"CUST.DBF", "C:\\", "C:\\CUST.DBF"},                // the root's own backslash is not doubled
      {"  CUST.DBF  ", "C:\\DATA", "C:\\DATA\\CUST.DBF"},  // the extension is ".DBF  ": trimmed
      {"  CUST", "C:\\DATA", "  CUST.DBF"},                // no extension: untrimmed
      {"D:\\OLD.SET\\CUST", "C:\\DATA", "D:\\OLD.SET\\CUST.DBF"},
      {"D:\\OLD.SET\\CUST.DBF ", "C:\\DATA", "D:\\OLD.SET\\CUST.DBF"},
      {"", "C:\\DATA", ".DBF"},
      {"C:CUST.DBF", "C:\\DATA", "C:CUST.DBF"},          // a drive counts as a folder part
      {"cust.dbf", "/srv/data", "/srv/data\\cust.dbf"},  // a POSIX folder; "\\" is a separator there
      // "/" separates folders too: an absolute POSIX name is not put under the current folder,
      // and a dot in a folder's name is no extension.
      {"/srv/data/CUST.DBF", "/home/u", "/srv/data/CUST.DBF"},
      {"/srv/old.set/CUST", "/home/u", "/srv/old.set/CUST.DBF"},
      {"sub/CUST.DBF ", "C:\\DATA", "sub/CUST.DBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_test_name(c.name, c.folder), c.expect) << "[" << c.name << "]";
}

TEST(TrimControls, RemovesEverythingAtOrBelowTheBlank) {
  EXPECT_EQ(trim_controls("\t\r\n A B \x01"), "A B");
  EXPECT_EQ(trim_controls("   "), "");
}

}  // namespace
}  // namespace tessel::dbfutils
