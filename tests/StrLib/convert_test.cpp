// The conversion rules at their boundaries: the 32-bit range and eight significant hexadecimal
// digits, the extended range and what lies just inside and outside it, exponents and digit runs
// far longer than any value needs, and the separator passed in.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "StrLib/convert.hpp"
#include "tessel/tessel.hpp"

namespace tessel::strlib {
namespace {

TEST(ParseInt32, Boundaries) {
  struct Case {
    std::string text;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"+2147483647", INT32_MAX},
      {"+2147483648", std::nullopt},
      {std::string(40, '0') + "7", 7},         // leading zeros do not count against the range
      {"4294967296", std::nullopt},            // would wrap to 0 in 32 bits
      {"18446744073709551617", std::nullopt},  // would wrap to 1 in 64 bits
      {"$" + std::string(30, '0') + "FFFFFFFF", -1},
      {"$100000000", std::nullopt},  // nine significant digits
      {"$0", 0},
      {"0x00000000", 0},
      {"xDEADBEEF", static_cast<int32_t>(0xDEADBEEFu)},
      {"$abcdef", 0xABCDEF},
      {std::string("4\0", 2) + "2", std::nullopt},  // a held zero byte is a character like any other
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_int32(c.text), c.expected);
  }
}

TEST(ParseInt32, OrRaiseCarriesTheTextInTheMessage) {
  EXPECT_EQ(parse_int32_or_raise(" -5"), -5);
  for (const char* text : {"", "12 ", "abc", "-"}) {
    SCOPED_TRACE(text);
    try {
      parse_int32_or_raise(text);
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(ParseFloat, ExtendedRangeAndLongTexts) {
  const std::string zeros(6000, '0');
  struct Case {
    std::string text;
    std::optional<long double> expected;
  };
  const Case cases[] = {
      {"1e4932", 1e4932L},  // beyond a double, inside extended precision
      {"-1e4932", -1e4932L},
      {"1.18973149535723176502e4932", LDBL_MAX},
      {"1.2e4932", std::nullopt},  // beyond extended precision
      {"1e99999999999999999999999", std::nullopt},
      {"1e-99999999999999999999999", 0.0L},  // too small: zero
      {"1e-5000", 0.0L},
      {"0e99999999999999999999999", 0.0L},
      {"0." + zeros + "e99999999999", 0.0L},
      {"0." + zeros + "1e6000", 0.1L},  // the digits and the exponent are taken together
      {"1" + zeros + "e-6000", 1.0L},
      {"1" + zeros, std::nullopt},
      {"3.25e+2", 325.0L},
      {"3.25E-2", 0.0325L},
      {"007", 7.0L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(parse_float(c.text, '.'), c.expected);
  }
}

TEST(ParseFloat, TakesOnlyTheSeparatorItIsGiven) {
  EXPECT_EQ(parse_float("1,5", ','), 1.5L);
  EXPECT_EQ(parse_float("1.5", ','), std::nullopt);
  EXPECT_EQ(parse_float("1,5", '.'), std::nullopt);
  EXPECT_EQ(parse_float("1.5.", '.'), std::nullopt);
  EXPECT_EQ(parse_float("1..5", '.'), std::nullopt);
  EXPECT_EQ(parse_float("1;5", ';'), 1.5L);
}

TEST(NarrowToDouble, OverflowsOnlyWhereRoundingWouldGiveAnInfinity) {
  const long double max = DBL_MAX;
  const long double half_unit = 0x1p970L;  // half the spacing of doubles at the top of the range
  EXPECT_EQ(narrow_to_double(max), DBL_MAX);
  EXPECT_EQ(narrow_to_double(max + half_unit / 2), DBL_MAX);
  EXPECT_EQ(narrow_to_double(max + half_unit), std::nullopt);
  EXPECT_EQ(narrow_to_double(-(max + half_unit)), std::nullopt);
  EXPECT_EQ(narrow_to_double(std::numeric_limits<long double>::infinity()), std::nullopt);
  EXPECT_EQ(narrow_to_double(1e-4000L), 0.0);
}

}  // namespace
}  // namespace tessel::strlib
