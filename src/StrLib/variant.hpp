// VariantToStr: a variant value as text, chosen by its 16-bit kind code. The variant is the
// TesselVariant of the binary interface, laid out as the platform's automation VARIANT
// (docs/variant.md gives the payload of each kind). Also the general number text that the
// floating-point and currency kinds are written in.
#pragma once

#include <cstdint>
#include <string>

#include "frame/settings.hpp"
#include "frame/text.hpp"
#include "tessel/tessel.h"

namespace tessel::strlib {

// The kind codes that the conversion tells apart (the automation codes plus 256, a byte text).
namespace kind {
inline constexpr uint16_t empty = 0, null = 1, int16 = 2, int32 = 3, single = 4, dbl = 5, currency = 6, date = 7,
                          wide_text = 8, dispatch = 9, error_code = 10, boolean = 11, variant = 12, unknown = 13,
                          decimal = 14, int8 = 16, uint8 = 17, uint16 = 18, uint32 = 19, int64 = 20, byte_text = 256,
                          any = 257;
// Flags: an array of the kind in the low bits, a reference to one.
inline constexpr uint16_t array_flag = 0x2000, reference_flag = 0x4000;
// Kinds above this (in the low 12 bits) belong to registered extensions of the variant type.
inline constexpr uint16_t last_builtin = 270;
inline constexpr uint16_t type_mask = 0x0FFF;
}  // namespace kind

// The text of the value under `fs` (decimal separator, date separator):
//   0, 1 empty text; 2, 3, 17 the decimal integer; 4, 5, 6 the general number text;
//   7 the date as yyyy/mm/dd with the date separator; 8 the wide text in the 8-bit code page;
//   10 "OS Error <code>"; 11 "T" or "F"; 13 "Unknown Type"; 256 the text itself;
//   8192 exactly "Array"; 16384 exactly "Pointer"; every other code "Unknown Variant".
// Throws tessel::Error:
//   "Invalid variant operation" for 257 and every code whose low 12 bits exceed 270 (kinds
//     that the library cannot copy);
//   "Variant method calls not supported" for 9 (an automation object: its class name would
//     take a late-bound call, and the library has no dispatcher for one);
//   "Invalid variant type conversion" for a date outside 0001-01-01 .. 9999-12-31 (or not a
//     number), which has no yyyy/mm/dd text.
Text variant_to_str(const TesselVariant& value, const FormatSettings& fs);
Text variant_to_str(const TesselVariant& value);  // under settings()

// The general number text with `decimal_separator`: rounded to 15 significant digits, trailing
// zeros dropped; plain notation for a magnitude from 0.0001 up to below 1E15, otherwise one
// digit, the remaining digits after the separator, "E" and the exponent ("1E15", "1.5E-5");
// "NAN", "INF", "-INF" for the special values.
std::string general_number_text(double value, char decimal_separator);

// A currency value (units of 1/10000) in the same form, from its exact decimal value.
std::string currency_text(int64_t units, char decimal_separator);

// A DateTimeValue's date as yyyy/mm/dd with `date_separator` (the time of day is dropped after
// rounding to the millisecond). Throws tessel::Error("Invalid variant type conversion") for a
// value outside the years 1 to 9999.
std::string date_text(double value, char date_separator);

}  // namespace tessel::strlib
