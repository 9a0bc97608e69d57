// xBase expressions as index tags store them: key expressions and FOR filters.
//
// Supported: field names (any case), string literals ('..', "..", [..]), numbers, .T. .F.
// (.Y. .N.), parentheses; + and - on texts (- moves the left side's trailing blanks to the
// end), numbers and dates; * and /; comparisons = == <> # != < <= > >= and $ (contained in);
// .AND. .OR. .NOT. and !; functions UPPER LOWER DTOS DTOC CTOD STR LEFT RIGHT SUBSTR TRIM
// RTRIM LTRIM ALLTRIM VAL IIF DELETED RECNO, named in any case and by their first four
// letters or more. Text comparison is the xBase one with EXACT off: a = b when a begins with
// b; == compares whole texts.
//
// compile() parses and type-checks against a table's fields, so a key expression that names
// a missing field, a memo, an unknown function or mixes types fails there, with
// IndexStatus::bad_expression; evaluation of a compiled expression cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr/index_record.hpp"
#include "xbase/util/index_status.hpp"

namespace tessel::xb::expr {

enum class Type : std::uint8_t { character, numeric, date, logical };

struct Value {
  Type type = Type::character;
  std::string text;    // character
  double number = 0;   // numeric; for a date its Julian day number, 0 when blank
  bool logical = false;
};

// Part of a key made straight from record bytes (see Expression::segments).
struct Segment {
  int field = -1;        // field index, or -1 for literal text
  bool upper = false;    // UPPER() applied
  std::string literal;
};

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Parses and type-checks source against the fields of a table. `message` (optional)
  // receives a short English reason on failure.
  static IndexStatus compile(std::string_view source, const RecordLayout& layout, Expression& out,
                             std::string* message = nullptr);

  bool empty() const { return !impl_; }
  Type type() const;
  // Longest text a character expression yields (the key length it asks for).
  std::size_t width() const;
  const std::string& source() const;

  Value evaluate(const RecordView& record) const;
  bool evaluate_logical(const RecordView& record) const;

  // When the expression is a concatenation of character fields, UPPER of character fields
  // and literal texts only, the pieces in order (keys are then copied from the record
  // without building values); empty otherwise.
  const std::vector<Segment>& segments() const;
  // The field index when the expression is one numeric, float or date field; -1 otherwise.
  int single_field() const;

  struct Impl;  // expr_tree.hpp

 private:
  std::unique_ptr<Impl> impl_;
};

// Conversions shared with the index layer.
// Julian day number of an eight-character YYYYMMDD text; 0 when blank or not a real date.
std::int64_t julian_from_dtos(std::string_view text);
// YYYYMMDD of a Julian day number; eight blanks for 0 or a day out of range.
std::string dtos_from_julian(std::int64_t julian);
// The same of a day number held in a double (a date value, a stored date key), which date
// arithmetic may have taken anywhere: eight blanks too for one beyond the calendar or no number.
std::string dtos_from_day(double day);
// The number at the start of a text (leading blanks skipped; "0   ." is 0; none gives 0).
double parse_number(std::string_view text);
// A numeric field's value: N and F text, I (4-byte integer), B (8-byte double), Y
// (8-byte currency in ten-thousandths), each little-endian.
double field_number(char type, std::span<const std::uint8_t> bytes);

}  // namespace tessel::xb::expr
