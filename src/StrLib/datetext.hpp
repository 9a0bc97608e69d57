// Date texts: the test of a text against the short date format of the formatting settings
// (CheckDate), and the turning of month-day-year and day-month-year digit texts into the
// eight-digit YYYYMMDD text that xBase date fields hold (MDYToFoxPro, PDFDateToFoxPro).
#pragma once

#include <string_view>

#include "frame/settings.hpp"
#include "frame/text.hpp"

namespace tessel::strlib {

// The order in which a short date format writes its parts: the first of the letters d, M, y or
// e (either case) decides; a format with none of them is month-day-year.
enum class DateOrder { month_day_year, day_month_year, year_month_day };
DateOrder date_order(std::string_view short_date_format);

// True when `text` is a date under `fs` (its short date format's order and its date separator),
// with `current_year` as the year of a two-number date and the centre of the two-digit century
// window:
//   - two or three numbers, each before the next date separator; blanks (spaces only) may stand
//     before each number and each separator; a number is read while its value is below 1000,
//     so it has at most four significant digits;
//   - with three numbers one more separator may follow; after the last number only blanks;
//   - a three-number year written with one or two digits lies in the hundred years that begin
//     50 years before `current_year`; with three or more digits it is taken as written;
//   - year 1 to 9999, month 1 to 12, day within that month of the Gregorian calendar.
bool check_date(std::string_view text, const FormatSettings& fs, int current_year);

// The year that a one- or two-digit `year` stands for: the one in the hundred years that begin
// 50 years before `current_year` (with 2024: 30 is 2030, 74 is 1974, 73 is 2073).
int windowed_year(int year, int current_year);

// check_date under settings() and the year of the local clock.
bool check_date(std::string_view text);

// Positions 1-2, 3-4 and 5-8 of the text, each read by the library's integer rule and kept in
// 16 bits (-1 becomes 65535), written as YYYYMMDD: the third group's value in decimal, then
// month and day with at least two digits each. No range test is made. "NIL" when a group is not
// a number (a letter, a "/", a slice left empty by a short text).
//   mdy_to_foxpro: groups are month, day, year (MMDDYYYY).
//   dmy_to_foxpro: groups are day, month, year (DDMMYYYY).
Text mdy_to_foxpro(std::string_view text);
Text dmy_to_foxpro(std::string_view text);

// The current year as check_date(text) reads it. Tests put a fixed year in through the seam;
// replace_year_source returns the source it replaces (nullptr restores the local clock).
using YearSource = int (*)();
YearSource replace_year_source(YearSource source);
int current_year();

}  // namespace tessel::strlib
