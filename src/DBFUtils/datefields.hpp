// The library's date and time encodings in table fields, read into and written from
// DateTimeValue (datetime.hpp has the calendar arithmetic):
//   date text        YYYYMMDD in a character or date field (the field's trimmed text, positions
//                    1 to 8)
//   time number      hour * 100 + minute in a numeric field, read and written as a 32-bit integer
//   split            a date field and a time field that together give one value
//   date-time text   YYYYMMDDhh:mm:ss through the engine's date-time read and write
#pragma once

#include <optional>
#include <string_view>

#include "DBFUtils/tables.hpp"

namespace tessel::dbfutils {

// The date at midnight that a date text gives: day (positions 7-8), month (5-6) and year (1-4),
// each read by the integer rule, forming a valid date; nothing otherwise.
std::optional<double> date_of_text(std::string_view text);

// The date and time that a date-time text gives (0 milliseconds); nothing when a part is not a
// number or the date or time is not valid.
std::optional<double> datetime_of_text(std::string_view text);

// Readers. A field that the table lacks shows the missing-field message (through fetch / ifetch).
double date_fetch(TesselTable table, EngineText field);  // 0 for a text that is no valid date
double dt_fetch(TesselTable table, EngineText field);    // today for a text that is no valid date
float time_fetch(TesselTable table, EngineText field);   // (h * 60 + m) / 1440, no range test
double date_time_fetch(TesselTable table, EngineText time_field, EngineText date_field);
double date_time_fetch_f1(TesselTable table, EngineText field);  // 0 on any failure

// Writers (no test of the field names: a missing field stores nothing).
void store_date_text(TesselTable table, EngineText field, double value);  // the date's YYYYMMDD
void date_time_replace(TesselTable table, EngineText time_field, EngineText date_field, double value);
void date_time_replace_f1(TesselTable table, EngineText field, double value);
// A day-month-year text DDMMYYYY stored as YYYYMMDD into the caller's field; a text whose digit
// groups are not numbers, or a write that fails, stores a blank date (eight blanks).
void add_date_record(std::string_view date, const TesselField* field);

}  // namespace tessel::dbfutils
