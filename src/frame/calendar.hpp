// The Gregorian calendar of DateTimeValue: whole days counted from 1899-12-30 (day 0), the
// proleptic calendar before 1582, years 1 to 9999 for a valid date.
#pragma once

#include <cstdint>
#include <optional>

namespace tessel::calendar {

// Day numbers of 0001-01-01 and 9999-12-31.
inline constexpr int64_t kFirstDay = -693593;
inline constexpr int64_t kLastDay = 2958465;

bool is_leap_year(int64_t year);

// The day number of a date; nullopt unless year 1 to 9999, month 1 to 12 and day 1 to the
// length of that month (29 February only in leap years).
std::optional<int64_t> day_number(int64_t year, int64_t month, int64_t day);

struct CivilDate {
  int64_t year;
  int month, day;
};

// The date of a day number (any value: years outside 1 to 9999 come out as they fall).
CivilDate civil_date(int64_t day);

}  // namespace tessel::calendar
