// Character filters and validators: digits only, the English-letter fold, range tests, and the
// lenient conversions that answer 0 in place of an error.
#include <array>

#include "StrLib/build_text.hpp"
#include "StrLib/convert.hpp"
#include "StrLib/strlib.hpp"
#include "frame/settings.hpp"

namespace tessel::strlib {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The English-letter fold of the bytes 128 to 255 (their characters in code page 1252): the
// plain letter of an accented Western European letter, or 0 where the byte is dropped. Bytes
// below 128 are never changed.
constexpr std::array<char, 128> make_fold() {
  std::array<char, 128> f{};
  auto set = [&f](int from, int to, char letter) {
    for (int b = from; b <= to; ++b) f[static_cast<size_t>(b - 128)] = letter;
  };
  set(192, 197, 'A');  // À Á Â Ã Ä Å   (198 Æ dropped)
  set(199, 199, 'C');  // Ç
  set(200, 203, 'E');  // È É Ê Ë
  set(204, 207, 'I');  // Ì Í Î Ï       (208 Ð, 209 Ñ dropped)
  set(210, 214, 'O');  // Ò Ó Ô Õ Ö     (215 ×, 216 Ø dropped)
  set(217, 217, 'U');  // Ù             (218 Ú dropped, as it always was)
  set(219, 220, 'U');  // Û Ü
  set(221, 221, 'Y');  // Ý             (222 Þ, 223 ß dropped)
  set(224, 229, 'a');  // à á â ã ä å   (230 æ dropped)
  set(231, 231, 'c');  // ç
  set(232, 235, 'e');  // è é ê ë
  set(236, 239, 'i');  // ì í î ï       (240 ð, 241 ñ dropped)
  set(242, 246, 'o');  // ò ó ô õ ö     (247 ÷, 248 ø dropped)
  set(249, 252, 'u');  // ù ú û ü
  set(253, 253, 'y');  // ý             (254 þ, 255 ÿ dropped)
  return f;
}
constexpr std::array<char, 128> kFold = make_fold();

constexpr bool kept_by_fold(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 128 || kFold[b - 128u] != 0;
}
constexpr char fold(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 128 ? c : kFold[b - 128u];
}

}  // namespace

Text num_only(std::string_view text) { return filtered(text, is_digit); }

Text eng_only(std::string_view text) {
  size_t n = 0;
  bool changed = false;
  for (char c : text) {
    if (kept_by_fold(c)) ++n;
    changed = changed || static_cast<unsigned char>(c) >= 128;
  }
  if (!changed) return Text::copy(text);
  return build_text(n, [&](char* out) {
    for (char c : text)
      if (kept_by_fold(c)) *out++ = fold(c);
  });
}

bool is_between(std::string_view text, char low, char high) {
  const auto lo = static_cast<unsigned char>(low), hi = static_cast<unsigned char>(high);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < lo || b > hi) return false;
  }
  return true;
}

bool is_alpha(std::string_view text) {
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool is_number(std::string_view text) { return is_between(text, '0', '9'); }

bool is_integer(std::string_view text) { return parse_int32(text).has_value(); }

int32_t int_or_zero(std::string_view text) { return parse_int32(text).value_or(0); }

double double_or_zero(std::string_view text, char decimal_separator) {
  const auto value = parse_float(text, decimal_separator);
  if (!value) return 0;
  return narrow_to_double(*value).value_or(0);
}

double double_or_zero(std::string_view text) { return double_or_zero(text, tessel::settings().decimal_separator); }

}  // namespace tessel::strlib
