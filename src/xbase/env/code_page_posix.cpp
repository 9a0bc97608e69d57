// The code page's characters through iconv (code_page.hpp).
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "xbase/env/code_page.hpp"

namespace tessel::xb {

namespace {

// iconv's name of a code page.
std::string iconv_name(int code_page) {
  switch (code_page) {
    case 10000: return "MACINTOSH";
    case 10006: return "MAC-GREEK";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    default: return "CP" + std::to_string(code_page);
  }
}

}  // namespace

bool single_byte_characters(int code_page, std::array<char32_t, 256>& out) {
  out.fill(0);
  if (code_page <= 0) return false;
  iconv_t cd = iconv_open("UTF-32LE", iconv_name(code_page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool single = true;
  for (int b = 0; b < 256 && single; ++b) {
    char in = static_cast<char>(b);
    unsigned char u[8] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(u);
    size_t il = 1, ol = sizeof u;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each byte
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      // A byte that starts a longer sequence: the code page is not a single-byte one.
      if (errno == EINVAL) single = false;
      continue;
    }
    if (sizeof u - ol != 4) continue;  // no character, or more than one
    const uint32_t c = uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
    out[static_cast<size_t>(b)] = static_cast<char32_t>(c);
  }
  iconv_close(cd);
  if (!single) out.fill(0);
  return single;
}

}  // namespace tessel::xb
