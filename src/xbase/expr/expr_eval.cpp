// Evaluation of compiled xBase expressions, and the number conversions they use.
//
// Dates are Julian day numbers (2437443 is 1961-05-23, util/date.hpp), 0 standing for the blank
// date; field values come from the record decoder (dbf_record.hpp). Texts are bytes, compared
// by byte value as the machine collation of the index sorts them; UPPER and LOWER change case by
// the table's code page (case_map.hpp).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "xbase/dbf/dbf_record.hpp"
#include "xbase/expr/expr_tree.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb::expr {
namespace {

// A day number as an expression holds it: 0, the blank date, for what is no date.
double date_value(std::int32_t day) { return day > 0 ? day : 0; }

// Digits only; values beyond any year, month or day are kept at 100000.
bool digits_to(std::string_view s, int& out) {
  if (s.empty()) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Stopping the growth here keeps a long run of digits from overflowing the int: "1234567890"
    // leaves 123456, still far too large for a month or day.
    if (out < 100000) out = out * 10 + (c - '0');
  }
  return true;
}

// MM/DD/YY or MM/DD/YYYY (two-digit years are 19xx), any single non-digit separator.
double date_from_dtoc(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  int parts[3];
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t e = pos;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
    if (!digits_to(s.substr(pos, e - pos), parts[i])) return 0;
    // Steps over one separator after the month and the day, whatever character it is; after the
    // year pos stays at the end of the digits for the check below.
    pos = e + (i < 2 ? 1 : 0);
    // The text ended before the year. This also keeps pos within s, so the next substr cannot
    // throw.
    if (i < 2 && e >= s.size()) return 0;
  }
  if (pos != s.size()) return 0;
  int y = parts[2];
  // Works on the value, not on the number of digits typed: 61 and 0061 both become 1961.
  if (y < 100) y += 1900;
  return date_value(day_number(y, parts[0], parts[1]));
}

// YYYYMMDD of a date value, eight blanks for the blank date and days outside the calendar.
std::string dtos_of(double date) {
  char d[8];
  format_date8(whole_day(date), d);
  // The length is passed because d has no room for a terminating zero.
  return std::string(d, 8);
}

std::string text_of(std::span<const std::uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Right-aligns v in len characters, giving up decimals one at a time until it fits, and fills the
// field with stars when even the whole number is too long. With len 5 and dec 2, 123.456 is first
// "123.46", six characters, then "123.5", which fits. len must not be negative, as it is cast to
// an unsigned size.
std::string format_str(double v, long len, long dec) {
  if (dec < 0) dec = 0;
  if (dec > 15) dec = 15;
  if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(len), '*');
  for (long d = dec; d >= 0; --d) {
    // Enough for the largest double: 309 digits, a sign, a point and 15 decimals make 326
    // characters.
    char buf[400];
    // Prints v itself again at each step, so the rounding is done once from the full value and not
    // from an already rounded text.
    int n = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(d), v);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) break;
    std::string s(buf, static_cast<std::size_t>(n));
    // A value that rounds to zero shows no sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    if (static_cast<long>(s.size()) <= len) return std::string(static_cast<std::size_t>(len) - s.size(), ' ') + s;
  }
  return std::string(static_cast<std::size_t>(len), '*');
}

std::string rtrim(std::string s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  s.resize(e);
  return s;
}

std::string ltrim(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// Text comparison with EXACT off: the left side is cut to the right side's length when
// longer, and padded with blanks when shorter.
int compare_text(const std::string& a, const std::string& b) {
  // Only the length of b counts, so the sides cannot be swapped: "Smith" against "Smi" gives 0,
  // but "Smi" against "Smith" compares a blank with "t" and gives -1. An empty b equals any text.
  std::size_t n = b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after the ASCII ones even where char is signed.
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// The type of a alone picks the member compared, so both sides must have the same type. False
// sorts before true.
int compare_values(const Value& a, const Value& b) {
  switch (a.type) {
    case Type::character: return compare_text(a.text, b.text);
    case Type::numeric:
    case Type::date: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case Type::logical: return a.logical == b.logical ? 0 : (a.logical ? 1 : -1);
  }
  return 0;
}

Value make_text(std::string s) {
  Value v;
  v.type = Type::character;
  v.text = std::move(s);
  return v;
}

Value make_number(double d, Type t = Type::numeric) {
  Value v;
  v.type = t;
  v.number = d;
  return v;
}

Value make_logical(bool b) {
  Value v;
  v.type = Type::logical;
  v.logical = b;
  return v;
}

}  // namespace

// Takes the longest plain number at the start and ignores what follows: "12abc" gives 12, and
// "1E5" gives 1 since exponents are not read. Blanks may also stand between sign and digits.
double parse_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\0')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t b = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  std::string_view num = s.substr(b, i - b);
  if (num.empty() || num == ".") return 0;
  double v = 0;
  // The sign was taken off before because from_chars accepts no leading plus. A number out of
  // range gives 0.
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  if (r.ec != std::errc()) return 0;
  return negative ? -v : v;
}

double field_number(FieldKind kind, std::span<const std::uint8_t> bytes) {
  double v;
  decode_double(kind, bytes, &v);
  return v;
}

// Evaluates the node at index by evaluating its arguments first, with the same record and case map
// all the way down. Types are not checked here: each operation reads the member its operands
// should have, relying on the checks made by compile().
Value eval_node(const Expression::Impl& impl, int index, const RecordView& rec, const CaseMap& cases) {
  const ExprNode& n = impl.nodes[static_cast<std::size_t>(index)];
  // Evaluates anew at each call and keeps nothing, so an operation that needs an argument twice
  // stores it, and one that does not call it skips that whole subtree.
  auto arg = [&](std::size_t i) { return eval_node(impl, n.args[i], rec, cases); };
  switch (n.op) {
    case Op::literal: return n.literal;
    case Op::field: {
      std::span<const std::uint8_t> b = rec.field_bytes(static_cast<std::size_t>(n.field));
      switch (n.type) {
        case Type::character: return make_text(text_of(b));
        case Type::numeric:
        case Type::date: return make_number(field_number(n.field_kind, b), n.type);
        case Type::logical: return make_logical(decode_true(n.field_kind, b));
      }
      return Value{};
    }
    case Op::deleted: return make_logical(rec.deleted());
    case Op::recno: return make_number(rec.recno());
    case Op::concat: {
      Value a = arg(0);
      a.text += arg(1).text;
      return a;
    }
    // Moves the blanks but keeps the total length: "AB  " minus "C " gives "ABC" and three blanks,
    // six characters as before. The trailing blanks of the right side stay where they are.
    case Op::concat_trim: {
      Value a = arg(0);
      std::string right = arg(1).text;
      std::size_t keep = rtrim(a.text).size();
      std::size_t blanks = a.text.size() - keep;
      a.text.resize(keep);
      a.text += right;
      a.text.append(blanks, ' ');
      return a;
    }
    case Op::add: {
      Value a = arg(0), b = arg(1);
      if (n.type == Type::date) {
        // The date may stand on either side of the plus.
        Value& date = a.type == Type::date ? a : b;
        double other = a.type == Type::date ? b.number : a.number;
        // A blank date stays blank; adding to its 0 would make a false early day.
        if (date.number == 0) return make_number(0, Type::date);
        // Only whole days are added, rounded down, so 1.7 adds 1 and -0.5 takes away 1. A time of
        // day held in the date's fraction is kept.
        return make_number(date.number + std::floor(other), Type::date);
      }
      return make_number(a.number + b.number);
    }
    case Op::sub: {
      Value a = arg(0), b = arg(1);
      // The same rules as for adding: day 2437443 minus 1.5 is 2437442, and a blank date stays
      // blank.
      if (n.type == Type::date) return make_number(a.number == 0 ? 0 : a.number - std::floor(b.number), Type::date);
      return make_number(a.number - b.number);
    }
    case Op::mul: return make_number(arg(0).number * arg(1).number);
    case Op::div: {
      double d = arg(1).number;
      // Division by zero gives 0, which keeps infinities from this case out of the keys.
      return make_number(d == 0 ? 0 : arg(0).number / d);
    }
    case Op::neg: return make_number(-arg(0).number);
    case Op::eq: return make_logical(compare_values(arg(0), arg(1)) == 0);
    case Op::ne: return make_logical(compare_values(arg(0), arg(1)) != 0);
    case Op::lt: return make_logical(compare_values(arg(0), arg(1)) < 0);
    case Op::le: return make_logical(compare_values(arg(0), arg(1)) <= 0);
    case Op::gt: return make_logical(compare_values(arg(0), arg(1)) > 0);
    case Op::ge: return make_logical(compare_values(arg(0), arg(1)) >= 0);
    case Op::exact_eq: {
      Value a = arg(0), b = arg(1);
      // Length counts here, trailing blanks included: "AB " == "AB" is false, while = finds them
      // equal.
      if (a.type == Type::character) return make_logical(a.text == b.text);
      return make_logical(compare_values(a, b) == 0);
    }
    case Op::contains: {
      Value a = arg(0), b = arg(1);
      // The test for an empty left side is needed because find() reports an empty text at position
      // 0, which would make it contained in everything.
      return make_logical(!a.text.empty() && b.text.find(a.text) != std::string::npos);
    }
    case Op::and_: return make_logical(arg(0).logical && arg(1).logical);
    case Op::or_: return make_logical(arg(0).logical || arg(1).logical);
    case Op::not_: return make_logical(!arg(0).logical);
    case Op::upper:
    case Op::lower: {
      Value a = arg(0);
      const auto& to = n.op == Op::upper ? cases.upper : cases.lower;
      // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes. One
      // byte replaces one byte, so the length does not change.
      for (char& c : a.text) c = static_cast<char>(to[static_cast<unsigned char>(c)]);
      return a;
    }
    case Op::dtos: return make_text(dtos_of(arg(0).number));
    case Op::dtoc: {
      std::string s = dtos_of(arg(0).number);
      // The eight blanks of dtos_of mark a blank date; otherwise its digits are rearranged:
      // "19610523" becomes "05/23/61".
      if (s[0] == ' ') return make_text("  /  /  ");
      return make_text(s.substr(4, 2) + "/" + s.substr(6, 2) + "/" + s.substr(2, 2));
    }
    case Op::ctod: return make_number(date_from_dtoc(arg(0).text), Type::date);
    case Op::str: {
      double v = arg(0).number;
      // Length and decimals are read from the literal held in the argument's node, not evaluated,
      // so they must be written as constants in the expression. Without them the defaults are 10
      // and 0.
      long len = n.args.size() > 1 ? count_arg(impl.nodes[static_cast<std::size_t>(n.args[1])].literal.number) : 10;
      long dec = n.args.size() > 2 ? count_arg(impl.nodes[static_cast<std::size_t>(n.args[2])].literal.number) : 0;
      // format_str needs a positive length for its casts and its field of stars.
      if (len < 1) len = 1;
      if (dec > len) dec = len;
      return make_text(format_str(v, len, dec));
    }
    case Op::left: {
      Value a = arg(0);
      std::size_t k = static_cast<std::size_t>(count_arg(arg(1).number));
      // A count beyond the text leaves it whole; nothing is padded.
      if (k < a.text.size()) a.text.resize(k);
      return a;
    }
    case Op::right: {
      Value a = arg(0);
      std::size_t k = static_cast<std::size_t>(count_arg(arg(1).number));
      if (k < a.text.size()) a.text.erase(0, a.text.size() - k);
      return a;
    }
    case Op::substr: {
      Value a = arg(0);
      long start = count_arg(arg(1).number);
      if (start < 1) start = 1;
      // Positions count from 1, and a start below 1 was raised to 1. SUBSTR("ABCDEF", 3, 2) starts
      // at offset 2 and gives "CD".
      std::size_t from = static_cast<std::size_t>(start - 1);
      // Returning here also keeps the subtraction below from wrapping around.
      if (from >= a.text.size()) return make_text("");
      std::size_t len = a.text.size() - from;
      if (n.args.size() > 2) len = std::min(len, static_cast<std::size_t>(count_arg(arg(2).number)));
      return make_text(a.text.substr(from, len));
    }
    case Op::trim: return make_text(rtrim(arg(0).text));
    case Op::ltrim: return make_text(ltrim(arg(0).text));
    case Op::alltrim: return make_text(ltrim(rtrim(arg(0).text)));
    case Op::val: return make_number(parse_number(arg(0).text));
    // Only the chosen branch is evaluated.
    case Op::iif: return arg(0).logical ? arg(1) : arg(2);
  }
  return Value{};
}

}  // namespace tessel::xb::expr
