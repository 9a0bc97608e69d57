// Padding, slicing and trimming: the slice rule, the fixed-width routines (including widths
// above 255 and negative widths), the caller's buffer of PasToArray, and Wrap driven the way a
// caller drives it, line after line until nothing is left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StrLib/slice.hpp"
#include "StrLib/strlib.hpp"
#include "strlib_support.hpp"

namespace tessel::strlib {
namespace {

using test::check_texts;
using test::str;
using test::TextCase;

// The character at zero-based index i is the digit i % 10, so a slice cut at the wrong offset
// shows up unless it is off by a multiple of ten. The length of 400 exceeds both the largest
// eight-bit count, 255, and the width of 300 used below.
const std::string kDigits400 = [] {
  std::string s;
  for (int i = 0; i < 400; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}();

TEST(Slice, ClampsStartAndCountToTheText) {
  struct Case {
    int64_t start, count;
    std::string_view expected;
  };
  // Positions are one-based. Start 4 with count 3 gives "DEF", while start 5 with count 9 finds
  // only two characters left and gives "EF". A start of -5 moves to 1 and still takes three
  // characters; the positions before the text do not use up part of the count.
  const Case cases[] = {
      {1, 3, "ABC"},  {0, 3, "ABC"},  // a start before 1 is 1, the count is not shortened
      {-5, 3, "ABC"}, {4, 3, "DEF"}, {5, 9, "EF"}, {6, 1, "F"},
      {7, 1, ""},     {2, 0, ""},    {2, -1, ""},  {INT32_MIN, INT32_MAX, "ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
    EXPECT_EQ(slice("ABCDEF", c.start, c.count), c.expected);
  }
  EXPECT_EQ(slice("", 1, 1), "");
  EXPECT_EQ(right("ABC", 5), "ABC");
  EXPECT_EQ(right("ABC", 2), "BC");
  EXPECT_EQ(right("ABC", 0), "");
}

TEST(Slice, TrimmedDropsEveryCharacterUpToTheBlankAtBothEnds) {
  // The explicit length is needed because a view built from the bare literal would stop at the
  // embedded zero. Eleven takes in the ten written characters plus the literal's own ending zero,
  // which must be trimmed as well. The blank between A and B stays because only the ends are
  // examined.
  EXPECT_EQ(trimmed(std::string_view("\t\r\n \0A B\x1f ", 11)), "A B");
  // Where char is signed, 0x80 and 0xFF are negative and would compare as less than a blank, so
  // the comparison has to be made on unsigned values.
  EXPECT_EQ(trimmed("\x80X\xff"), "\x80X\xff");  // bytes above 127 are characters
  EXPECT_EQ(trimmed(" \t "), "");
}

// 255 is the largest count eight bits can hold. The right end of 400 characters then starts at
// index 400 - 255 = 145, hence substr(145). A count beyond the text's length gives the whole text
// without padding.
TEST(CopyLeftRight, TakeTheEndsWithAnEightBitCount) {
  check_texts({
      {"CopyLeft ABCDEF 2", [] { return copy_left("ABCDEF", 2); }, "AB"},
      {"CopyRight ABCDEF 2", [] { return copy_right("ABCDEF", 2); }, "EF"},
      {"CopyRight ABC 5", [] { return copy_right("ABC", 5); }, "ABC"},
      {"CopyLeft ABC 5", [] { return copy_left("ABC", 5); }, "ABC"},
      {"CopyLeft empty", [] { return copy_left("", 3); }, ""},
      {"CopyLeft count 0", [] { return copy_left("ABC", 0); }, ""},
      {"CopyRight count 0", [] { return copy_right("ABC", 0); }, ""},
      {"CopyLeft 255 of 400", [] { return copy_left(kDigits400, 255); }, kDigits400.substr(0, 255)},
      {"CopyRight 255 of 400", [] { return copy_right(kDigits400, 255); }, kDigits400.substr(145)},
  });
}

// A zero fill byte is an ordinary character here, so the expected text is built from a count; a
// literal would end at its first zero.
TEST(Replicate, RepeatsOrGivesNothing) {
  check_texts({
      {"3 stars", [] { return replicate('*', 3); }, "***"},
      {"count 0", [] { return replicate('*', 0); }, ""},
      {"count -4", [] { return replicate('*', -4); }, ""},
      {"zero bytes", [] { return replicate('\0', 2); }, std::string(2, '\0')},
      {"300", [] { return replicate('x', 300); }, std::string(300, 'x')},
  });
}

// A number too long for its width keeps its rightmost characters: "-12345" has six, so width 3
// leaves "345" and width 5 loses just the sign. INT32_MIN needs 11 characters, which makes 11 an
// exact fit and 12 one blank more. Width 256 must give 254 blanks and "42"; a width narrowed to
// eight bits would become 0 and give the empty text.
TEST(IntToStrPadL, RightJustifiesAndCutsAtTheFullWidth) {
  check_texts({
      {"42 in 5", [] { return int_to_str_pad_l(42, 5); }, "   42"},
      {"-7 in 3", [] { return int_to_str_pad_l(-7, 3); }, " -7"},
      {"12345 in 3", [] { return int_to_str_pad_l(12345, 3); }, "345"},
      {"-12345 in 3 loses the sign first", [] { return int_to_str_pad_l(-12345, 3); }, "345"},
      {"-12345 in 5", [] { return int_to_str_pad_l(-12345, 5); }, "12345"},
      {"0 in 1", [] { return int_to_str_pad_l(0, 1); }, "0"},
      {"width 0", [] { return int_to_str_pad_l(42, 0); }, ""},
      {"width -1: no fill, nothing cut", [] { return int_to_str_pad_l(42, -1); }, "42"},
      {"width INT32_MIN", [] { return int_to_str_pad_l(-42, INT32_MIN); }, "-42"},
      {"width 256 is 256 wide", [] { return int_to_str_pad_l(42, 256); }, std::string(254, ' ') + "42"},
      {"width 300", [] { return int_to_str_pad_l(7, 300); }, std::string(299, ' ') + "7"},
      {"INT32_MIN in 11", [] { return int_to_str_pad_l(INT32_MIN, 11); }, "-2147483648"},
      {"INT32_MIN in 12", [] { return int_to_str_pad_l(INT32_MIN, 12); }, " -2147483648"},
      {"INT32_MAX in 4", [] { return int_to_str_pad_l(INT32_MAX, 4); }, "3647"},
  });
}

// The padding side and the surviving end differ: rpad fills on the right but cuts from the left,
// lpad fills on the left but cuts from the right. So 400 digits at width 300 lose their first 100
// in rpad and their last 100 in lpad. The 64-bit number has 20 characters, and lpad at 16 keeps
// the sign and the first 15 digits.
TEST(Pad, RPadKeepsTheRightEndAndLPadTheLeftEnd) {
  // Two cases capture this string by reference, which holds because check_texts runs them before
  // the test body returns.
  const std::string ten = "0123456789";
  check_texts({
      {"rPad AB 5", [] { return rpad("AB", 5, '.'); }, "AB..."},
      {"rPad ABCDEF 3", [] { return rpad("ABCDEF", 3, '.'); }, "DEF"},
      {"rPad blank counts", [] { return rpad(" AB", 4, '.'); }, " AB."},
      {"rPad same width", [] { return rpad("ABC", 3, '.'); }, "ABC"},
      {"rPad width 0", [] { return rpad("ABC", 0, '.'); }, ""},
      {"rPad width -1 cuts nothing", [] { return rpad("ABC", -1, '.'); }, "ABC"},
      {"rPad empty text", [] { return rpad("", 2, '\0'); }, std::string(2, '\0')},
      {"rPad 400 at 300", [] { return rpad(kDigits400, 300, '.'); }, kDigits400.substr(100)},
      {"rPad 10 at 300", [&] { return rpad(ten, 300, '.'); }, ten + std::string(290, '.')},
      {"lPad AB 5", [] { return lpad("AB", 5, '.'); }, "...AB"},
      {"lPad ABCDEF 3", [] { return lpad("ABCDEF", 3, '.'); }, "ABC"},
      {"lPad same width", [] { return lpad("ABC", 3, '.'); }, "ABC"},
      {"lPad is not trimmed", [] { return lpad(" A ", 5, '*'); }, "** A "},
      {"lPad width 0", [] { return lpad("ABC", 0, '.'); }, ""},
      {"lPad width -1 cuts nothing", [] { return lpad("ABC", -1, '.'); }, "ABC"},
      {"lPad 400 at 300", [] { return lpad(kDigits400, 300, '.'); }, kDigits400.substr(0, 300)},
      {"lPad 10 at 300", [&] { return lpad(ten, 300, '.'); }, std::string(290, '.') + ten},
      {"lPad a 64-bit number in 16", [] { return lpad("-9223372036854775808", 16, ' '); }, "-922337203685477"},
  });
}

// The width is a minimum: "A12" has three characters, so width 6 adds three zeros, and a text
// already longer is returned whole. With INT32_MIN, width minus length does not fit in 32 bits,
// and a wrapped result would look like a huge fill.
TEST(LPadAlphaWithZeros, PrefixesZerosAndNeverCuts) {
  check_texts({
      {"A12 in 6", [] { return lpad_alpha_with_zeros("A12", 6); }, "000A12"},
      {"longer text unchanged", [] { return lpad_alpha_with_zeros("ABCDEFG", 3); }, "ABCDEFG"},
      {"empty in 2", [] { return lpad_alpha_with_zeros("", 2); }, "00"},
      {"negative width", [] { return lpad_alpha_with_zeros("AB", INT32_MIN); }, "AB"},
      {"empty in 0", [] { return lpad_alpha_with_zeros("", 0); }, ""},
  });
}

// Each "\\" in the source is a single character. Two trailing backslashes therefore leave one, and
// a text that is nothing but a backslash becomes empty.
TEST(SafeDir, DropsOneTrailingBackslash) {
  check_texts({
      {"C:\\", [] { return safe_dir("C:\\"); }, "C:"},
      {"C:\\DATA", [] { return safe_dir("C:\\DATA"); }, "C:\\DATA"},
      {"empty", [] { return safe_dir(""); }, ""},
      {"two backslashes", [] { return safe_dir("C:\\DATA\\\\"); }, "C:\\DATA\\"},
      {"one backslash", [] { return safe_dir("\\"); }, ""},
      {"slash is kept", [] { return safe_dir("data/"); }, "data/"},
  });
}

// Unlike trimmed, these leave tabs and zero bytes alone: after its one blank is gone, " \tA "
// still starts with the tab. despace also works inside the text and removes hyphens, so "12-34 56"
// becomes "123456".
TEST(Trim, LTrimRTrimAndDeSpaceRemoveBlanksOnly) {
  check_texts({
      {"LTrim", [] { return ltrim("  A B  "); }, "A B  "},
      {"RTrim", [] { return rtrim("  A B  "); }, "  A B"},
      {"LTrim blanks", [] { return ltrim("   "); }, ""},
      {"RTrim blanks", [] { return rtrim("   "); }, ""},
      {"LTrim empty", [] { return ltrim(""); }, ""},
      {"LTrim keeps a tab", [] { return ltrim(" \tA "); }, "\tA "},
      {"RTrim keeps a tab", [] { return rtrim(" A\t "); }, " A\t"},
      {"RTrim keeps a zero byte", [] { return rtrim(std::string_view("A\0 ", 3)); }, std::string("A\0", 2)},
      {"DeSpace", [] { return despace("12-34 56"); }, "123456"},
      {"DeSpace all gone", [] { return despace(" - "); }, ""},
      {"DeSpace keeps tabs", [] { return despace("\tA-B\t"); }, "\tAB\t"},
      {"DeSpace unchanged", [] { return despace("ABC"); }, "ABC"},
  });
}

// Each '0' in the mask takes the next character of the value and other mask characters are copied.
// "12345" in "000-000" gives 1, 2, 3, the hyphen, 4 and 5, and the last placeholder, with no value
// left, gives nothing. Literals are still copied after the value has run out, which is why "123"
// ends in a hyphen.
TEST(MyFormat, FillsPlaceholdersInOrder) {
  check_texts({
      {"12345 000-000", [] { return my_format("12345", "000-000"); }, "123-45"},
      {"123 000-000", [] { return my_format("123", "000-000"); }, "123-"},
      {"extra value dropped", [] { return my_format("ABCDEFGH", "00/00"); }, "AB/CD"},
      {"empty value", [] { return my_format("", "(000)"); }, "()"},
      {"no placeholder", [] { return my_format("12", "X"); }, "X"},
      {"empty mask", [] { return my_format("12", ""); }, ""},
      {"value zeros copied", [] { return my_format("000", "0-0"); }, "0-0"},
      {"literals after the value", [] { return my_format("1", "0(0)0."); }, "1()."},
  });
}

TEST(PasToArray, BlankFillsTheFieldAndNeverWritesPastIt) {
  struct Case {
    std::string text;
    // The index of the field's last byte, not its length: 4 means five bytes, and 0 still means
    // one.
    uint16_t last;
    std::string field;  // bytes 0 .. last afterwards
  };
  const Case cases[] = {
      {"AB", 4, "AB   "},
      {"", 0, " "},
      {"ABCDE", 4, "ABCDE"},
      {"ABCDEFGH", 3, "ABCD"},  // a longer text is cut to the field
      {std::string("A\0B", 3), 3, std::string("A\0B ", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case text contains 'Z', so any byte the routine touches beyond the field is visible
    // afterwards.
    std::vector<char> buffer(16, 'Z');
    pas_to_array(c.text, buffer.data(), c.last);
    EXPECT_EQ(std::string(buffer.data(), c.last + 1u), c.field);
    EXPECT_EQ(std::string(buffer.data() + c.last + 1, buffer.size() - c.last - 1u),
              std::string(buffer.size() - c.last - 1u, 'Z'));
  }
  pas_to_array("AB", nullptr, 4);  // no buffer: nothing to write
}

// 65535 is the largest value of the 16-bit index, so the field is 65536 bytes long, a length that
// would wrap to 0 if computed in 16 bits. The eight extra bytes act as a guard behind the field.
TEST(PasToArray, LargestFieldTakesOnlyItsBytesOfALongerText) {
  const std::string text(70000, 'q');
  std::vector<char> buffer(65536 + 8, 'Z');
  pas_to_array(text, buffer.data(), 65535);
  EXPECT_EQ(std::string(buffer.data(), 65536), std::string(65536, 'q'));
  EXPECT_EQ(std::string(buffer.data() + 65536, 8), std::string(8, 'Z'));
}

TEST(Wrap, CutsOneLine) {
  struct Case {
    std::string text;
    int32_t width;
    std::string line;
    // The one-based position where the remaining text starts, or -1 when nothing remains.
    int32_t next;
  };
  // Index 289 is position 290, so wrapping at 300 must give a line of 289 characters and continue
  // at 291. The blank lies beyond 255, out of reach of an eight-bit position.
  std::string blank_at_290 = kDigits400;
  blank_at_290[289] = ' ';
  // In "THE CAT SAT" with width 8 the blank at position 8 ends the line and is skipped, so the
  // rest starts at 9. "ABCD EFGH" with width 4 has no blank in its first four characters, so it is
  // cut hard and the blank at 5 stays in the rest. A leading blank can give an empty line, but
  // next is then 2, so the caller still advances.
  const Case cases[] = {
      {"HELLO", 5, "HELLO", -1},
      {"THE CAT SAT", 8, "THE CAT", 9},  // the last blank within the width wins
      {"ABCD EFGH", 4, "ABCD", 5},       // the blank right after the cut starts the rest
      {"AB  CD", 4, "AB ", 5},           // only the blank at K is skipped
      {" ABCDEF", 3, "", 2},
      {"ABC DEF", 3, "ABC", 4},
      {"A", 1, "A", -1},
      {"", 0, "", -1},
      {"", 5, "", -1},
      {"ABC", 0, "ABC", -1},   // no line fits in no width: the whole text, nothing left
      {"ABC", -1, "ABC", -1},  // the same for a negative width
      {"A B", INT32_MIN, "A B", -1},
      {kDigits400, 300, kDigits400.substr(0, 300), 301},  // a hard cut at the full width
      {blank_at_290, 300, kDigits400.substr(0, 289), 291},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text.substr(0, 20) << "\" width " << c.width);
    // The counter is declared before the result, so it is destroyed after it and the line's block
    // is released while the counting functions are still installed.
    test::AllocationCounter counter;
    WrapResult r = wrap(c.text, c.width);
    EXPECT_EQ(str(r.line), c.line);
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(counter.allocations(), c.line.empty() ? 0 : 1);
  }
}

// Wraps the whole text the way a caller does: line after line, the rest starting at the next
// position, until it is -1. Every loop must end, lines must fit the width, and the lines with the
// skipped blanks between them must give the text back.
TEST(Wrap, LoopingOverATextEndsAndLosesNothing) {
  const std::string texts[] = {"THE QUICK  BROWN FOX JUMPS OVER THE LAZY DOG",
                               "   LEADING AND TRAILING   ",
                               "NOBLANKSATALLINTHISLINE",
                               " ",
                               "A",
                               kDigits400 + " " + kDigits400};
  for (const std::string& text : texts) {
    // Widths -3 and 0 take the whole text in one round, and 1000 exceeds even the longest text of
    // 801 characters. The small widths force hard cuts inside words.
    for (int32_t width : {-3, 0, 1, 2, 3, 5, 8, 13, 256, 1000}) {
      SCOPED_TRACE(testing::Message() << '"' << text.substr(0, 20) << "\" width " << width);
      std::string rest = text, rebuilt;
      int rounds = 0;
      for (;; ++rounds) {
        // Each round that continues consumes at least one character, so more rounds than
        // characters means no progress. The assertion ends the test where it would otherwise hang.
        ASSERT_LE(rounds, static_cast<int>(text.size()) + 1) << "the wrap loop does not end";
        WrapResult r = wrap(rest, width);
        const std::string line = str(r.line);
        if (width > 0) {
          EXPECT_LE(line.size(), static_cast<size_t>(width));
        }
        rebuilt += line;
        if (r.next == -1) break;
        // A next of 1 would leave the rest unchanged and loop forever. The upper bound allows size
        // + 1, which leaves an empty rest for one last round.
        ASSERT_GE(r.next, 2);
        ASSERT_LE(static_cast<size_t>(r.next), rest.size() + 1);
        // The characters between the end of the line and the new start. With a line of 7 and next
        // 9 that is 9 - 1 - 7 = 1 blank; after a hard cut it is zero.
        const std::string skipped = rest.substr(line.size(), static_cast<size_t>(r.next) - 1 - line.size());
        EXPECT_TRUE(skipped.empty() || skipped == " ") << '"' << skipped << '"';
        rebuilt += skipped;
        rest = rest.substr(static_cast<size_t>(r.next) - 1);
      }
      EXPECT_EQ(rebuilt, text);
    }
  }
}

}  // namespace
}  // namespace tessel::strlib
