// Base-26 reference codes: both layouts and the length that chooses between them, digit values
// outside the alphabet, and the conversion error as the caller receives it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "StrLib/strlib.hpp"
#include "frame/boundary.hpp"
#include "strlib_support.hpp"
#include "tessel/tessel.hpp"

namespace tessel::strlib {
namespace {

using test::check_texts;
using test::str;

TEST(Base26, AlphabetHasNoVowelsAndNoLookalikeDigits) {
  std::set<char> seen;
  for (int32_t d = 0; d < 26; ++d) {
    const std::string_view s = base26_symbol(d);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(std::string_view("AEIOU01256").find(s[0]), std::string_view::npos) << s;
    seen.insert(s[0]);
  }
  EXPECT_EQ(seen.size(), 26u);
  EXPECT_EQ(base26_symbol(0), "3");
  EXPECT_EQ(base26_symbol(25), "Z");
  EXPECT_EQ(base26_symbol(26), "");
  EXPECT_EQ(base26_symbol(-1), "");
}

TEST(Base26, Codes) {
  auto code = [](std::string text) { return [text] { return base26(text); }; };
  check_texts({
      {"short form", code("ABCDEF1234567"), "ABCDEF7RCDG"},
      {"long form", code("XXABCDEF--1234567ZZ"), "ABCDEF7RCDG"},
      {"long form, tail ignored", code("XXABCDEF--12345678901"), "ABCDEF7RCDG"},
      {"17 characters: short", code("ABCDEF1234567WXYZ"), "ABCDEF7RCDG"},
      {"zero", code("ABCDEF0000000"), "ABCDEF33333"},
      {"largest seven digits", code("ABCDEF9999999"), "ABCDEFVWYXG"},
      {"26 to the 4th", code("ABCDEF0456976"), "ABCDEF43333"},
      {"short number field", code("ABCDEF12"), "ABCDEF3333K"},
      {"leading blanks in the field", code("ABCDEF  12345"), "ABCDEF33RCV"},
      {"negative: zeros and no symbols", code("ABCDEF-000027"), "ABCDEF333"},
      {"negative: no symbols at all", code("ABCDEF-999999"), "ABCDEF"},
      {"hexadecimal beyond 26^5", code("ABCDEF$FFFFFF"), "ABCDEFRMGL"},
      {"trailing blanks do not count", code("ABCDEF1234567" + std::string(9, ' ')), "ABCDEF7RCDG"},
      // Control characters are trimmed for the choice too: 19 characters, 13 once trimmed.
      {"trailing tabs do not count", code("ABCDEF1234567" + std::string(6, '\t')), "ABCDEF7RCDG"},
  });
}

TEST(Base26, RejectedNumberFieldRaisesWithTheField) {
  struct Case {
    std::string text, field;
  };
  const Case cases[] = {
      {"   ABCDEF1234567", "DEF1234"},  // short by its trimmed length, sliced as passed
      {"ABCDEF123456 ", "123456 "},     // a trailing blank
      {"ABCDEF", ""},                   // no number field
      {"", ""},
      {"ABCDEF-", "-"},  // a lone sign
      {"ABCDEFABCDEFG", "ABCDEFG"},
      {"ABCDEF1234567WXYZ!", "567WXYZ"},  // 18 characters: the long form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      base26(c.text);
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.field + "' is not a valid integer value");
    }
  }
}

// Through the boundary as the exported routine uses it: the error reaches the caller with its
// exact message and the receiving variable keeps what it held.
TEST(Base26, ErrorReachesTheCallerAndLeavesTheReceivingVariable) {
  TextVar var("OLD");
  const std::string text = "ABCDEF12x";
  auto message = test::raised_message([&] { tessel::yield_text(var.out(), [&] { return base26(text); }); });
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(*message, "'12x' is not a valid integer value");
  EXPECT_EQ(var.view(), "OLD");

  message = test::raised_message([&] { tessel::yield_text(var.out(), [&] { return base26("ABCDEF1234567"); }); });
  EXPECT_FALSE(message.has_value());
  EXPECT_EQ(var.view(), "ABCDEF7RCDG");
}

}  // namespace
}  // namespace tessel::strlib
