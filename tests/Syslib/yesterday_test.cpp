// Yesterday: the day number before a DateTimeValue, its time of day dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Syslib/yesterday.hpp"

namespace tessel::syslib {
namespace {

TEST(Yesterday, DayNumberMinusOne) {
  struct Case {
    double date, expected;
  };
  const Case cases[] = {
      {38426.75, 38425},  // 15 March 2005 18:00 -> 14 March 2005
      {38426, 38425},    {38426.999999, 38425}, {0, -1},
      {0.5, -1},         {-0.25, -1},  // still 1899-12-30: whole days count toward zero
      {-1.5, -2},        {2958465.5, 2958464},  {-693593, -693594},
  };
  for (const Case& c : cases) EXPECT_EQ(yesterday(c.date), c.expected) << c.date;
  EXPECT_TRUE(std::isnan(yesterday(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(yesterday(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace tessel::syslib
