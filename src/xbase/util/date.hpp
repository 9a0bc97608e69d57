// Day numbers: Julian day numbers of the proleptic Gregorian calendar (2000-01-01 is 2451545),
// the count Visual FoxPro date-time fields store and date4long gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::xb {

inline constexpr int32_t kJdnEpoch1899_12_30 = 2415019;
inline constexpr int32_t kFirstDay = 1721426;  // 0001-01-01
inline constexpr int32_t kLastDay = 5373484;   // 9999-12-31

// The day number of a valid date (year 1..9999); -1 when the date is not valid.
int32_t day_number(int year, int month, int day);
// The date of a day number (kFirstDay to kLastDay); false outside.
bool date_of(int32_t jdn, int* year, int* month, int* day);
// The day a day number held in a double names (a time of day in its fraction dropped); 0, no
// day, for NaN and numbers outside kFirstDay to kLastDay.
int32_t whole_day(double jdn);
// "YYYYMMDD" (the first eight characters): the day number, 0 for blanks, -1 when not a date.
int32_t parse_date8(std::string_view text);
// Writes the eight characters YYYYMMDD of a day number, or eight blanks outside the range.
void format_date8(int32_t jdn, char out[8]);

}  // namespace tessel::xb
