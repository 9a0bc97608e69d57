// xBase expressions as index tags store them: key expressions and FOR filters.
//
// Supported: field names (any case), string literals ('..', "..", [..]), numbers, .T. .F.
// (.Y. .N.), parentheses; + and - on texts (- moves the left side's trailing blanks to the
// end), numbers and dates; * and /; comparisons = == <> # != < <= > >= and $ (contained in);
// .AND. .OR. .NOT. and !; functions UPPER LOWER DTOS DTOC CTOD STR LEFT RIGHT SUBSTR TRIM
// RTRIM LTRIM ALLTRIM VAL IIF DELETED RECNO, named in any case and by their first four
// letters or more. UPPER and LOWER change case by the table's code page (case_map.hpp). Text
// comparison is the xBase one with EXACT off: a = b when a begins with b; == compares whole texts.
//
// Fields of the types C N F I B Y D T L read as the table's field reads give them (the record
// decoder of dbf_record.hpp), so a key always agrees with the field reads of its record; a T
// field is a date whose day number keeps the time of day as a fraction.
//
// compile() parses and type-checks against a table's fields, so a key expression that names
// a missing field, a memo, an unknown function or mixes types fails there, with
// Code::kBadExpression; evaluation of a compiled expression cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/expr/index_record.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb::expr {

enum class Type : std::uint8_t { character, numeric, date, logical };

struct Value {
  Type type = Type::character;
  std::string text;   // character
  double number = 0;  // numeric; for a date its Julian day number, 0 when blank (a date-time
                      // field's also holds the time of day, as a fraction of a day)
  bool logical = false;
};

// Part of a key made straight from record bytes (see Expression::segments).
struct Segment {
  int field = -1;      // field index, or -1 for literal text
  bool upper = false;  // UPPER() applied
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
  static Status compile(std::string_view source, const RecordLayout& layout, Expression& out,
                        std::string* message = nullptr);

  bool empty() const { return !impl_; }
  Type type() const;
  // Longest text a character expression yields (the key length it asks for).
  std::size_t width() const;
  const std::string& source() const;

  Value evaluate(const RecordView& record) const;
  // With UPPER and LOWER by another map than the table's (a key in the form of a to z only).
  Value evaluate(const RecordView& record, const CaseMap& cases) const;
  bool evaluate_logical(const RecordView& record) const;
  // How UPPER and LOWER change texts here: the table's map (the layout's cases), or a to z only.
  const CaseMap& cases() const;
  // UPPER or LOWER is in the expression and the table's code page has letters beyond a to z:
  // the expression's texts then differ from those of a to z only.
  bool case_by_code_page() const;

  // When the expression is a concatenation of character fields, UPPER of character fields
  // and literal texts only, the pieces in order (keys are then copied from the record
  // without building values); empty otherwise.
  const std::vector<Segment>& segments() const;
  // The field index when the expression is one numeric or date field (N F I B Y D T), and how
  // that field is read; -1 otherwise.
  int single_field() const;
  FieldKind single_field_kind() const;
  // The field index when the whole expression is one field, of any type; -1 otherwise.
  int sole_field() const;

  struct Impl;  // expr_tree.hpp

 private:
  std::unique_ptr<Impl> impl_;
};

// Conversions shared by the parser, the evaluator and the index layer.
// The number at the start of a text (leading blanks skipped; "0   ." is 0; none gives 0): VAL
// and number literals.
double parse_number(std::string_view text);
// The value a numeric or date field's bytes give an expression: the record decoder's number
// (dbf_record.hpp), so what a field read of the record gives; 0 where that gives none. Dates are
// day numbers (0 for a blank or invalid date), date-times day numbers with the time of day.
double field_number(FieldKind kind, std::span<const std::uint8_t> bytes);

}  // namespace tessel::xb::expr
