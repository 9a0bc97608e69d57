// The date and time encodings in fields: written and read back on a table created through the
// engine (date text, time number, split date and time, date-time field), and the texts a real
// table cannot be made to hold, through the scripted engine.
#include <gtest/gtest.h>

#include "DBFUtils/datefields.hpp"
#include "DBFUtils/datetime.hpp"
#include "fake_engine_support.hpp"
#include "tables_test_support.hpp"

namespace tessel::dbfutils {
namespace {

using test::field_info;
using test::raw_field;
using test::text_of;

constexpr double k20050315 = 38426;

double at(int h, int m, int s) { return *time_fraction(h, m, s); }

class DateFields : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = test::create_table(
        e_, dir_ / "DATES.DBF",
        {field_info("DATEC", 'C', 12), field_info("DATED", 'D'), field_info("TIME", 'N', 6), field_info("STAMP", 'T')});
    ASSERT_NE(t_, 0u);
  }
  test::ScratchDir dir_;
  test::DialogScope dialogs_;
  test::Engine e_;
  TesselTable t_ = 0;
};

TEST_F(DateFields, DateFetchOfTheDateText) {
  struct Case {
    const char* stored;
    double date;  // 0: no valid date
  } cases[] = {
      {"20050315", k20050315},
      {"20050315xyz", k20050315},  // only positions 1 to 8 count
      {"  20050315", k20050315},   // the field's trimmed text is read
      {"20050230", 0},
      {"2005-03-15", 0},  // the day slice "3-" is no number
      {"", 0},
      {"2005031", static_cast<double>(*day_number(2005, 3, 1))},  // the day slice is "1"
      {"200503", 0},                                              // the day slice is empty
      {"18991230", 0.0},
      {"00010101", -693593},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.stored + "]");
    replace(t_, "DATEC", c.stored);
    EXPECT_EQ(date_fetch(t_, "DATEC"), c.date);
    EXPECT_EQ(dt_fetch(t_, "DATEC"), c.date != 0 || std::string(c.stored) == "18991230" ? c.date : today());
  }
  replace(t_, "DATED", "20050315");
  EXPECT_EQ(date_fetch(t_, "DATED"), k20050315);
  replace(t_, "DATED", "");
  EXPECT_EQ(date_fetch(t_, "DATED"), 0.0);
  EXPECT_EQ(dt_fetch(t_, "DATED"), today()) << "a blank date is today, with no time part";
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

TEST_F(DateFields, TimeFetchOfTheTimeNumber) {
  struct Case {
    int32_t stored;
    int minutes;
  } cases[] = {{1230, 750}, {0, 0}, {2400, 1440}, {75, 75}, {-130, -90}, {2359, 1439}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ireplace(t_, "TIME", c.stored);
    EXPECT_EQ(time_fetch(t_, "TIME"), static_cast<float>(c.minutes / 1440.0));
  }
}

TEST_F(DateFields, SplitDateAndTimeRoundTrip) {
  date_time_replace(t_, "TIME", "DATEC", k20050315 + at(8, 5, 59));
  EXPECT_EQ(raw_field(t_, "DATEC"), "20050315    ");
  EXPECT_EQ(ifetch(t_, "TIME"), 805);
  const double back = date_time_fetch(t_, "TIME", "DATEC");
  EXPECT_EQ(back, k20050315 + static_cast<double>(static_cast<float>(485 / 1440.0)));

  // Seconds and milliseconds are dropped, not rounded into the minute.
  date_time_replace(t_, "TIME", "DATEC", k20050315 + at(23, 59, 59) + 0.9 / 86400);
  EXPECT_EQ(text_of(fetch(t_, "DATEC")), "20050315");
  EXPECT_EQ(ifetch(t_, "TIME"), 2359);

  // Less than half a millisecond before midnight counts as midnight of the next day.
  date_time_replace(t_, "TIME", "DATED", k20050315 + 1 - 0.4 / 86400000);
  EXPECT_EQ(text_of(fetch(t_, "DATED")), "20050316");
  EXPECT_EQ(ifetch(t_, "TIME"), 0);

  store_date_text(t_, "DATED", 0);
  EXPECT_EQ(text_of(fetch(t_, "DATED")), "18991230") << "0 is a date, not a blank";
  store_date_text(t_, "DATEC", k20050315 + 0.75);
  EXPECT_EQ(text_of(fetch(t_, "DATEC")), "20050315");
}

TEST_F(DateFields, DateTimeFieldRoundTrip) {
  const double v = k20050315 + at(8, 5, 9);
  date_time_replace_f1(t_, "STAMP", v + 0.4 / 86400);  // 08:05:09.4: the fraction of the second goes
  EXPECT_EQ(std::string(engine::api().f4dateTime(engine::api().d4field(t_, "STAMP"))), "2005031508:05:09");
  EXPECT_DOUBLE_EQ(date_time_fetch_f1(t_, "STAMP"), v);

  date_time_replace_f1(t_, "STAMP", k20050315 + 1 - 0.4 / 86400000);
  EXPECT_EQ(std::string(engine::api().f4dateTime(engine::api().d4field(t_, "STAMP"))), "2005031600:00:00");
  EXPECT_DOUBLE_EQ(date_time_fetch_f1(t_, "STAMP"), k20050315 + 1);

  // A date field read through the date-time read: midnight of its date.
  replace(t_, "DATED", "20050315");
  EXPECT_DOUBLE_EQ(date_time_fetch_f1(t_, "DATED"), k20050315);
  replace(t_, "DATED", "");
  EXPECT_EQ(date_time_fetch_f1(t_, "DATED"), 0.0);
}

TEST_F(DateFields, AddDateRecordReordersADayMonthYearText) {
  const engine::Api& xb = engine::api();
  const TesselField c = xb.d4field(t_, "DATEC"), d = xb.d4field(t_, "DATED");
  add_date_record("15032005", &c);
  add_date_record("15032005", &d);
  EXPECT_EQ(text_of(fetch(t_, "DATEC")), "20050315");
  EXPECT_EQ(date_fetch(t_, "DATED"), k20050315);
  add_date_record("03152005", &c);
  EXPECT_EQ(text_of(fetch(t_, "DATEC")), "20051503") << "unchecked";
  // Digit groups that are not numbers: a blank date, never the text NIL.
  for (const char* bad : {"15.3.2005", "1503", "ab032005"}) {
    SCOPED_TRACE(bad);
    add_date_record("15032005", &c);
    add_date_record("15032005", &d);
    add_date_record(bad, &c);
    add_date_record(bad, &d);
    EXPECT_EQ(raw_field(t_, "DATEC"), "            ");
    EXPECT_EQ(raw_field(t_, "DATED"), "        ");
  }
}

TEST(DateTexts, DateAndDateTimeOfText) {
  EXPECT_EQ(date_of_text("20050315"), k20050315);
  EXPECT_EQ(date_of_text(" 2005031"), std::nullopt) << "the month slice is \"50\"";
  EXPECT_EQ(date_of_text("20000229"), *day_number(2000, 2, 29));
  EXPECT_EQ(date_of_text("19000229"), std::nullopt);
  struct Case {
    const char* text;
    double value;  // 0: none
  } cases[] = {
      {"2005031508:05:09", k20050315 + at(8, 5, 9)},
      {"2005031508x05y09", k20050315 + at(8, 5, 9)},  // positions 11 and 14 are not looked at
      {"2005031508:05:09.750 and more", k20050315 + at(8, 5, 9)},
      {"2005031524:00:00", 0},
      {"2005031523:60:00", 0},
      {"2005031523:59:60", 0},
      {"2005023012:00:00", 0},
      {"2005031508:05:0", k20050315 + at(8, 5, 0)},  // a one-digit second is a number too
      {"20050315", 0},
      {"", 0},
      {"                ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    const auto v = datetime_of_text(c.text);
    if (c.value == 0) {
      EXPECT_EQ(v, std::nullopt);
    } else {
      ASSERT_TRUE(v);
      EXPECT_DOUBLE_EQ(*v, c.value);
    }
  }
}

// ---- the scripted engine --------------------------------------------------------------------

TEST(ScriptedDateFields, DateTimeFetchF1GivesZeroForAnyBadText) {
  test::FakeEngineScope engine;
  test::fake().fields = {{"STAMP", 'T', ""}};
  for (const char* text : {"2005031524:00:00", "", "garbage", "9999123123:59:59x"}) {
    SCOPED_TRACE(text);
    test::fake().date_time = text;
    const double v = date_time_fetch_f1(test::FakeEngine::kTable, "STAMP");
    if (std::string(text).rfind("9999", 0) == 0) {
      EXPECT_DOUBLE_EQ(v, static_cast<double>(*day_number(9999, 12, 31)) + at(23, 59, 59));
    } else {
      EXPECT_EQ(v, 0.0);
    }
  }
}

TEST(ScriptedDateFields, AddDateRecordWritesABlankDateWhenTheWriteFails) {
  test::FakeEngineScope engine;
  test::fake().fields = {{"D", 'D', ""}};
  const TesselField d = 1;
  test::fake().write_results["f4assign"] = {TESSEL_XB_E_WRITE};
  add_date_record("15032005", &d);
  const std::vector<std::string> writes = {"f4assign(1,20050315)", "f4assign(1,        )"};
  EXPECT_EQ(test::fake().calls, writes);
  EXPECT_EQ(test::fake().fields[0].text, "        ");

  test::fake().calls.clear();
  add_date_record("15/03/2005", &d);
  EXPECT_EQ(test::fake().calls, std::vector<std::string>{"f4assign(1,        )"}) << "no NIL is ever written";
}

}  // namespace
}  // namespace tessel::dbfutils
