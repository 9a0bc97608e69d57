// Damaged tables and memo files: each case breaks one invariant of a good file (a copied
// fixture or a table we make) and expects the open, or the memo read, to fail with its code and
// never to read past a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/fixtures.hpp"
#include "support/xbase_support.hpp"
#include "xbase/engine/instance.hpp"

namespace tessel::xb {
namespace {

struct Damage {
  const char* what;
  const char* table;  // fixture
  std::function<void(MemEnv&)> damage;
  int32_t open_code;  // expected code of the open
};

TEST(DamagedHeader, OpenIsRefusedWithItsCode) {
  TESSEL_NEED_FIXTURES();
  using namespace test;
  // EXAMPLE.DBF: header 257 (7 fields), record length 65, 4 records; memo EXAMPLE.FPT.
  const Damage cases[] = {
      {"file shorter than the fixed header", "EXAMPLE.DBF", [](MemEnv& e) { shrink(e, "EXAMPLE.DBF", 20); },
       TESSEL_XB_E_HEADER},
      {"unknown version byte", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 0, 0x07); },
       TESSEL_XB_E_HEADER},
      {"header length below 33", "EXAMPLE.DBF", [](MemEnv& e) { set_le16(e, "EXAMPLE.DBF", 8, 32); },
       TESSEL_XB_E_HEADER_LENGTH},
      {"header length past the file", "EXAMPLE.DBF", [](MemEnv& e) { set_le16(e, "EXAMPLE.DBF", 8, 60000); },
       TESSEL_XB_E_HEADER_LENGTH},
      {"header length cuts a descriptor", "EXAMPLE.DBF", [](MemEnv& e) { set_le16(e, "EXAMPLE.DBF", 8, 100); },
       TESSEL_XB_E_HEADER_LENGTH},
      {"record length 0", "EXAMPLE.DBF", [](MemEnv& e) { set_le16(e, "EXAMPLE.DBF", 10, 0); },
       TESSEL_XB_E_RECORD_LENGTH},
      {"record length below the widths", "EXAMPLE.DBF", [](MemEnv& e) { set_le16(e, "EXAMPLE.DBF", 10, 64); },
       TESSEL_XB_E_RECORD_LENGTH},
      {"field width 0", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 32 + 16, 0); },
       TESSEL_XB_E_FIELD_CORRUPT},
      {"date field of width 9", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 32 + 4 * 32 + 16, 9); },
       TESSEL_XB_E_FIELD_CORRUPT},
      {"unprintable type letter", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 32 + 11, 0x01); },
       TESSEL_XB_E_FIELD_CORRUPT},
      {"count past the file", "EXAMPLE.DBF", [](MemEnv& e) { set_le32(e, "EXAMPLE.DBF", 4, 5); },
       TESSEL_XB_E_TRUNCATED},
      {"huge count", "EXAMPLE.DBF", [](MemEnv& e) { set_le32(e, "EXAMPLE.DBF", 4, 0xFFFFFFFFu); },
       TESSEL_XB_E_TRUNCATED},
      {"last record cut", "EXAMPLE.DBF", [](MemEnv& e) { shrink(e, "EXAMPLE.DBF", 257 + 3 * 65 + 10); },
       TESSEL_XB_E_TRUNCATED},
      {"memo file missing", "EXAMPLE.DBF", [](MemEnv& e) { (void)e.remove("EXAMPLE.FPT"); }, TESSEL_XB_E_MEMO_OPEN},
      {"memo block size 0", "EXAMPLE.DBF",
       [](MemEnv& e) { set_byte(e, "EXAMPLE.FPT", 6, 0), set_byte(e, "EXAMPLE.FPT", 7, 0); }, TESSEL_XB_E_MEMO_HEADER},
      {"memo file shorter than its header", "EXAMPLE.DBF", [](MemEnv& e) { shrink(e, "EXAMPLE.FPT", 5); },
       TESSEL_XB_E_MEMO_HEADER},
      {"VFP header without room for its fields", "allTypes.dbf", [](MemEnv& e) { set_le16(e, "allTypes.dbf", 8, 300); },
       TESSEL_XB_E_HEADER_LENGTH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemEnv env;
    load_fixture(env, c.table);
    c.damage(env);
    Instance e(&env);
    Table* t = nullptr;
    EXPECT_EQ(e.open(c.table, &t).code(), c.open_code);
    EXPECT_EQ(t, nullptr);
  }
}

// Memo damage is found when the memo is read: the field reads as empty with the code, the rest
// of the record still reads.
TEST(DamagedMemo, ReadGivesEmptyAndItsCode) {
  TESSEL_NEED_FIXTURES();
  using namespace test;
  // Record 1 of EXAMPLE (at 257, its NOTES pointer at 55..64) points at block 1: offset 512.
  const Damage cases[] = {
      {"memo length past the file", "EXAMPLE.DBF", [](MemEnv& e) { set_be32(e, "EXAMPLE.FPT", 512 + 4, 0x7FFFFFFF); },
       TESSEL_XB_E_MEMO_BLOCK},
      {"pointer past the file", "EXAMPLE.DBF",
       [](MemEnv& e) {
         for (size_t i = 0; i < 10; ++i)
           set_byte(e, "EXAMPLE.DBF", 257 + 55 + i, static_cast<uint8_t>("  99999999"[i]));
       },
       TESSEL_XB_E_MEMO_BLOCK},
      {"memo file cut inside its header", "EXAMPLE.DBF", [](MemEnv& e) { shrink(e, "EXAMPLE.FPT", 300); },
       TESSEL_XB_E_MEMO_BLOCK},
      {"memo file cut inside the memo's data", "EXAMPLE.DBF", [](MemEnv& e) { shrink(e, "EXAMPLE.FPT", 512 + 10); },
       TESSEL_XB_E_MEMO_BLOCK},
      {"pointer 0: no memo", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 257 + 64, '0'); }, 0},
      {"pointer is not a number", "EXAMPLE.DBF", [](MemEnv& e) { set_byte(e, "EXAMPLE.DBF", 257 + 60, 'x'); },
       TESSEL_XB_E_MEMO_BLOCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemEnv env;
    load_fixture(env, c.table);
    c.damage(env);
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.open(c.table, &t).ok());
    std::string s = "old";
    EXPECT_EQ(t->memo(6, s).code(), c.open_code);
    if (c.open_code != 0) {
      EXPECT_EQ(s, "");
    }
    ASSERT_TRUE(t->text(0, s).ok());
    EXPECT_EQ(s, "Fred             ");
  }
}

// The bytes of a new table `name`.dbf of one field and one record, the field set by `fill`.
std::vector<uint8_t> one_record_table(MemEnv& env, const char* name, const FieldDef& field,
                                      const std::function<Status(Table&)>& fill) {
  {
    Instance e(&env);
    Table* t = nullptr;
    EXPECT_TRUE(e.create(name, {field}, {}, &t).ok());
    if (!t) return {};
    EXPECT_TRUE(t->append_start(false).ok());
    EXPECT_TRUE(fill(*t).ok());
    EXPECT_TRUE(t->append().ok());
  }
  std::vector<uint8_t> bytes;
  env.get_file(std::string(name) + ".dbf", &bytes);
  return bytes;
}

// The tolerated departures of the fixtures, made on a clean table of ours: one spare byte after
// the terminator, no 0x1A after the last record, a 0x00 in place of the terminator.
TEST(DamagedHeader, ToleratedDepartures) {
  MemEnv env;
  const std::vector<uint8_t> good =
      one_record_table(env, "ok", {"A", 'C', 3, 0}, [](Table& t) { return t.assign_text(0, "abc"); });
  ASSERT_EQ(good.size(), 65u + 4 + 1);
  auto check = [&](std::vector<uint8_t> bytes) {
    env.set_file("ok.dbf", bytes);
    Instance e(&env);
    Table* t = nullptr;
    Status s = e.open("ok.dbf", &t);
    ASSERT_TRUE(s.ok()) << s.code();
    std::string v;
    ASSERT_TRUE(t->text(0, v).ok());
    EXPECT_EQ(v, "abc");
  };
  auto spare = good;  // header 66: a spare byte before the first record
  spare.insert(spare.begin() + 65, 0x00);
  spare[8] = 66;
  check(spare);
  auto no_eof = good;
  no_eof.pop_back();
  check(no_eof);
  auto zero_term = good;
  zero_term[64] = 0x00;
  check(zero_term);
}

// A date-time field holds a day number and milliseconds, both 32-bit: at the far ends of what the
// file can hold there is no calendar day, and the text is blank (the day is never wrapped round).
TEST(DamagedRecord, DateTimeOutsideTheCalendarReadsBlank) {
  MemEnv env;
  const std::vector<uint8_t> good = one_record_table(env, "dt", {"STAMP", 'T', 8, 0},
                                                     [](Table& t) { return t.assign_datetime(0, "2005031508:05:09"); });
  ASSERT_GE(good.size(), 32u);
  const size_t field = static_cast<size_t>(good[8] | good[9] << 8) + 1;
  ASSERT_GE(good.size(), field + 8);
  struct Case {
    uint32_t day, ms;
    const char* text;
  } cases[] = {{0x7FFFFFFFu, 0x7FFFFFFFu, ""},  // the last day, and 24 days on
               {0x7FFFFFFFu, 0, ""},
               {0x80000000u, 0x80000000u, ""},  // the first day, time before midnight
               {2453445u, 29109000u, "2005031508:05:09"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    std::vector<uint8_t> bytes = good;
    for (size_t i = 0; i < 4; ++i) {
      bytes[field + i] = static_cast<uint8_t>(c.day >> (8 * i));
      bytes[field + 4 + i] = static_cast<uint8_t>(c.ms >> (8 * i));
    }
    env.set_file("dt.dbf", bytes);
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.open("dt.dbf", &t).ok());
    std::string v = "?";
    ASSERT_TRUE(t->datetime(0, v).ok());
    EXPECT_EQ(v, c.text);
  }
}

// A memo file cut inside its header (a copy stopped short): its next-free block and its end both
// lie in the header, yet a new memo goes past the header, where it reads back, and the header's
// own bytes stay as they were.
TEST(DamagedMemo, FileCutInsideItsHeaderTakesNewMemosPastIt) {
  struct Case {
    Compat compat;
    const char* memo_name;
  } cases[] = {{Compat::kFox, "cut.fpt"}, {Compat::kDbase3, "cut.dbt"}, {Compat::kDbase4, "cut.dbt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo_name + std::to_string(static_cast<int>(c.compat)));
    MemEnv env;
    {
      Instance e(&env);
      e.settings().compatibility = static_cast<int32_t>(c.compat);
      Table* t = nullptr;
      ASSERT_TRUE(e.create("cut", {{"K", 'N', 2, 0}, {"NOTE", 'M', 10, 0}}, {}, &t).ok());
      ASSERT_TRUE(t->append_start(false).ok());
      ASSERT_TRUE(t->append().ok());
    }
    test::shrink(env, c.memo_name, 341);
    std::vector<uint8_t> header;
    ASSERT_TRUE(env.get_file(c.memo_name, &header));
    {
      Instance e(&env);
      Table* t = nullptr;
      ASSERT_TRUE(e.open("cut.dbf", &t).ok());
      ASSERT_TRUE(t->go(1).ok());
      ASSERT_TRUE(t->assign_memo(1, "kept").ok());
      ASSERT_TRUE(t->close().ok());
    }
    std::vector<uint8_t> now;
    ASSERT_TRUE(env.get_file(c.memo_name, &now));
    ASSERT_GT(now.size(), kMemoHeaderSize);
    EXPECT_TRUE(std::equal(header.begin() + 4, header.end(), now.begin() + 4)) << "only the next-free block changes";
    Instance e(&env);
    Table* t = nullptr;
    ASSERT_TRUE(e.open("cut.dbf", &t).ok());
    ASSERT_TRUE(t->go(1).ok());
    std::string s;
    ASSERT_TRUE(t->memo(1, s).ok());
    EXPECT_EQ(s, "kept");
  }
}

}  // namespace
}  // namespace tessel::xb
