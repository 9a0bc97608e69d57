// Tables we create: every field type written and read back (memos of each format, nullable and
// binary fields), navigation, the current-record buffer, delete/recall/pack/zap, and the switches
// and handle checks of the C interface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fixtures.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/engine/instance.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb {
namespace {

// Fields are addressed by their place in this list, from 0 for NAME to 13 for OPTNUM. A field
// added in the middle shifts the numbers the round-trip test uses after it. The fifth value in the
// braces marks OPTNUM nullable, the sixth marks CODE and BLOB binary.
std::vector<FieldDef> all_types() {
  return {{"NAME", 'C', 20, 0},
          {"AMOUNT", 'N', 12, 2},
          {"RATIO", 'F', 10, 4},
          {"BORN", 'D', 8, 0},
          {"STAMP", 'T', 8, 0},
          {"ACTIVE", 'L', 1, 0},
          {"NOTE", 'M', 10, 0},
          {"QTY", 'I', 4, 0},
          {"WEIGHT", 'B', 8, 3},
          {"PRICE", 'Y', 8, 4},
          {"PIC", 'G', 10, 0},
          {"CODE", 'C', 6, 0, false, true},
          {"BLOB", 'M', 10, 0, false, true},
          {"OPTNUM", 'N', 6, 0, true}};
}

// One record as the test writes it and expects to get it back. RATIO and WEIGHT go in as doubles,
// QTY as an integer and PRICE as text. PIC has no member here, since all rows store the same memo
// in it.
struct Row {
  std::string name, amount, born, stamp, note, code, blob;
  double ratio, weight;
  bool active;
  int32_t qty;
  std::string price;
  bool optnull;
};

// One Instance creates and fills the table and ends with its scope. A second one on the same
// MemEnv reads it, so what is compared has gone through the stored files and not through a buffer
// left in memory.
TEST(TableRoundTrip, EveryTypeWithMemosAndNulls) {
  MemEnv env;
  // The explicit lengths 6 and 5 keep the bytes from an embedded zero onward, where a plain
  // literal would end. The price 922337203685.4775 is 9223372036854775 units of 1/10000, an odd
  // number above 2^53, so a detour through a double would change its last digit. The third row
  // tries empty values, a 5000-character memo and a memo made of 0x1A, the byte that also ends a
  // table file.
  std::vector<Row> rows = {
      {"Alpha", "-2500.00", "19400101", "2010010100:00:00", "memo one\r\nline two",
       std::string("\x01\x02\xff\x00z0", 6), std::string("\x00\x01\x02\xfe\x00", 5), 0.1429, -3.25, true, -500000,
       "-20.0000", false},
      {"Beta \xe9", "12.50", "20240229", "2024022923:59:59", "", "abc", "", 1.5, 1e10, false, 2147483647,
       "922337203685.4775", true},
      {"", "", "        ", "", std::string(5000, 'x'), "", std::string(300, '\x1a'), 0, 0, false, 0, "0.0000", false},
  };
  {
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.create("every", all_types(), {}, &t).ok());
    // The version byte depends on what is created: the plain N and M table in MemoFormats expects
    // 0xF5 under kFox, this one 0x30.
    EXPECT_EQ(t->layout().header.version, 0x30);
    EXPECT_EQ(t->path(), "every.dbf");
    for (const Row& r : rows) {
      // A record is built in three steps: append_start begins it, the assigns fill it by field
      // number, and append stores it.
      ASSERT_TRUE(t->append_start(false).ok());
      ASSERT_TRUE(t->assign_text(0, r.name).ok());
      ASSERT_TRUE(t->assign_text(1, r.amount).ok());
      ASSERT_TRUE(t->assign_double(2, r.ratio).ok());
      ASSERT_TRUE(t->assign_text(3, r.born).ok());
      ASSERT_TRUE(t->assign_datetime(4, r.stamp).ok());
      ASSERT_TRUE(t->assign_text(5, r.active ? "T" : "F").ok());
      ASSERT_TRUE(t->assign_memo(6, r.note).ok());
      ASSERT_TRUE(t->assign_long(7, r.qty).ok());
      ASSERT_TRUE(t->assign_double(8, r.weight).ok());
      ASSERT_TRUE(t->assign_text(9, r.price).ok());
      ASSERT_TRUE(t->assign_memo(10, "general").ok());
      ASSERT_TRUE(t->assign_text(11, r.code).ok());
      ASSERT_TRUE(t->assign_memo(12, r.blob).ok());
      // Rows without the null flag store 42, so that a field wrongly read as null or blank cannot
      // pass for the expected value.
      ASSERT_TRUE((r.optnull ? t->assign_null(13) : t->assign_long(13, 42)).ok());
      ASSERT_TRUE(t->append().ok());
    }
  }
  Instance e(&env);
  Table* t = nullptr;
  // The table was created as "every"; opening it in capitals and without extension must find the
  // same file.
  ASSERT_TRUE(e.open("EVERY", &t).ok());
  uint32_t count = 0;
  ASSERT_TRUE(t->record_count(&count).ok());
  // A wrong count ends the test here, before the loop goes to records that do not exist.
  ASSERT_EQ(count, rows.size());
  std::string s;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(i);
    // Record numbers start at 1, the rows at 0.
    ASSERT_TRUE(t->go(static_cast<uint32_t>(i + 1)).ok());
    ASSERT_TRUE(t->text(0, s).ok());
    // Character fields come back at full width. "Alpha" is followed by 15 blanks, and the empty
    // name gives 20 blanks.
    EXPECT_EQ(s, (r.name + std::string(20, ' ')).substr(0, 20));
    double d;
    // number() tells whether the field holds a number at all. The third row stored empty text in
    // AMOUNT, so the answer must be false and d is not looked at.
    EXPECT_EQ(t->number(1, &d), !r.amount.empty());
    if (!r.amount.empty()) {
      EXPECT_DOUBLE_EQ(d, std::stod(r.amount));
    }
    ASSERT_TRUE(t->number(2, &d));
    // The ratios have no more than the four decimals of RATIO, so storing them rounds nothing
    // away; the tolerance is for converting back to a double.
    EXPECT_NEAR(d, r.ratio, 1e-9);
    ASSERT_TRUE(t->text(3, s).ok());
    EXPECT_EQ(s, r.born);
    ASSERT_TRUE(t->datetime(4, s).ok());
    EXPECT_EQ(s, r.stamp);
    EXPECT_EQ(t->truth(5), r.active);
    ASSERT_TRUE(t->memo(6, s).ok());
    EXPECT_EQ(s, r.note);
    EXPECT_EQ(t->integer(7), r.qty);
    ASSERT_TRUE(t->number(8, &d));
    EXPECT_DOUBLE_EQ(d, r.weight);
    ASSERT_TRUE(t->text(9, s).ok());
    EXPECT_EQ(s, r.price);
    ASSERT_TRUE(t->memo(10, s).ok());
    EXPECT_EQ(s, "general");
    ASSERT_TRUE(t->text(11, s).ok());
    // The binary flag does not change the padding: "abc" comes back with three blanks after it,
    // while the zero byte in the first row's code must survive.
    EXPECT_EQ(s, (r.code + "      ").substr(0, 6));
    ASSERT_TRUE(t->memo(12, s).ok());
    EXPECT_EQ(s, r.blob);
    EXPECT_EQ(t->null(13), r.optnull);
    // A null field reads as 0 through integer(), so null() is what tells it from a stored zero.
    EXPECT_EQ(t->integer(13), r.optnull ? 0 : 42);
  }
}

// The memo formats: FPT (FoxPro), DBT of dBASE III and of dBASE IV, each written, changed and
// read back after reopening; changed memos go to new blocks and the old text stays readable
// until the record points elsewhere.
TEST(TableRoundTrip, MemoFormats) {
  // The version byte and the memo file name expected for a compatibility setting. The two dBASE
  // cases share the name m.dbt and differ in the version byte.
  struct Case {
    Compat compat;
    uint8_t version;
    const char* memo_name;
  } cases[] = {{Compat::kFox, 0xF5, "m.fpt"}, {Compat::kDbase3, 0x83, "m.dbt"}, {Compat::kDbase4, 0x8B, "m.dbt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.compat));
    // The cases all create m.dbf, so a new environment keeps one case from meeting the files of
    // the one before.
    MemEnv env;
    // Longer than two of the 512-byte blocks that dBASE III memo files use, so this memo has to
    // run across blocks.
    std::string big(1500, 'q');
    {
      Instance e(&env);
      // This must come before create, which picks the version byte and the memo file by it.
      e.settings().compatibility = static_cast<int32_t>(c.compat);
      Table* t = nullptr;
      ASSERT_TRUE(e.create("m", {{"K", 'N', 3, 0}, {"TXT", 'M', 10, 0}}, {}, &t).ok());
      EXPECT_EQ(t->layout().header.version, c.version);
      for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t->append_start(false).ok());
        ASSERT_TRUE(t->assign_long(0, i).ok());
        ASSERT_TRUE(t->assign_memo(1, i == 2 ? big : "memo " + std::to_string(i)).ok());
        ASSERT_TRUE(t->append().ok());
      }
      ASSERT_TRUE(t->go(1).ok());
      ASSERT_TRUE(t->assign_memo(1, "changed, and longer than it was before").ok());
      ASSERT_TRUE(t->go(3).ok());  // leaving record 1 writes it
    }
    std::vector<uint8_t> m;
    // This checks that the memo file exists under the expected name; its bytes are not compared.
    ASSERT_TRUE(env.get_file(c.memo_name, &m));
    // The reading instance keeps its default compatibility, so it has to tell the memo format from
    // the files themselves.
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.open("m.dbf", &t).ok());
    std::string s;
    ASSERT_TRUE(t->go(1).ok());
    ASSERT_TRUE(t->memo(1, s).ok());
    EXPECT_EQ(s, "changed, and longer than it was before");
    ASSERT_TRUE(t->go(2).ok());
    ASSERT_TRUE(t->memo(1, s).ok());
    // Record 1 was rewritten with a longer memo after this one was stored. Finding all 1500
    // characters shows that the new text did not run over its neighbour.
    EXPECT_EQ(s, big);
    ASSERT_TRUE(t->go(3).ok());
    ASSERT_TRUE(t->memo(1, s).ok());
    EXPECT_EQ(s, "memo 3");
  }
}

// The two ends behave differently. Moving past the last record leaves the table on a blank
// position numbered count + 1, while moving before the first keeps it on record 1 with bof() set.
TEST(TableNavigation, TopBottomSkipGoAndEnds) {
  MemEnv env;
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.create("nav", {{"N", 'N', 4, 0}}, {}, &t).ok());
  // A new table has no record to stand on, so it is at the end from the start, and a move in
  // either direction reports the end and not an error.
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->top().code(), TESSEL_XB_EOF);
  EXPECT_EQ(t->bottom().code(), TESSEL_XB_EOF);
  EXPECT_EQ(t->skip(1).code(), TESSEL_XB_EOF);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(t->append_start(false).ok());
    ASSERT_TRUE(t->assign_long(0, i * 10).ok());
    ASSERT_TRUE(t->append().ok());
    // After append the table stands on the record just added.
    EXPECT_EQ(t->recno(), static_cast<uint32_t>(i));
  }
  ASSERT_TRUE(t->top().ok());
  EXPECT_EQ(t->integer(0), 10);
  EXPECT_EQ(t->skip(-1).code(), TESSEL_XB_BOF);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  // The failed step back left the table on record 1, so three forward is record 4, which holds 40.
  ASSERT_TRUE(t->skip(3).ok());
  EXPECT_EQ(t->integer(0), 40);
  // From record 4 two steps would reach 6, one past the five records. That position has a number
  // but no data, so the field reads as 0.
  EXPECT_EQ(t->skip(2).code(), TESSEL_XB_EOF);
  EXPECT_EQ(t->recno(), 6u);
  EXPECT_EQ(t->integer(0), 0);
  EXPECT_EQ(t->assign_long(0, 1).code(), TESSEL_XB_E_STATE);  // no record at the end
  // From the end position 6, one step back lands on the last record.
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_EQ(t->recno(), 5u);
  EXPECT_EQ(t->go(0).code(), TESSEL_XB_NO_RECORD);
  EXPECT_EQ(t->go(6).code(), TESSEL_XB_NO_RECORD);
  // Both refused go calls, below and above the valid range 1 to 5, leave the table where it was.
  EXPECT_EQ(t->recno(), 5u);
  ASSERT_TRUE(t->bottom().ok());
  EXPECT_EQ(t->integer(0), 50);
}

// A field write stays in the buffer until the record is left, for every way of leaving it; a
// move dropping an unfinished append leaves the table as it was.
TEST(TableBuffer, WrittenWhenTheRecordIsLeft) {
  using Move = std::function<Status(Table&)>;
  // These are the ways of leaving a record, each tried with an unsaved change in record 1. "top"
  // ends on the same record and "flush" does not move at all, yet both must write it.
  // "appendStart" also begins a record that is never finished.
  std::vector<std::pair<const char*, Move>> moves = {
      {"skip", [](Table& t) { return t.skip(1); }},
      {"top", [](Table& t) { return t.top(); }},
      {"bottom", [](Table& t) { return t.bottom(); }},
      {"go", [](Table& t) { return t.go(2); }},
      {"flush", [](Table& t) { return t.flush(false); }},
      {"appendStart", [](Table& t) { return t.append_start(false); }},
      {"close", [](Table& t) { return t.close(); }},
  };
  for (auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    MemEnv env;
    {
      Instance e(&env);
      Table* t = nullptr;
      ASSERT_TRUE(e.create("buf", {{"V", 'C', 8, 0}}, {}, &t).ok());
      for (const char* v : {"one", "two"}) {
        ASSERT_TRUE(t->append_start(false).ok());
        ASSERT_TRUE(t->assign_text(0, v).ok());
        ASSERT_TRUE(t->append().ok());
      }
      ASSERT_TRUE(t->go(1).ok());
      ASSERT_TRUE(t->assign_text(0, "ONE").ok());
      std::vector<uint8_t> f;
      env.get_file("buf.dbf", &f);
      // Record 1 starts at header_length with its delete mark, so the field begins one byte later
      // and bytes 1 to 3 hold its first three letters. They are still the old ones, since the new
      // text is in the buffer alone.
      EXPECT_EQ(std::string(f.begin() + t->layout().header.header_length + 1,
                            f.begin() + t->layout().header.header_length + 4),
                "one");
      ASSERT_TRUE(move(*t).ok());
    }
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.open("buf", &t).ok());
    std::string s;
    // No move comes before this read: a table just opened that has records stands on the first.
    ASSERT_TRUE(t->text(0, s).ok());
    EXPECT_EQ(s, "ONE     ");
    uint32_t n = 0;
    ASSERT_TRUE(t->record_count(&n).ok());
    // The append begun in the "appendStart" case was dropped, so it adds no third record there.
    EXPECT_EQ(n, 2u);
  }
}

TEST(TableMaintenance, DeleteRecallPackZap) {
  MemEnv env;
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.create("maint", {{"N", 'N', 4, 0}, {"M", 'M', 10, 0}}, {}, &t).ok());
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(t->append_start(false).ok());
    ASSERT_TRUE(t->assign_long(0, i).ok());
    ASSERT_TRUE(t->assign_memo(1, "m" + std::to_string(i)).ok());
    ASSERT_TRUE(t->append().ok());
  }
  // The marks do not remove anything yet. Records 2, 3 and 7 stay reachable until pack, which is
  // why record 3 can be recalled below.
  for (uint32_t r : {2u, 3u, 7u}) {
    ASSERT_TRUE(t->go(r).ok());
    ASSERT_TRUE(t->set_deleted(true).ok());
  }
  ASSERT_TRUE(t->go(3).ok());
  EXPECT_TRUE(t->deleted());
  ASSERT_TRUE(t->set_deleted(false).ok());
  ASSERT_TRUE(t->pack().ok());
  uint32_t n = 0;
  ASSERT_TRUE(t->record_count(&n).ok());
  // Record 3 was recalled, so pack drops records 2 and 7 and keeps 8 of 10.
  ASSERT_EQ(n, 8u);
  std::vector<int64_t> left;
  std::string s;
  // top and skip return a status that is not ok at the end, which ends the loop. Comparing each
  // memo with its number shows that the memos stayed with their records while these moved down.
  for (Status st = t->top(); st.ok(); st = t->skip(1)) {
    left.push_back(t->integer(0));
    ASSERT_TRUE(t->memo(1, s).ok());
    EXPECT_EQ(s, "m" + std::to_string(t->integer(0)));
  }
  EXPECT_EQ(left, (std::vector<int64_t>{1, 3, 4, 5, 6, 8, 9, 10}));
  std::vector<uint8_t> f;
  env.get_file("maint.dbf", &f);
  // The file must shrink with the records: the header, 8 records, and one byte for the 0x1A that
  // closes it.
  EXPECT_EQ(f.size(), t->layout().header.header_length + 8u * t->layout().header.record_length + 1);
  EXPECT_EQ(f.back(), 0x1A);

  ASSERT_TRUE(t->zap(2, 3).ok());  // records 2 and 3 go, the rest move down
  ASSERT_TRUE(t->go(2).ok());
  // Pack left 1, 3, 4, 5 and so on. Zapping records 2 and 3 takes out the values 3 and 4, so 5
  // moves into second place.
  EXPECT_EQ(t->integer(0), 5);
  // An upper bound past the last record is accepted. Six records are left here, and 1 to 1000
  // clears them all.
  ASSERT_TRUE(t->zap(1, 1000).ok());
  ASSERT_TRUE(t->record_count(&n).ok());
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(t->eof());
  env.get_file("maint.dbf", &f);
  EXPECT_EQ(f.size(), t->layout().header.header_length + 1u);
  // Record numbers start at 1, so a range from 0 is refused even though the table is empty.
  EXPECT_EQ(t->zap(0, 3).code(), TESSEL_XB_E_ARGUMENT);
}

// Number writes: fitted to width and decimals, or refused with nothing stored.
TEST(TableValues, NumbersDatesAndLogicals) {
  MemEnv env;
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.create("vals", {{"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"I", 'N', 5, 0}}, {}, &t).ok());
  ASSERT_TRUE(t->append_start(false).ok());
  // The cases run in order on one unfinished record, and a refused one expects the text the case
  // before it stored. "1000" would need seven characters with two decimals, does not fit the width
  // of 6, and leaves "999.99". A comma counts as a decimal point, empty text blanks the field, and
  // a date text is stored as given, even "0053/5/".
  struct {
    int j;
    const char* in;
    int32_t code;
    const char* stored;
  } cases[] = {
      {0, "12.5", 0, " 12.50"},
      {0, "  -1.005 ", 0, " -1.00"},
      {0, "999.99", 0, "999.99"},
      {0, "1000", TESSEL_XB_E_OVERFLOW, "999.99"},
      {0, "abc", TESSEL_XB_E_VALUE, "999.99"},
      {0, "", 0, "      "},
      {0, "0   . ", 0, "  0.00"},
      {0, "3,25", 0, "  3.25"},
      {1, "20050315", 0, "20050315"},
      {1, "0053/5/", 0, "0053/5/ "},
      {2, "t", 0, "T"},
      {2, "N", 0, "F"},
      {2, "x", TESSEL_XB_E_VALUE, "F"},
      {3, "-0", 0, "    0"},
      {3, "12345", 0, "12345"},
      {3, "-1234", 0, "-1234"},
      {3, "123456", TESSEL_XB_E_OVERFLOW, "-1234"},
  };
  std::string s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(t->assign_text(c.j, c.in).code(), c.code);
    ASSERT_TRUE(t->text(c.j, s).ok());
    EXPECT_EQ(s, c.stored);
  }
  EXPECT_EQ(t->assign_double(0, 1e300).code(), TESSEL_XB_E_OVERFLOW);
  // A date field also takes a day number, and integer() gives it back: 15 March 2005 is day
  // 2453445.
  ASSERT_TRUE(t->assign_double(1, day_number(2005, 3, 15)).ok());
  ASSERT_TRUE(t->text(1, s).ok());
  EXPECT_EQ(s, "20050315");
  EXPECT_EQ(t->integer(1), 2453445);
}

// A memo read as a whole number: its text is any number at all, so one beyond the 64-bit range
// gives the nearest end of it, and one that is no number gives 0.
TEST(TableValues, MemoTextAsAWholeNumber) {
  MemEnv env;
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.create("memo", {{"M", 'M', 10, 0}}, {}, &t).ok());
  ASSERT_TRUE(t->append_start(false).ok());
  // Fractions are cut toward zero, so 42.9 gives 42 and -7.5 gives -7. 1.55e19 lies above the
  // signed 64-bit limit of about 9.22e18 but below the unsigned one, so it would show a conversion
  // made through an unsigned type.
  const struct {
    const char* text;
    int64_t whole;
  } cases[] = {{"42.9", 42}, {" -7.5", -7}, {"1e40", INT64_MAX}, {"-2.2e59", INT64_MIN}, {"1.55e19", INT64_MAX},
               {"many", 0},  {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(t->assign_memo(0, c.text).ok());
    EXPECT_EQ(t->integer(0), c.whole);
  }
}

TEST(Dates, DayNumbersAndTexts) {
  // Blank or empty text is a valid "no date" and gives 0. Text that is no real date, such as 30
  // February or one with dashes, gives -1, so callers can tell the two apart.
  EXPECT_EQ(capi::date4long("20000101"), 2451545);
  EXPECT_EQ(capi::date4long("        "), 0);
  EXPECT_EQ(capi::date4long(""), 0);
  EXPECT_EQ(capi::date4long("20050230"), -1);
  EXPECT_EQ(capi::date4long("2005-3-1"), -1);
  // Eight characters and the closing zero. The x filling makes a position that date4assign leaves
  // unwritten show up in the comparison.
  char buf[9] = "xxxxxxxx";
  capi::date4assign(buf, capi::date4long("18991230"));
  EXPECT_STREQ(buf, "18991230");
  capi::date4assign(buf, 0);
  EXPECT_STREQ(buf, "        ");
  // Steps of 997 days take some 3,660 samples from the years 1 to 9999, and each must survive the
  // way to text and back.
  for (int32_t d = day_number(1, 1, 1); d < day_number(9999, 12, 31); d += 997) {
    capi::date4assign(buf, d);
    EXPECT_EQ(capi::date4long(buf), d) << buf;
  }
}

// The C interface: switches return their previous value, the last code, and handles that are
// zero, stale or of another kind get neutral answers.
TEST(CInterface, SwitchesCodesAndHandles) {
  MemEnv env;
  TesselEngine e = capi::code4initEnv(&env);
  ASSERT_NE(e, 0u);
  using Setter = int32_t (*)(TesselEngine, int32_t);
  // other: a value the switch takes; refused: values outside its set (none for the yes/no
  // switches, which take any number).
  struct {
    Setter set;
    // The first call on a new engine must return this, so it is the starting value of the switch
    // as well.
    int32_t def;
    int32_t other;
    std::vector<int32_t> refused;
  } switches[] = {{capi::code4singleOpen, 1, 7, {}},
                  {capi::code4errOpen, 1, 7, {}},
                  {capi::code4safety, 1, 7, {}},
                  {capi::code4accessMode, 0, 2, {3, 7, 99, -1, -5}},
                  {capi::code4autoOpen, 1, 7, {}},
                  {capi::code4errTagName, 1, 7, {}},
                  {capi::code4compatibility, 0, 30, {1, 5, 7, 29, 31, -1}}};
  for (auto& s : switches) {
    EXPECT_EQ(s.set(e, s.other), s.def);
    for (int32_t bad : s.refused) {
      EXPECT_EQ(s.set(e, bad), TESSEL_XB_E_ARGUMENT) << bad;
      EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_ARGUMENT);
    }
    // Setting the default again returns the value before it, which is still s.other if the refused
    // calls changed nothing.
    EXPECT_EQ(s.set(e, s.def), s.other) << "a refused value leaves the switch as it was";
    // An accepted switch call also clears the code that the refused calls left.
    EXPECT_EQ(capi::code4errorCode(e, -5), 0);
    EXPECT_EQ(s.set(0, 1), -1);
  }
  for (int32_t compat : {0, 3, 4, 30}) {
    EXPECT_GE(capi::code4compatibility(e, compat), 0) << compat;
  }
  // The loop ended on 30. The tables below are created under the default again.
  capi::code4compatibility(e, 0);
  // Calls that return a handle report failure as 0; the reason has to be fetched with
  // code4errorCode.
  EXPECT_EQ(capi::d4open(e, "missing"), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_FILE);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_FILE);  // -5 only reads
  // Passing 0 returns the old code once more and then clears it, as the next call shows.
  EXPECT_EQ(capi::code4errorCode(e, 0), TESSEL_XB_E_NO_FILE);
  EXPECT_EQ(capi::code4errorCode(e, -5), 0);

  // No count is passed along with the fields: the entry with a null name ends the list.
  TesselFieldInfo fields[] = {{"NAME", 'C', 10, 0, 0}, {"N", 'N', 5, 1, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTable t = capi::d4create(e, "t1", fields, nullptr);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(capi::d4create(e, "t1", fields, nullptr), 0u);  // safety on: the file exists
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_EXISTS);
  EXPECT_EQ(capi::d4open(e, "T1.DBF"), 0u);  // single open
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_ALREADY_OPEN);
  // With single open off, the same file may have a second handle. Blanks around the name are
  // ignored, and closing t2 must leave t usable for the rest of the test.
  capi::code4singleOpen(e, 0);
  TesselTable t2 = capi::d4open(e, "  T1.DBF  ");
  EXPECT_NE(t2, 0u);
  EXPECT_EQ(capi::d4close(t2), 0);

  TesselField name = capi::d4field(t, "name");
  ASSERT_NE(name, 0u);
  // Fields are numbered from 1 here, unlike the engine's own calls, which start at 0. Asking twice
  // for one field gives the same handle, and number 3 is past the two fields of this table.
  EXPECT_EQ(capi::d4fieldJ(t, 1), name);
  EXPECT_EQ(capi::d4field(t, "NOPE"), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_FIELD);
  EXPECT_EQ(capi::d4fieldJ(t, 3), 0u);
  EXPECT_EQ(capi::d4appendStart(t, 0), 0);
  EXPECT_EQ(capi::f4assign(name, "Smith"), 0);
  EXPECT_EQ(capi::f4assignDouble(capi::d4field(t, "N"), 3.14159), 0);
  EXPECT_EQ(capi::d4append(t), 0);
  // The first d4append finished the record, so a second one without a new d4appendStart has
  // nothing to store.
  EXPECT_EQ(capi::d4append(t), TESSEL_XB_E_STATE);
  EXPECT_STREQ(capi::f4str(name), "Smith     ");
  EXPECT_STREQ(capi::f4str(capi::d4field(t, "N")), "  3.1");

  // The caller owns this array, which ends with a null name like the list given to d4create, and
  // gives it back through u4freeDefault.
  TesselFieldInfo* info = capi::d4fieldInfo(t);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info[0].name, "NAME");
  EXPECT_EQ(info[1].type, 'N');
  EXPECT_EQ(info[1].length, 5);
  EXPECT_EQ(info[1].decimals, 1);
  EXPECT_EQ(info[2].name, nullptr);
  capi::u4freeDefault(info);
  capi::u4freeDefault(nullptr);

  // Neutral answers: field 0, a table handle used as a field, a stale field.
  for (TesselField f : {TesselField{0}, TesselField{t}, TesselField{e}}) {
    EXPECT_STREQ(capi::f4str(f), "");
    EXPECT_STREQ(capi::f4memoStr(f), "");
    EXPECT_EQ(capi::f4long(f), 0);
    // Starting from 9 shows that a failed f4double2 still sets the result to 0 and does not leave
    // it untouched.
    double d = 9;
    EXPECT_EQ(capi::f4double2(f, &d), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(capi::f4true(f), 0);
    EXPECT_EQ(capi::f4type(f), 0);
    EXPECT_EQ(capi::f4assign(f, "x"), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(capi::f4assignLong(f, 1), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(capi::f4assignDateTime(f, "2005031508:05:09"), TESSEL_XB_E_HANDLE);
  }
  // Zero, a live handle of another kind, and a number that was not handed out must all be told
  // from a table.
  for (TesselTable x : {TesselTable{0}, TesselTable{name}, TesselTable{0xFFFFFFFFu}}) {
    EXPECT_EQ(capi::d4top(x), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(capi::d4recCountDo(x), TESSEL_XB_E_HANDLE);
    // A field count has no room for the handle code, so -1 stands for failure here.
    EXPECT_EQ(capi::d4numFields(x), -1);
    EXPECT_EQ(capi::d4field(x, "NAME"), 0u);
    EXPECT_EQ(capi::d4fieldInfo(x), nullptr);
    EXPECT_STREQ(capi::d4fileName(x), "");
    EXPECT_EQ(capi::d4appendStart(x, 0), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(capi::d4close(x), TESSEL_XB_E_HANDLE);
    EXPECT_EQ(capi::d4seek(x, "A"), TESSEL_XB_E_HANDLE);
  }
  EXPECT_EQ(capi::d4seek(t, "Smith"), TESSEL_XB_NOT_FOUND);
  EXPECT_EQ(capi::d4tag(t, "X"), 0u);
  EXPECT_EQ(capi::d4index(t, ""), 0u);
  EXPECT_EQ(capi::d4close(t), 0);
  EXPECT_STREQ(capi::f4str(name), "");  // the table is closed: its field handles are stale
  EXPECT_EQ(capi::d4close(t), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::code4initUndoP(e), 0);
  // The engine handle dies with the first call, so a second one, and even asking for the last
  // code, gives the handle error.
  EXPECT_EQ(capi::code4initUndoP(e), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_HANDLE);
}

// What the library hands the engine: d4appendStart, a field-by-field copy as text, d4append;
// d4zap of every record; a table name without extension.
TEST(CInterface, CopyAppendAndZapAsTheLibraryDoes) {
  TESSEL_NEED_FIXTURES();
  MemEnv env;
  test::load_fixture(env, "EXAMPLE.DBF");
  TesselEngine e = capi::code4initEnv(&env);
  TesselTable src = capi::d4open(e, "EXAMPLE");
  ASSERT_NE(src, 0u);
  TesselFieldInfo* info = capi::d4fieldInfo(src);
  // The source's own field list creates the copy, so both tables have the same fields in the same
  // order and one number j serves both. The list is freed right after the call.
  TesselTable dst = capi::d4create(e, "COPY", info, nullptr);
  capi::u4freeDefault(info);
  ASSERT_NE(dst, 0u);
  int16_t n = capi::d4numFields(dst);
  // d4top and d4skip return 0 while they stand on a record; the end, or an error, stops the loop.
  for (int32_t c = capi::d4top(src); c == 0; c = capi::d4skip(src, 1)) {
    ASSERT_EQ(capi::d4appendStart(dst, 0), 0);
    for (int16_t j = 1; j <= n; ++j)
      capi::f4memoAssign(capi::d4fieldJ(dst, j), capi::f4memoStr(capi::d4fieldJ(src, j)));
    ASSERT_EQ(capi::d4append(dst), 0);
  }
  EXPECT_EQ(capi::d4recCountDo(dst), 4);
  ASSERT_EQ(capi::d4go(dst, 4), 0);
  // Numbers and memos alike went across as text, so a memo and a numeric field of the last record
  // are checked.
  EXPECT_STREQ(capi::f4memoStr(capi::d4field(dst, "NOTES")), "Sara's parents have requested some further information");
  EXPECT_STREQ(capi::f4str(capi::d4field(dst, "GRADE")), "54.00");
  EXPECT_EQ(capi::d4zap(dst, 1, capi::d4recCountDo(dst)), 0);
  EXPECT_EQ(capi::d4recCountDo(dst), 0);
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

}  // namespace
}  // namespace tessel::xb

namespace tessel::xb {
namespace {

// A shared table locked whole gathers its appends; another instance sees them after the unlock,
// and its own appends wait for it.
TEST(TableLocks, LockAllGathersAppendsUntilUnlock) {
  MemEnv env;
  // Two instances on one environment act as two users of the same files.
  Instance a(&env), b(&env);
  Table *ta = nullptr, *tb = nullptr;
  ASSERT_TRUE(a.create("lk", {{"N", 'N', 6, 0}}, {}, &ta).ok());
  ASSERT_TRUE(b.open("lk", &tb).ok());
  ASSERT_TRUE(ta->lock_all().ok());
  // While one instance holds the whole table, the other is refused at once and does not take the
  // lock.
  EXPECT_EQ(tb->lock_all().code(), TESSEL_XB_LOCKED);
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_TRUE(ta->append_start(false).ok());
    ASSERT_TRUE(ta->assign_long(0, i).ok());
    ASSERT_TRUE(ta->append().ok());
  }
  uint32_t n = 0;
  ASSERT_TRUE(tb->record_count(&n).ok());
  EXPECT_EQ(n, 0u);  // gathered, not yet written
  ASSERT_TRUE(ta->unlock().ok());
  ASSERT_TRUE(tb->record_count(&n).ok());
  EXPECT_EQ(n, 1000u);
  // The second instance opened the table while it was empty, so it has to pick up the new size and
  // not rely on what it read then.
  ASSERT_TRUE(tb->bottom().ok());
  EXPECT_EQ(tb->integer(0), 1000);
  ASSERT_TRUE(tb->append_start(false).ok());
  ASSERT_TRUE(tb->assign_long(0, 1001).ok());
  ASSERT_TRUE(tb->append().ok());
  ASSERT_TRUE(ta->record_count(&n).ok());
  // The same holds the other way round: the first instance must count the record that the second
  // one added.
  EXPECT_EQ(n, 1001u);
}

}  // namespace
}  // namespace tessel::xb
