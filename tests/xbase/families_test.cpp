// What other programs' tables hold that ours do not: C fields wider than 255 (the decimals byte as
// the width's high byte), dBASE 7's header and types, a production index that is an MDX, field
// names qualified by the table's alias in key and FOR expressions, long field names of a
// database container, numbers written with thousands grouped, and UPPER and LOWER by the code
// page. Tables are built byte by byte in a MemEnv; tests/foreign reads the real files.
#include <gtest/gtest.h>

#include <cstring>

#include "xbase/capi/capi.hpp"
#include "xbase/dbf/dbf_record.hpp"
#include "xbase/engine/instance.hpp"
#include "xbase/expr/case_map.hpp"

#include "support/xbase_support.hpp"

namespace tessel::xb {
namespace {

struct RawField {
  std::string name;
  char type = 'C';
  int width = 10;    // low byte at descriptor byte 16 (33 in dBASE 7)
  int decimals = 0;  // the byte after it, as stored
};

// A table's bytes: the header of its family (dBASE 7: 68 bytes and 48-byte descriptors), the
// records (each the bytes after its deletion flag, which is ' ' or a leading '*'), the end mark.
// record_length 0: one plus the widths, the decimals of C fields read as high bytes.
std::vector<uint8_t> raw_table(uint8_t version, uint8_t flags28, const std::vector<RawField>& fields,
                               const std::vector<std::string>& records, int record_length = 0) {
  const bool d7 = version == 0x04 || version == 0x8C;
  const size_t fixed = d7 ? 68 : 32, desc = d7 ? 48 : 32;
  if (record_length == 0) {
    record_length = 1;
    for (const auto& f : fields) record_length += f.width + (f.type == 'C' && !d7 ? 256 * f.decimals : 0);
  }
  const size_t hl = fixed + desc * fields.size() + 1;
  std::vector<uint8_t> b(hl, 0);
  b[0] = version;
  b[1] = 124;
  b[2] = 1;
  b[3] = 1;
  const uint32_t n = static_cast<uint32_t>(records.size());
  std::memcpy(&b[4], &n, 4);
  b[8] = static_cast<uint8_t>(hl & 0xFF);
  b[9] = static_cast<uint8_t>(hl >> 8);
  b[10] = static_cast<uint8_t>(record_length & 0xFF);
  b[11] = static_cast<uint8_t>(record_length >> 8);
  b[28] = flags28;
  if (d7) std::memcpy(&b[32], "DBWINUS0", 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* p = &b[fixed + i * desc];
    std::memcpy(p, fields[i].name.data(), fields[i].name.size());
    const size_t at = d7 ? 32 : 11, w = d7 ? 33 : 16;
    p[at] = static_cast<uint8_t>(fields[i].type);
    p[w] = static_cast<uint8_t>(fields[i].width);
    p[w + 1] = static_cast<uint8_t>(fields[i].decimals);
  }
  b[hl - 1] = 0x0D;
  for (const std::string& r : records) {
    std::string rec = r.empty() || r[0] != '*' ? " " + r : r;
    rec.resize(static_cast<size_t>(record_length), ' ');
    b.insert(b.end(), rec.begin(), rec.end());
  }
  b.push_back(0x1A);
  return b;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); }

// dBASE 7's encodings, written here from the published layout: a long with its sign bit flipped,
// a double with its sign bit set when positive and every bit inverted when negative, and a
// timestamp as the double of milliseconds with 0001-01-01 as day 1.
std::string long7(int32_t v) { return be32(static_cast<uint32_t>(v) ^ 0x80000000u); }
std::string double7(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  return be64(v < 0 ? ~u : u | 0x8000000000000000ull);
}
std::string stamp7(int64_t days_from_year_one, int64_t ms) {
  const double v = static_cast<double>((days_from_year_one + 1) * 86400000 + ms);
  uint64_t u;
  std::memcpy(&u, &v, 8);
  return be64(u);
}

struct Engine {
  MemEnv env;
  TesselEngine e = capi::code4initEnv(&env);
  ~Engine() { capi::code4initUndoP(e); }
  TesselTable open(const char* name) { return capi::d4open(e, name); }
  int32_t code() { return capi::code4errorCode(e, -5); }
};

std::string str(TesselTable t, const char* field) { return capi::f4str(capi::d4field(t, field)); }

bool exists(MemEnv& env, const std::string& name) {
  std::string found;
  return env.resolve(name, &found);
}

// ---- wide C fields -----------------------------------------------------------------------------

TEST(WideCharFields, TheDecimalsByteIsTheHighByteOfTheWidth) {
  // FoxPro and Clipper: LONG is 44 + 256 = 300 wide, so the fields after it lie 256 bytes later
  // than the low byte alone would put them.
  const std::string long_text = std::string(290, 'x') + "end";
  struct Case {
    uint8_t version;
    int width;  // what the engine reads
  };
  for (const Case c : {Case{0x03, 300}, Case{0x83, 300}, Case{0xF5, 300}, Case{0x30, 300}, Case{0x8B, 44}}) {
    SCOPED_TRACE(c.version);
    Engine g;
    const std::vector<RawField> fields = {
        {"NAME", 'C', 5}, {"LONG", 'C', 44, 1}, {"BORN", 'D', 8}, {"QTY", 'N', 4}, {"OK", 'L', 1}};
    if (c.width == 300) {
      g.env.set_file("t.dbf", raw_table(c.version, 0, fields, {"alpha" + long_text + "       19991231  42T"}));
    } else {
      // dBASE IV keeps C fields below 255: its decimals byte is no part of the width.
      g.env.set_file("t.dbf", raw_table(c.version, 0, fields, {"alpha" + std::string(44, 'y') + "19991231  42T"}));
    }
    TesselTable t = g.open("t");
    ASSERT_NE(t, 0u) << g.code();
    TesselField f = capi::d4field(t, "LONG");
    EXPECT_EQ(capi::f4len(f), c.width);
    EXPECT_EQ(capi::f4decimals(f), c.width == 300 ? 0 : 1);
    EXPECT_EQ(str(t, "BORN"), "19991231");
    EXPECT_EQ(capi::f4long(capi::d4field(t, "QTY")), 42);
    EXPECT_EQ(capi::f4true(capi::d4field(t, "OK")), 1);
    if (c.width == 300) {
      EXPECT_EQ(std::string(capi::f4str(f)), long_text + "       ");
    }
    TesselFieldInfo* info = capi::d4fieldInfo(t);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[1].length, c.width);
    capi::u4freeDefault(info);
  }
}

TEST(WideCharFields, DecimalsThatDoNotFitTheRecordAreDecimals) {
  // A spreadsheet's export stores decimals 2 for an 8-wide C field (javadbf's bug_64 fixture):
  // 8 + 512 would pass the record length, 8 fits it exactly.
  Engine g;
  g.env.set_file("x.dbf", raw_table(0x03, 0, {{"NAME", 'C', 4}, {"HEIGHT", 'C', 8, 2}, {"OK", 'L', 1}},
                                    {"abcd  800.00T", "efgh 1200.00F"}, 1 + 4 + 8 + 1));
  TesselTable t = g.open("x");
  ASSERT_NE(t, 0u) << g.code();
  EXPECT_EQ(capi::f4len(capi::d4field(t, "HEIGHT")), 8);
  EXPECT_EQ(capi::f4decimals(capi::d4field(t, "HEIGHT")), 2);
  ASSERT_EQ(capi::d4go(t, 2), 0);
  EXPECT_EQ(str(t, "HEIGHT"), " 1200.00");
  EXPECT_EQ(capi::f4true(capi::d4field(t, "OK")), 0);
  // Neither reading fits: a damaged header.
  g.env.set_file("y.dbf", raw_table(0x03, 0, {{"NAME", 'C', 4}, {"HEIGHT", 'C', 8, 2}}, {"abcd"}, 6));
  EXPECT_EQ(g.open("y"), 0u);
  EXPECT_EQ(g.code(), TESSEL_XB_E_RECORD_LENGTH);
}

TEST(WideCharFields, CreateMakesThemInFoxProTablesOnly) {
  struct Case {
    int32_t compat;
    std::vector<TesselFieldInfo> fields;
    int32_t code;  // of d4create
    uint8_t version;
  };
  const std::string big(700, 'w');
  const Case cases[] = {
      {0, {{"LONG", 'C', 700, 0, 0}, {"N", 'N', 5, 0, 0}}, 0, 0x03},
      {0, {{"LONG", 'C', 700, 0, 0}, {"NOTE", 'M', 10, 0, 0}}, 0, 0xF5},
      {0, {{"LONG", 'C', 65000, 0, 0}}, 0, 0x03},
      // dBASE III and IV read the byte as decimals; Visual FoxPro keeps C fields below 255.
      {3, {{"LONG", 'C', 700, 0, 0}}, TESSEL_XB_E_FIELD_DESC, 0},
      {4, {{"LONG", 'C', 700, 0, 0}}, TESSEL_XB_E_FIELD_DESC, 0},
      {30, {{"LONG", 'C', 700, 0, 0}}, TESSEL_XB_E_FIELD_DESC, 0},
      {0, {{"LONG", 'C', 700, 0, 0}, {"STAMP", 'T', 8, 0, 0}}, TESSEL_XB_E_FIELD_DESC, 0},
      // The record may not pass 65535 bytes.
      {0, {{"A", 'C', 65000, 0, 0}, {"B", 'C', 600, 0, 0}}, TESSEL_XB_E_FIELD_DESC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0].length + c.compat);
    Engine g;
    capi::code4compatibility(g.e, c.compat);
    std::vector<TesselFieldInfo> fields = c.fields;
    fields.push_back({nullptr, 0, 0, 0, 0});
    TesselTable t = capi::d4create(g.e, "w", fields.data(), nullptr);
    EXPECT_EQ(g.code(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(t, 0u);
      EXPECT_FALSE(exists(g.env, "w.dbf"));
      continue;
    }
    ASSERT_NE(t, 0u);
    const uint16_t width = c.fields[0].length;
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    const std::string value = std::string(width - 3u, 'v') + "end";
    ASSERT_EQ(capi::f4assign(capi::d4fieldJ(t, 1), value.c_str()), 0);
    if (c.fields.size() > 1) {
      ASSERT_EQ(capi::f4assign(capi::d4fieldJ(t, 2), c.fields[1].type == 'M' ? big.c_str() : "12"), 0);
    }
    ASSERT_EQ(capi::d4append(t), 0);
    ASSERT_EQ(capi::d4close(t), 0);
    std::vector<uint8_t> b;
    ASSERT_TRUE(g.env.get_file("w.dbf", &b));
    EXPECT_EQ(b[0], c.version);
    EXPECT_EQ(b[32 + 16], width & 0xFF);
    EXPECT_EQ(b[32 + 17], width >> 8) << "the high byte of the width";
    t = g.open("w");
    ASSERT_NE(t, 0u) << g.code();
    ASSERT_EQ(capi::d4top(t), 0);
    EXPECT_EQ(capi::f4len(capi::d4fieldJ(t, 1)), width);
    EXPECT_EQ(std::string(capi::f4str(capi::d4fieldJ(t, 1))), value);
    if (c.fields.size() > 1) {
      EXPECT_EQ(std::string(capi::f4memoStr(capi::d4fieldJ(t, 2))), c.fields[1].type == 'M' ? big : "   12");
    }
  }
}

// ---- dBASE 7 -----------------------------------------------------------------------------------

TEST(Dbase7, ItsHeaderAndTypesRead) {
  Engine g;
  const std::vector<RawField> fields = {{"Long Name With Blanks", 'C', 6},
                                        {"ID", '+', 4},
                                        {"QTY", 'I', 4},
                                        {"PRICE", 'O', 8},
                                        {"WHEN", '@', 8},
                                        {"DAY", 'D', 8},
                                        {"AMOUNT", 'N', 8, 2},
                                        {"OK", 'L', 1}};
  // 0001-01-01 is day 0 here; 2000-01-01 is 730119 days later.
  const std::string rec1 =
      "alpha " + long7(1) + long7(-1) + double7(-199.99) + stamp7(730119, 45296000) + "20000101" + "   12.50" + "T";
  const std::string rec2 =
      "beta  " + long7(2) + long7(2147483647) + double7(43.65) + stamp7(0, 0) + "        " + "        " + "F";
  const std::string blank = "      " + std::string(4, '\0') + std::string(4, '\0') + std::string(8, '\0') +
                            std::string(8, '\0') + "        " + "        " + " ";
  g.env.set_file("d7.dbf", raw_table(0x04, 0, fields, {rec1, rec2, blank}));
  TesselTable t = g.open("d7");
  ASSERT_NE(t, 0u) << g.code();
  EXPECT_EQ(capi::d4numFields(t), 8);
  EXPECT_EQ(std::string(capi::f4name(capi::d4fieldJ(t, 1))), "Long Name With Blanks");
  ASSERT_EQ(capi::d4top(t), 0);
  EXPECT_EQ(str(t, "long name with blanks"), "alpha ");
  EXPECT_EQ(str(t, "ID"), "1");
  EXPECT_EQ(capi::f4long(capi::d4field(t, "QTY")), -1);
  double d = 0;
  EXPECT_EQ(capi::f4double2(capi::d4field(t, "PRICE"), &d), 0);
  EXPECT_DOUBLE_EQ(d, -199.99);
  EXPECT_EQ(std::string(capi::f4dateTime(capi::d4field(t, "WHEN"))), "2000010112:34:56");
  EXPECT_EQ(str(t, "DAY"), "20000101");
  EXPECT_EQ(str(t, "AMOUNT"), "   12.50");
  EXPECT_EQ(capi::f4true(capi::d4field(t, "OK")), 1);
  ASSERT_EQ(capi::d4skip(t, 1), 0);
  EXPECT_EQ(capi::f4long(capi::d4field(t, "QTY")), 2147483647);
  EXPECT_EQ(capi::f4double2(capi::d4field(t, "PRICE"), &d), 0);
  EXPECT_DOUBLE_EQ(d, 43.65);
  EXPECT_EQ(std::string(capi::f4dateTime(capi::d4field(t, "WHEN"))), "0001010100:00:00");
  // All zero bytes: no value.
  ASSERT_EQ(capi::d4skip(t, 1), 0);
  for (const char* f : {"ID", "QTY", "PRICE", "WHEN"}) EXPECT_EQ(str(t, f), "") << f;
  EXPECT_EQ(std::string(capi::f4dateTime(capi::d4field(t, "WHEN"))), "");
  // Expressions read the fields as the table does.
  ASSERT_EQ(capi::d4top(t), 0);
  EXPECT_EQ(capi::d4exprTrue(t, "QTY = -1 .AND. PRICE < -199 .AND. DTOS(WHEN) = '20000101'"), 1);
}

TEST(Dbase7, ChangesAreRefusedAndTheFileStaysAsItWas) {
  Engine g;
  g.env.set_file("d7.dbf", raw_table(0x8C, 0, {{"NAME", 'C', 6}, {"QTY", 'I', 4}}, {"alpha " + long7(5)}));
  std::vector<uint8_t> before;
  ASSERT_TRUE(g.env.get_file("d7.dbf", &before));
  TesselTable t = g.open("d7");
  ASSERT_NE(t, 0u) << g.code();
  ASSERT_EQ(capi::d4top(t), 0);
  const TesselTagInfo tags[] = {{"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "beta"), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::f4assignLong(capi::d4field(t, "QTY"), 7), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4delete(t), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4appendStart(t, 0), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4pack(t), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::d4zap(t, 1, 1), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(capi::i4create(t, nullptr, tags), 0u);
  EXPECT_EQ(g.code(), TESSEL_XB_E_READ_ONLY_FORMAT);
  EXPECT_EQ(str(t, "NAME"), "alpha ");
  ASSERT_EQ(capi::d4close(t), 0);
  std::vector<uint8_t> after;
  ASSERT_TRUE(g.env.get_file("d7.dbf", &after));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(exists(g.env, "d7.cdx"));
}

TEST(Dbase7, ADamagedHeaderIsRefused) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int32_t code;
  };
  const Case cases[] = {
      {"header length inside the 68-byte fixed part", 8, 60, TESSEL_XB_E_HEADER_LENGTH},
      {"a Long of width 5", 68 + 33, 5, TESSEL_XB_E_FIELD_CORRUPT},
      {"a timestamp of width 4", 68 + 48 + 33, 4, TESSEL_XB_E_FIELD_CORRUPT},
      {"width 0", 68 + 33, 0, TESSEL_XB_E_FIELD_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine g;
    auto b = raw_table(0x04, 0, {{"QTY", 'I', 4}, {"WHEN", '@', 8}}, {long7(1) + stamp7(1, 0)});
    b[c.at] = c.value;
    g.env.set_file("d7.dbf", b);
    EXPECT_EQ(g.open("d7"), 0u);
    EXPECT_EQ(g.code(), c.code);
  }
}

// ---- a production MDX --------------------------------------------------------------------------

TEST(ProductionMdx, TheTableOpensForReadingAndNoCdxIsLookedFor) {
  struct Case {
    const char* what;
    uint8_t version;
    bool mdx_file;
    int32_t open;    // d4open with automatic index opening
    int32_t change;  // a field write
  };
  const Case cases[] = {
      {"dBASE IV with a memo, no MDX beside it", 0x8B, false, 0, TESSEL_XB_E_READ_ONLY_FORMAT},
      {"dBASE IV with a memo and its MDX", 0x8B, true, 0, TESSEL_XB_E_READ_ONLY_FORMAT},
      {"dBASE 7", 0x8C, false, 0, TESSEL_XB_E_READ_ONLY_FORMAT},
      {"0x03 with an MDX and no CDX: dBASE IV without memo", 0x03, true, 0, TESSEL_XB_E_READ_ONLY_FORMAT},
      {"0x03 with neither: a CDX missing", 0x03, false, TESSEL_XB_E_NO_FILE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine g;
    const bool memo = c.version != 0x03;
    std::vector<RawField> fields = {{"NAME", 'C', 6}};
    if (memo) fields.push_back({"NOTE", 'M', 10});
    g.env.set_file("p.dbf", raw_table(c.version, 0x01, fields, {"alpha " + std::string(memo ? 10 : 0, ' ')}));
    if (memo) {
      std::vector<uint8_t> dbt(512, 0);
      dbt[0] = 1;
      dbt[20] = 0;
      dbt[21] = 2;
      g.env.set_file("p.dbt", dbt);
    }
    if (c.mdx_file) g.env.set_file("P.MDX", std::vector<uint8_t>(2048, 0));
    std::vector<uint8_t> before;
    ASSERT_TRUE(g.env.get_file("p.dbf", &before));
    TesselTable t = g.open("p");
    EXPECT_EQ(g.code(), c.open);
    if (c.open != 0) {
      EXPECT_EQ(t, 0u);
      capi::code4autoOpen(g.e, 0);
      t = g.open("p");
      ASSERT_NE(t, 0u);
      EXPECT_EQ(capi::d4top(t), 0);
      EXPECT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "beta"), 0) << "without its index the table is ours";
      continue;
    }
    ASSERT_NE(t, 0u);
    EXPECT_EQ(capi::d4index(t, nullptr), 0u);
    ASSERT_EQ(capi::d4top(t), 0);
    EXPECT_EQ(str(t, "NAME"), "alpha ");
    EXPECT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "beta"), c.change);
    EXPECT_EQ(capi::d4appendStart(t, 0), c.change);
    ASSERT_EQ(capi::d4close(t), 0);
    std::vector<uint8_t> after;
    ASSERT_TRUE(g.env.get_file("p.dbf", &after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(exists(g.env, "p.cdx")) << "no CDX was made";
  }
}

TEST(ProductionMdx, ClearingTheFlagMakesADbaseIvTableWritable) {
  Engine g;
  g.env.set_file("p.dbf", raw_table(0x8B, 0x00, {{"NAME", 'C', 6}, {"NOTE", 'M', 10}}, {"alpha           "}));
  std::vector<uint8_t> dbt(512, 0);
  dbt[0] = 1;
  dbt[21] = 2;
  g.env.set_file("p.dbt", dbt);
  TesselTable t = g.open("p");
  ASSERT_NE(t, 0u) << g.code();
  ASSERT_EQ(capi::d4top(t), 0);
  EXPECT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "beta"), 0);
  EXPECT_EQ(capi::f4memoAssign(capi::d4field(t, "NOTE"), "a memo"), 0);
  ASSERT_EQ(capi::d4close(t), 0);
  t = g.open("p");
  ASSERT_EQ(capi::d4top(t), 0);
  EXPECT_EQ(str(t, "NAME"), "beta  ");
  EXPECT_EQ(std::string(capi::f4memoStr(capi::d4field(t, "NOTE"))), "a memo");
}

// ---- names in expressions ------------------------------------------------------------------------

// Tags whose keys name the fields with the table's alias, in either form and any case, hold the
// same keys as the plain tag and keep their expression as it was given.
TEST(AliasInExpressions, QualifiedNamesAreTheTablesOwnFields) {
  Engine g;
  const TesselFieldInfo fields[] = {
      {"CUSTID", 'C', 4, 0, 0}, {"AMOUNT", 'N', 8, 2, 0}, {"ORDERED", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const TesselTagInfo tags[] = {
      {"PLAIN", "CUSTID+DTOS(ORDERED)", "AMOUNT > 10", 0, 0},
      {"ARROW", "Orders->CUSTID+DTOS(orders->ordered)", "ORDERS->AMOUNT > 10", 0, 0},
      {"DOT", "orders.custid+DTOS(Orders.ORDERED)", "oRdErS.AMOUNT > 10", 0, 0},
      {"MIXED", "ORDERS.CUSTID+DTOS(ORDERED)", "AMOUNT > 10 .AND. orders->AMOUNT < 1000", 0, 0},
      {nullptr, nullptr, nullptr, 0, 0}};
  TesselTable t = capi::d4create(g.e, "Orders", fields, tags);
  ASSERT_NE(t, 0u) << g.code();
  const char* rows[][3] = {{"C002", "50", "20240105"},
                           {"C001", "5", "20240101"},
                           {"C001", "500", "20231231"},
                           {"C003", "2000", "20240301"},
                           {"C001", "75", "20240202"}};
  for (const auto& r : rows) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    for (int16_t j = 0; j < 3; ++j) ASSERT_EQ(capi::f4assign(capi::d4fieldJ(t, static_cast<int16_t>(j + 1)), r[j]), 0);
    ASSERT_EQ(capi::d4append(t), 0);
  }
  auto walk = [&](const char* tag) {
    EXPECT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, tag)), 0) << tag;
    std::vector<int32_t> order;
    for (int32_t rc = capi::d4top(t); rc == 0; rc = capi::d4skip(t, 1)) order.push_back(capi::d4recNo(t));
    return order;
  };
  EXPECT_EQ(walk("PLAIN"), (std::vector<int32_t>{3, 5, 1, 4}));
  EXPECT_EQ(walk("ARROW"), walk("PLAIN"));
  EXPECT_EQ(walk("DOT"), walk("PLAIN"));
  EXPECT_EQ(walk("MIXED"), (std::vector<int32_t>{3, 5, 1}));
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "DOT")), 0);
  EXPECT_EQ(capi::d4seek(t, "C00120240202"), 0);
  EXPECT_EQ(capi::d4recNo(t), 5);
  TesselTagInfo* info = capi::i4tagInfo(capi::d4index(t, nullptr));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info[0].name, "ARROW");
  EXPECT_STREQ(info[0].expression, "Orders->CUSTID+DTOS(orders->ordered)");
  EXPECT_STREQ(info[0].filter, "ORDERS->AMOUNT > 10");
  EXPECT_STREQ(info[1].expression, "orders.custid+DTOS(Orders.ORDERED)");
  capi::u4freeDefault(info);
  // The expression entries take the alias too.
  ASSERT_EQ(capi::d4go(t, 4), 0);
  EXPECT_EQ(capi::d4exprTrue(t, "Orders.AMOUNT > 1000 .AND. orders->CUSTID = 'C003'"), 1);
  // Read back from the file, with the table opened under another case of its name.
  ASSERT_EQ(capi::d4close(t), 0);
  t = g.open("ORDERS.DBF");
  ASSERT_NE(t, 0u) << g.code();
  EXPECT_EQ(walk("ARROW"), (std::vector<int32_t>{3, 5, 1, 4}));
}

TEST(AliasInExpressions, WhatIsNotTheTablesAliasIsRefused) {
  Engine g;
  const TesselFieldInfo fields[] = {
      {"A", 'N', 4, 0, 0}, {"B", 'L', 1, 0, 0}, {"T", 'L', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTable t = capi::d4create(g.e, "a", fields, nullptr);
  ASSERT_NE(t, 0u);
  ASSERT_EQ(capi::d4appendStart(t, 0), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "A"), "3"), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "B"), "T"), 0);
  ASSERT_EQ(capi::d4append(t), 0);
  struct Case {
    const char* expression;
    int32_t type;  // d4exprType: the type letter or the code
  };
  const Case cases[] = {
      {"A->A", 'N'},
      {"a.a + 1", 'N'},
      {"A.B.AND.B", 'L'},    // the field B of table A, then .AND. B
      {"B.AND.T", 'L'},      // no alias named B: .AND. is the operator
      {"A.T.OR.A->B", 'L'},  // the field T, not the literal .T.
      {"OTHER->A", TESSEL_XB_E_EXPRESSION},
      {"OTHER.A", TESSEL_XB_E_EXPRESSION},
      {"A->NOSUCH", TESSEL_XB_E_EXPRESSION},
      {"A->", TESSEL_XB_E_EXPRESSION},
      {"A->A->A", TESSEL_XB_E_EXPRESSION},
      {"A.UPPER('x')", TESSEL_XB_E_EXPRESSION},
      {"A.A.A", TESSEL_XB_E_EXPRESSION},
  };
  for (const Case& c : cases) EXPECT_EQ(capi::d4exprType(t, c.expression), c.type) << c.expression;
  EXPECT_EQ(capi::d4exprTrue(t, "A.B.AND.B"), 1);
  EXPECT_EQ(capi::d4exprTrue(t, "A.T.OR.A->B"), 1);
  EXPECT_EQ(capi::d4exprTrue(t, "B.AND.T"), 0);
  const TesselTagInfo bad[] = {{"X", "OTHER->A", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::i4create(t, nullptr, bad), 0u);
  EXPECT_EQ(g.code(), TESSEL_XB_E_EXPRESSION);
}

TEST(LongFieldNames, ANameLongerThanTenFindsTheFieldOfItsFirstTen) {
  Engine g;
  const TesselFieldInfo fields[] = {{"COMPANYNAM", 'C', 8, 0, 0}, {"CITY", 'C', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTable t = capi::d4create(g.e, "c", fields, nullptr);
  ASSERT_NE(t, 0u);
  ASSERT_EQ(capi::d4appendStart(t, 0), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "COMPANYNAM"), "acme"), 0);
  ASSERT_EQ(capi::d4append(t), 0);
  EXPECT_EQ(capi::d4exprTrue(t, "UPPER(companyname) = 'ACME'"), 1);
  EXPECT_EQ(capi::d4exprTrue(t, "c.COMPANYNAMEWITHMORE = 'acme'"), 1);
  EXPECT_EQ(capi::d4exprType(t, "COMPANYNA"), TESSEL_XB_E_EXPRESSION) << "shorter names match whole";
  EXPECT_EQ(capi::d4exprType(t, "CITYOFTHEWORLD"), TESSEL_XB_E_EXPRESSION) << "only a ten-character name is cut";
}

// ---- numbers -----------------------------------------------------------------------------------

TEST(NumberTexts, ThousandsGroupedBeforeADecimalPoint) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1,200.00", 1200}, {"12,345,678.5", 12345678.5}, {"-1,000.25", -1000.25}, {"1,5", 1.5},     {"1,200", 1.2},
      {"1,20.00", 1.2},   {"1,2000.00", 1.2},           {",500.00", 0.5},        {"1,,200.00", 1},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_TRUE(scan_number(c.text, &v)) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
}

// ---- UPPER and LOWER by the table's code page ---------------------------------------------------

TEST(CaseByCodePage, EachMarkChangesTheLettersItsCodePageHasBothCasesOf) {
  struct Case {
    uint8_t mark;
    uint8_t byte, upper, lower;
  };
  const Case cases[] = {
      // Windows-1252: é É, ÿ Ÿ, š Š; ß, × and ÷ have no other case.
      {0x03, 0xE9, 0xC9, 0xE9},
      {0x03, 0xC9, 0xC9, 0xE9},
      {0x03, 0xFF, 0x9F, 0xFF},
      {0x03, 0x9F, 0x9F, 0xFF},
      {0x03, 0x9A, 0x8A, 0x9A},
      {0x03, 0xDF, 0xDF, 0xDF},
      {0x03, 0xD7, 0xD7, 0xD7},
      {0x03, 0xF7, 0xF7, 0xF7},
      {0x03, 'q', 'Q', 'q'},
      // DOS 437: é (0x82) É (0x90), ä Ä; à (0x85) has no capital in the code page.
      {0x01, 0x82, 0x90, 0x82},
      {0x01, 0x90, 0x90, 0x82},
      {0x01, 0x84, 0x8E, 0x84},
      {0x01, 0x85, 0x85, 0x85},
      // DOS 866 and Windows-1251: Cyrillic а А, я Я, ё Ё.
      {0x26, 0xA0, 0x80, 0xA0},
      {0x26, 0xEF, 0x9F, 0xEF},
      {0x26, 0xF1, 0xF0, 0xF1},
      {0xC9, 0xE0, 0xC0, 0xE0},
      {0xC9, 0xB8, 0xA8, 0xB8},
      // Windows-1253: α Α, final ς to Σ, ά Ά.
      {0xCB, 0xE1, 0xC1, 0xE1},
      {0xCB, 0xF2, 0xD3, 0xF2},
      {0xCB, 0xDC, 0xA2, 0xDC},
      // Windows-1250: ł Ł, ž Ž.
      {0xC8, 0xB3, 0xA3, 0xB3},
      {0xC8, 0x9E, 0x8E, 0x9E},
      // Unmarked, and a multi-byte code page (932: 0x82 leads a pair): a to z only.
      {0x00, 0xE9, 0xE9, 0xE9},
      {0x00, 'q', 'Q', 'q'},
      {0x7B, 0x82, 0x82, 0x82},
      {0x7B, 'q', 'Q', 'q'},
  };
  for (const Case& c : cases) {
    const expr::CaseMap& m = expr::case_map_of_mark(c.mark);
    EXPECT_EQ(m.upper[c.byte], c.upper) << "mark " << int(c.mark) << " byte " << int(c.byte);
    EXPECT_EQ(m.lower[c.byte], c.lower) << "mark " << int(c.mark) << " byte " << int(c.byte);
  }
  EXPECT_TRUE(expr::case_map_of_mark(0x00).ascii);
  EXPECT_TRUE(expr::case_map_of_mark(0x7B).ascii);
  EXPECT_FALSE(expr::case_map_of_mark(0x03).ascii);
}

// A Windows-1252 table with "ésta" and "Öl": by the code page their keys are ÉSTA (0xC9) and ÖL
// (0xD6), in that order; by a to z only éSTA (0xE9) comes after ÖL.
std::vector<uint8_t> accented_table(uint8_t mark) {
  std::vector<uint8_t> b = raw_table(0x30, 0, {{"NAME", 'C', 6}}, {"abc", "\xE9sta", "\xD6l"});
  b[29] = mark;
  return b;
}

TEST(CaseByCodePage, KeysAndExpressionsFollowTheTablesCodePage) {
  struct Case {
    uint8_t mark;
    std::vector<int32_t> order;
  };
  for (const Case& c : {Case{0x03, {1, 2, 3}}, Case{0x00, {1, 3, 2}}}) {
    SCOPED_TRACE(int(c.mark));
    Engine g;
    g.env.set_file("t.dbf", accented_table(c.mark));
    TesselTable t = g.open("t");
    ASSERT_NE(t, 0u) << g.code();
    const TesselTagInfo tags[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    ASSERT_NE(capi::i4create(t, nullptr, tags), 0u) << g.code();
    int32_t end = 0;
    EXPECT_EQ(test::tag_walk(t, "NAME", &end), c.order);
    EXPECT_EQ(end, TESSEL_XB_EOF);
    ASSERT_EQ(capi::d4go(t, 2), 0);
    EXPECT_EQ(capi::d4exprTrue(t, "UPPER(NAME) == '\xC9STA  '"), c.mark == 0x03 ? 1 : 0);
    EXPECT_EQ(capi::d4exprTrue(t, "LOWER('\xC9STA') == '\xE9sta'"), c.mark == 0x03 ? 1 : 0);
    EXPECT_EQ(capi::d4seek(t, c.mark == 0x03 ? "\xC9STA" : "\xE9STA"), 0);
    EXPECT_EQ(capi::d4recNo(t), 2);
    ASSERT_EQ(capi::d4close(t), 0);
  }
}

TEST(CaseByCodePage, TagsWhoseKeysChangeAToZOnlyStillReadAndKeepUp) {
  // The tag was made when the table had no mark (as earlier builds of ours, and writers that
  // ignore the code page, make its keys); the table then says Windows-1252.
  Engine g;
  g.env.set_file("t.dbf", accented_table(0x00));
  TesselTable t = g.open("t");
  ASSERT_NE(t, 0u);
  const TesselTagInfo tags[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_NE(capi::i4create(t, nullptr, tags), 0u);
  ASSERT_EQ(capi::d4close(t), 0);
  std::vector<uint8_t> b;
  ASSERT_TRUE(g.env.get_file("t.dbf", &b));
  b[29] = 0x03;
  g.env.set_file("t.dbf", b);

  t = g.open("t");
  ASSERT_NE(t, 0u) << g.code();
  int32_t end = 0;
  EXPECT_EQ(test::tag_walk(t, "NAME", &end), (std::vector<int32_t>{1, 3, 2})) << "the order as stored";
  EXPECT_EQ(end, TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4check(t, nullptr), 0);
  // From a record whose entry holds the other form, a move starts at that entry.
  ASSERT_EQ(capi::d4go(t, 2), 0);
  ASSERT_EQ(capi::d4skip(t, -1), 0);
  EXPECT_EQ(capi::d4recNo(t), 3);
  // A change takes the old entry away, whichever form it holds, and files the new key.
  ASSERT_EQ(capi::d4go(t, 2), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "\xE9t\xE9"), 0);
  ASSERT_EQ(capi::d4flush(t), 0);
  EXPECT_EQ(capi::d4check(t, nullptr), 0);
  EXPECT_EQ(capi::d4seek(t, "\xC9T\xC9"), 0);
  EXPECT_EQ(capi::d4recNo(t), 2);
  EXPECT_NE(capi::d4seek(t, "\xE9STA"), 0);
  // Rebuilt (by its one user), every key is in the code page's form.
  ASSERT_EQ(capi::d4close(t), 0);
  capi::code4accessMode(g.e, 1);
  t = g.open("t");
  ASSERT_NE(t, 0u) << g.code();
  ASSERT_EQ(capi::d4reindex(t), 0);
  EXPECT_EQ(test::tag_walk(t, "NAME", &end), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(capi::d4close(t), 0);
}

}  // namespace
}  // namespace tessel::xb
