// Records as the tool prints them: an aligned table for people, CSV (RFC 4180) and JSON
// (RFC 8259) for programs. Values arrive as the table's bytes and leave as UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoding.hpp"
#include "tables.hpp"

namespace tessel_cli {

enum class Format { kTable, kCsv, kJson };

// The --format option's value.
Format parse_format(const std::string& text);

struct Cell {
  std::string bytes;  // the field's value as stored_value gives it (the table's bytes)
  bool null = false;  // the field holds NULL
};

// Whether a field holds bytes rather than text: C, V and M fields marked binary, and the types
// that are always bytes (G general, P picture, W blob, Q varbinary, the B memo of dBASE).
bool binary_field(const FieldDesc& f);
// A field's value as the engine reads it, as the tool shows it: texts as stored without the
// blanks that pad a fixed-width C field on the right (leading blanks, memos, zero bytes and
// binary fields are kept whole); numbers, dates and logicals without the blanks around them.
std::string stored_value(const FieldDesc& f, std::string_view bytes);

struct Row {
  int32_t record = 0;
  bool deleted = false;
  std::vector<Cell> cells;
};

// Reads the current record's fields as stored, through the engine's field reader (its whole
// bytes with their length, so that zero bytes and memos of any length come through). A value the
// engine cannot read (a memo outside its file) ends the job with the engine's code.
class RecordReader {
 public:
  RecordReader(TesselEngine e, TesselTable t, const std::vector<FieldDesc>& fields, std::string name);
  Row read() const;

 private:
  TesselEngine e_;
  TesselTable t_;
  std::vector<FieldDesc> fields_;
  std::string name_;
  std::vector<TesselField> handles_;
};

// Whether the field holds a number (B is one in Visual FoxPro tables, a memo in dBASE ones).
bool numeric_type(const FieldDesc& f);
// A value as the tool shows it in text: dates as YYYY-MM-DD, date-times as YYYY-MM-DD hh:mm:ss,
// binary fields as hex digits, everything else decoded to UTF-8.
std::string shown_text(const FieldDesc& f, const std::string& bytes, const TextCodec& codec);
// Bytes as hex digits, two upper-case digits a byte.
std::string hex_of(const std::string& bytes);

class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  virtual void row(const Row& r) = 0;
  // Ends the output (the table format prints everything here).
  virtual void finish() = 0;
};

// show_deleted adds the deletion mark (a column "*" in the table and CSV, "_deleted" in JSON).
// Texts are decoded with codec (the table's code page).
std::unique_ptr<RecordWriter> make_writer(Format f, const std::vector<FieldDesc>& fields, bool show_deleted,
                                          const TextCodec& codec);

}  // namespace tessel_cli
