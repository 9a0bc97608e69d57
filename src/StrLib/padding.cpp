// Padding, slicing and trimming: texts shaped for fixed-width fields and lines.
//
// The 32-bit widths cut at their full value. Older builds cut through an 8-bit count, so a width
// of 300 kept 44 characters (300 mod 256) and lost the rest; here a width above 255 keeps that
// many characters, and a negative width cuts nothing (which is what the 8-bit count 255 did for
// every text of up to 255 characters).
#include <charconv>
#include <cstring>

#include "StrLib/build_text.hpp"
#include "StrLib/slice.hpp"
#include "StrLib/strlib.hpp"

namespace tessel::strlib {
namespace {

constexpr char kBlank = ' ';

// A text followed (pad_left false) or preceded by `count` fill characters.
Text padded(std::string_view text, size_t count, char fill, bool pad_left) {
  return build_text(text.size() + count, [&](char* out) {
    if (pad_left) {
      std::memset(out, fill, count);
      put(out + count, text);
    } else {
      std::memset(put(out, text), fill, count);
    }
  });
}

}  // namespace

Text copy_left(std::string_view text, uint8_t count) { return Text::copy(left(text, count)); }

Text copy_right(std::string_view text, uint8_t count) { return Text::copy(right(text, count)); }

Text replicate(char c, int32_t count) {
  if (count <= 0) return Text();
  return build_text(static_cast<size_t>(count), [&](char* out) { std::memset(out, c, static_cast<size_t>(count)); });
}

Text int_to_str_pad_l(int32_t number, int32_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const std::string_view decimal(digits, static_cast<size_t>(end - digits));
  if (width < 0) return Text::copy(decimal);
  const auto w = static_cast<size_t>(width);
  if (w <= decimal.size()) return Text::copy(right(decimal, width));
  return padded(decimal, w - decimal.size(), kBlank, true);
}

Text rpad(std::string_view text, int32_t width, char fill) {
  if (width < 0) return Text::copy(text);
  const auto w = static_cast<size_t>(width);
  if (w > text.size()) return padded(text, w - text.size(), fill, false);
  return Text::copy(right(text, width));
}

Text lpad(std::string_view text, int32_t width, char fill) {
  if (width < 0) return Text::copy(text);
  const auto w = static_cast<size_t>(width);
  if (w > text.size()) return padded(text, w - text.size(), fill, true);
  return Text::copy(left(text, width));
}

Text lpad_alpha_with_zeros(std::string_view text, int32_t width) {
  if (width <= 0 || static_cast<size_t>(width) <= text.size()) return Text::copy(text);
  return padded(text, static_cast<size_t>(width) - text.size(), '0', true);
}

void pas_to_array(std::string_view text, char* buffer, uint16_t last) {
  if (buffer == nullptr) return;
  const size_t field = size_t{last} + 1;
  std::memset(buffer, kBlank, field);
  // Only the field's bytes: a longer text is cut to the field.
  put(buffer, left(text, static_cast<int64_t>(field)));
}

Text safe_dir(std::string_view path) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return Text::copy(path);
}

WrapResult wrap(std::string_view text, int32_t width) {
  // A width of 0 or less keeps the whole text as one line: cutting an empty line off with the
  // rest starting at position 1 would leave a caller that wraps until nothing is left going
  // round forever.
  if (width <= 0 || text.size() <= static_cast<size_t>(width)) return {Text::copy(text), -1};
  const auto w = static_cast<size_t>(width);
  const size_t blank = text.substr(0, w).rfind(kBlank);  // 0-based; the character at w + 1 is not looked at
  if (blank == std::string_view::npos) return {Text::copy(text.substr(0, w)), width + 1};
  // The line is what comes before the blank; the rest starts right after it.
  return {Text::copy(text.substr(0, blank)), static_cast<int32_t>(blank) + 2};
}

Text ltrim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlank);
  return Text::copy(first == std::string_view::npos ? std::string_view() : text.substr(first));
}

Text rtrim(std::string_view text) {
  const size_t last = text.find_last_not_of(kBlank);
  return Text::copy(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

Text despace(std::string_view text) {
  return filtered(text, [](char c) { return c != kBlank && c != '-'; });
}

Text my_format(std::string_view value, std::string_view mask) {
  constexpr char kPlaceholder = '0';
  size_t placeholders = 0;
  for (char c : mask) placeholders += c == kPlaceholder ? 1 : 0;
  const size_t taken = placeholders < value.size() ? placeholders : value.size();
  return build_text(mask.size() - placeholders + taken, [&](char* out) {
    size_t p = 0;  // the next value character
    for (char c : mask) {
      if (c != kPlaceholder) {
        *out++ = c;
      } else if (p++ < value.size()) {
        *out++ = value[p - 1];
      }
    }
  });
}

}  // namespace tessel::strlib
