// Exported wrappers of the DBFUtils table routines: engine instances, mOpen, the field readers
// and writers, and the date and time fields.
#include "DBFUtils/datefields.hpp"
#include "DBFUtils/tables.hpp"
#include "frame/boundary.hpp"

namespace db = tessel::dbfutils;
using db::EngineText;
using tessel::guarded;
using tessel::guarded_void;
using tessel::yield_text;

extern "C" {

// ---- engine instances and opening tables ----

TESSEL_API TesselEngine TESSEL_CALL OpenData(void) {
  return guarded<TesselEngine>(0, [] { return db::open_data(); });
}

// Tables opened through this instance are closed before the instance itself ends, so their handles
// must not be used afterwards. An engine of 0 returns before any engine call.
TESSEL_API void TESSEL_CALL CloseData(TesselEngine engine) {
  guarded_void([&] { db::close_data(engine); });
}

// The file test and the open use different names: "CUST" is tested as "CUST.DBF", yet the engine
// is given "CUST". A missing file gives 0 without the engine being asked to open anything. The
// call can block, since it repeats while another user holds the table exclusively and the user
// does not cancel.
TESSEL_API TesselTable TESSEL_CALL mOpen(TesselEngine engine, TesselText name, TesselText tag) {
  return guarded<TesselTable>(0, [&] { return db::m_open(engine, EngineText::of(name), EngineText::of(tag)); });
}

// ---- reading fields ----

TESSEL_API void TESSEL_CALL fetch(TesselTable table, TesselText field, TesselText* result) {
  // Reads by pointer and length, so zero bytes inside a memo survive, unlike in EngFetch.
  yield_text(result, [&] { return db::fetch(table, EngineText::of(field)); });
}

// Has no test for a missing field: the handle 0 goes straight to f4str and no message appears.
TESSEL_API void TESSEL_CALL EngFetch(TesselTable table, TesselText field, TesselText* result) {
  yield_text(result, [&] { return db::eng_fetch(table, EngineText::of(field)); });
}

// A stored zero and a missing field both give 0.0; only the message tells them apart.
TESSEL_API double TESSEL_CALL dfetch(TesselTable table, TesselText field) {
  return guarded(0.0, [&] { return db::dfetch(table, EngineText::of(field)); });
}

TESSEL_API int32_t TESSEL_CALL ifetch(TesselTable table, TesselText field) {
  return guarded<int32_t>(0, [&] { return db::ifetch(table, EngineText::of(field)); });
}

TESSEL_API int32_t TESSEL_CALL lfetch(TesselTable table, TesselText field) {
  return guarded<int32_t>(0, [&] { return db::lfetch(table, EngineText::of(field)); });
}

TESSEL_API uint8_t TESSEL_CALL tfetch(TesselTable table, TesselText field) {
  // The fallback is 1, not 0, to agree with db::tfetch, which answers true for a missing field.
  return guarded<uint8_t>(1, [&] { return static_cast<uint8_t>(db::tfetch(table, EngineText::of(field)) ? 1 : 0); });
}

TESSEL_API int64_t TESSEL_CALL int64fetch(TesselTable table, TesselText field) {
  // An empty or malformed text raises an Error in the body, so the guard is needed here even when
  // the engine works normally. "$1F" gives 31.
  return guarded<int64_t>(0, [&] { return db::int64fetch(table, EngineText::of(field)); });
}

// Moves the table to the record found, so later reads by field name see that record. The key " ab1
// " is sought as "AB1"; an unsuccessful seek gives the empty text with no message.
TESSEL_API void TESSEL_CALL GetField(TesselTable table, TesselText key, TesselText field, TesselText* result) {
  yield_text(result, [&] { return db::get_field(table, tessel::view_of(key), EngineText::of(field)); });
}

// ---- writing fields ----

TESSEL_API void TESSEL_CALL replace(TesselTable table, TesselText field, TesselText value) {
  // A missing field is skipped silently, whereas fetch reports it.
  guarded_void([&] { db::replace(table, EngineText::of(field), EngineText::of(value)); });
}

TESSEL_API void TESSEL_CALL dreplace(TesselTable table, TesselText field, double value) {
  guarded_void([&] { db::dreplace(table, EngineText::of(field), value); });
}

TESSEL_API void TESSEL_CALL ireplace(TesselTable table, TesselText field, int32_t value) {
  guarded_void([&] { db::ireplace(table, EngineText::of(field), value); });
}

// The value 12 is stored as 14 blanks and "12". One needing 17 characters leaves the old content
// in place, and the caller is not told.
TESSEL_API void TESSEL_CALL int64replace(TesselTable table, TesselText field, int64_t value) {
  guarded_void([&] { db::int64replace(table, EngineText::of(field), value); });
}

TESSEL_API void TESSEL_CALL AddStringRecord(TesselText value, const TesselField* field) {
  guarded_void([&] { db::add_string_record(EngineText::of(value), field); });
}

// A refused character does not preserve the old content: the second write tries to put a blank
// there.
TESSEL_API void TESSEL_CALL AddCharRecord(char value, const TesselField* field) {
  guarded_void([&] { db::add_char_record(value, field); });
}

// ---- date and time fields ----

TESSEL_API double TESSEL_CALL DateFetch(TesselTable table, TesselText field) {
  return guarded(0.0, [&] { return db::date_fetch(table, EngineText::of(field)); });
}

TESSEL_API double TESSEL_CALL dtfetch(TesselTable table, TesselText field) {
  return guarded(0.0, [&] { return db::dt_fetch(table, EngineText::of(field)); });
}

TESSEL_API float TESSEL_CALL TimeFetch(TesselTable table, TesselText field) {
  return guarded(0.0f, [&] { return db::time_fetch(table, EngineText::of(field)); });
}

// The time field comes before the date field, as in DateTimeReplace; both are plain texts, so a
// swapped pair still compiles.
TESSEL_API double TESSEL_CALL DateTimeFetch(TesselTable table, TesselText time_field, TesselText date_field) {
  return guarded(0.0,
                 [&] { return db::date_time_fetch(table, EngineText::of(time_field), EngineText::of(date_field)); });
}

TESSEL_API double TESSEL_CALL DateTimeFetchF1(TesselTable table, TesselText field) {
  return guarded(0.0, [&] { return db::date_time_fetch_f1(table, EngineText::of(field)); });
}

TESSEL_API void TESSEL_CALL DateTimeReplace(TesselTable table, TesselText time_field, TesselText date_field,
                                            double value) {
  guarded_void([&] { db::date_time_replace(table, EngineText::of(time_field), EngineText::of(date_field), value); });
}

TESSEL_API void TESSEL_CALL DateTimeReplaceF1(TesselTable table, TesselText field, double value) {
  guarded_void([&] { db::date_time_replace_f1(table, EngineText::of(field), value); });
}

TESSEL_API void TESSEL_CALL AddDateRecord(TesselText date, const TesselField* field) {
  guarded_void([&] { db::add_date_record(tessel::view_of(date), field); });
}

}  // extern "C"
