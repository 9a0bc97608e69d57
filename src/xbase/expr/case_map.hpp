// UPPER and LOWER of a table's texts, by the table's code page: the programs of the FoxPro family
// change the case of every letter their code page has both cases of (in a Windows-1252 table
// UPPER("école") is "ÉCOLE", in a DOS 437 one é, 0x82, becomes É, 0x90), and their tags hold
// keys made so. A letter whose other case the code page lacks stays as it is (ß, and à in DOS
// 437); multi-byte code pages, unmarked tables and code pages the system does not know change
// a to z only.
#pragma once

#include <array>
#include <cstdint>

namespace tessel::xb::expr {

struct CaseMap {
  std::array<std::uint8_t, 256> upper{};
  std::array<std::uint8_t, 256> lower{};
  // The map changes nothing but a to z and A to Z.
  bool ascii = true;
};

// The map of a table whose header carries code-page mark `mark` (byte 29), made once per mark
// and kept for the life of the process.
const CaseMap& case_map_of_mark(std::uint8_t mark);
// a to z only.
const CaseMap& ascii_case_map();

// The simple (one character for one) upper and lower case of a Unicode character, for the
// scripts of the single-byte code pages (Latin, Greek, Cyrillic); other characters stay.
char32_t simple_upper(char32_t c);
char32_t simple_lower(char32_t c);

}  // namespace tessel::xb::expr
