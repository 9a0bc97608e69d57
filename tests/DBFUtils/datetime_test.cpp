// Calendar arithmetic of the date and time field encodings.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "DBFUtils/datetime.hpp"

namespace tessel::dbfutils {
namespace {

TEST(DayNumber, KnownDatesAndTheValidityRules) {
  // Day 0 is 1899-12-30 and earlier dates are negative. 1900-03-01 is 61 because 1900-01-01 is day
  // 2, January adds 31 and February only 28.
  EXPECT_EQ(day_number(1899, 12, 30), 0);
  EXPECT_EQ(day_number(2005, 3, 15), 38426);
  EXPECT_EQ(day_number(1900, 3, 1), 61);
  EXPECT_EQ(day_number(1, 1, 1), -693593);
  EXPECT_EQ(day_number(9999, 12, 31), 2958465);
  // The result is empty, not a neighbouring date, when the year is outside 1 to 9999 or the month
  // or day does not exist.
  for (auto [y, m, d] : {std::tuple{2005, 2, 30},
                         {1900, 2, 29},
                         {2005, 13, 1},
                         {2005, 0, 1},
                         {0, 1, 1},
                         {10000, 1, 1},
                         {2005, 4, 31},
                         {2005, 1, 0}})
    EXPECT_FALSE(day_number(y, m, d)) << y << "-" << m << "-" << d;
  // 2000 divides by 400 and is a leap year; 1900 divides by 100 but not by 400, so its 29 February
  // is refused above.
  EXPECT_TRUE(day_number(2000, 2, 29));
}

TEST(TimeFraction, ValidTimesOnly) {
  EXPECT_DOUBLE_EQ(*time_fraction(12, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(*time_fraction(8, 5, 9), (8 * 3600 + 5 * 60 + 9) / 86400.0);
  // 24:00:00 is refused, so a valid time stays below 1.0 and cannot carry a date into the next
  // day.
  EXPECT_FALSE(time_fraction(24, 0, 0));
  EXPECT_FALSE(time_fraction(0, 60, 0));
  EXPECT_FALSE(time_fraction(0, 0, 60));
}

TEST(Split, RoundsToTheMillisecondFirst) {
  const double day = 38426;  // 2005-03-15
  struct Case {
    double value;
    const char* date;
    const char* datetime;
  } cases[] = {
      {day, "20050315", "2005031500:00:00"},
      {day + *time_fraction(8, 5, 9), "20050315", "2005031508:05:09"},
      {day + 1 - 0.4 / 86400000.0, "20050316", "2005031600:00:00"},  // under half a ms before midnight
      {day + 1 - 0.6 / 86400000.0, "20050315", "2005031523:59:59"},  // 23:59:59.999
      {0, "18991230", "1899123000:00:00"},
      {-1.25, "18991229", "1899122906:00:00"},  // whole days back, the fraction without its sign
  };
  // Both texts must round alike: if only the time rounded, 0.4 ms before midnight would read
  // 00:00:00 on the old date.
  for (const auto& c : cases) {
    EXPECT_EQ(date_text(c.value), c.date) << c.value;
    EXPECT_EQ(datetime_text(c.value), c.datetime) << c.value;
  }
  // 1.6 ms past noon gives 2; cutting off the fraction would give 1.
  DateTimeParts p = split(day + 0.5 + 1.6 / 86400000.0);
  EXPECT_EQ(p.hour, 12);
  EXPECT_EQ(p.millisecond, 2);
}

TEST(Split, ValuesWithoutACalendarDateStayDefined) {
  // No undefined conversion for huge or non-numeric values (the sanitizer run checks it).
  for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(date_text(v).empty());
}

TEST(Today, IsAWholeDayNumber) {
  double t = today();
  // The cast drops any fraction, so a time of day left in the value would make the two sides
  // differ.
  EXPECT_EQ(t, static_cast<double>(static_cast<int64_t>(t)));
  EXPECT_GT(t, 45000);  // after 2023
}

}  // namespace
}  // namespace tessel::dbfutils
