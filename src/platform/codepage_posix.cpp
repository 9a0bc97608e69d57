// POSIX half of the code page seam: Windows-1252 by table (no gconv module needed), the local
// year through localtime_r.
#include <ctime>

#include "platform/codepage.hpp"

namespace tessel::platform {
namespace {

constexpr unsigned kWindows1252 = 1252;

// Bytes 0x80 to 0x9F of Windows-1252 and the characters they stand for. The five bytes that the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the
// same number, as the system's own table has them, so they round-trip too.
constexpr char16_t kUpper1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char to_1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (kUpper1252[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

bool is_high_surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

unsigned ansi_code_page() { return kWindows1252; }

std::string wide_to_ansi(const uint16_t* chars, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t u = chars[i];
    if (is_high_surrogate(u) && i + 1 < count && is_low_surrogate(chars[i + 1])) {
      ++i;  // a character beyond the 16-bit range: one character, no byte for it
      out += '?';
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      out += '?';  // half a pair: no character at all
    } else {
      out += to_1252(u);
    }
  }
  return out;
}

int local_year() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &parts)) return 1970;
  return parts.tm_year + 1900;
}

}  // namespace tessel::platform
