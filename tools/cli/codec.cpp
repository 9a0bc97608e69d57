// UTF-8 and Windows-1252: the table of the 32 bytes 0x80..0x9F, which is where Windows-1252
// departs from ISO 8859-1 (every other byte is the code point of its own value).
#include "codec.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace tessel_cli {
namespace {

// Converts text between UTF-8, Windows-1252 and UTF-16, and measures or escapes it for a terminal.
// Except for utf8_length, which only counts bytes, the functions that take UTF-8 walk it with
// next_code_point. The converters give up at the first ill-formed sequence, while display_width
// and visible step over one byte and go on. This table serves both directions, indexed by byte
// minus 0x80 in code_point_of and searched in byte_of, so the order of its entries is the mapping.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t code_point_of(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

// U+0080..U+009F must go through the table: U+0081 is found at index 1 and gives 0x81, but U+0080
// has no entry and so no byte.
std::optional<char> byte_of(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// Writes three bytes at most, enough for the table, whose largest value is 0x2122. U+20AC becomes
// E2 82 AC. A code point above U+FFFF would need a fourth byte.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at s[i], moving i past it; nothing for an ill-formed sequence (overlong
// forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view s, size_t& i) {
  // Read without a check, so the caller must keep i below s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  // least is the smallest code point that needs this length: C0 80 decodes to 0, below 0x80, and
  // is refused as overlong.
  char32_t c = 0, least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, c = b0 & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The lead byte counts among those left, so a cut-off E2 82 (two left, extra 2) stops here
  // before the loop can read past the end.
  if (s.size() - i <= static_cast<size_t>(extra)) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  // On failure i stays on the lead byte, and the caller decides how to go on.
  i += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace

std::string utf8_from_cp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) append_utf8(out, code_point_of(static_cast<unsigned char>(b)));
  return out;
}

std::optional<std::string> cp1252_from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto c = next_code_point(utf8, i);
    if (!c) return std::nullopt;
    const auto b = byte_of(*c);
    // One character without a byte discards the whole result; empty input still gives an empty
    // string.
    if (!b) return std::nullopt;
    out += *b;
  }
  return out;
}

std::optional<std::u16string> utf16_from_utf8(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = next_code_point(utf8, i);
    if (!c) return std::nullopt;
    if (*c < 0x10000) {
      out += static_cast<char16_t>(*c);
    } else {
      // A surrogate pair: U+1F600 leaves v = 0xF600, giving 0xD83D and 0xDE00.
      const char32_t v = *c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

namespace {

bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

int width_of(char32_t c) {
  if (in(c, 0x0300, 0x036F) || in(c, 0x0483, 0x0489) || in(c, 0x0591, 0x05BD) || in(c, 0x0610, 0x061A) ||
      in(c, 0x064B, 0x065F) || in(c, 0x0E31, 0x0E31) || in(c, 0x0E34, 0x0E3A) || in(c, 0x0E47, 0x0E4E) ||
      in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) || in(c, 0x20D0, 0x20FF) || in(c, 0xFE00, 0xFE0F) ||
      in(c, 0xFE20, 0xFE2F))
    return 0;
  if (in(c, 0x1100, 0x115F) || in(c, 0x2E80, 0x303E) || in(c, 0x3041, 0x33FF) || in(c, 0x3400, 0x4DBF) ||
      in(c, 0x4E00, 0x9FFF) || in(c, 0xA000, 0xA4CF) || in(c, 0xAC00, 0xD7A3) || in(c, 0xF900, 0xFAFF) ||
      in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFF60) || in(c, 0xFFE0, 0xFFE6) || in(c, 0x1F300, 0x1F64F) ||
      in(c, 0x1F900, 0x1F9FF) || in(c, 0x20000, 0x3FFFD))
    return 2;
  // Controls and most invisible characters land here too; visible has to run first, turning U+200B
  // into six columns of escape.
  return 1;
}

bool invisible(char32_t c) {
  return in(c, 0x80, 0x9F) || c == 0xAD || in(c, 0x200B, 0x200F) || in(c, 0x2028, 0x202E) || in(c, 0x2060, 0x2069) ||
         c == 0xFEFF || in(c, 0xFFF9, 0xFFFB);
}

}  // namespace

size_t display_width(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = next_code_point(utf8, i);
    if (!c) {
      // The decoder did not move i, so without this step the loop would never end.
      ++i;
      ++n;
      continue;
    }
    n += static_cast<size_t>(width_of(*c));
  }
  return n;
}

std::string visible(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    const auto c = next_code_point(utf8, i);
    if (!c) {
      out += utf8[i++];
      continue;
    }
    // The longest escape is six characters and the final zero, since invisible accepts nothing
    // above U+FFFB.
    char b[12];
    if (*c == '\n') {
      out += "\\n";
    } else if (*c == '\r') {
      out += "\\r";
    } else if (*c == '\t') {
      out += "\\t";
    } else if (*c < 0x20 || *c == 0x7F) {
      std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned>(*c));
      out += b;
    } else if (invisible(*c)) {
      std::snprintf(b, sizeof b, "\\u%04X", static_cast<unsigned>(*c));
      out += b;
    } else {
      // Copies the source bytes, which keeps four-byte characters that append_utf8 cannot write.
      out.append(utf8.substr(at, i - at));
    }
  }
  return out;
}

size_t utf8_length(std::string_view utf8) {
  size_t n = 0;
  // Counts the bytes that are not continuation bytes, without validating: C3 A9 counts one, and a
  // combining mark also counts one, unlike in display_width.
  for (char b : utf8)
    if ((static_cast<unsigned char>(b) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace tessel_cli
