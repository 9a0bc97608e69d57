// Base-26 reference codes: six prefix characters and a seven-digit number written as five
// symbols of an alphabet without vowels and without the digits 0, 1, 2, 5 and 6.
//
// Input layouts (positions 1-based, in the text as passed; only the choice between the two looks
// at the length with the characters 0 to 32 trimmed from both ends):
//   trimmed length <= 17:  1-6 prefix, 7-13 number field, 14 on ignored
//   trimmed length >= 18:  1-2 ignored, 3-8 prefix, 9-10 ignored, 11-17 number field, 18 on ignored
#include <array>

#include "StrLib/build_text.hpp"
#include "StrLib/convert.hpp"
#include "StrLib/slice.hpp"
#include "StrLib/strlib.hpp"

namespace tessel::strlib {
namespace {

constexpr std::string_view kAlphabet = "34789BCDFGHJKLMNPQRSTVWXYZ";
static_assert(kAlphabet.size() == 26);

constexpr size_t kLongFormFrom = 18;                        // trimmed length from which the long layout applies
constexpr int32_t kPlaces[] = {456976, 17576, 676, 26, 1};  // 26^4 .. 26^0

}  // namespace

std::string_view base26_symbol(int32_t digit) {
  if (digit < 0 || digit >= static_cast<int32_t>(kAlphabet.size())) return {};
  return kAlphabet.substr(static_cast<size_t>(digit), 1);
}

Text base26(std::string_view text) {
  const bool long_form = trimmed(text).size() >= kLongFormFrom;
  const std::string_view prefix = long_form ? slice(text, 3, 6) : slice(text, 1, 6);
  const std::string_view field = long_form ? slice(text, 11, 7) : slice(text, 7, 7);
  int32_t rest = parse_int32_or_raise(field);

  // Division truncates toward zero and each remainder keeps the sign of the number, so the
  // first digit takes the whole quotient (above 25 for a large hexadecimal field) and a negative
  // number gives digits of 0 or below; a digit outside 0..25 has no symbol.
  std::array<std::string_view, 5> symbols;
  size_t length = prefix.size();
  for (size_t i = 0; i < symbols.size(); ++i) {
    const int32_t digit = rest / kPlaces[i];
    rest -= digit * kPlaces[i];
    symbols[i] = base26_symbol(digit);
    length += symbols[i].size();
  }
  return build_text(length, [&](char* out) {
    out = put(out, prefix);
    for (std::string_view s : symbols) out = put(out, s);
  });
}

}  // namespace tessel::strlib
