// Evaluation of compiled xBase expressions, and the date and number conversions they use.
//
// Dates are Julian day numbers (2437443 is 1961-05-23), 0 standing for the blank date. Texts
// are bytes; UPPER and LOWER change ASCII letters only, as the machine collation of the index
// sorts by byte value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "xbase/expr/expr_tree.hpp"

namespace tessel::xb::expr {
namespace {

constexpr std::int64_t kFirstJulian = 1721426;  // 0001-01-01
constexpr std::int64_t kLastJulian = 5373484;   // 9999-12-31

std::int64_t julian_from_ymd(std::int64_t y, std::int64_t m, std::int64_t d) {
  std::int64_t a = (14 - m) / 12;
  std::int64_t yy = y + 4800 - a;
  std::int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void ymd_from_julian(std::int64_t j, int& y, int& m, int& d) {
  std::int64_t l = j + 68569;
  std::int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  std::int64_t jj = 80 * l / 2447;
  d = static_cast<int>(l - 2447 * jj / 80);
  l = jj / 11;
  m = static_cast<int>(jj + 2 - 12 * l);
  y = static_cast<int>(100 * (n - 49) + i + l);
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_in_month(std::int64_t y, std::int64_t m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

std::int64_t julian_checked(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return 0;
  return julian_from_ymd(y, m, d);
}

bool digits_to(std::string_view s, std::int64_t& out) {
  if (s.empty()) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (out > 99999999) return false;  // more digits than any part of a date: not a date
    out = out * 10 + (c - '0');
  }
  return true;
}

// MM/DD/YY or MM/DD/YYYY (two-digit years are 19xx), any single non-digit separator.
std::int64_t julian_from_dtoc(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  std::int64_t parts[3];
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t e = pos;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
    if (!digits_to(s.substr(pos, e - pos), parts[i])) return 0;
    pos = e + (i < 2 ? 1 : 0);
    if (i < 2 && e >= s.size()) return 0;
  }
  if (pos != s.size()) return 0;
  std::int64_t y = parts[2];
  if (y < 100) y += 1900;
  return julian_checked(y, parts[0], parts[1]);
}

std::string text_of(std::span<const std::uint8_t> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

std::string format_str(double v, long len, long dec) {
  if (dec < 0) dec = 0;
  if (dec > 15) dec = 15;
  if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(len), '*');
  for (long d = dec; d >= 0; --d) {
    char buf[400];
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
  std::size_t n = b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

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

std::int64_t julian_from_dtos(std::string_view s) {
  if (s.size() < 8) return 0;
  std::int64_t y, m, d;
  if (!digits_to(s.substr(0, 4), y) || !digits_to(s.substr(4, 2), m) || !digits_to(s.substr(6, 2), d)) return 0;
  return julian_checked(y, m, d);
}

std::string dtos_from_julian(std::int64_t j) {
  if (j < kFirstJulian || j > kLastJulian) return std::string(8, ' ');
  int y, m, d;
  ymd_from_julian(j, y, m, d);
  char buf[48];  // room for any int, although y, m and d are in range here
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return std::string(buf, 8);
}

std::string dtos_from_day(double day) {
  // Compared before the conversion: a double beyond every integer does not convert.
  if (!(day >= static_cast<double>(kFirstJulian) && day < static_cast<double>(kLastJulian + 1)))
    return std::string(8, ' ');
  return dtos_from_julian(static_cast<std::int64_t>(day));
}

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
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  if (r.ec != std::errc()) return 0;
  return negative ? -v : v;
}

double field_number(char type, std::span<const std::uint8_t> b) {
  switch (type) {
    case 'I':
      if (b.size() < 4) return 0;
      return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                                           (static_cast<std::uint32_t>(b[2]) << 16) |
                                                           (static_cast<std::uint32_t>(b[3]) << 24)));
    case 'B': {
      if (b.size() < 8) return 0;
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[static_cast<std::size_t>(i)];
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return std::isfinite(d) ? d : 0;
    }
    case 'Y': {
      if (b.size() < 8) return 0;
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[static_cast<std::size_t>(i)];
      return static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0;
    }
    default: return parse_number(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  }
}

Value eval_node(const Expression::Impl& impl, int index, const RecordView& rec) {
  const ExprNode& n = impl.nodes[static_cast<std::size_t>(index)];
  auto arg = [&](std::size_t i) { return eval_node(impl, n.args[i], rec); };
  switch (n.op) {
    case Op::literal: return n.literal;
    case Op::field: {
      std::span<const std::uint8_t> b = rec.field_bytes(static_cast<std::size_t>(n.field));
      switch (n.type) {
        case Type::character: return make_text(text_of(b));
        case Type::numeric: return make_number(field_number(n.field_type, b));
        case Type::date:
          return make_number(static_cast<double>(julian_from_dtos(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))),
                             Type::date);
        case Type::logical: return make_logical(!b.empty() && std::strchr("TtYy", b[0]) != nullptr && b[0] != 0);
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
        Value& date = a.type == Type::date ? a : b;
        double other = a.type == Type::date ? b.number : a.number;
        if (date.number == 0) return make_number(0, Type::date);
        return make_number(date.number + std::floor(other), Type::date);
      }
      return make_number(a.number + b.number);
    }
    case Op::sub: {
      Value a = arg(0), b = arg(1);
      if (n.type == Type::date) return make_number(a.number == 0 ? 0 : a.number - std::floor(b.number), Type::date);
      return make_number(a.number - b.number);
    }
    case Op::mul: return make_number(arg(0).number * arg(1).number);
    case Op::div: {
      double d = arg(1).number;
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
      if (a.type == Type::character) return make_logical(a.text == b.text);
      return make_logical(compare_values(a, b) == 0);
    }
    case Op::contains: {
      Value a = arg(0), b = arg(1);
      return make_logical(!a.text.empty() && b.text.find(a.text) != std::string::npos);
    }
    case Op::and_: return make_logical(arg(0).logical && arg(1).logical);
    case Op::or_: return make_logical(arg(0).logical || arg(1).logical);
    case Op::not_: return make_logical(!arg(0).logical);
    case Op::upper:
    case Op::lower: {
      Value a = arg(0);
      for (char& c : a.text) {
        if (n.op == Op::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (n.op == Op::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return a;
    }
    case Op::dtos: return make_text(dtos_from_day(arg(0).number));
    case Op::dtoc: {
      std::string s = dtos_from_day(arg(0).number);
      if (s[0] == ' ') return make_text("  /  /  ");
      return make_text(s.substr(4, 2) + "/" + s.substr(6, 2) + "/" + s.substr(2, 2));
    }
    case Op::ctod: return make_number(static_cast<double>(julian_from_dtoc(arg(0).text)), Type::date);
    case Op::str: {
      double v = arg(0).number;
      long len = n.args.size() > 1 ? count_arg(impl.nodes[static_cast<std::size_t>(n.args[1])].literal.number) : 10;
      long dec = n.args.size() > 2 ? count_arg(impl.nodes[static_cast<std::size_t>(n.args[2])].literal.number) : 0;
      if (len < 1) len = 1;
      if (dec > len) dec = len;
      return make_text(format_str(v, len, dec));
    }
    case Op::left: {
      Value a = arg(0);
      std::size_t k = static_cast<std::size_t>(count_arg(arg(1).number));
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
      std::size_t from = static_cast<std::size_t>(start - 1);
      if (from >= a.text.size()) return make_text("");
      std::size_t len = a.text.size() - from;
      if (n.args.size() > 2) len = std::min(len, static_cast<std::size_t>(count_arg(arg(2).number)));
      return make_text(a.text.substr(from, len));
    }
    case Op::trim: return make_text(rtrim(arg(0).text));
    case Op::ltrim: return make_text(ltrim(arg(0).text));
    case Op::alltrim: return make_text(ltrim(rtrim(arg(0).text)));
    case Op::val: return make_number(parse_number(arg(0).text));
    case Op::iif: return arg(0).logical ? arg(1) : arg(2);
  }
  return Value{};
}

}  // namespace tessel::xb::expr
