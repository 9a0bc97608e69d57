// Date and time fields: the four encodings read into DateTimeValue and written from it.
#include "DBFUtils/datefields.hpp"

#include <exception>

#include "DBFUtils/datetime.hpp"
#include "StrLib/convert.hpp"
#include "StrLib/datetext.hpp"
#include "StrLib/slice.hpp"
#include "engine/engine.hpp"

namespace tessel::dbfutils {
namespace {

using strlib::parse_int32;
using strlib::slice;

// Converts between field contents and a double that counts days from 1899-12-30, the fraction
// being the time of day. Readers take a field's text or integer apart by fixed positions or
// digits, and differ in whether unusable text gives 0 or today. Writers given a double format it
// after split has rounded it to the millisecond.
constexpr const char* kBlankDate = "        ";

}  // namespace

std::optional<double> date_of_text(std::string_view text) {
  // Positions count from 1: "20240315" gives day 15, month 3, year 2024.
  const auto day = parse_int32(slice(text, 7, 2));
  if (!day) return std::nullopt;
  const auto month = parse_int32(slice(text, 5, 2));
  if (!month) return std::nullopt;
  const auto year = parse_int32(slice(text, 1, 4));
  if (!year) return std::nullopt;
  const auto d = day_number(*year, *month, *day);
  if (!d) return std::nullopt;
  return static_cast<double>(*d);
}

std::optional<double> datetime_of_text(std::string_view text) {
  const auto year = parse_int32(slice(text, 1, 4));
  const auto month = parse_int32(slice(text, 5, 2));
  const auto day = parse_int32(slice(text, 7, 2));
  const auto hour = parse_int32(slice(text, 9, 2));
  // Starts at 12 and 15 step over the colons: in "2024031509:05:30" they give 5 and 30.
  const auto minute = parse_int32(slice(text, 12, 2));
  const auto second = parse_int32(slice(text, 15, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const auto d = day_number(*year, *month, *day);
  const auto t = time_fraction(*hour, *minute, *second, 0);
  if (!d || !t) return std::nullopt;
  return static_cast<double>(*d) + *t;
}

double date_fetch(TesselTable table, EngineText field) {
  const Text text = fetch(table, field);
  return date_of_text(text.view()).value_or(0.0);
}

double dt_fetch(TesselTable table, EngineText field) {
  // Outside the try, so only a failed conversion falls back to today, not a failed fetch.
  const Text text = fetch(table, field);
  try {
    if (auto d = date_of_text(text.view())) return *d;
  } catch (const std::exception&) {
    // any failure of the conversion gives today
  }
  return today();
}

float time_fetch(TesselTable table, EngineText field) {
  const int64_t v = ifetch(table, field);
  const int64_t hours = v / 100;    // truncates toward zero
  const int64_t minutes = v % 100;  // keeps the sign of v
  // 1430 gives (14 * 60 + 30) / 1440, about 0.604; 2575 gives 1575 / 1440, more than a day.
  return static_cast<float>(static_cast<double>(hours * 60 + minutes) / 1440.0);
}

double date_time_fetch(TesselTable table, EngineText time_field, EngineText date_field) {
  const double date = date_fetch(table, date_field);
  const float time = time_fetch(table, time_field);
  return date + static_cast<double>(time);
}

double date_time_fetch_f1(TesselTable table, EngineText field) {
  try {
    const engine::Api& xb = engine::api();
    const char* p = xb.f4dateTime(xb.d4field(table, field.c_str()));
    // A string_view must not be built from a null pointer, hence the test.
    return datetime_of_text(p ? std::string_view(p) : std::string_view()).value_or(0.0);
  } catch (const std::exception&) {
    return 0.0;
  }
}

void store_date_text(TesselTable table, EngineText field, double value) {
  assign_by_name(table, field, date_text(value).c_str());
}

void date_time_replace(TesselTable table, EngineText time_field, EngineText date_field, double value) {
  store_date_text(table, date_field, value);
  const DateTimeParts p = split(value);
  // Seconds are dropped, so 14:30:59 is stored as 1430. Date and time both come from split on the
  // same value, so one that rounds up to midnight moves the date on and stores 0 here.
  ireplace(table, time_field, p.hour * 100 + p.minute);
}

void date_time_replace_f1(TesselTable table, EngineText field, double value) {
  const engine::Api& xb = engine::api();
  xb.f4assignDateTime(xb.d4field(table, field.c_str()), datetime_text(value).c_str());
}

void add_date_record(std::string_view date, const TesselField* field) {
  const engine::Api& xb = engine::api();
  const TesselField f = field ? *field : 0;
  bool stored = false;
  try {
    const Text text = strlib::dmy_to_foxpro(date);
    // "NIL" (a digit group that is not a number) is no date: the field gets a blank date.
    if (text.view() != "NIL") stored = xb.f4assign(f, text.empty() ? "" : text.data()) >= 0;
  } catch (const std::exception&) {
    stored = false;
  }
  // Reached after "NIL", a negative assign code or an exception; this second write's own result is
  // not looked at.
  if (!stored) xb.f4assign(f, kBlankDate);
}

}  // namespace tessel::dbfutils
