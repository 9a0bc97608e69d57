// Engine instances, opening tables by name, and reading and writing fields by name, in the
// library's own terms: field names and values go to the engine unchanged, every text read comes
// back trimmed, and a field name that the table lacks is told to the user by the readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/text.hpp"
#include "platform/clock.hpp"
#include "tessel/tessel.h"

namespace tessel::dbfutils {

// A text handed on to the engine: its bytes and the zero byte that follows them. The engine
// reads names and values as zero-terminated strings, so it sees a text up to its first zero byte.
class EngineText {
 public:
  EngineText(const char* s) : v_(s ? s : "") {}  // NOLINT: zero-terminated strings convert
  EngineText(const std::string& s) : v_(s) {}    // NOLINT
  // A caller's text: the boundary guarantees the zero byte after its last character.
  static EngineText of(TesselText t) { return EngineText(view_of(t), 0); }

  const char* c_str() const { return v_.data(); }
  std::string_view view() const { return v_; }
  bool empty() const { return v_.empty(); }

 private:
  EngineText(std::string_view v, int) : v_(v.data() ? v : std::string_view("")) {}
  std::string_view v_;
};

// ---- engine instances and opening tables -----------------------------------------------------

// A new engine instance whose single-open switch is off; its creation is not tested.
TesselEngine open_data();

// Closes every table of the instance and ends it; 0 is ignored.
void close_data(TesselEngine engine);

// Opens a table by name: tests that its file exists (telling the user when it does not), tries
// again while another user holds it exclusively (asking the user after three seconds), and
// selects `tag` when it is not empty. 0 when the table did not open.
TesselTable m_open(TesselEngine engine, EngineText name, EngineText tag);

// The exclusive-use retry measures elapsed time on the local wall clock (date and time to the
// millisecond, so that a wait across midnight counts in full). Test seam: replaces the clock and
// returns the one it replaces; nullptr puts the system's clock back.
using WallClock = platform::LocalTime (*)();
WallClock replace_wall_clock(WallClock clock);

// Milliseconds from `from` to `to` on the wall clock (negative when the clock went back).
int64_t wall_clock_ms_between(const platform::LocalTime& from, const platform::LocalTime& to);

// The three texts that mOpen and the field readers show.
std::string missing_table_message(std::string_view test_name);
inline constexpr const char* kExclusiveUseMessage = "File in exclusive use, please wait a few moments then press OK.";
std::string missing_field_message(std::string_view field, std::string_view file_name);

// Shows the missing-field message for `field` of `table` (a plain box with OK).
void report_missing_field(TesselTable table, std::string_view field);

// ---- reading fields of the current record ----------------------------------------------------
// A field that the table lacks: the missing-field message, then the value named.

Text fetch(TesselTable table, EngineText field);      // trimmed text; empty
Text eng_fetch(TesselTable table, EngineText field);  // f4str, trimmed, EngOnly; no test
double dfetch(TesselTable table, EngineText field);   // 0.0
int32_t ifetch(TesselTable table, EngineText field);  // 0
int32_t lfetch(TesselTable table, EngineText field);  // 0
bool tfetch(TesselTable table, EngineText field);     // true
// The trimmed text as a 64-bit integer; raises tessel::Error("'<text>' is not a valid integer
// value") when it is not one (after the missing-field message, for the empty text).
int64_t int64fetch(TesselTable table, EngineText field);
// Seeks the key (a to z upper-cased, then trimmed) on the selected tag and, when found, fetches.
Text get_field(TesselTable table, std::string_view key, EngineText field);

// The 64-bit integer rule of int64fetch: an optional sign, then decimal digits, or "$", "0x" or
// "0X" and hexadecimal digits, nothing else, the value within the signed 64-bit range.
bool parse_int64(std::string_view text, int64_t& out);

// ---- writing fields of the current record ----------------------------------------------------

// A memo field takes the whole text; every other field the engine's fixed-width write. A field
// that the table lacks: nothing happens.
void replace(TesselTable table, EngineText field, EngineText value);
// No test of the field name: a missing field hands the engine's 0 handle to the write, which
// stores nothing.
void dreplace(TesselTable table, EngineText field, double value);
void ireplace(TesselTable table, EngineText field, int32_t value);
// The decimal text right-aligned in 16 characters. A value whose text is longer than 16
// characters (below -999999999999999 or above 9999999999999999) is not written at all.
void int64replace(TesselTable table, EngineText field, int64_t value);
// The 16-character text int64replace stores, or the empty string when the value does not fit.
std::string int64_field_text(int64_t value);

// Through a field handle the caller holds (a null address counts as the handle 0).
void add_string_record(EngineText value, const TesselField* field);
// A write that fails is answered by writing a blank to the same field.
void add_char_record(char value, const TesselField* field);

// The engine's text write into a field by name, untested (shared with the CBase writers).
void assign_by_name(TesselTable table, EngineText field, const char* text);

}  // namespace tessel::dbfutils
