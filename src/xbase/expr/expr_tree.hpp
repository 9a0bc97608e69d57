// The compiled form of an xBase expression, shared by the parser (expr_parse.cpp) and the
// evaluator (expr_eval.cpp): a flat array of typed nodes, children by index.
#pragma once

#include <string>
#include <vector>

#include "xbase/expr/expr.hpp"

namespace tessel::xb::expr {

enum class Op : std::uint8_t {
  literal,
  field,
  deleted,
  recno,
  concat,       // text + text
  concat_trim,  // text - text
  add,
  sub,
  mul,
  div,
  neg,
  eq,        // =, EXACT off for texts
  exact_eq,  // ==
  ne,
  lt,
  le,
  gt,
  ge,
  contains,  // a $ b
  and_,
  or_,
  not_,
  upper,
  lower,
  dtos,
  dtoc,
  ctod,
  str,
  left,
  right,
  substr,
  trim,
  ltrim,
  alltrim,
  val,
  iif,
};

struct ExprNode {
  Op op = Op::literal;
  Type type = Type::character;
  std::size_t width = 0;                    // character results: the longest text
  Value literal;                            // Op::literal
  int field = -1;                           // Op::field: index in the layout
  char field_type = 0;                      // Op::field: the DBF type letter
  FieldKind field_kind = FieldKind::kChar;  // Op::field: how the record decoder reads it
  std::vector<int> args;
};

struct Expression::Impl {
  std::string source;
  std::vector<ExprNode> nodes;
  int root = -1;
  std::vector<Segment> segments;
  int single_field = -1;
  FieldKind single_kind = FieldKind::kChar;
  int sole_field = -1;
  const CaseMap* cases = nullptr;  // the layout's, or a to z only; never null once compiled
  bool changes_case = false;       // UPPER or LOWER is in it
};

// `cases`: how UPPER and LOWER change texts (the table's map, or another for a key of another form).
Value eval_node(const Expression::Impl& impl, int node, const RecordView& record, const CaseMap& cases);

// A count argument (STR's length, LEFT's count ...) as a number of characters: NaN and numbers
// below 1 give 0, at most a million.
inline long count_arg(double d) {
  if (!(d > 0)) return 0;
  return d > 1e6 ? 1000000 : static_cast<long>(d);
}

}  // namespace tessel::xb::expr
