// Dates and times of the library's field encodings, as DateTimeValue (days since 1899-12-30
// 00:00 as a double; the fraction is the time of day).
//   date text       YYYYMMDD           (year in at least four digits)
//   time number     hour * 100 + minute
//   date-time text  YYYYMMDDhh:mm:ss   (sixteen characters for the years 1000 to 9999)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/calendar.hpp"

namespace tessel::dbfutils {

struct DateTimeParts {
  int64_t year = 1899;
  int month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whole days since 1899-12-30 of a Gregorian date; nullopt for a date that is not valid.
using calendar::day_number;

// The value of a valid time of day (hour below 24, minute and second below 60) as a fraction of
// a day; nullopt otherwise.
std::optional<double> time_fraction(int64_t hour, int64_t minute, int64_t second, int64_t ms = 0);

// Splits a value after rounding it to the nearest millisecond: whole days give the date (counted
// back from 1899-12-30 for a negative value), the milliseconds of the day the time, taken without
// the value's sign.
DateTimeParts split(double value);

// The date text YYYYMMDD and the date-time text YYYYMMDDhh:mm:ss of a value.
std::string date_text(double value);
std::string datetime_text(double value);

// Today's date at midnight (local clock).
double today();

}  // namespace tessel::dbfutils
