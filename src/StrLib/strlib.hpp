// The text utilities behind the StrLib exports: padding, slicing and trimming, character filters
// and validators, and base-26 reference codes. Each takes its texts as views and builds a text
// result with exactly one allocation (none when the result is empty); none keeps state.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/text.hpp"

namespace tessel::strlib {

// ---- padding, slicing and trimming --------------------------------------------------------
// Widths and counts of 32 bits cut at their full value; a negative width cuts nothing. Only
// CopyLeft and CopyRight take an 8-bit count.

// The first / last min(count, length) characters.
Text copy_left(std::string_view text, uint8_t count);
Text copy_right(std::string_view text, uint8_t count);

// The character `count` times; empty for a count of 0 or less.
Text replicate(char c, int32_t count);

// The decimal text of the number right-justified with blanks in `width` characters; a longer
// number loses its leading characters (the sign first). A negative width gives the number alone.
Text int_to_str_pad_l(int32_t number, int32_t width);

// A text shorter than `width` padded with `fill` on the right (rpad) or the left (lpad). A longer
// one is cut to `width` characters: rpad keeps its right end, lpad its left end. The text is
// measured as it is (blanks count). A negative width gives the text unchanged.
Text rpad(std::string_view text, int32_t width, char fill);
Text lpad(std::string_view text, int32_t width, char fill);

// "0" characters in front of a text shorter than `width`; a longer text comes back unchanged.
Text lpad_alpha_with_zeros(std::string_view text, int32_t width);

// Fills buffer[0 .. last] with blanks and copies the text in from position 0, at most last + 1
// bytes of it: nothing is written past buffer[last] and no terminating zero is added.
void pas_to_array(std::string_view text, char* buffer, uint16_t last);

// The path without one trailing backslash.
Text safe_dir(std::string_view path);

// One line cut off a text. `next` is the 1-based position at which the rest begins, or -1 when
// nothing is left: the whole text fits the width, or the width is 0 or less (no line could be
// shorter, and a next position that never advances would keep a caller's loop going forever).
// Otherwise the line ends before the last blank within the width (that blank is skipped), or is
// a hard cut at the width when there is none.
struct WrapResult {
  Text line;
  int32_t next;
};
WrapResult wrap(std::string_view text, int32_t width);

// The text without its leading / trailing blanks (spaces only).
Text ltrim(std::string_view text);
Text rtrim(std::string_view text);

// The text without any blank or hyphen.
Text despace(std::string_view text);

// The mask with each "0" replaced by the next character of the value (nothing once the value
// is used up); every other mask character is copied.
Text my_format(std::string_view value, std::string_view mask);

// ---- character filters and validators ------------------------------------------------------

// The digits of the text.
Text num_only(std::string_view text);

// Bytes 0..127 unchanged; accented Western European letters (code page 1252) folded to plain
// English letters; every other byte above 127 dropped.
Text eng_only(std::string_view text);

// Every character lies in low..high (unsigned byte values); true for the empty text.
bool is_between(std::string_view text, char low, char high);
// ASCII letters only / decimal digits only; true for the empty text.
bool is_alpha(std::string_view text);
bool is_number(std::string_view text);
// Whether the integer conversion rule (convert.hpp) accepts the text.
bool is_integer(std::string_view text);

// The integer conversion rule's value, 0 for a rejected text.
int32_t int_or_zero(std::string_view text);
// The number conversion rule's value under the library's decimal separator, narrowed to a
// double; 0 for a rejected text or a value beyond the double range.
double double_or_zero(std::string_view text);
double double_or_zero(std::string_view text, char decimal_separator);

// ---- base-26 reference codes ---------------------------------------------------------------

// Six prefix characters and a seven-digit number field written as five base-26 symbols. Raises
// tessel::Error("'<field>' is not a valid integer value") when the number field is not an
// integer.
Text base26(std::string_view text);

// The symbol of one base-26 digit ("" outside 0..25).
std::string_view base26_symbol(int32_t digit);

}  // namespace tessel::strlib
