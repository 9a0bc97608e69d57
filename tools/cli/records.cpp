// The three record formats. Dates are shown as YYYY-MM-DD (and date-times with their time) in
// all of them; JSON gives numbers, logicals and NULL their own kinds where the text allows.
#include "records.hpp"

#include <cstdio>

#include "cli.hpp"
#include "codec.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace {

// Turns table records into text for output. RecordReader copies the current record into a Row,
// with each field's bytes already trimmed by stored_value; the writer picked by make_writer then
// formats the cells and sends them out through here. A writer expects row() for each record and
// then finish() once. CSV and JSON go out as the rows arrive, while the table form holds
// everything until finish().
void put(const std::string& s) { put_out(s); }

// The value shown for a field: dates with their dashes, everything else decoded (UTF-8).
std::string shown(const FieldDesc& f, const std::string& bytes, const TextCodec& codec) {
  // 20240105 becomes 2024-01-05. Anything that is not eight digits, such as an empty date, is
  // decoded as it stands.
  if (f.type == 'D' && bytes.size() == 8 && digits_at(bytes, 0, 8))
    return bytes.substr(0, 4) + "-" + bytes.substr(4, 2) + "-" + bytes.substr(6, 2);
  // The sixteen bytes are the date and a time with colons: 2024010509:30:00 becomes 2024-01-05
  // 09:30:00. Position 10 is the first colon.
  if ((f.type == 'T' || f.type == '@') && bytes.size() == 16 && digits_at(bytes, 0, 8) && bytes[10] == ':')
    return bytes.substr(0, 4) + "-" + bytes.substr(4, 2) + "-" + bytes.substr(6, 2) + " " + bytes.substr(8);
  return codec.decode(bytes);
}

// Whether a text is a number as JSON writes one: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(const std::string& s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero must stand alone: for 007 only the first 0 is taken, and the test for the end
  // of the text then fails.
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    // A point needs a digit after it, so "5." is refused, as ".5" already was above.
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    // Without the cast, bytes of multi-byte UTF-8 characters could be negative where char is
    // signed and would be escaped as control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04X", c);
          out += b;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote, a line break or blanks
// at its ends, with quotes doubled.
std::string csv_field(const std::string& s) {
  const bool quote =
      s.find_first_of(",\"\r\n") != std::string::npos || (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Keeps all rows in memory, since a column's width is known only when its last cell has been seen.
class TableWriter final : public RecordWriter {
 public:
  TableWriter(const std::vector<FieldDesc>& fields, bool show_deleted, const TextCodec& codec)
      : fields_(fields), deleted_(show_deleted), codec_(codec) {
    std::vector<std::string> head = {"#"};
    if (deleted_) head.push_back("*");
    for (const auto& f : fields_) head.push_back(visible(codec_.decode(f.name)));
    // The heading is row 0, so finish() measures it along with the data.
    rows_.push_back(std::move(head));
  }
  void row(const Row& r) override {
    std::vector<std::string> cells = {std::to_string(r.record)};
    if (deleted_) cells.push_back(r.deleted ? "*" : "");
    for (size_t i = 0; i < fields_.size(); ++i)
      cells.push_back(visible(shown_text(fields_[i], r.cells[i].bytes, codec_)));
    rows_.push_back(std::move(cells));
  }
  void finish() override {
    // The number of columns ahead of the fields: the record number, and the deletion mark when
    // shown. Column i holds field i - lead.
    const size_t lead = deleted_ ? 2 : 1;
    std::vector<size_t> width(rows_[0].size(), 0);
    for (const auto& r : rows_)
      for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], display_width(r[i]));
    auto right = [&](size_t i) { return i == 0 || (i >= lead && numeric_type(fields_[i - lead])); };
    auto print = [&](const std::vector<std::string>& r) {
      std::string out;
      for (size_t i = 0; i < r.size(); ++i) {
        // Cannot go below zero, because width[i] is the largest display width in that column.
        // Display width is used and not the byte count, as UTF-8 characters may take several
        // bytes.
        const std::string pad(width[i] - display_width(r[i]), ' ');
        const bool last = i + 1 == r.size();
        out += right(i) ? pad + r[i] : r[i] + (last ? "" : pad);
        if (!last) out += "  ";
      }
      while (!out.empty() && out.back() == ' ') out.pop_back();
      put(out + "\n");
    };
    print(rows_[0]);
    std::vector<std::string> rule;
    for (size_t w : width) rule.emplace_back(w, '-');
    print(rule);
    for (size_t i = 1; i < rows_.size(); ++i) print(rows_[i]);
    // Leaves out the heading row.
    const size_t n = rows_.size() - 1;
    put("(" + std::to_string(n) + (n == 1 ? " record)\n" : " records)\n"));
  }

 private:
  std::vector<FieldDesc> fields_;
  bool deleted_;
  TextCodec codec_;
  std::vector<std::vector<std::string>> rows_;
};

class CsvWriter final : public RecordWriter {
 public:
  CsvWriter(const std::vector<FieldDesc>& fields, bool show_deleted, const TextCodec& codec)
      : fields_(fields), deleted_(show_deleted), codec_(codec) {
    std::string head;
    // Must match the extra first cell that row() writes under the same flag, or the columns shift.
    if (deleted_) head += "_deleted,";
    for (size_t i = 0; i < fields_.size(); ++i) head += (i ? "," : "") + csv_field(codec_.decode(fields_[i].name));
    put(head + "\r\n");
  }
  void row(const Row& r) override {
    std::string out;
    if (deleted_) out += r.deleted ? "*," : ",";
    for (size_t i = 0; i < fields_.size(); ++i)
      out += (i ? "," : "") + csv_field(shown_text(fields_[i], r.cells[i].bytes, codec_));
    put(out + "\r\n");
  }
  // Nothing is held back: each row() has already written its complete line.
  void finish() override {}

 private:
  std::vector<FieldDesc> fields_;
  bool deleted_;
  TextCodec codec_;
};

class JsonWriter final : public RecordWriter {
 public:
  JsonWriter(const std::vector<FieldDesc>& fields, bool show_deleted, const TextCodec& codec)
      : fields_(fields), deleted_(show_deleted), codec_(codec) {
    // Names are escaped once here, colon included, and reused for every record.
    for (const auto& f : fields_) names_.push_back(json_string(codec_.decode(f.name)) + ":");
  }
  void row(const Row& r) override {
    // The separator goes before a record and not after it, so no comma is left at the end. With no
    // records at all, first_ is still true in finish(), which then writes an empty array.
    std::string out = first_ ? "[\n{" : ",\n{";
    first_ = false;
    if (deleted_) out += std::string("\"_deleted\":") + (r.deleted ? "true" : "false") + (fields_.empty() ? "" : ",");
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i) out += ",";
      out += names_[i] + value(fields_[i], r.cells[i], codec_);
    }
    put(out + "}");
  }
  void finish() override { put(first_ ? "[]\n" : "\n]\n"); }

 private:
  static std::string value(const FieldDesc& f, const Cell& c, const TextCodec& codec) {
    if (c.null) return "null";
    // Tested ahead of the numeric and text cases, since raw bytes need not be valid text.
    if (binary_field(f)) return "{\"hex\":\"" + hex_of(c.bytes) + "\"}";
    if (numeric_type(f)) {
      if (c.bytes.empty()) return "null";
      // A number in another form, such as .50, is not valid JSON and drops through to be written
      // as a string.
      if (json_number(c.bytes)) return c.bytes;
    } else if (f.type == 'L') {
      const char v = c.bytes.empty() ? '?' : c.bytes[0];
      if (v == 'T' || v == 't' || v == 'Y' || v == 'y') return "true";
      if (v == 'F' || v == 'f' || v == 'N' || v == 'n') return "false";
      // A blank or unknown logical becomes null, not false.
      return "null";
    } else if ((f.type == 'D' || f.type == 'T' || f.type == '@') && c.bytes.empty()) {
      return "null";
    }
    return json_string(shown(f, c.bytes, codec));
  }

  std::vector<FieldDesc> fields_;
  bool deleted_;
  TextCodec codec_;
  std::vector<std::string> names_;
  bool first_ = true;
};

}  // namespace

bool numeric_type(const FieldDesc& f) {
  // B is an 8-byte double in Visual FoxPro tables and a memo (10 wide) in dBASE ones; + and O
  // are dBASE 7's autoincrement and double.
  return f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y' || f.type == '+' || f.type == 'O' ||
         (f.type == 'B' && f.length == 8);
}

std::string hex_of(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    // High half first: byte 0x9F gives 9F. The cast keeps the shift from producing a negative
    // index.
    out += kDigits[static_cast<unsigned char>(b) >> 4];
    out += kDigits[static_cast<unsigned char>(b) & 0x0F];
  }
  return out;
}

std::string shown_text(const FieldDesc& f, const std::string& bytes, const TextCodec& codec) {
  return binary_field(f) ? hex_of(bytes) : shown(f, bytes, codec);
}

RecordReader::RecordReader(TesselEngine e, TesselTable t, const std::vector<FieldDesc>& fields, std::string name)
    : e_(e), t_(t), fields_(fields), name_(std::move(name)) {
  // handles_ runs parallel to fields_; read() uses one index for both.
  for (const FieldDesc& f : fields_) handles_.push_back(d4field(t, f.name.c_str()));
}

// Reads whichever record the table stands on; moving through the table is the caller's part.
Row RecordReader::read() const {
  Row r;
  r.record = d4recNo(t_);
  r.deleted = d4deleted(t_) == 1;
  r.cells.reserve(handles_.size());
  for (size_t i = 0; i < handles_.size(); ++i) {
    int32_t length = 0;
    const char* bytes = f4memoBytes(handles_[i], &length);
    // Asked after each field, so that the message can name the field whose bytes could not be
    // read.
    const int32_t code = code4errorCode(e_, -5);
    if (code < 0)
      fail(exit_code_of(code), name_ + ": record " + std::to_string(r.record) + ", field " +
                                   utf8_from_cp1252(fields_[i].name) + ": " + describe_code(code));
    Cell c;
    // A null cell keeps empty bytes. Only the JSON writer looks at the flag.
    c.null = fields_[i].nullable && f4null(handles_[i]) == 1;
    if (!c.null && bytes && length > 0)
      c.bytes = stored_value(fields_[i], std::string_view(bytes, static_cast<size_t>(length)));
    r.cells.push_back(std::move(c));
  }
  return r;
}

bool binary_field(const FieldDesc& f) {
  switch (f.type) {
    case 'G':
    case 'P':
    case 'W':
    case 'Q': return true;
    case 'B': return f.length != 8;  // the dBASE memo; Visual FoxPro's B is a number
    case 'C':
    case 'V':
    // Character and memo fields count as binary only when the field itself is flagged so.
    case 'M': return f.binary;
    default: return false;
  }
}

std::string stored_value(const FieldDesc& f, std::string_view bytes) {
  // Trailing blanks go in either case, leading ones only on request. A field of blanks comes out
  // empty, which JSON shows as null for numbers and dates.
  auto trimmed = [&](bool left) {
    size_t from = 0, to = bytes.size();
    while (left && from < to && bytes[from] == ' ') ++from;
    while (to > from && bytes[to - 1] == ' ') --to;
    return std::string(bytes.substr(from, to - from));
  };
  // Comes before any trimming, as a blank in binary data is a byte like the others.
  if (binary_field(f)) return std::string(bytes);
  switch (f.type) {
    case 'M':
    // Kept whole, because these types have their own length and their blanks are part of the text.
    case 'V': return std::string(bytes);
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'T':
    case 'I':
    case 'B':
    case 'Y':
    case '+':
    case 'O':
    // Trimming both ends is what lets the later checks work: a right-aligned "    42" must become
    // "42" to pass as a JSON number.
    case '@': return trimmed(true);
    default: return trimmed(false);  // C, and types the engine reads as their bytes
  }
}

Format parse_format(const std::string& text) {
  if (text == "table") return Format::kTable;
  if (text == "csv") return Format::kCsv;
  if (text == "json") return Format::kJson;
  // No return follows, so this relies on usage_error not coming back. The names are matched in
  // lower case only.
  usage_error("bad format '" + text + "' (table, csv or json)");
}

std::unique_ptr<RecordWriter> make_writer(Format f, const std::vector<FieldDesc>& fields, bool show_deleted,
                                          const TextCodec& codec) {
  switch (f) {
    case Format::kCsv: return std::make_unique<CsvWriter>(fields, show_deleted, codec);
    case Format::kJson: return std::make_unique<JsonWriter>(fields, show_deleted, codec);
    // The table writer is built after the switch, so every path returns a writer.
    case Format::kTable: break;
  }
  return std::make_unique<TableWriter>(fields, show_deleted, codec);
}

}  // namespace tessel_cli
