// The characters of a table's code page, as the system's converter reads them: iconv on POSIX
// (code_page_posix.cpp), MultiByteToWideChar on Windows (code_page_windows.cpp). The engine needs
// them only to change the case of texts (expr/case_map.hpp); it never converts a table's bytes.
#pragma once

#include <array>

namespace tessel::xb {

// out[b]: the Unicode character of byte b in the code page (437, 850, 1252, 10000 ...), 0 where
// the code page gives none for it. False when the system knows no such code page, or when it is
// not a single-byte one (932, 936, 949, 950, whose bytes are not characters by themselves).
bool single_byte_characters(int code_page, std::array<char32_t, 256>& out);

}  // namespace tessel::xb
