// The code page's characters through MultiByteToWideChar (code_page.hpp).
#include <windows.h>

#include "xbase/env/code_page.hpp"

namespace tessel::xb {

bool single_byte_characters(int code_page, std::array<char32_t, 256>& out) {
  out.fill(0);
  if (code_page <= 0) return false;
  const UINT cp = static_cast<UINT>(code_page);
  CPINFO info;
  if (!IsValidCodePage(cp) || !GetCPInfo(cp, &info) || info.MaxCharSize != 1) return false;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t w[2] = {};
    // Single-byte code pages give one UTF-16 unit per byte, never a surrogate.
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, w, 2) == 1 && (w[0] < 0xD800 || w[0] > 0xDFFF))
      out[static_cast<size_t>(b)] = static_cast<char32_t>(w[0]);
  }
  return true;
}

}  // namespace tessel::xb
