// Case maps by code page (case_map.hpp).
#include "xbase/expr/case_map.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "xbase/env/code_page.hpp"
#include "xbase/util/code_page_marks.hpp"

namespace tessel::xb::expr {

namespace {

// In a run of pairs that alternate upper, lower (Ā ā Ă ă ...), whether c is the upper one.
bool pair_upper(char32_t c, char32_t first_upper) { return (c - first_upper) % 2 == 0; }

// Each of the 256 bytes gets an entry, itself when it has no other case, so a lookup needs no
// range check. The flag ascii keeps its default, true.
CaseMap make_ascii() {
  CaseMap m;
  for (int b = 0; b < 256; ++b) {
    m.upper[static_cast<size_t>(b)] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    m.lower[static_cast<size_t>(b)] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  return m;
}

// Goes from byte to character, to changed character, and back to a byte. In Windows-1252 byte 0xFF
// is ÿ; simple_upper gives U+0178, which byte_of finds at 0x9F, so upper[0xFF] becomes 0x9F.
CaseMap make_for_code_page(int code_page) {
  CaseMap m = make_ascii();
  std::array<char32_t, 256> chars;
  if (!single_byte_characters(code_page, chars)) return m;
  // The byte of each character (the first, should a code page have two).
  std::map<char32_t, std::uint8_t> byte_of;
  // Going down from 255 lets a lower byte overwrite a higher one with the same character. A zero
  // entry is a byte without a character and is left out.
  for (int b = 255; b >= 0; --b)
    if (chars[static_cast<size_t>(b)]) byte_of[chars[static_cast<size_t>(b)]] = static_cast<std::uint8_t>(b);
  // Falls back to the byte itself when it has no character, no other case, or another case without
  // a byte here. In Windows-1252 ƒ (0x83) stays, since U+0191 is not in that code page.
  auto other = [&](int b, char32_t (*change)(char32_t)) -> std::uint8_t {
    const char32_t c = chars[static_cast<size_t>(b)];
    if (!c) return static_cast<std::uint8_t>(b);
    const char32_t d = change(c);
    if (d == c) return static_cast<std::uint8_t>(b);
    auto it = byte_of.find(d);
    return it == byte_of.end() ? static_cast<std::uint8_t>(b) : it->second;
  };
  // Bytes below 0x80 keep the ASCII map: every one of these code pages has ASCII there.
  for (int b = 0x80; b < 256; ++b) {
    m.upper[static_cast<size_t>(b)] = other(b, simple_upper);
    m.lower[static_cast<size_t>(b)] = other(b, simple_lower);
    if (m.upper[static_cast<size_t>(b)] != b || m.lower[static_cast<size_t>(b)] != b) m.ascii = false;
  }
  return m;
}

}  // namespace

char32_t simple_upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0) return c;
  // U+00F7 is the division sign, in the middle of the lower-case letters.
  if (c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // Each run passes its own first upper-case letter because the parity differs: upper is even here
  // but odd from U+0139 and U+0179. U+0101 is at distance 1, so it is lower and gives U+0100.
  if (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) return pair_upper(c, 0x100) ? c : c - 1;
  if (c == 0x131) return 'I';  // dotless i
  if (c >= 0x139 && c <= 0x148) return pair_upper(c, 0x139) ? c : c - 1;
  if (c >= 0x14A && c <= 0x177) return pair_upper(c, 0x14A) ? c : c - 1;
  if (c >= 0x179 && c <= 0x17E) return pair_upper(c, 0x179) ? c : c - 1;
  if (c == 0x17F) return 'S';    // long s
  if (c == 0x192) return 0x191;  // f with hook
  // Greek
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  // Must come before the next range, whose shift would give U+03A2, an unassigned code.
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3CC) return 0x38C;
  if (c >= 0x3CD && c <= 0x3CE) return c - 0x3F;
  // Cyrillic
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0x460 && c <= 0x481) return pair_upper(c, 0x460) ? c : c - 1;
  if (c >= 0x490 && c <= 0x4BF) return pair_upper(c, 0x490) ? c : c - 1;
  return c;
}

// Not an exact inverse of simple_upper: ς goes up to Σ, but Σ comes down to σ.
char32_t simple_lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE && c != 0xD7) return c + 0x20;
  // Tested before the run below, where its even distance would turn it into U+0131.
  if (c == 0x130) return 'i';  // capital I with dot
  if (c >= 0x100 && c <= 0x137 && c != 0x131) return pair_upper(c, 0x100) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return pair_upper(c, 0x139) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return pair_upper(c, 0x14A) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return pair_upper(c, 0x179) ? c + 1 : c;
  if (c == 0x191) return 0x192;
  // Greek
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c >= 0x38E && c <= 0x38F) return c + 0x3F;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x460 && c <= 0x481) return pair_upper(c, 0x460) ? c + 1 : c;
  if (c >= 0x490 && c <= 0x4BF) return pair_upper(c, 0x490) ? c + 1 : c;
  return c;
}

const CaseMap& ascii_case_map() {
  static const CaseMap m = make_ascii();
  return m;
}

const CaseMap& case_map_of_mark(std::uint8_t mark) {
  const int code_page = code_page_of_mark(mark).code_page;
  if (code_page == 0) return ascii_case_map();
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<const CaseMap>> maps;  // never freed: handed out by reference
  // Held while a map is built too, so two threads cannot fill the same slot. Marks that share a
  // code page share one map.
  std::lock_guard<std::mutex> lock(mutex);
  // A new slot starts null; should building throw, it stays null and the next call builds again.
  auto& slot = maps[code_page];
  if (!slot) slot = std::make_unique<const CaseMap>(make_for_code_page(code_page));
  return *slot;
}

}  // namespace tessel::xb::expr
