// mSeek and FindDate: against the fake engine for the exact calls, and on a real date tag.
#include "DBFUtils/nav.hpp"

#include <gtest/gtest.h>

#include "CBase/nav.hpp"
#include "CBase/nav_fake_engine.hpp"
#include "CBase/nav_tables.hpp"

namespace tessel::dbfutils {
namespace {

using test::fake::FakeEngine;
using test::fake::kTable;
using test::fake::Rec;
using Calls = std::vector<std::string>;

TEST(MSeekTest, AnswersAsSeekDoesForEveryKey) {
  const std::vector<Rec> recs = {{"a", 0, true, 0}, {"a", 0, false, 0}, {"k", 0, true, 0},
                                 {"k", 0, true, 0}, {"m", 0, false, 0}, {"m", 0, true, 0}};
  for (const char* key : {"a", "k", "m", "b", "z", "", " a"}) {
    FakeEngine f(recs);
    const int32_t by_cbase = cbase::seek(kTable, key);
    const size_t pos = f.pos();
    const auto calls = f.take_calls();
    f.go(0);
    EXPECT_EQ(m_seek(kTable, key), by_cbase) << key;
    EXPECT_EQ(f.pos(), pos) << key;
    EXPECT_EQ(f.take_calls(), calls) << key;
  }
}

TEST(FindDateTest, SelectsTheTagGoesToTheTopAndSeeksTheEnginesDateText) {
  // Record numbers in tag order; the first record of the date is deleted and is still found.
  FakeEngine f({{"20050314", 0, false, 3}, {"20050315", 0, true, 5}, {"20050315", 0, false, 1}});
  const TesselTable var = kTable;
  EXPECT_EQ(find_date("20050315", &var, "DATE_TAG"), 5);
  EXPECT_EQ(f.s().selected, "DATE_TAG");
  const int32_t day = date4long("20050315");
  EXPECT_EQ(f.take_calls(), (Calls{"tag DATE_TAG", "select 11", "top", "date4long 20050315",
                                   "date4assign " + std::to_string(day), "seek 20050315", "recNo"}));

  EXPECT_EQ(find_date("20050316", &var, "DATE_TAG"), -1);  // after every key
  EXPECT_EQ(find_date("20050313", &var, "DATE_TAG"), -1);  // on a greater key: not found
  f.take_calls();

  // A text that is no date becomes the engine's answer for it: eight blanks, which sort first.
  EXPECT_EQ(find_date("2005-3-15", &var, "DATE_TAG"), -1);
  EXPECT_EQ(f.take_calls()[5], "seek         ");

  // No address: nothing is asked of the engine.
  EXPECT_EQ(find_date("20050315", nullptr, "DATE_TAG"), -1);
  EXPECT_TRUE(f.take_calls().empty());
}

TEST(FindDateTest, RealDateTag) {
  TESSEL_NEEDS_INDEX();
  test::ScratchDir dir;
  const auto path = dir / "DATES.DBF";
  const TesselTagInfo tags[] = {
      {"WHEN", "DTOS(WHEN)", nullptr, 0, 0}, {"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  test::make_table(
      path, {{"NAME", 'C', 10, 0, 0}, {"WHEN", 'D', 8, 0, 0}},
      {{{"late", "20050316"}}, {{"first", "20050315"}, true}, {{"second", "20050315"}}, {{"early", "20040101"}}}, tags);
  test::TestEngine e;
  TesselTable t = d4open(e, test::caller_name(path).c_str());
  ASSERT_NE(t, 0u);
  EXPECT_EQ(find_date("20050315", &t, "WHEN"), 2);  // the first of the date in tag order, deleted
  EXPECT_EQ(find_date("20040101", &t, "WHEN"), 4);
  EXPECT_EQ(find_date("20050317", &t, "WHEN"), -1);
  // The tag stays selected: the top is now the earliest date.
  ASSERT_EQ(d4top(t), 0);
  EXPECT_EQ(d4recNo(t), 4);

  // A fixture's tag on the date field itself (a date key, not a text one).
  TESSEL_NEED_FIXTURES();
  const auto person = test::copy_fixture_table(dir, "PERSON2");
  TesselTable p = d4open(e, test::caller_name(person).c_str());
  ASSERT_NE(p, 0u);
  EXPECT_EQ(find_date("19870103", &p, "DATE_TAG"), 4);
  EXPECT_EQ(find_date("19940707", &p, "DATE_TAG"), 1);
  EXPECT_EQ(find_date("19940708", &p, "DATE_TAG"), -1);
}

}  // namespace
}  // namespace tessel::dbfutils
