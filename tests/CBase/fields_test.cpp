// The CBase writers on a table created through the engine: a Boolean as "T" or "F", a date as
// YYYYMMDD, a month/day/year text re-ordered; a field name the table lacks stores nothing.
#include <gtest/gtest.h>

#include "CBase/fields.hpp"
#include "DBFUtils/datefields.hpp"
#include "DBFUtils/tables_test_support.hpp"

namespace tessel::cbase {
namespace {

using test::field_info;
using test::raw_field;
using test::text_of;

// Each test gets its own fixture object, so its own scratch folder, engine and table; no test sees
// values stored by another.
class CBaseFields : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = test::create_table(
        e_, dir_ / "CB.DBF",
        {field_info("FLAG", 'L'), field_info("FLAGC", 'C', 3), field_info("DATEC", 'C', 10), field_info("DATED", 'D')});
    // A fatal failure here makes gtest skip the test body, so no writer runs on a zero handle.
    ASSERT_NE(t_, 0u);
  }
  // Members are destroyed in reverse order, so the engine goes before the folder holding its
  // table.
  test::ScratchDir dir_;
  test::DialogScope dialogs_;
  test::Engine e_;
  TesselTable t_ = 0;
};

TEST_F(CBaseFields, TReplaceWritesTOrF) {
  treplace(t_, "FLAG", true);
  EXPECT_EQ(raw_field(t_, "FLAG"), "T");
  EXPECT_TRUE(dbfutils::tfetch(t_, "FLAG"));
  treplace(t_, "FLAG", false);
  EXPECT_EQ(raw_field(t_, "FLAG"), "F");
  EXPECT_FALSE(dbfutils::tfetch(t_, "FLAG"));
  treplace(t_, "FLAGC", true);
  // The field is three wide, so the single letter is followed by two blanks.
  EXPECT_EQ(raw_field(t_, "FLAGC"), "T  ");
}

TEST_F(CBaseFields, DtReplaceStoresTheDateOnly) {
  // Day 38426 is 2005-03-15, counted from 1899-12-30; the .75 is a time of day and is dropped.
  dtreplace(t_, "DATED", 38426.75);
  EXPECT_EQ(raw_field(t_, "DATED"), "20050315");
  EXPECT_EQ(dbfutils::date_fetch(t_, "DATED"), 38426);
  dtreplace(t_, "DATEC", 0);
  EXPECT_EQ(text_of(dbfutils::fetch(t_, "DATEC")), "18991230");
  dtreplace(t_, "DATEC", -693593);
  EXPECT_EQ(text_of(dbfutils::fetch(t_, "DATEC")), "00010101");
}

TEST_F(CBaseFields, StrToDReplaceReordersWithoutChecking) {
  // Pieces are cut by position: four characters from offset 6, two from 0, two from 3. "3/15/2005"
  // thus gives "005", "3/" and "5/".
  struct Case {
    const char* date;
    const char* stored;
  } cases[] = {
      {"03/15/2005", "20050315"},
      {"03-15-2005 10:00", "20050315"},
      {"3/15/2005", "0053/5/"},
      {"03/15", "0315"},  // no year: a shorter text
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(reordered_mdy(c.date), c.stored);
    // Every case overwrites the same field, so "0315" must leave nothing of the longer text before
    // it.
    str_to_d_replace(t_, "DATEC", c.date);
    EXPECT_EQ(text_of(dbfutils::fetch(t_, "DATEC")), c.stored);
  }
  str_to_d_replace(t_, "DATED", "03/15/2005");
  EXPECT_EQ(dbfutils::date_fetch(t_, "DATED"), 38426);
}

TEST_F(CBaseFields, AMissingFieldStoresNothing) {
  // Known values go in first, so a stray write by the calls below would show.
  treplace(t_, "FLAG", true);
  str_to_d_replace(t_, "DATEC", "03/15/2005");
  treplace(t_, "NOPE", false);
  dtreplace(t_, "NOPE", 0);
  str_to_d_replace(t_, "NOPE", "01/01/2000");
  EXPECT_EQ(raw_field(t_, "FLAG"), "T");
  EXPECT_EQ(text_of(dbfutils::fetch(t_, "DATEC")), "20050315");
  EXPECT_EQ(raw_field(t_, "DATED"), "        ");
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

}  // namespace
}  // namespace tessel::cbase
