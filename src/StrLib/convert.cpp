// Integer and number conversion of texts: a strict hand-written scanner decides what is
// accepted; the decimal value itself is computed by the C library's strtold in extended
// precision (80 bits on x86, correctly rounded by glibc and by MinGW-w64's own strtold).
#include "StrLib/convert.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tessel/tessel.hpp"

namespace tessel::strlib {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::optional<int32_t> parse_hex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const int d = hex_value(c);
    if (d < 0) return std::nullopt;
    if (significant > 0 || d != 0) {
      if (++significant > 8) return std::nullopt;
    }
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);  // the bit pattern: "$FFFFFFFF" is -1
}

// Beyond this many decimal places in either direction a value is out of the extended range
// (about 1.19e4932 down to 3.6e-4951 with subnormals), whatever its digits.
constexpr int64_t kMagnitudeLimit = 5000;
// Exponent digits accumulate up to here; a larger exponent is beyond any range just the same.
constexpr int64_t kExponentCap = int64_t{1} << 40;

}  // namespace

std::optional<int32_t> parse_int32(std::string_view text) {
  size_t i = skip_blanks(text, 0);
  if (i == text.size()) return std::nullopt;

  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') return parse_hex(text.substr(i + 1));
  if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    return parse_hex(text.substr(i + 2));

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  const uint64_t limit = negative ? uint64_t{2147483648u} : uint64_t{2147483647u};
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

std::string invalid_integer_message(std::string_view text) {
  std::string m;
  m.reserve(text.size() + 32);
  m += '\'';
  m += text;
  m += "' is not a valid integer value";
  return m;
}

int32_t parse_int32_or_raise(std::string_view text) {
  if (auto v = parse_int32(text)) return *v;
  throw tessel::Error(invalid_integer_message(text));
}

std::optional<long double> parse_float(std::string_view text, char decimal_separator) {
  const size_t n = text.size();
  size_t i = skip_blanks(text, 0);

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t int_begin = i;
  while (i < n && is_digit(text[i])) ++i;
  const std::string_view int_digits = text.substr(int_begin, i - int_begin);

  bool has_separator = false;
  std::string_view frac_digits;
  if (i < n && text[i] == decimal_separator) {
    has_separator = true;
    const size_t frac_begin = ++i;
    while (i < n && is_digit(text[i])) ++i;
    frac_digits = text.substr(frac_begin, i - frac_begin);
  }
  if (int_digits.empty() && !has_separator) return std::nullopt;

  int64_t exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    for (; i < n && is_digit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (skip_blanks(text, i) != n) return std::nullopt;

  // The decimal position of the first significant digit decides the range before any digits
  // are converted; all-zero digits are zero whatever the exponent.
  const long double zero = negative ? -0.0L : 0.0L;
  int64_t magnitude;
  if (size_t p = int_digits.find_first_not_of('0'); p != std::string_view::npos) {
    magnitude = static_cast<int64_t>(int_digits.size() - p) - 1 + exponent;
  } else if (size_t q = frac_digits.find_first_not_of('0'); q != std::string_view::npos) {
    magnitude = -static_cast<int64_t>(q) - 1 + exponent;
  } else {
    return zero;
  }
  if (magnitude > kMagnitudeLimit) return std::nullopt;
  if (magnitude < -kMagnitudeLimit) return zero;

  // The significant digits as one integer and a power of ten: "325e-2" for "3,25". The form has
  // no decimal point, so the C library's reading of it does not depend on the C locale.
  std::string normal;
  normal.reserve(int_digits.size() + frac_digits.size() + 24);
  normal += int_digits;
  normal += frac_digits;
  normal.erase(0, normal.find_first_not_of('0'));  // not all zeros: that returned above
  const int64_t power = exponent - static_cast<int64_t>(frac_digits.size());
  char buf[24];
  const auto [exp_end, exp_ec] = std::to_chars(buf, buf + sizeof buf, power);
  (void)exp_ec;  // 24 characters hold any 64-bit number
  normal += 'e';
  normal.append(buf, exp_end);

  char* end = nullptr;
  const long double value = std::strtold(normal.c_str(), &end);
  if (end != normal.c_str() + normal.size()) return std::nullopt;
  // Beyond the largest extended value it overflows to an infinity; below the smallest it has
  // rounded to a subnormal or zero, which stands.
  if (std::isinf(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> narrow_to_double(long double value) {
  static_assert(std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits,
                "extended precision must be wider than a double");
  // The largest double plus half its unit in the last place: from here on rounding to the
  // nearest double (ties to even, and the largest double is odd) gives an infinity.
  constexpr long double kOverflow = 0x1.fffffffffffff8p1023L;
  if (!(value > -kOverflow && value < kOverflow)) return std::nullopt;
  return static_cast<double>(value);
}

}  // namespace tessel::strlib
