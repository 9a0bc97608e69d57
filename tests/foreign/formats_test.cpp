// The tables of other programs that the independent readers cannot read, checked against values
// taken from the files' bytes by the published layouts: dBASE 7 tables (dbase.com's description
// of the level 7 table file; its timestamp as the files show it, see dbf_record.cpp), the
// spreadsheet export whose decimals byte is no width, and javadbf's O field. Each works on a copy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foreign_support.hpp"
#include "support/fixtures.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb::foreign {
namespace {

// A copy of one fixture table opened through the C interface (automatic index opening on).
class Fixture {
 public:
  explicit Fixture(const std::string& rel) {
    std::string why;
    if (!fixtures_present(&why)) {
      (tessel::test::fixtures_required() ? failed_ : missing_) = why;
      return;
    }
    path_ = copy_table(dir_.path(), tables_dir() / fs::path(rel));
    before_ = read_all(path_);
    e_ = capi::code4initP();
    t_ = capi::d4open(e_, path_.c_str());
    code_ = capi::code4errorCode(e_, -5);
  }
  ~Fixture() {
    if (e_) capi::code4initUndoP(e_);
  }
  // Empty when the fixtures are there; else why they are not (the test skips, or with
  // TESSEL_REQUIRE_FIXTURES=1 fails).
  const std::string& missing() const { return missing_; }
  const std::string& failed() const { return failed_; }
  TesselTable t() const { return t_; }
  int32_t open_code() const { return code_; }
  std::string str(const char* field) const { return capi::f4str(capi::d4field(t_, field)); }
  double number(const char* field) const {
    double d = -12345;
    EXPECT_EQ(capi::f4double2(capi::d4field(t_, field), &d), 0) << field;
    return d;
  }
  std::string stamp(const char* field) const { return capi::f4dateTime(capi::d4field(t_, field)); }
  bool unchanged() const { return read_all(path_) == before_; }
  void close() {
    EXPECT_EQ(capi::d4close(t_), 0);
    t_ = 0;
  }

 private:
  tessel::test::ScratchDir dir_;
  std::string path_, before_, missing_, failed_;
  TesselEngine e_ = 0;
  TesselTable t_ = 0;
  int32_t code_ = 0;
};

#define OPEN_FIXTURE(f, rel)                             \
  Fixture f(rel);                                        \
  if (!f.failed().empty()) FAIL() << f.failed();         \
  if (!f.missing().empty()) GTEST_SKIP() << f.missing(); \
  ASSERT_NE(f.t(), 0u) << "d4open: " << f.open_code()

const std::string kPhp = "luads_php-xbase/tests/Resources/dBase/";

TEST(Dbase7Fixtures, LongsDoublesAndTimestamps) {
  {
    OPEN_FIXTURE(f, kPhp + "dBaseVII_int.dbf");
    const double want[] = {1, -1, 5000000, -5000000, 2147483647, -2147483647};
    ASSERT_EQ(capi::d4recCountDo(f.t()), 6);
    for (int32_t r = 1; r <= 6; ++r) {
      ASSERT_EQ(capi::d4go(f.t(), r), 0);
      EXPECT_EQ(f.number("INT"), want[r - 1]) << r;
      EXPECT_EQ(capi::f4long(capi::d4field(f.t(), "int")), static_cast<int32_t>(want[r - 1]));
    }
  }
  {
    OPEN_FIXTURE(f, kPhp + "dBaseVII_double.dbf");
    const double want[] = {-199.99, -74.62, 43.65, 150.48, 0};
    for (int32_t r = 1; r <= 5; ++r) {
      ASSERT_EQ(capi::d4go(f.t(), r), 0);
      EXPECT_DOUBLE_EQ(f.number("double"), want[r - 1]) << r;
    }
  }
  {
    OPEN_FIXTURE(f, kPhp + "dBaseVII_ts.dbf");
    const char* want[] = {"16010101", "16010102", "16010103", "19700101", "19700102",
                          "19700103", "19000101", "19000102", "19000103", "20000101",
                          "20000102", "20000103", "20000104", "20000105", "20000110"};
    ASSERT_EQ(capi::d4recCountDo(f.t()), 15);
    for (int32_t r = 1; r <= 15; ++r) {
      ASSERT_EQ(capi::d4go(f.t(), r), 0);
      EXPECT_EQ(f.stamp("TS"), std::string(want[r - 1]) + "00:00:00") << r;
      EXPECT_EQ(capi::d4deleted(f.t()), r <= 6 ? 1 : 0) << r;
    }
  }
}

TEST(Dbase7Fixtures, EveryTypeOfATableWithItsMemos) {
  OPEN_FIXTURE(f, kPhp + "dBaseVII.dbf");
  struct Row {
    const char* name;
    const char* born;
    bool man;
    double money;
    double auto_inc, integer, large;
    const char* stamp;
  };
  const Row rows[] = {{"Groot", "19601101", false, 12.1235, 0, 1, 4, "1800010101:01:01"},
                      {"Rocket Raccoon", "19760601", false, 325.32, 1, 2, 5, "1970010100:00:00"},
                      {"Star-Lord", "19760101", true, 0, 2, 3, 6, "2020022020:20:20"}};
  ASSERT_EQ(capi::d4recCountDo(f.t()), 3);
  for (int32_t r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    const Row& w = rows[r - 1];
    ASSERT_EQ(capi::d4go(f.t(), r), 0);
    EXPECT_EQ(f.str("NAME"), std::string(w.name) + std::string(20 - std::string(w.name).size(), ' '));
    EXPECT_EQ(f.str("BIRTHDAY"), w.born);
    EXPECT_EQ(capi::f4true(capi::d4field(f.t(), "IS_MAN")) != 0, w.man);
    EXPECT_DOUBLE_EQ(f.number("MONEY"), w.money);
    EXPECT_EQ(f.number("AUTO_INC"), w.auto_inc);
    EXPECT_EQ(f.number("INTEGER"), w.integer);
    EXPECT_EQ(f.number("LARGE_INT"), w.large);
    EXPECT_EQ(f.stamp("DATETIME"), w.stamp);
    EXPECT_EQ(capi::f4memoLen(capi::d4field(f.t(), "DBASE_OLE")), 0) << "block 0: no memo";
  }
  ASSERT_EQ(capi::d4go(f.t(), 1), 0);
  const std::string bio = capi::f4memoStr(capi::d4field(f.t(), "BIO"));
  EXPECT_EQ(bio.substr(0, 36), "Groot (/?ru?t/) is a fictional chara");
  EXPECT_EQ(bio.size(), 1478u) << "the length of its DBT block header less those 8 bytes";
  int32_t len = 0;
  const char* image = capi::f4memoBytes(capi::d4field(f.t(), "IMAGE"), &len);
  ASSERT_GE(len, 4);
  EXPECT_EQ(std::string(image, 4), "\xFF\xD8\xFF\xE0") << "a JPEG, whole: its 0x1A and 0x1F bytes are data";
}

TEST(Dbase7Fixtures, AProductionMdxIsNotLookedForAndNothingIsWritten) {
  // inventory.dbf's byte 28 names its MDX, which is not among the fixtures: it opens all the same
  // (no CDX is looked for), reads, and refuses every change.
  OPEN_FIXTURE(f, "albfernandez_javadbf/src/test/resources/inventory.dbf");
  EXPECT_EQ(capi::d4index(f.t(), nullptr), 0u);
  ASSERT_EQ(capi::d4recCountDo(f.t()), 12);
  ASSERT_EQ(capi::d4top(f.t()), 0);
  EXPECT_EQ(f.number("Item ID"), 1);
  EXPECT_EQ(f.number("Supplier ID"), 1);
  EXPECT_EQ(f.str("Description").substr(0, 9), "Dartboard");
  EXPECT_EQ(f.number("Qty"), 53);
  // A binary memo as stored: this writer puts 8 bytes before the picture (01 00 00 01, then the
  // picture's length, 14029), which the memo's own length counts.
  int32_t len = 0;
  const char* memo = capi::f4memoBytes(capi::d4field(f.t(), "Picture"), &len);
  ASSERT_EQ(len, 8 + 14029);
  EXPECT_EQ(std::string(memo, 14), std::string("\x01\x00\x00\x01\xCD\x36\x00\x00GIF87a", 14));
  EXPECT_EQ(capi::f4assign(capi::d4field(f.t(), "Description"), "x"), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4delete(f.t()), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4appendStart(f.t(), 0), TESSEL_XB_E_READ_ONLY_FORMAT);
  f.close();
  EXPECT_TRUE(f.unchanged());
}

TEST(Dbase7Fixtures, ADeletedRecordOfAOneFieldTable) {
  OPEN_FIXTURE(f, "albfernandez_javadbf/src/test/resources/test_delete.dbf");
  const char* names[] = {"john", "michael", "suzy"};
  for (int32_t r = 1; r <= 3; ++r) {
    ASSERT_EQ(capi::d4go(f.t(), r), 0);
    EXPECT_EQ(f.str("FNAME").substr(0, std::string(names[r - 1]).size() + 1), std::string(names[r - 1]) + " ");
    EXPECT_EQ(capi::d4deleted(f.t()), r == 2 ? 1 : 0);
  }
}

TEST(OtherFixtures, ASpreadsheetsDecimalsOfACharacterField) {
  // FLUGHOEHE is C with decimals 2; as a high byte the width would be 520, past the record
  // length of 121: it is 8, and every record lies where the record length puts it.
  OPEN_FIXTURE(f, "albfernandez_javadbf/src/test/resources/bug_64_excel_dbf/wrong-exented-character-field.dbf");
  ASSERT_EQ(capi::d4recCountDo(f.t()), 16);
  EXPECT_EQ(capi::f4len(capi::d4field(f.t(), "FLUGHOEHE")), 8);
  struct Row {
    int32_t recno;
    const char *name, *id;
    double geradeaus, end_korr;
  };
  for (const Row& w : {Row{1, "GEO_1", "GeoFlg0061", 25710.59, 2000}, Row{4, "GEO_3", "GeoFlg0062", 17478.59, 10000},
                       Row{16, "GEO_3", "GeoFlg0066", 12748.39, 6000}}) {
    ASSERT_EQ(capi::d4go(f.t(), w.recno), 0);
    EXPECT_EQ(f.str("NAME").substr(0, 6), std::string(w.name) + " ");
    EXPECT_EQ(f.str("ID").substr(0, 11), std::string(w.id) + " ");
    EXPECT_DOUBLE_EQ(f.number("GERADEAUS"), w.geradeaus);
    EXPECT_DOUBLE_EQ(f.number("END_KORR"), w.end_korr);
    EXPECT_EQ(capi::f4true(capi::d4field(f.t(), "HOVER")), 0);
    EXPECT_EQ(f.str("FLUGHOEHE"), "        ");
  }
}

TEST(OtherFixtures, JavadbfsDoubleField) {
  // numbers2.dbf holds each number in its N, B and O fields. O is read by dBASE 7's rule, which
  // javadbf follows for positive numbers and not for negative ones (it flips the sign bit alone).
  OPEN_FIXTURE(f, "albfernandez_javadbf/src/test/resources/numbers2.dbf");
  for (int32_t r = 1; r <= 8; ++r) {
    ASSERT_EQ(capi::d4go(f.t(), r), 0);
    const double n = f.number("NUMERIC");
    EXPECT_DOUBLE_EQ(f.number("DOUBLE1"), n) << r;
    if (n > 0) {
      EXPECT_DOUBLE_EQ(f.number("DOUBLE2"), n) << r;
    } else if (n == 0) {
      EXPECT_EQ(f.str("DOUBLE2"), "") << "zero bytes: no value";
    } else {
      EXPECT_NE(f.number("DOUBLE2"), n) << "javadbf's negative numbers break the rule";
    }
  }
}

}  // namespace
}  // namespace tessel::xb::foreign
