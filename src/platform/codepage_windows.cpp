// Windows half of the code page seam: the system's ANSI code page through WideCharToMultiByte,
// the local year through GetLocalTime.
#include <windows.h>

#include "platform/codepage.hpp"

namespace tessel::platform {

unsigned ansi_code_page() { return GetACP(); }

std::string wide_to_ansi(const uint16_t* chars, size_t count) {
  if (count == 0) return {};
  // A BSTR's length is a 32-bit byte count, so its character count always fits an int.
  const int n = static_cast<int>(count);
  const auto* wide = reinterpret_cast<const wchar_t*>(chars);
  // No best fit: a character without a byte of its own becomes "?" rather than a look-alike.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char kDefault[] = "?";
  const char* default_char = kDefault;
  int size = WideCharToMultiByte(CP_ACP, flags, wide, n, nullptr, 0, default_char, nullptr);
  if (size <= 0) {
    // The UTF-8 and UTF-7 code pages take neither the flag nor a default character.
    flags = 0;
    default_char = nullptr;
    size = WideCharToMultiByte(CP_ACP, flags, wide, n, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string(count, '?');
  }
  std::string out(static_cast<size_t>(size), '\0');
  size = WideCharToMultiByte(CP_ACP, flags, wide, n, out.data(), size, default_char, nullptr);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return out;
}

int local_year() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

}  // namespace tessel::platform
