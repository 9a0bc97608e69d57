// The code-page marks of the FoxPro family (byte 29 of a table's header, and the dBASE marks
// they share): the code page each names, with a short description. Header-only, so that the tool
// reads the same table as the engine.
#pragma once

#include <cstdint>

namespace tessel::xb {

struct CodePageMark {
  std::uint8_t mark = 0;
  int code_page = 0;  // 0: the mark names none
  const char* description = "unknown";
};

inline constexpr CodePageMark kCodePageMarks[] = {
    {0x01, 437, "DOS 437 (US)"},
    {0x02, 850, "DOS 850 (international)"},
    {0x03, 1252, "Windows-1252"},
    {0x04, 10000, "Macintosh Roman"},
    {0x08, 865, "DOS 865 (Danish)"},
    {0x09, 437, "DOS 437 (Dutch)"},
    {0x0A, 850, "DOS 850 (Dutch)"},
    {0x0B, 437, "DOS 437 (Finnish)"},
    {0x0D, 437, "DOS 437 (French)"},
    {0x0E, 850, "DOS 850 (French)"},
    {0x0F, 437, "DOS 437 (German)"},
    {0x10, 850, "DOS 850 (German)"},
    {0x11, 437, "DOS 437 (Italian)"},
    {0x12, 850, "DOS 850 (Italian)"},
    {0x13, 932, "Windows-932 (Japanese)"},
    {0x14, 850, "DOS 850 (Spanish)"},
    {0x15, 437, "DOS 437 (Swedish)"},
    {0x16, 850, "DOS 850 (Swedish)"},
    {0x17, 865, "DOS 865 (Norwegian)"},
    {0x18, 437, "DOS 437 (Spanish)"},
    {0x19, 437, "DOS 437 (British)"},
    {0x1A, 850, "DOS 850 (British)"},
    {0x1B, 437, "DOS 437 (US)"},
    {0x1C, 863, "DOS 863 (French Canadian)"},
    {0x1D, 850, "DOS 850 (French)"},
    {0x1F, 852, "DOS 852 (Czech)"},
    {0x22, 852, "DOS 852 (Hungarian)"},
    {0x23, 852, "DOS 852 (Polish)"},
    {0x24, 860, "DOS 860 (Portuguese)"},
    {0x25, 850, "DOS 850 (Portuguese)"},
    {0x26, 866, "DOS 866 (Russian)"},
    {0x37, 850, "DOS 850 (US)"},
    {0x40, 852, "DOS 852 (Romanian)"},
    {0x4D, 936, "Windows-936 (Simplified Chinese)"},
    {0x4E, 949, "Windows-949 (Korean)"},
    {0x4F, 950, "Windows-950 (Traditional Chinese)"},
    {0x50, 874, "Windows-874 (Thai)"},
    {0x57, 1252, "Windows-1252 (ANSI)"},
    {0x58, 1252, "Windows-1252 (Western European)"},
    {0x59, 1252, "Windows-1252 (Spanish)"},
    {0x64, 852, "DOS 852 (Eastern European)"},
    {0x65, 866, "DOS 866 (Russian)"},
    {0x66, 865, "DOS 865 (Nordic)"},
    {0x67, 861, "DOS 861 (Icelandic)"},
    {0x68, 895, "DOS 895 (Kamenicky, Czech)"},
    {0x69, 620, "DOS 620 (Mazovia, Polish)"},
    {0x6A, 737, "DOS 737 (Greek)"},
    {0x6B, 857, "DOS 857 (Turkish)"},
    {0x6C, 863, "DOS 863 (French Canadian)"},
    {0x78, 950, "Windows-950 (Traditional Chinese)"},
    {0x79, 949, "Windows-949 (Korean)"},
    {0x7A, 936, "Windows-936 (Simplified Chinese)"},
    {0x7B, 932, "Windows-932 (Japanese)"},
    {0x7C, 874, "Windows-874 (Thai)"},
    {0x7D, 1255, "Windows-1255 (Hebrew)"},
    {0x7E, 1256, "Windows-1256 (Arabic)"},
    {0x86, 737, "DOS 737 (Greek)"},
    {0x87, 852, "DOS 852 (Slovenian)"},
    {0x88, 857, "DOS 857 (Turkish)"},
    {0x96, 10007, "Macintosh Cyrillic"},
    {0x97, 10029, "Macintosh Central European"},
    {0x98, 10006, "Macintosh Greek"},
    {0xC8, 1250, "Windows-1250 (Central European)"},
    {0xC9, 1251, "Windows-1251 (Cyrillic)"},
    {0xCA, 1254, "Windows-1254 (Turkish)"},
    {0xCB, 1253, "Windows-1253 (Greek)"},
    {0xCC, 1257, "Windows-1257 (Baltic)"},
};

// What a mark stands for: code page 0 for 0 (an unmarked table, "none") and for a mark not in the
// table ("unknown").
constexpr CodePageMark code_page_of_mark(std::uint8_t mark) {
  if (mark == 0) return {0, 0, "none"};
  for (const CodePageMark& e : kCodePageMarks)
    if (e.mark == mark) return e;
  return {mark, 0, "unknown"};
}

}  // namespace tessel::xb
