// tessel import TABLE FILE.csv: the rows of a CSV file (RFC 4180, a header line naming the
// fields) appended to a table through the engine, all or nothing. Every row is first checked:
// each value goes through the engine's conversion into a new record that is never appended,
// after the tool's own checks of what the engine would cut or read leniently (a text longer
// than its field, "12abc" for a number, a date that is no date). Only when every row passed are
// the rows appended, under a lock of the whole table; should writing fail part way (a full
// disk), the records already appended are removed again.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "codec.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kImportUsage = "import TABLE FILE.csv [--encoding NAME]";

struct CsvRow {
  size_t line = 0;  // the line the row begins on, from 1
  std::vector<std::string> values;
};

// RFC 4180 with the quirks of real files: LF or CR LF line ends, a UTF-8 byte-order mark, blank
// lines (skipped), a quote inside an unquoted value (taken as it is).
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : s_(text) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  }
  // The next row; false at the end. A quoted value that never ends, or text after a closing
  // quote, fails with *error set.
  bool next(CsvRow& row, std::string* error) {
    row.values.clear();
    while (at_ < s_.size() && (s_[at_] == '\n' || s_[at_] == '\r')) skip_line_end();
    if (at_ >= s_.size()) return false;
    row.line = line_;
    std::string value;
    for (;;) {
      value.clear();
      if (at_ < s_.size() && s_[at_] == '"') {
        const size_t opened = line_;
        ++at_;
        for (;;) {
          if (at_ >= s_.size()) {
            *error = "a quoted value opened on line " + std::to_string(opened) + " never ends";
            return true;
          }
          const char c = s_[at_++];
          if (c == '"') {
            if (at_ < s_.size() && s_[at_] == '"') {
              value += '"';
              ++at_;
              continue;
            }
            break;
          }
          if (c == '\n') ++line_;
          value += c;
        }
        if (at_ < s_.size() && s_[at_] != ',' && s_[at_] != '\n' && s_[at_] != '\r') {
          *error = "line " + std::to_string(line_) + ": text after the closing quote of a value";
          return true;
        }
      } else {
        while (at_ < s_.size() && s_[at_] != ',' && s_[at_] != '\n' && s_[at_] != '\r') value += s_[at_++];
      }
      row.values.push_back(value);
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size()) skip_line_end();
      return true;
    }
  }

 private:
  void skip_line_end() {
    if (s_[at_] == '\r' && at_ + 1 < s_.size() && s_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }
  std::string_view s_;
  size_t at_ = 0;
  size_t line_ = 1;
};

// A number as a decimal text: [+-]digits[.digits] or [+-].digits, with an exponent when allowed.
bool number_text(const std::string& s, bool exponent) {
  size_t i = 0, whole = 0, fraction = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++whole;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fraction;
  }
  if (whole + fraction == 0) return false;
  if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n;
    if (n == 0) return false;
  }
  return i == s.size();
}

// YYYY-MM-DD or YYYYMMDD as YYYYMMDD; "" when it is neither or no date.
std::string date8(const std::string& s) {
  std::string d;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digits_at(s, 0, 4) && digits_at(s, 5, 2) && digits_at(s, 8, 2))
    d = s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
  else if (s.size() == 8 && digits_at(s, 0, 8))
    d = s;
  return !d.empty() && date4long(d.c_str()) > 0 ? d : "";
}

// A date-time as dump writes it (YYYY-MM-DD hh:mm:ss; a T in place of the blank, the seconds
// or the whole time may be left out) as the engine takes it: YYYYMMDDhh:mm:ss. "" when it is not one.
std::string datetime16(const std::string& s) {
  const std::string day = date8(s.substr(0, 10));
  if (day.empty()) return "";
  if (s.size() == 10) return day + "00:00:00";
  if ((s.size() != 16 && s.size() != 19) || (s[10] != ' ' && s[10] != 'T')) return "";
  std::string time = s.substr(11);
  if (time.size() == 5) time += ":00";
  if (!digits_at(time, 0, 2) || time[2] != ':' || !digits_at(time, 3, 2) || time[5] != ':' || !digits_at(time, 6, 2))
    return "";
  if (std::stoi(time.substr(0, 2)) > 23 || std::stoi(time.substr(3, 2)) > 59 || std::stoi(time.substr(6, 2)) > 59)
    return "";
  return day + time;
}

bool from_hex(const std::string& s, std::string& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (s.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// A row that the table cannot take: its line, the field and why.
struct BadRow {
  size_t line = 0;
  std::string why;
};

class Importer {
 public:
  Importer(TesselTable t, const TextCodec& codec, std::string csv_name)
      : t_(t), codec_(codec), csv_(std::move(csv_name)), fields_(fields_of(t)) {
    for (const FieldDesc& f : fields_) handles_.push_back(d4field(t, f.name.c_str()));
  }

  // Matches the header's names with the table's fields (and _deleted); a name the table lacks
  // or one given twice is a usage error.
  void header(const CsvRow& row) {
    columns_.clear();
    for (const std::string& given : row.values) {
      const std::string wanted = trimmed(given, " \t");
      if (upper_ascii(wanted) == "_DELETED") {
        columns_.push_back(kDeletedColumn);
        continue;
      }
      const auto bytes = codec_.encode(wanted);
      size_t found = fields_.size();
      for (size_t i = 0; bytes && i < fields_.size(); ++i)
        if (upper_ascii(fields_[i].name) == upper_ascii(*bytes)) found = i;
      if (found == fields_.size()) {
        std::string names;
        for (const FieldDesc& f : fields_) names += (names.empty() ? "" : ", ") + codec_.decode(f.name);
        usage_error(csv_ + " line " + std::to_string(row.line) + ": the table has no field " +
                    (wanted.empty() ? "''" : wanted) + " (its fields: " + names + ")");
      }
      for (size_t c : columns_)
        if (c == found)
          usage_error(csv_ + " line " + std::to_string(row.line) + ": field " + wanted + " is named twice");
      columns_.push_back(found);
    }
  }

  // Fills a new record with the row's values; the reason when the table cannot take it. With
  // append set the record is added (and marked deleted when its _deleted says so).
  std::string put(const CsvRow& row, bool append) {
    if (row.values.size() != columns_.size())
      return std::to_string(row.values.size()) + (row.values.size() == 1 ? " value" : " values") +
             " where the header names " + std::to_string(columns_.size());
    int32_t code = d4appendStart(t_, 0);
    if (code != 0) fail(exit_code_of(code), "a record could not be started: " + describe_code(code));
    bool deleted = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == kDeletedColumn) {
        const std::string v = upper_ascii(trimmed(row.values[i], " \t"));
        if (v == "*" || v == "T" || v == "TRUE" || v == "1" || v == "Y")
          deleted = true;
        else if (!(v.empty() || v == "F" || v == "FALSE" || v == "0" || v == "N"))
          return "_deleted: '" + row.values[i] + "' is neither * nor empty (nor true or false)";
        continue;
      }
      const std::string why = assign(columns_[i], row.values[i]);
      if (!why.empty()) return codec_.decode(fields_[columns_[i]].name) + ": " + why;
    }
    if (!append) return "";
    code = d4append(t_);
    if (code != 0)
      fail(exit_code_of(code), "line " + std::to_string(row.line) + " could not be appended: " + describe_code(code));
    if (deleted && (code = d4delete(t_)) != 0)
      fail(exit_code_of(code),
           "line " + std::to_string(row.line) + " could not be marked deleted: " + describe_code(code));
    return "";
  }

 private:
  static constexpr size_t kDeletedColumn = static_cast<size_t>(-1);

  // One value into field j of the new record; the reason when the field cannot take it.
  std::string assign(size_t j, const std::string& value) {
    const FieldDesc& f = fields_[j];
    const TesselField h = handles_[j];
    const std::string shown = "'" + (value.size() > 40 ? value.substr(0, 40) + "..." : value) + "'";
    auto engine = [&](int32_t code) -> std::string {
      if (code == 0) return "";
      if (code == TESSEL_XB_E_OVERFLOW)
        return shown + " does not fit the field (" + std::string(1, f.type) + " " + width(f) + ")";
      if (code == TESSEL_XB_E_VALUE) return shown + " is not a value the field takes (" + std::string(1, f.type) + ")";
      return describe_code(code);
    };
    auto bytes_of = [&](const std::string& text, std::string& out) -> std::string {
      const auto b = codec_.encode(text);
      if (!b) return shown + " holds a character that the table's " + codec_.name() + " cannot hold";
      out = *b;
      return "";
    };
    const bool memo =
        f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' || (f.type == 'B' && f.length != 8);
    if (value.empty() ||
        (!binary_field(f) && !memo && f.type != 'C' && f.type != 'V' && trimmed(value, " \t").empty())) {
      // Empty: NULL where the field may hold it, else blank (the new record is blank already).
      return f.nullable ? engine(f4assignNull(h)) : "";
    }
    if (binary_field(f)) {
      std::string bytes;
      if (!from_hex(trimmed(value, " \t"), bytes))
        return shown + " is not hex digits (two a byte), as binary fields are written";
      if (!memo && bytes.size() > static_cast<size_t>(f.length))
        return shown + " is " + std::to_string(bytes.size()) + " bytes, longer than the field's " +
               std::to_string(f.length);
      return engine(f4memoAssignN(h, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    const std::string v = trimmed(value, " \t");
    switch (f.type) {
      case 'N':
      case 'F':
      case 'I':
      case 'Y':
      case 'B':
      case 'O':
        if (!number_text(v, f.type != 'Y')) return shown + " is not a number";
        return engine(f4assign(h, v.c_str()));
      case 'D': {
        const std::string d = date8(v);
        if (d.empty()) return shown + " is not a date (YYYY-MM-DD)";
        return engine(f4assign(h, d.c_str()));
      }
      case 'T': {
        const std::string dt = datetime16(v);
        if (dt.empty()) return shown + " is not a date and time (YYYY-MM-DD hh:mm:ss)";
        return engine(f4assignDateTime(h, dt.c_str()));
      }
      case 'L': {
        const std::string u = upper_ascii(v);
        char c = 0;
        if (u == "T" || u == "TRUE" || u == "Y" || u == ".T." || u == "1") c = 'T';
        if (u == "F" || u == "FALSE" || u == "N" || u == ".F." || u == "0") c = 'F';
        if (u == "?") c = '?';
        if (c == 0) return shown + " is not a logical (T or F)";
        return engine(f4assignChar(h, c));
      }
      default: {
        // Texts: C and V cut nothing (a text longer than the field is refused), memos any length.
        std::string bytes;
        if (std::string why = bytes_of(value, bytes); !why.empty()) return why;
        if (!memo) {
          size_t used = bytes.size();
          while (used > static_cast<size_t>(f.length) && bytes[used - 1] == ' ') --used;  // blanks that pad it
          if (used > static_cast<size_t>(f.length))
            return shown + " is " + std::to_string(bytes.size()) + " bytes, longer than the field's " +
                   std::to_string(f.length);
          bytes.resize(used);
        }
        return engine(f4memoAssignN(h, bytes.data(), static_cast<uint32_t>(bytes.size())));
      }
    }
  }

  static std::string width(const FieldDesc& f) {
    return std::to_string(f.length) + (f.decimals ? "." + std::to_string(f.decimals) : "");
  }

  TesselTable t_;
  TextCodec codec_;
  std::string csv_;
  std::vector<FieldDesc> fields_;
  std::vector<TesselField> handles_;
  std::vector<size_t> columns_;
};

}  // namespace

int run_import(const std::vector<std::string>& args) {
  Options opt(args, {}, {"encoding"});
  opt.expect(2, 2, kImportUsage);
  const std::string& name = opt.positional()[0];
  const std::string& csv_name = opt.positional()[1];

  const std::string shown(csv_name);
  const fs::path csv_path(std::u8string(shown.begin(), shown.end()));
  std::error_code ec;
  if (!fs::is_regular_file(csv_path, ec)) fail(kMissing, csv_name + ": no such file");
  std::string text;
  {
    std::ifstream in(csv_path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in && !in.eof()) fail(kFailed, csv_name + ": cannot be read");
    text = all.str();
  }

  Session session;
  const TesselTable t = session.open(name);
  const TextCodec codec = table_codec(t, opt.value("encoding"), name);
  Importer importer(t, codec, csv_name);

  CsvReader reader(text);
  CsvRow row;
  std::string error;
  if (!reader.next(row, &error)) usage_error(csv_name + ": no header line (the names of the fields)");
  if (!error.empty()) usage_error(csv_name + ": " + error + "; nothing imported");
  importer.header(row);

  // First every row is checked, and nothing written.
  const int32_t before = d4recCountDo(t);
  BadRow first;
  int64_t bad = 0, rows = 0;
  {
    Progress progress("import " + name + " (checking)", 0, text.size() >= 1000000);
    while (reader.next(row, &error)) {
      if (!error.empty()) usage_error(csv_name + ": " + error + "; nothing imported");
      ++rows;
      const std::string why = importer.put(row, false);
      if (!why.empty() && bad++ == 0) first = BadRow{row.line, why};
      progress.set(rows);
    }
  }
  if (bad > 0)
    usage_error(csv_name + " line " + std::to_string(first.line) + ": " + first.why +
                (bad > 1 ? " (and " + std::to_string(bad - 1) + " more bad " + (bad == 2 ? "row" : "rows") + ")" : "") +
                "; nothing imported");

  // Then they are appended, the table locked for the time it takes.
  int32_t code = d4lockAll(t);
  if (code == TESSEL_XB_LOCKED) fail(kFailed, name + " is locked by another user; nothing imported");
  if (code != 0)
    fail(exit_code_of(code), name + ": the table could not be locked: " + describe_code(code) + "; nothing imported");
  try {
    Progress progress("import " + name, rows, rows >= kLargeTable);
    CsvReader again(text);
    again.next(row, &error);  // the header
    int64_t done = 0;
    while (again.next(row, &error)) {
      const std::string why = importer.put(row, true);
      if (!why.empty()) fail(kFailed, csv_name + " line " + std::to_string(row.line) + ": " + why);
      progress.set(++done);
    }
    code = d4flush(t);
    if (code != 0) fail(exit_code_of(code), name + ": the new records could not be written: " + describe_code(code));
  } catch (const Failure& f) {
    // The records appended so far go again.
    const int32_t undone = d4recCountDo(t) > before ? d4zap(t, before + 1, INT32_MAX) : 0;
    d4unlock(t);
    fail(f.code, name + ": " + f.message +
                     (undone == 0 ? "; the records appended were removed again"
                                  : "; the records appended could not be removed again (" + describe_code(undone) +
                                        "): the table holds the first of them"));
  }
  d4unlock(t);
  const int32_t after = d4recCountDo(t);
  if (after != before + rows)
    fail(kFailed,
         name + " holds " + std::to_string(after) + " records, not the " + std::to_string(before + rows) + " expected");
  std::printf("imported %lld %s from %s into %s (%d records now)\n", static_cast<long long>(rows),
              rows == 1 ? "row" : "rows", csv_name.c_str(), name.c_str(), after);
  return kOk;
}

}  // namespace tessel_cli
