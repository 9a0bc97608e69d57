// Reading and writing one field of a table's current record by name, and the two writers that
// take a field handle of the caller's.
#include <limits>

#include "DBFUtils/tables.hpp"
#include "StrLib/convert.hpp"
#include "StrLib/slice.hpp"
#include "StrLib/strlib.hpp"
#include "engine/engine.hpp"
#include "platform/dialog.hpp"
#include "tessel/tessel.hpp"

namespace tessel::dbfutils {
namespace {

// A field's text as the memo read gives it, with its length from the same read (memos may hold
// zero bytes).
std::string_view memo_text(TesselField f) {
  int32_t n = 0;
  const char* p = engine::api().f4memoBytes(f, &n);
  if (!p || n <= 0) return {};
  return {p, static_cast<size_t>(n)};
}

std::string_view engine_str(const char* p) { return p ? std::string_view(p) : std::string_view(); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kBlank = ' ';
constexpr size_t kInt64Width = 16;

}  // namespace

void report_missing_field(TesselTable table, std::string_view field) {
  const std::string file_name(engine_str(engine::api().d4fileName(table)));
  platform::show_dialog(platform::DialogKind::PlainOk, missing_field_message(field, file_name));
}

// ---- readers --------------------------------------------------------------------------------

Text fetch(TesselTable table, EngineText field) {
  const TesselField f = engine::api().d4field(table, field.c_str());
  if (f == 0) {
    report_missing_field(table, field.view());
    return Text();
  }
  return Text::copy(strlib::trimmed(memo_text(f)));
}

Text eng_fetch(TesselTable table, EngineText field) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  return strlib::eng_only(strlib::trimmed(engine_str(xb.f4str(f))));
}

double dfetch(TesselTable table, EngineText field) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  if (f == 0) {
    report_missing_field(table, field.view());
    return 0.0;
  }
  double v = 0.0;
  xb.f4double2(f, &v);
  return v;
}

int32_t ifetch(TesselTable table, EngineText field) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  if (f == 0) {
    report_missing_field(table, field.view());
    return 0;
  }
  return xb.f4int(f);
}

int32_t lfetch(TesselTable table, EngineText field) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  if (f == 0) {
    report_missing_field(table, field.view());
    return 0;
  }
  return xb.f4long(f);
}

bool tfetch(TesselTable table, EngineText field) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  if (f == 0) {
    report_missing_field(table, field.view());
    return true;
  }
  return xb.f4true(f) != 0;
}

bool parse_int64(std::string_view s, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == s.size()) return false;
  // The magnitude may reach 2^63 (the most negative value); anything above is out of range.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const int d = base == 16 ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    if (v > (kLimit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (negative) {
    out = v == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
    return true;
  }
  if (v == kLimit) return false;
  out = static_cast<int64_t>(v);
  return true;
}

int64_t int64fetch(TesselTable table, EngineText field) {
  const Text text = fetch(table, field);
  int64_t v = 0;
  if (!parse_int64(text.view(), v)) throw Error(strlib::invalid_integer_message(text.view()));
  return v;
}

Text get_field(TesselTable table, std::string_view key, EngineText field) {
  std::string upper(key);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string seek_key(strlib::trimmed(upper));
  if (engine::api().d4seek(table, seek_key.c_str()) != 0) return Text();
  return fetch(table, field);
}

// ---- writers --------------------------------------------------------------------------------

void assign_by_name(TesselTable table, EngineText field, const char* text) {
  const engine::Api& xb = engine::api();
  xb.f4assign(xb.d4field(table, field.c_str()), text);
}

void replace(TesselTable table, EngineText field, EngineText value) {
  const engine::Api& xb = engine::api();
  const TesselField f = xb.d4field(table, field.c_str());
  if (f == 0) return;
  constexpr int32_t kMemoType = 'M';
  if (xb.f4type(f) == kMemoType) {
    // The whole text, zero bytes included.
    xb.f4memoAssignN(xb.d4field(table, field.c_str()), value.c_str(), static_cast<uint32_t>(value.view().size()));
  } else {
    xb.f4assign(xb.d4field(table, field.c_str()), value.c_str());
  }
}

void dreplace(TesselTable table, EngineText field, double value) {
  const engine::Api& xb = engine::api();
  xb.f4assignDouble(xb.d4field(table, field.c_str()), value);
}

void ireplace(TesselTable table, EngineText field, int32_t value) {
  const engine::Api& xb = engine::api();
  xb.f4assignLong(xb.d4field(table, field.c_str()), value);
}

std::string int64_field_text(int64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() > kInt64Width) return {};
  return std::string(kInt64Width - digits.size(), kBlank) + digits;
}

void int64replace(TesselTable table, EngineText field, int64_t value) {
  // A value that needs more than 16 characters would lose digits in the field and read back as
  // another number: nothing is written, the field keeps what it held.
  const std::string text = int64_field_text(value);
  if (text.empty()) return;
  assign_by_name(table, field, text.c_str());
}

void add_string_record(EngineText value, const TesselField* field) {
  engine::api().f4assign(field ? *field : 0, value.c_str());
}

void add_char_record(char value, const TesselField* field) {
  const engine::Api& xb = engine::api();
  const TesselField f = field ? *field : 0;
  if (xb.f4assignChar(f, value) < 0) {
    // The field refused the character (a letter for a number, say): it gets a blank instead.
    // What the second write answers stays the engine's last code.
    xb.f4assignChar(f, kBlank);
  }
}

}  // namespace tessel::dbfutils
