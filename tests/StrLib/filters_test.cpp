// Character filters and validators: the English-letter fold byte by byte, range tests with
// unsigned comparison, and the lenient conversions atoi and atod (under both decimal separators
// of the library's settings).
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "StrLib/convert.hpp"
#include "StrLib/strlib.hpp"
#include "frame/settings.hpp"
#include "strlib_support.hpp"

namespace tessel::strlib {
namespace {

using test::check_texts;
using test::str;

// Digits are kept in order and the rest is dropped without regard to meaning: the sign, point and
// exponent letter vanish, so "1.5e3" becomes "153", not 1500.
TEST(NumOnly, KeepsTheDigits) {
  check_texts({
      {"mixed", [] { return num_only("A1-B2 C3"); }, "123"},
      {"a number text", [] { return num_only("1.5e3"); }, "153"},
      {"no digits", [] { return num_only("abc"); }, ""},
      {"all digits", [] { return num_only("0123456789"); }, "0123456789"},
      {"upper bytes",
       [] {
         // The literal is split because a hexadecimal escape takes every hex digit that follows;
         // unsplit, the 4 would become part of the first escape.
         return num_only(
             "\xB2"
             "4\xB9");
       },
       "4"},  // superscripts are not digits
  });
}

TEST(EngOnly, FoldsWesternEuropeanLetters) {
  check_texts({
      {"Creme Brulee",
       [] {
         return eng_only(
             "Cr\xE8me Br\xFBl\xE9"
             "e");
       },
       "Creme Brulee"},
      {"naive", [] { return eng_only("na\xEFve"); }, "naive"},
      {"Nandu",
       [] {
         // The two accented letters go different ways: byte 0xD1 is dropped, while 0xFA folds to
         // "u", which leaves "andu".
         return eng_only(
             "\xD1"
             "and\xFA");
       },
       "andu"},
      {"strasse",
       [] {
         // Byte 0xDF is dropped, not expanded to "ss".
         return eng_only(
             "stra\xDF"
             "e");
       },
       "strae"},
      {"ULTIMO", [] { return eng_only("\xDALTIMO"); }, "LTIMO"},
      {"ultimo", [] { return eng_only("\xFAltimo"); }, "ultimo"},
      {"controls pass", [] { return eng_only(std::string_view("\t\r\0", 3)); }, std::string("\t\r\0", 3)},
      {"all dropped", [] { return eng_only("\xC6\xDE\x80"); }, ""},
      {"empty", [] { return eng_only(""); }, ""},
  });
}

// The rows are not mirror images in case: byte 218 is at index 26, a dot, while its lower-case
// partner 250 is at index 58, a "u". Deriving one half from the other by changing case would
// therefore break the fold.
TEST(EngOnly, EveryByteFoldsOrDropsAsTheTableSays) {
  // Bytes 192 to 255 in rows of 16; "." marks a dropped byte. 128 to 191 are all dropped.
  const std::string upper =
      "AAAAAA.CEEEEIIII"   // 192 - 207
      "..OOOOO..U.UUY.."   // 208 - 223
      "aaaaaa.ceeeeiiii"   // 224 - 239
      "..ooooo..uuuuy..";  // 240 - 255
  int folded = 0, dropped = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char c = static_cast<char>(b);
    // The length of 1 makes byte 0 a one-character text instead of an empty one.
    const std::string result = str(eng_only(std::string_view(&c, 1)));
    // The lower half passes unchanged, control characters included, and is left out of both
    // counters.
    if (b < 128) {
      EXPECT_EQ(result, std::string(1, c));
      continue;
    }
    const char expected = b < 192 ? '.' : upper[static_cast<size_t>(b - 192)];
    EXPECT_EQ(result, expected == '.' ? std::string() : std::string(1, expected));
    (result.empty() ? dropped : folded) += 1;
  }
  // The totals cover the 128 upper bytes: 15 + 9 + 15 + 10 letters in the four rows make 49, and
  // the 64 bytes below 192 plus 15 dots make 79. A change to the fold must update the rows and
  // these totals together.
  EXPECT_EQ(folded, 49);
  EXPECT_EQ(dropped, 79);
}

// Both ends of the range are included. An empty text passes whatever the range, even a reversed
// one, while a reversed range rejects "M". Byte 0xE9 is 233 and lies within 1 to 240; as a signed
// char it would be -23 and fall below the range.
TEST(RangeTests, CompareUnsignedBytes) {
  struct Case {
    std::string text;
    char low, high;
    bool expected;
  };
  const Case cases[] = {
      {"", 'A', 'Z', true},         {"ABC", 'A', 'C', true},        {"ABD", 'A', 'C', false},
      {"M", 'Z', 'A', false},       {"", 'Z', 'A', true},           {"\xE9", '\x01', '\xF0', true},
      {"A", '\x80', '\xFF', false}, {"\xFF", '\x80', '\xFF', true}, {std::string(1, '\0'), '\0', '\0', true},
  };
  for (const Case& c : cases) {
    // The bounds are printed as numbers because several are not printable; going through uint8_t
    // shows 0x80 as 128 even where char is signed.
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << int(uint8_t(c.low)) << ".." << int(uint8_t(c.high)));
    EXPECT_EQ(is_between(c.text, c.low, c.high), c.expected);
  }

  // The rejected single characters "@", "[", "`" and "{" are the direct neighbours of A to Z and a
  // to z, so a bound that is off by one shows up here.
  for (auto [text, expected] : {std::pair{"abcXYZ", true},
                                {"AB C", false},
                                {"\xE9", false},
                                {"", true},
                                {"@", false},
                                {"[", false},
                                {"`", false},
                                {"{", false},
                                {"zA", true}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_alpha(text), expected);
  }
  // "/" and ":" border the digits in the same way. The test looks at characters only: an empty
  // text passes here although is_integer rejects it, and "-1" fails although is_integer accepts
  // it.
  for (auto [text, expected] : {std::pair{"0123", true},
                                {"-1", false},
                                {" 1", false},
                                {"", true},
                                {"1.5", false},
                                {"/", false},
                                {":", false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_number(text), expected);
  }
}

TEST(IsInteger, AcceptsExactlyTheIntegerTexts) {
  // Leading blanks are allowed, and a sign only before decimal digits. The range applies to the
  // value, not to the text length, so zero padding is harmless. Hexadecimal may fill all 32 bits,
  // which is why "$FFFFFFFF" passes while decimal "2147483648" does not.
  for (const char* text : {"42",        "  42",        "+42",        "-42",
                           "$1F",       "x1f",         "0X1F",       "0x1f",
                           "X1F",       "0",           "-0",         "+0",
                           "0042",      "-2147483648", "2147483647", "-0000000002147483648",
                           "$7FFFFFFF", "$80000000",   "$FFFFFFFF",  "$000000000FFFFFFFF",
                           "  $ff"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(is_integer(text));
  }
  // Blanks may lead but not trail or split the number, and a tab is not a blank. A prefix or sign
  // without digits is no number, and a hexadecimal text takes no sign on either side of its
  // prefix.
  for (const char* text : {"",
                           "   ",
                           "42 ",
                           "4 2",
                           "-",
                           "+",
                           "$",
                           "0x",
                           "x",
                           "-$1F",
                           "+0x1F",
                           "+ 5",
                           "1.0",
                           "1e3",
                           "2147483648",
                           "-2147483649",
                           "99999999999999999999",
                           "$100000000",
                           "$G",
                           "$-1",
                           "0x+1",
                           "\t42",
                           "42\t",
                           "00x1F",
                           "--1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_integer(text));
  }
}

// The whole text must convert: "12abc" gives 0, not the 12 that C's atoi would return. Since 0
// also stands for failure, a caller who must tell "0" from a bad text needs is_integer.
TEST(Atoi, ValueOrZero) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Hexadecimal is taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and "$80000000" is the smallest
  // negative value.
  const Case cases[] = {
      {"  42", 42},
      {"$1F", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"0XfF", 255},
      {"  -0012", -12},
      {"42 ", 0},
      {"12abc", 0},
      {"", 0},
      {"2147483648", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(int_or_zero(c.text), c.expected);
  }
}

// atod reads the decimal separator of the library's settings, not the C locale's.
class Atod : public ::testing::Test {
 protected:
  // Changes a copy of the current settings and installs it whole, so the other format settings
  // keep their values.
  void use_separator(char sep) {
    FormatSettings s = settings();
    s.decimal_separator = sep;
    replace_settings(std::move(s));
  }
  void SetUp() override { saved_ = settings(); }
  // Runs after a failed check too, so the separator set by one test does not carry over into the
  // next.
  void TearDown() override { replace_settings(saved_); }
  FormatSettings saved_;
};

TEST_F(Atod, UnderBothDecimalSeparators) {
  struct Case {
    const char* text;
    double point;  // under "."
    double comma;  // under ","
  };
  // This is the smallest subnormal double, 2^-1074, and not the smallest normal one that DBL_MIN
  // names.
  const double kDblMin = std::numeric_limits<double>::denorm_min();
  // Blanks may surround the number, unlike in the integer rule, but may not split it. An exponent
  // letter without digits is tolerated, so "1e" is 1, while "E5" has no digits before the letter
  // and gives 0. Texts with neither separator give the same value in both columns.
  const Case cases[] = {
      {"3.25", 3.25, 0},
      {"  3.25  ", 3.25, 0},
      {"3,25", 0, 3.25},
      {"  -3,25 ", 0, -3.25},
      {"1e3", 1000, 1000},
      {".5", 0.5, 0},
      {",5", 0, 0.5},
      {"5.", 5, 0},
      {"5,", 0, 5},
      {"-0.5E-1", static_cast<double>(-0.05L), 0},
      {"+1.5", 1.5, 0},
      {".", 0, 0},
      {"1e", 1, 1},
      {"1E+", 1, 1},
      {"1,000.5", 0, 0},
      {"$10", 0, 0},
      {"0x10", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {"abc", 0, 0},
      {"- 1", 0, 0},
      {"1 e3", 0, 0},
      {"\t1", 0, 0},
      {"1\t", 0, 0},
      {"inf", 0, 0},
      {"nan", 0, 0},
      {"E5", 0, 0},
      {"1e308", 1e308, 1e308},
      {"1.7976931348623158e308", DBL_MAX, 0},  // rounds down to the largest double
      {"1.7976931348623159e308", 0, 0},        // rounds up to an infinity: the narrowing overflows
      {"1E400", 0, 0},                         // extended precision holds it, a double does not
      {"-1E400", 0, 0},
      {"1E-400", 0, 0},
      {"4.9406564584124654e-324", kDblMin, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // double_or_zero takes no separator argument, so the setting must be changed before each call.
    // Every text is read under both, which shows that the other separator makes it fail as a
    // whole: "3,25" under a point is 0, not 3.
    use_separator('.');
    EXPECT_EQ(double_or_zero(c.text), c.point);
    use_separator(',');
    EXPECT_EQ(double_or_zero(c.text), c.comma);
  }
}

TEST_F(Atod, ComputesInExtendedPrecisionThenNarrows) {
  // 1 + 2^-53 + 2^-70: read straight into a double this rounds up to 1 + 2^-52; extended
  // precision first rounds it to 1 + 2^-53, which then narrows to 1 (ties to even).
  const char* text = "1.0000000000000001110231494954629083427022351315827108919620513916015625";
  use_separator('.');
  EXPECT_EQ(double_or_zero(text), 1.0);
  // Checks the intermediate value, which the final 1.0 cannot reveal. With a 64-bit significand
  // the spacing just above 1 is 2^-63, so 2^-53 is kept and 2^-70, less than half a step, is lost.
  // The separator is passed in here, so this line does not depend on the settings.
  EXPECT_EQ(*parse_float(text, '.'), 1.0L + 0x1p-53L);
}

}  // namespace
}  // namespace tessel::strlib
