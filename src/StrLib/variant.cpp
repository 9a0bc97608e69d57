// VariantToStr and the general number text.
#include "StrLib/variant.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

#include "frame/calendar.hpp"
#include "platform/codepage.hpp"
#include "tessel/tessel.hpp"

namespace tessel::strlib {

// TesselVariant is the platform's automation VARIANT, byte for byte: a 16-bit kind, three
// reserved 16-bit words, then the payload, which is 8 bytes in 32-bit builds and, holding two
// pointers for a record, 16 bytes in 64-bit ones.
static_assert(offsetof(TesselVariant, vt) == 0);
static_assert(offsetof(TesselVariant, u) == 8);
static_assert(sizeof(TesselVariant) == (sizeof(void*) == 4 ? 16 : 24));

namespace {

constexpr const char* kInvalidOperation = "Invalid variant operation";
constexpr const char* kMethodCallsNotSupported = "Variant method calls not supported";
constexpr const char* kInvalidConversion = "Invalid variant type conversion";

// ---- general number text -------------------------------------------------------------------

constexpr size_t kSignificantDigits = 15;
// Plain notation while the decimal exponent E of 0.d1d2... x 10^E lies in this range, that is
// for magnitudes from 0.0001 up to below 10^15.
constexpr int kPlainMinExponent = -3, kPlainMaxExponent = 15;
// Every double has an exact decimal expansion of at most 767 significant digits.
constexpr int kExactDoubleDigits = 767;

// Writes a value given as significant digits d1 d2 ... (d1 not zero) and exponent E, the value
// being 0.d1d2... x 10^E, rounded half up to 15 significant digits.
std::string format_digits(bool negative, std::string_view digits, int exponent, char sep) {
  char d[kSignificantDigits + 1];
  size_t n = digits.size() < kSignificantDigits ? digits.size() : kSignificantDigits;
  std::memcpy(d, digits.data(), n);
  if (digits.size() > kSignificantDigits && digits[kSignificantDigits] >= '5') {
    size_t i = n;
    while (i > 0 && d[i - 1] == '9') d[--i] = '0';
    if (i == 0) {  // 999... rounded up to 1000...
      d[0] = '1';
      ++exponent;
    } else {
      ++d[i - 1];
    }
  }
  while (n > 0 && d[n - 1] == '0') --n;
  if (n == 0) return "0";

  std::string out;
  if (negative) out += '-';
  if (exponent >= kPlainMinExponent && exponent <= kPlainMaxExponent) {
    if (exponent <= 0) {
      out += '0';
      out += sep;
      out.append(static_cast<size_t>(-exponent), '0');
      out.append(d, n);
    } else {
      const auto whole = static_cast<size_t>(exponent);
      if (n <= whole) {
        out.append(d, n);
        out.append(whole - n, '0');
      } else {
        out.append(d, whole);
        out += sep;
        out.append(d + whole, n - whole);
      }
    }
  } else {
    out += d[0];
    if (n > 1) {
      out += sep;
      out.append(d + 1, n - 1);
    }
    out += 'E';
    const int e = exponent - 1;
    if (e < 0) out += '-';
    out += std::to_string(e < 0 ? -e : e);
  }
  return out;
}

// ---- dates -----------------------------------------------------------------------------------

constexpr int64_t kMsPerDay = 86400000;
void put_two(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// ---- the kinds ---------------------------------------------------------------------------------

template <class Int>
Text decimal_text(Int v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text::copy(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// A wide text (a BSTR): UTF-16 characters preceded by their 32-bit byte count; null is empty.
Text wide_text(const uint16_t* chars) {
  if (!chars) return {};
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(chars) - sizeof bytes, sizeof bytes);
  return Text::copy(platform::wide_to_ansi(chars, bytes / 2));
}

}  // namespace

std::string general_number_text(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // The exact decimal expansion, so that rounding to 15 digits is decided on the value itself.
  char buf[kExactDoubleDigits + 16];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, kExactDoubleDigits);
  const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));  // d.ddd...e[+-]xx
  const size_t e = s.find('e');
  int exponent = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  // The digits without the point: the first one moves onto the point's place.
  buf[1] = buf[0];
  return format_digits(value < 0, std::string_view(buf + 1, e - 1), exponent + 1, sep);
}

std::string currency_text(int64_t units, char sep) {
  if (units == 0) return "0";
  // The magnitude as unsigned, which holds the most negative value too.
  const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
  const auto n = static_cast<int>(r.ptr - buf);
  constexpr int kCurrencyDecimals = 4;
  const std::string_view digits(buf, static_cast<size_t>(n));
  return format_digits(units < 0, digits, n - kCurrencyDecimals, sep);
}

std::string date_text(double value, char sep) {
  // Rounded to the millisecond first; whole days then count toward zero and the fraction,
  // without its sign, is the time of day (-1.5 is noon of 1899-12-29).
  using calendar::kFirstDay;
  using calendar::kLastDay;
  if (!(std::fabs(value) < static_cast<double>(kLastDay + 2))) throw tessel::Error(kInvalidConversion);
  const int64_t ms = std::llrint(static_cast<long double>(value) * kMsPerDay);
  const int64_t day = ms / kMsPerDay;
  if (day < kFirstDay || day > kLastDay) throw tessel::Error(kInvalidConversion);
  const calendar::CivilDate c = calendar::civil_date(day);
  std::string out;
  out.reserve(10);
  const auto year = static_cast<unsigned>(c.year);  // 1 to 9999
  put_two(out, year / 100);
  put_two(out, year % 100);
  out += sep;
  put_two(out, static_cast<unsigned>(c.month));
  out += sep;
  put_two(out, static_cast<unsigned>(c.day));
  return out;
}

Text variant_to_str(const TesselVariant& v, const FormatSettings& fs) {
  const uint16_t code = v.vt;
  // Taking the routine's own copy of the value fails for the kinds that only the runtime or a
  // registered extension of the variant type could copy.
  if (code == kind::any || (code & kind::type_mask) > kind::last_builtin) throw tessel::Error(kInvalidOperation);

  switch (code) {
    case kind::empty:
    case kind::null: return {};
    case kind::int16: return decimal_text(v.u.iVal);
    case kind::int32: return decimal_text(v.u.lVal);
    case kind::uint8: return decimal_text(v.u.bVal);
    case kind::single: return Text::copy(general_number_text(v.u.fltVal, fs.decimal_separator));
    case kind::dbl: return Text::copy(general_number_text(v.u.dblVal, fs.decimal_separator));
    case kind::currency: return Text::copy(currency_text(v.u.cyVal, fs.decimal_separator));
    case kind::date: return Text::copy(date_text(v.u.date, fs.date_separator));
    case kind::wide_text: return wide_text(v.u.bstrVal);
    case kind::dispatch: throw tessel::Error(kMethodCallsNotSupported);
    case kind::error_code: {
      char buf[40] = "OS Error ";
      const size_t prefix = std::strlen(buf);
      const auto r = std::to_chars(buf + prefix, buf + sizeof buf, v.u.scode);
      return Text::copy(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    }
    case kind::boolean: return Text::copy(v.u.boolVal != 0 ? "T" : "F");
    case kind::unknown: return Text::copy("Unknown Type");
    case kind::byte_text: return Text::borrow(v.u.strVal);
    case kind::array_flag: return Text::copy("Array");
    case kind::reference_flag: return Text::copy("Pointer");
    default: return Text::copy("Unknown Variant");
  }
}

Text variant_to_str(const TesselVariant& value) { return variant_to_str(value, settings()); }

}  // namespace tessel::strlib
