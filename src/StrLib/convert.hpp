// The library's one way of reading a text as a 32-bit integer and as a number. Every routine that
// converts a text (atoi, IsInteger, atod, Base26, the date texts and the date fields) goes
// through these, so that they all accept and reject the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::strlib {

// A text as a 32-bit signed integer, or nothing when the text is not one. Accepted, after any
// leading blanks (spaces only) and with nothing at all after it:
//   - "+" or "-" and one or more decimal digits, or decimal digits alone, whose value with its
//     sign lies in -2147483648 .. 2147483647 (leading zeros allowed);
//   - "$", "x", "X", "0x" or "0X" and one or more hexadecimal digits, no sign, at most eight
//     significant ones; the unsigned 32-bit value's bit pattern is the result ("$FFFFFFFF" = -1).
std::optional<int32_t> parse_int32(std::string_view text);

// The message of the error raised where a routine lets a rejected integer text out:
// "'<text>' is not a valid integer value".
std::string invalid_integer_message(std::string_view text);

// parse_int32, raising tessel::Error(invalid_integer_message(text)) for a rejected text.
int32_t parse_int32_or_raise(std::string_view text);

// A text as a number in extended precision, or nothing when the text is not one. Accepted:
// leading blanks, an optional sign, decimal digits with at most one `decimal_separator` among or
// after them (at least one digit or the separator), an optional exponent ("E" or "e", an optional
// sign and any number of digits, none meaning 0), trailing blanks, nothing else. A value beyond
// the extended range is rejected; one below it rounds to a subnormal or zero. No grouping,
// hexadecimal form or special-value names; the C locale makes no difference.
std::optional<long double> parse_float(std::string_view text, char decimal_separator);

// A value in extended precision narrowed to a double; nothing when it lies beyond the double range
// (the narrowing overflows). Values too small for a double round to zero or a subnormal.
std::optional<double> narrow_to_double(long double value);

}  // namespace tessel::strlib
