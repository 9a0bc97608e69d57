// Reading and writing fields by name on a table created through the engine; a field name the
// table lacks, for every reader and writer; the writers through a caller's field handle; and,
// with the scripted engine, what a real table cannot show.
#include <gtest/gtest.h>

#include <limits>

#include "DBFUtils/datefields.hpp"
#include "DBFUtils/datetime.hpp"
#include "DBFUtils/tables.hpp"
#include "StrLib/slice.hpp"
#include "fake_engine_support.hpp"
#include "tables_test_support.hpp"
#include "tessel/tessel.hpp"

namespace tessel::dbfutils {
namespace {

using test::field_info;
using test::raw_field;
using test::text_of;

class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = test::create_table(
        e_, dir_ / "FIELDS.DBF",
        {field_info("NAME", 'C', 10), field_info("NUM", 'N', 11), field_info("AMOUNT", 'N', 12, 3),
         field_info("BIG", 'N', 16), field_info("BIGC", 'C', 16), field_info("FLAG", 'L'), field_info("BORN", 'D'),
         field_info("NOTES", 'M'), field_info("CH", 'C', 1), field_info("TEXT", 'C', 30)});
    ASSERT_NE(t_, 0u);
    file_name_ = engine::api().d4fileName(t_);
  }

  // Every field's stored text, to show that a call changed nothing.
  std::vector<std::string> snapshot() {
    std::vector<std::string> s;
    for (const char* f : {"NAME", "NUM", "AMOUNT", "BIG", "BIGC", "FLAG", "BORN", "CH", "TEXT"})
      s.push_back(raw_field(t_, f));
    s.push_back(text_of(fetch(t_, "NOTES")));
    return s;
  }

  test::ScratchDir dir_;
  test::DialogScope dialogs_;
  test::Engine e_;
  TesselTable t_ = 0;
  std::string file_name_;
};

TEST_F(Fields, TextsRoundTripAndComeBackTrimmed) {
  replace(t_, "NAME", "  ABC \t");
  EXPECT_EQ(raw_field(t_, "NAME"), "  ABC \t   ");
  EXPECT_EQ(text_of(fetch(t_, "NAME")), "ABC");
  replace(t_, "NAME", "ABCDEFGHIJKLMN");  // fitting the text to the field is the engine's work
  EXPECT_EQ(text_of(fetch(t_, "NAME")), "ABCDEFGHIJ");
  replace(t_, "name", "lower");  // the engine looks field names up without regard to case
  EXPECT_EQ(text_of(fetch(t_, "Name")), "lower");

  // A memo takes the whole text, zero bytes included; a line break at its end is trimmed away.
  std::string memo(300, 'm');
  memo += std::string("\0middle\0", 8) + "end\r\n";
  replace(t_, "NOTES", EngineText(memo));
  EXPECT_EQ(text_of(fetch(t_, "NOTES")), memo.substr(0, memo.size() - 2));

  // The accented letters become plain ones; the field handle's f4str is read, trimmed.
  replace(t_, "NAME", " Caf\xE9 ");
  EXPECT_EQ(text_of(eng_fetch(t_, "NAME")), "Cafe");
  EXPECT_EQ(text_of(fetch(t_, "BORN")), "") << "a blank date";
}

TEST_F(Fields, NumbersAndLogicals) {
  dreplace(t_, "AMOUNT", -1234.5678);
  EXPECT_DOUBLE_EQ(dfetch(t_, "AMOUNT"), -1234.568);
  EXPECT_EQ(text_of(fetch(t_, "AMOUNT")), "-1234.568");
  ireplace(t_, "NUM", -2147483647);
  EXPECT_EQ(ifetch(t_, "NUM"), -2147483647);
  EXPECT_EQ(lfetch(t_, "NUM"), -2147483647);
  EXPECT_EQ(int64fetch(t_, "NUM"), -2147483647);
  replace(t_, "FLAG", "T");
  EXPECT_TRUE(tfetch(t_, "FLAG"));
  replace(t_, "FLAG", "F");
  EXPECT_FALSE(tfetch(t_, "FLAG"));
}

TEST_F(Fields, Int64ReplaceRightAlignsSixteenCharacters) {
  struct Case {
    int64_t value;
    const char* stored;
  } cases[] = {
      {0, "               0"},
      {-5, "              -5"},
      {-999999999999999, "-999999999999999"},
      {9999999999999999, "9999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    int64replace(t_, "BIGC", c.value);
    EXPECT_EQ(raw_field(t_, "BIGC"), c.stored);
    EXPECT_EQ(int64fetch(t_, "BIGC"), c.value);
    // The engine holds numeric fields as doubles: only values below 2^53 keep every digit there.
    if (c.value > -(int64_t{1} << 53) && c.value < (int64_t{1} << 53)) {
      int64replace(t_, "BIG", c.value);
      EXPECT_EQ(int64fetch(t_, "BIG"), c.value);
    }
  }
  // A value that does not fit leaves the field as it was: no other number takes its place.
  for (int64_t v : {int64_t{10000000000000000}, int64_t{-1000000000000000}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(v);
    int64replace(t_, "BIGC", v);
    int64replace(t_, "BIG", v);
    EXPECT_EQ(raw_field(t_, "BIGC"), "9999999999999999");
    EXPECT_EQ(int64fetch(t_, "BIG"), -999999999999999);
  }
}

TEST_F(Fields, Int64FetchAcceptsWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"-0X10", true, -16},
      {"+42", true, 42},
      {"  -7  ", true, -7},  // the field's text is trimmed first
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"$7FFFFFFFFFFFFFFF", true, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", false, 0},
      {"$8000000000000000", false, 0},
      {"12.50", false, 0},
      {"1 2", false, 0},
      {"x1F", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    replace(t_, "TEXT", c.text);
    if (c.ok) {
      EXPECT_EQ(int64fetch(t_, "TEXT"), c.value);
    } else {
      const std::string shown(strlib::trimmed(c.text));
      try {
        int64fetch(t_, "TEXT");
        ADD_FAILURE() << "no error";
      } catch (const Error& err) {
        EXPECT_EQ(std::string(err.what()), "'" + shown + "' is not a valid integer value");
      }
    }
  }
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

TEST_F(Fields, AMissingFieldIsToldByEveryReader) {
  struct Reader {
    const char* name;
    std::function<void()> call;
  } readers[] = {
      {"fetch", [&] { EXPECT_EQ(text_of(fetch(t_, "NOPE")), ""); }},
      {"dfetch", [&] { EXPECT_EQ(dfetch(t_, "NOPE"), 0.0); }},
      {"ifetch", [&] { EXPECT_EQ(ifetch(t_, "NOPE"), 0); }},
      {"lfetch", [&] { EXPECT_EQ(lfetch(t_, "NOPE"), 0); }},
      {"tfetch", [&] { EXPECT_TRUE(tfetch(t_, "NOPE")); }},
      {"int64fetch",
       [&] {
         try {
           int64fetch(t_, "NOPE");
           ADD_FAILURE() << "no error";
         } catch (const Error& err) {
           EXPECT_EQ(std::string(err.what()), "'' is not a valid integer value");
           EXPECT_EQ(dialogs_.dialog.shown.size(), 1u) << "the message came first";
         }
       }},
      {"DateFetch", [&] { EXPECT_EQ(date_fetch(t_, "NOPE"), 0.0); }},
      {"dtfetch", [&] { EXPECT_EQ(dt_fetch(t_, "NOPE"), today()); }},
      {"TimeFetch", [&] { EXPECT_EQ(time_fetch(t_, "NOPE"), 0.0f); }},
  };
  replace(t_, "NAME", "KEEP");
  const auto before = snapshot();
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    dialogs_.dialog.shown.clear();
    r.call();
    ASSERT_EQ(dialogs_.dialog.shown.size(), 1u);
    test::expect_missing_field(dialogs_.dialog.shown[0], "NOPE", file_name_);
  }
  // The name is shown as given, blanks and case included.
  dialogs_.dialog.shown.clear();
  fetch(t_, " no pe ");
  ASSERT_EQ(dialogs_.dialog.shown.size(), 1u);
  EXPECT_EQ(dialogs_.dialog.shown[0].text, "Field  no pe  of " + file_name_ + " does not exist");

  // DateTimeFetch: the date field's message first, then the time field's.
  dialogs_.dialog.shown.clear();
  EXPECT_EQ(date_time_fetch(t_, "NOTIME", "NODATE"), 0.0);
  ASSERT_EQ(dialogs_.dialog.shown.size(), 2u);
  test::expect_missing_field(dialogs_.dialog.shown[0], "NODATE", file_name_);
  test::expect_missing_field(dialogs_.dialog.shown[1], "NOTIME", file_name_);

  // EngFetch and DateTimeFetchF1 make no test of their own: no message, nothing read.
  dialogs_.dialog.shown.clear();
  EXPECT_EQ(text_of(eng_fetch(t_, "NOPE")), "");
  EXPECT_EQ(date_time_fetch_f1(t_, "NOPE"), 0.0);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Fields, AMissingFieldStoresNothingInEveryWriter) {
  replace(t_, "NAME", "KEEP");
  ireplace(t_, "NUM", 7);
  const auto before = snapshot();
  replace(t_, "NOPE", "x");
  dreplace(t_, "NOPE", 1.5);
  ireplace(t_, "NOPE", 3);
  int64replace(t_, "NOPE", 3);
  store_date_text(t_, "NOPE", 38426);
  date_time_replace(t_, "NOPE", "NOPE2", 38426.5);
  date_time_replace_f1(t_, "NOPE", 38426.5);
  const TesselField none = 0;
  add_string_record("x", &none);
  add_char_record('x', &none);
  add_date_record("15032005", &none);
  add_string_record("x", nullptr);
  add_char_record('x', nullptr);
  add_date_record("15032005", nullptr);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Fields, WritersThroughTheCallersFieldHandle) {
  const engine::Api& xb = engine::api();
  const TesselField name = xb.d4field(t_, "NAME"), num = xb.d4field(t_, "NUM"), ch = xb.d4field(t_, "CH");
  add_string_record("handle", &name);
  EXPECT_EQ(text_of(fetch(t_, "NAME")), "handle");
  add_char_record('Q', &ch);
  EXPECT_EQ(raw_field(t_, "CH"), "Q");
  ireplace(t_, "NUM", 5);
  add_char_record('7', &num);
  EXPECT_EQ(ifetch(t_, "NUM"), 7);
  // A numeric field refuses a letter: the blank written instead leaves it empty.
  add_char_record('A', &num);
  EXPECT_EQ(text_of(fetch(t_, "NUM")), "");
}

TEST_F(Fields, WritesReachTheFile) {
  replace(t_, "NAME", "Stored");
  replace(t_, "NOTES", "A memo\r\n");
  int64replace(t_, "BIG", -42);
  ASSERT_EQ(engine::api().d4close(t_), 0);
  const TesselTable t = m_open(e_, (dir_ / "FIELDS").string(), "");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(engine::api().d4top(t), 0);
  EXPECT_EQ(text_of(fetch(t, "NAME")), "Stored");
  EXPECT_EQ(text_of(fetch(t, "NOTES")), "A memo");
  EXPECT_EQ(int64fetch(t, "BIG"), -42);
}

TEST(GetField, SeeksTheUpperCasedTrimmedKeyOnTheSelectedTag) {
  TESSEL_NEED_FIXTURES();
  TESSEL_NEEDS_INDEX_PART();
  test::ScratchDir dir;
  test::copy_fixtures(dir, {"allTypes.dbf", "allTypes.fpt", "allTypes.cdx"});
  test::DialogScope dialogs;
  test::Engine e;
  const TesselTable t = m_open(e, (dir / "allTypes.dbf").string(), "NAME");  // UPPER(NAME)
  ASSERT_NE(t, 0u);
  EXPECT_EQ(text_of(get_field(t, "  uvgzbuqlm\t", "AMOUNT")), "6265.36");
  EXPECT_EQ(text_of(get_field(t, "lwilodpqnjhgr", "QTY")), "0");
  EXPECT_EQ(text_of(get_field(t, "NO SUCH NAME", "AMOUNT")), "");
  EXPECT_TRUE(dialogs.dialog.shown.empty()) << "a failed seek shows nothing";
  EXPECT_EQ(text_of(get_field(t, "uvgzbuqlm", "NOPE")), "");
  ASSERT_EQ(dialogs.dialog.shown.size(), 1u);
  test::expect_missing_field(dialogs.dialog.shown[0], "NOPE", engine::api().d4fileName(t));
}

// ---- the scripted engine --------------------------------------------------------------------

class ScriptedFields : public ::testing::Test {
 protected:
  void SetUp() override { test::fake().fields = {{"NAME", 'C', ""}, {"NOTES", 'M', ""}, {"NUM", 'N', ""}}; }
  TesselTable t() const { return test::FakeEngine::kTable; }
  test::FakeEngineScope engine_;
  test::DialogScope dialogs_;
};

TEST_F(ScriptedFields, GetFieldUpperCasesOnlyPlainLetters) {
  test::fake().fields[0].text = "found";
  EXPECT_EQ(text_of(get_field(t(), " \tab\xE9z-1 \r\n", "NAME")), "found");
  EXPECT_EQ(test::fake().count("d4seek(119,AB\xE9Z-1)"), 1);
  test::fake().seek_result = TESSEL_XB_AFTER;
  test::fake().calls.clear();
  EXPECT_EQ(text_of(get_field(t(), "x", "NAME")), "");
  EXPECT_EQ(test::fake().count("d4field"), 0) << "nothing is read after a failed seek";
}

TEST_F(ScriptedFields, ReplaceChoosesTheMemoWriteByTheFieldsType) {
  replace(t(), "NOTES", EngineText(std::string("a\0b", 3)));
  replace(t(), "NAME", "text");
  replace(t(), "NOPE", "lost");
  EXPECT_EQ(test::fake().count("f4memoAssignN(2,"), 1);
  EXPECT_EQ(test::fake().fields[1].text, std::string("a\0b", 3));
  EXPECT_EQ(test::fake().count("f4assign(1,text)"), 1);
  EXPECT_EQ(test::fake().count("f4assign(0"), 0) << "a missing field is not written at all";
}

TEST_F(ScriptedFields, AddCharRecordFallsBackToABlank) {
  const TesselField num = 3;
  test::fake().write_results["f4assignChar"] = {TESSEL_XB_E_VALUE};
  add_char_record('A', &num);
  const std::vector<std::string> writes = {"f4assignChar(3,A)", "f4assignChar(3, )"};
  EXPECT_EQ(test::fake().calls, writes);
  EXPECT_EQ(test::fake().fields[2].text, " ");

  // A second failure stays the engine's: the routine returns normally.
  test::fake().calls.clear();
  test::fake().write_results["f4assignChar"] = {TESSEL_XB_E_VALUE, TESSEL_XB_E_WRITE};
  add_char_record('B', &num);
  EXPECT_EQ(test::fake().calls.size(), 2u);

  test::fake().calls.clear();
  add_char_record('C', &num);
  EXPECT_EQ(test::fake().calls, std::vector<std::string>{"f4assignChar(3,C)"});
}

TEST_F(ScriptedFields, Int64ReplaceWritesNothingForAValueThatDoesNotFit) {
  int64replace(t(), "NAME", 123);
  int64replace(t(), "NAME", 10000000000000000);
  EXPECT_EQ(test::fake().count("f4assign("), 1);
  EXPECT_EQ(test::fake().fields[0].text, "             123");
  EXPECT_EQ(int64_field_text(-1000000000000000), "");
  EXPECT_EQ(int64_field_text(-999999999999999), "-999999999999999");
}

TEST_F(ScriptedFields, FetchReadsTheWholeMemoTextWithZeroBytes) {
  test::fake().fields[1].text = std::string("\0\x01 a\0b \r\n\0", 10);
  EXPECT_EQ(text_of(fetch(t(), "NOTES")), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tessel::dbfutils
