// VariantToStr: the kind-code table (flags included), the three failures with their exact
// messages, the general number text under both decimal separators, dates under two date
// separators, wide texts in the 8-bit code page, and byte texts shared rather than copied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "StrLib/variant.hpp"
#include "frame/settings.hpp"
#include "platform/codepage.hpp"
#include "tessel/tessel.hpp"

namespace tessel::strlib {
namespace {

// A pointer that must never be followed: automation objects, arrays and references are only
// ever looked at by their kind code.
void* const kPoison = reinterpret_cast<void*>(static_cast<uintptr_t>(0x10));

// Clears the whole variant first so that no field holds leftover bytes, then sets the code and
// puts the poison pointer in the value. Kinds that carry a value have it overwritten by the
// caller; for the others, following the pointer would fault.
TesselVariant of_kind(uint16_t code) {
  TesselVariant v;
  std::memset(&v, 0, sizeof v);
  v.vt = code;
  v.u.punkVal = kPoison;
  return v;
}

// A wide text as the platform lays one out: the 32-bit byte count, the characters, a zero.
class WideText {
 public:
  // Two 16-bit units hold the byte count, and one zero unit ends the text. "AB" takes five units
  // and stores a count of 4, which excludes the ending zero. Because the length is stored, zero
  // characters inside the text are kept.
  explicit WideText(std::u16string_view s) : units_(2 + s.size() + 1, 0) {
    const auto bytes = static_cast<uint32_t>(s.size() * 2);
    std::memcpy(units_.data(), &bytes, sizeof bytes);
    for (size_t i = 0; i < s.size(); ++i) units_[2 + i] = s[i];
  }
  // The variant points at the first character, just past the count, and does not own it, so this
  // object must outlive the variant.
  TesselVariant variant() {
    TesselVariant v = of_kind(kind::wide_text);
    v.u.bstrVal = units_.data() + 2;
    return v;
  }

 private:
  std::vector<uint16_t> units_;
};

// Copies the characters into a std::string because the returned Text is a temporary, and its view
// would dangle after the return.
std::string text_of(const TesselVariant& v, const FormatSettings& fs = english_settings()) {
  return std::string(variant_to_str(v, fs).view());
}

// Gives no value when nothing is thrown, so a conversion that wrongly succeeds fails the
// comparison with the expected message. Exceptions of other types pass through to the test
// framework.
std::optional<std::string> failure_of(const TesselVariant& v) {
  try {
    variant_to_str(v, english_settings());
  } catch (const tessel::Error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

TEST(VariantToStr, TextByKindCode) {
  struct Case {
    TesselVariant value;
    const char* expected;
  };
  // Builds a variant of the given kind and lets the callback fill in its value, replacing the
  // poison.
  auto with = [](uint16_t code, auto set) {
    TesselVariant v = of_kind(code);
    set(v);
    return v;
  };
  // Currency counts ten-thousandths, so 15000 is 1.5. The single 0.1f is widened to double first,
  // which exposes its inexact digits in "0.100000001490116". Error codes print as signed numbers:
  // 0x80020004 is 2147614724, and less 2^32 that is -2147352572.
  const Case cases[] = {
      {of_kind(kind::empty), ""},
      {of_kind(kind::null), ""},
      {with(kind::int16, [](TesselVariant& v) { v.u.iVal = -32768; }), "-32768"},
      {with(kind::int32, [](TesselVariant& v) { v.u.lVal = 42; }), "42"},
      {with(kind::int32, [](TesselVariant& v) { v.u.lVal = INT32_MIN; }), "-2147483648"},
      {with(kind::uint8, [](TesselVariant& v) { v.u.bVal = 255; }), "255"},
      {with(kind::boolean, [](TesselVariant& v) { v.u.boolVal = -1; }), "T"},
      {with(kind::boolean, [](TesselVariant& v) { v.u.boolVal = 1; }), "T"},  // any non-zero
      {with(kind::boolean, [](TesselVariant& v) { v.u.boolVal = 0; }), "F"},
      {with(kind::error_code, [](TesselVariant& v) { v.u.scode = 5; }), "OS Error 5"},
      {with(kind::error_code, [](TesselVariant& v) { v.u.scode = static_cast<int32_t>(0x80020004u); }),
       "OS Error -2147352572"},  // signed
      {with(kind::dbl, [](TesselVariant& v) { v.u.dblVal = 2.5; }), "2.5"},
      {with(kind::single, [](TesselVariant& v) { v.u.fltVal = 0.1f; }), "0.100000001490116"},
      {with(kind::currency, [](TesselVariant& v) { v.u.cyVal = 15000; }), "1.5"},
      {with(kind::date, [](TesselVariant& v) { v.u.date = 38426.5; }), "2005/03/15"},
      {of_kind(kind::unknown), "Unknown Type"},
      {of_kind(kind::array_flag), "Array"},
      {of_kind(kind::reference_flag), "Pointer"},
      // Everything else, including arrays and references of a kind.
      {of_kind(kind::variant), "Unknown Variant"},
      {of_kind(kind::decimal), "Unknown Variant"},
      {of_kind(15), "Unknown Variant"},
      {of_kind(kind::int8), "Unknown Variant"},
      {of_kind(kind::uint16), "Unknown Variant"},
      {of_kind(kind::uint32), "Unknown Variant"},
      {of_kind(kind::int64), "Unknown Variant"},
      {of_kind(21), "Unknown Variant"},
      {of_kind(36), "Unknown Variant"},
      {of_kind(255), "Unknown Variant"},
      {of_kind(270), "Unknown Variant"},                     // the last code the library can still copy
      {of_kind(0x2000 | kind::int32), "Unknown Variant"},    // an array of integers, not "Array"
      {of_kind(0x2000 | kind::variant), "Unknown Variant"},  // an array of variants
      {of_kind(0x2000 | kind::any), "Unknown Variant"},      // low 12 bits 257: not 257 itself
      {of_kind(0x4000 | kind::int32), "Unknown Variant"},
      {of_kind(0x4000 | kind::wide_text), "Unknown Variant"},
      {of_kind(0x4000 | kind::dispatch), "Unknown Variant"},
      {of_kind(0x6000), "Unknown Variant"},
      {of_kind(0x1000 | kind::int32), "Unknown Variant"},  // a vector
      {of_kind(0x8000), "Unknown Variant"},
      {of_kind(0x4000 | 0x2000 | 0x1000 | 270), "Unknown Variant"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.expected) << "kind " << c.value.vt;
}

TEST(VariantToStr, FailuresLeaveWithTheirMessages) {
  struct Case {
    TesselVariant value;
    const char* message;
  };
  auto date = [](double d) {
    TesselVariant v = of_kind(kind::date);
    v.u.date = d;
    return v;
  };
  // Two separate rules show here. A code whose low 12 bits exceed 270 fails whatever its flags, so
  // 0x2000 | 271 and 0xFFFF fail like 271. The kind any fails only as the exact code, since with
  // the array flag it gives "Unknown Variant" in the test above. The fraction .999999995 is about
  // 86399999.57 milliseconds, which rounds up to a full day and so leaves the valid range.
  const Case cases[] = {
      {of_kind(kind::any), "Invalid variant operation"},
      {of_kind(271), "Invalid variant operation"},
      {of_kind(4095), "Invalid variant operation"},
      {of_kind(0x2000 | 271), "Invalid variant operation"},
      {of_kind(0x4000 | 4095), "Invalid variant operation"},
      {of_kind(0xFFFF), "Invalid variant operation"},
      {of_kind(kind::dispatch), "Variant method calls not supported"},
      {date(-693594), "Invalid variant type conversion"},            // 0000-12-31
      {date(2958466), "Invalid variant type conversion"},            // 10000-01-01
      {date(2958465.999999995), "Invalid variant type conversion"},  // rounds to 10000-01-01
      {date(1e300), "Invalid variant type conversion"},
      {date(std::numeric_limits<double>::quiet_NaN()), "Invalid variant type conversion"},
      {date(-std::numeric_limits<double>::infinity()), "Invalid variant type conversion"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.value), c.message) << "kind " << c.value.vt;
}

struct NumberCase {
  double value;
  const char* expected;
};

TEST(GeneralNumberText, FifteenDigitsPlainOrExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  // The value is rounded to 15 significant digits first, and that result picks the form: plain
  // from 0.0001 up to below 10^15, an exponent outside. So 999999999999999.9 becomes "1E15", while
  // 9.999999999999999e-5 becomes the plain "0.0001". Negative zero loses its sign. Rounding a tie
  // to even would turn 100000000000000.5 into 100000000000000, so that row fixes the direction as
  // up.
  const NumberCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {100, "100"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {1.5e-5, "1.5E-5"},
      {-1.5e-5, "-1.5E-5"},
      {9.999999999999999e-5, "0.0001"},  // the magnitude after rounding decides
      {1e14, "100000000000000"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E15"},  // rounds up to 10^15
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e15, "1.5E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {100000000000000.5, "100000000000001"},  // an exact tie at the 16th digit rounds up
      {1e-300, "1E-300"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(general_number_text(c.value, '.'), c.expected) << c.expected;
}

TEST(GeneralNumberText, DecimalSeparatorOfTheSettings) {
  // The separator only takes the place of the decimal point. A number without a fraction contains
  // none, so "1E20" and "42" are the same under both settings.
  const NumberCase cases[] = {
      {2.5, "2,5"}, {0.0001, "0,0001"}, {1.5e-5, "1,5E-5"}, {1e20, "1E20"}, {42, "42"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(general_number_text(c.value, ','), c.expected) << c.expected;

  TesselVariant v = of_kind(kind::dbl);
  v.u.dblVal = 2.5;
  EXPECT_EQ(text_of(v, english_settings()), "2.5");
  EXPECT_EQ(text_of(v, day_month_year_settings(',', '/')), "2,5");
  v = of_kind(kind::currency);
  v.u.cyVal = 15000;
  EXPECT_EQ(text_of(v, day_month_year_settings(',', '/')), "1,5");
  // The one-argument form reads the library's settings.
  const FormatSettings old = replace_settings(day_month_year_settings(',', '.'));
  v = of_kind(kind::single);
  v.u.fltVal = 2.5f;
  EXPECT_EQ(variant_to_str(v).view(), "2,5");
  // Puts the earlier settings back, since they are shared by the whole library and later tests
  // would otherwise see the comma. A failed EXPECT does not leave the test, so this line is still
  // reached after a mismatch.
  replace_settings(old);
}

TEST(GeneralNumberText, CurrencyFromItsExactValue) {
  struct Case {
    int64_t units;
    const char* expected;
  };
  // One unit is 0.0001, so 12345678 gives "1234.5678". At the top of the range the fraction .5807
  // lies beyond the 15th digit and rounds the last digit from 7 to 8. INT64_MIN has no positive
  // counterpart in int64_t, so its magnitude cannot be formed by plain negation. The literal of
  // the last row exceeds int64_t and needs its suffix, but half of it fits.
  const Case cases[] = {
      {0, "0"},
      {1, "0.0001"},
      {10000, "1"},
      {15000, "1.5"},
      {-15000, "-1.5"},
      {12345678, "1234.5678"},
      {INT64_MAX, "922337203685478"},  // 922337203685477.5807 to 15 digits
      {INT64_MIN, "-922337203685478"},
      {10000000000000000000ull / 2, "500000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(currency_text(c.units, '.'), c.expected) << c.units;
}

TEST(VariantToStr, DateWithTheSettingsSeparator) {
  struct Case {
    double value;
    char separator;
    const char* expected;
  };
  // Day 0 is 1899/12/30, and the whole part of the value counts days from there: -1.5 gives day
  // -1, 1899/12/29, where rounding down would give the 28th. The time is rounded to whole
  // milliseconds before the date is taken, so 86399999.6 reaches 86400000 and moves to the next
  // day, while 86399999.4 stays.
  const Case cases[] = {
      {38426.5, '/', "2005/03/15"},
      {38426.5, '.', "2005.03.15"},
      {38426.5, '-', "2005-03-15"},
      {0, '/', "1899/12/30"},
      {1, '/', "1899/12/31"},
      {60, '/', "1900/02/28"},
      {61, '/', "1900/03/01"},    // 1900 has no 29 February
      {-0.5, '/', "1899/12/30"},  // whole days count toward zero
      {-1.5, '/', "1899/12/29"},
      {38426.0 + 86399999.6 / 86400000.0, '/', "2005/03/16"},  // rounds to the next midnight
      {38426.0 + 86399999.4 / 86400000.0, '/', "2005/03/15"},
      {-693593, '/', "0001/01/01"},  // at least four year digits
      {2958465.5, '/', "9999/12/31"},
  };
  for (const Case& c : cases) {
    TesselVariant v = of_kind(kind::date);
    v.u.date = c.value;
    FormatSettings fs = english_settings();
    fs.date_separator = c.separator;
    EXPECT_EQ(text_of(v, fs), c.expected) << c.value;
  }
}

TEST(VariantToStr, WideTextInTheEightBitCodePage) {
  struct Case {
    std::u16string_view wide;
    std::string_view expected;
  };
  // These rows are plain ASCII and run before the code page check, so they are tested on each
  // machine. The explicit length keeps the view from ending at the embedded zero.
  const Case ascii[] = {
      {u"", ""},
      {u"Hello, world", "Hello, world"},
      {std::u16string_view(u"A\0B", 3), std::string_view("A\0B", 3)},  // zero characters are kept
  };
  for (const Case& c : ascii) {
    WideText w(c.wide);
    EXPECT_EQ(text_of(w.variant()), c.expected);
  }
  TesselVariant none = of_kind(kind::wide_text);
  none.u.bstrVal = nullptr;  // a null wide text is the empty text
  EXPECT_EQ(text_of(none), "");

  // The bytes expected below hold for code page 1252 only. Skipping also leaves the test, so
  // nothing that must run everywhere may come after this line.
  if (platform::ansi_code_page() != 1252) GTEST_SKIP() << "code page " << platform::ansi_code_page();
  // The final "e" of the first text is a separate literal because a hexadecimal escape takes every
  // hex digit that follows, and "\xe9e" would be read as one escape. Byte 0x80 stands for the euro
  // sign, so U+0080 has no byte left and becomes "?".
  const Case western[] = {
      {u"Cr\u00e8me br\u00fbl\u00e9e",
       "Cr\xe8me br\xfbl\xe9"
       "e"},
      {u"\u20ac \u201cquoted\u201d \u2122 \u0178", "\x80 \x93quoted\x94 \x99 \x9f"},
      {u"\u00a0\u00ff", "\xa0\xff"},
      {u"\u0100\u65e5\u672c", "???"},  // no byte for these
      {u"a\uff0fb", "a?b"},            // no best fit: a full-width solidus is not "/"
      {u"\u0080", "?"},                // the C1 control whose byte the euro sign took
  };
  for (const Case& c : western) {
    WideText w(c.wide);
    EXPECT_EQ(text_of(w.variant()), c.expected);
  }
}

TEST(VariantToStr, ByteTextIsSharedNotCopied) {
  Text held = Text::copy("ABC");
  TesselVariant v = of_kind(kind::byte_text);
  // The variant borrows the pointer of held without adding an owner, so held must stay alive while
  // the variant is used.
  v.u.strVal = held.data();
  {
    Text result = variant_to_str(v, english_settings());
    // Equal addresses show that no new block was made. The 32-bit reference count lies eight bytes
    // before the characters: held is one owner and result the second, so it reads 2.
    EXPECT_EQ(result.data(), held.data());
    int32_t count;
    std::memcpy(&count, held.data() - 8, sizeof count);
    EXPECT_EQ(count, 2);
  }
  // Leaving the inner block destroyed result, so the count must be back to 1; a higher number
  // would mean a reference was leaked.
  int32_t count;
  std::memcpy(&count, held.data() - 8, sizeof count);
  EXPECT_EQ(count, 1);
  v.u.strVal = nullptr;
  EXPECT_EQ(text_of(v), "");
}

}  // namespace
}  // namespace tessel::strlib
