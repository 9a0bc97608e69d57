// The platform's regional services that the text routines need: wide (UTF-16) text turned into
// the library's 8-bit code page, and the year of the local clock. Implemented once for POSIX
// (codepage_posix.cpp) and once for Windows (codepage_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessel::platform {

// The number of the code page that the library's 8-bit texts are in: the system's ANSI code
// page on Windows; 1252 (Windows Western European) elsewhere, where the system names none.
unsigned ansi_code_page();

// `count` UTF-16 code units in that code page. A character the code page has no byte for
// becomes "?"; there is no best-fit substitution (a full-width "／" stays "?" and never turns
// into a path separator). Zero characters are kept.
std::string wide_to_ansi(const uint16_t* chars, size_t count);

// The current year of the local clock (local time, not UTC).
int local_year();

}  // namespace tessel::platform
