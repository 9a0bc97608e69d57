// xBase key and FOR expressions: values on one record, and the expressions refused at compile
// time, each as a table of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/test_table.hpp"
#include "xbase/cdx/cdx_format.hpp"
#include "xbase/expr/expr.hpp"
#include "xbase/index/index_key.hpp"
#include "xbase/util/date.hpp"

namespace tessel::test {
namespace {

using xb::Code;
using xb::Status;
using xb::expr::Expression;
using xb::expr::Type;
using xb::expr::Value;

TestTable sample() {
  TestTable t({{"NAME", 'C', 10},
               {"L_NAME", 'C', 8},
               {"AGE", 'N', 3},
               {"PRICE", 'N', 8, 2},
               {"BORN", 'D', 8},
               {"OK", 'L', 1},
               {"NOTE", 'M', 10},
               {"EMPTY", 'D', 8},
               {"STAMP", 'T', 8},
               {"NOTIME", 'T', 8},
               {"BLOB", 'B', 10}});
  std::uint32_t r = t.append();
  t.set(r, "NAME", "smith");
  t.set(r, "L_NAME", "Jones");
  t.set(r, "AGE", "42");
  t.set(r, "PRICE", "-12.50");
  t.set(r, "BORN", "19610523");
  t.set(r, "OK", "T");
  t.set(r, "EMPTY", "");
  // 2005-03-15 08:05:09: day number and milliseconds, little-endian; NOTIME stays blank.
  const std::uint8_t stamp[8] = {0xC5, 0x6F, 0x25, 0x00, 0x08, 0x2B, 0xBC, 0x01};
  std::memcpy(t.records[0].data() + t.layout[t.field_index("STAMP")].offset, stamp, 8);
  // A dBASE binary memo pointer, not a Visual FoxPro double, under the same letter.
  t.layout[t.field_index("BLOB")].memo = true;
  return t;
}

std::string show(const Value& v) {
  switch (v.type) {
    case Type::character: return "C:" + v.text;
    case Type::numeric: {
      char b[64];
      std::snprintf(b, sizeof b, "N:%g", v.number);
      return b;
    }
    case Type::date: {
      char d[8];
      xb::format_date8(xb::whole_day(v.number), d);
      return "D:" + std::string(d, 8);
    }
    case Type::logical: return v.logical ? "L:T" : "L:F";
  }
  return "?";
}

struct Case {
  const char* source;
  const char* value;  // type letter, ':', value as show() prints it
  std::size_t width;  // character results
};

const Case kValues[] = {
    {"name", "C:smith     ", 10},
    {"Name+L_NAME", "C:smith     Jones   ", 18},
    {"name-l_name", "C:smithJones        ", 18},
    {"UPPER(name)", "C:SMITH     ", 10},
    {"upper(l_name)+'x'", "C:JONES   x", 9},
    {"LOWER(L_NAME)", "C:jones   ", 8},
    {"TRIM(name)+\"|\"", "C:smith|", 11},
    {"RTRIM(name)", "C:smith", 10},
    {"ALLTRIM('  a b  ')", "C:a b", 7},
    {"LTRIM('  ab ')", "C:ab ", 5},
    {"LEFT(l_name, 3)", "C:Jon", 3},
    {"RIGHT(TRIM(l_name), 2)", "C:es", 2},
    {"SUBSTR(l_name, 2, 3)", "C:one", 3},
    {"SUBS(l_name, 4)", "C:es   ", 5},
    {"SUBSTR(l_name, 20)", "C:", 0},
    {"DTOS(born)", "C:19610523", 8},
    {"DTOC(born)", "C:05/23/61", 8},
    {"DTOS(empty)", "C:        ", 8},
    {"DTOC(empty)", "C:  /  /  ", 8},
    {"STR(age)", "C:        42", 10},
    {"STR(age, 5)", "C:   42", 5},
    {"STR(price, 8, 2)", "C:  -12.50", 8},
    {"STR(price, 5, 2)", "C:-12.5", 5},
    {"STR(price, 2)", "C:**", 2},
    {"STR(-0.001, 4, 1)", "C: 0.0", 4},
    {"STR(age,3)+name", "C: 42smith     ", 13},
    {"VAL('  12.5xyz')", "N:12.5", 0},
    {"VAL('abc')", "N:0", 0},
    {"age", "N:42", 0},
    {"price", "N:-12.5", 0},
    {"age * 2 + 1", "N:85", 0},
    {"-age / 4", "N:-10.5", 0},
    {"born", "D:19610523", 0},
    {"born + 10", "D:19610602", 0},
    {"DTOS(born + 99999999999999999999999999999)", "C:        ", 8},  // beyond the calendar and every integer
    {"DTOC(born - 99999999999999999999999999999)", "C:  /  /  ", 8},
    {"born - CTOD('05/01/61')", "N:22", 0},
    {"CTOD('02/29/2000')", "D:20000229", 0},
    {"CTOD('02/30/2000')", "D:        ", 0},
    {"DTOS(stamp)", "C:20050315", 8},  // a date-time is a date with its time of day
    {"DTOC(stamp)", "C:03/15/05", 8},
    {"stamp + 1", "D:20050316", 0},
    {"stamp > CTOD('03/15/2005')", "L:T", 0},
    {"stamp - CTOD('03/15/2005') > 0.3369 .AND. stamp - CTOD('03/15/2005') < 0.337", "L:T", 0},
    {"DTOS(notime)", "C:        ", 8},
    {"notime", "D:        ", 0},
    {"CTOD('02/29/64111111111111111111')", "D:        ", 0},  // a year of more digits than any number holds
    {"CTOD('99999999999999999999/1/2000')", "D:        ", 0},
    {"IIF(ok, 'yes', 'no ')", "C:yes", 3},
    {"IIF(age > 50, name, l_name)", "C:Jones   ", 10},
    {"ok", "L:T", 0},
    {"DELETED()", "L:F", 0},
    {".NOT.DELETED()", "L:T", 0},
    {"!deleted()", "L:T", 0},
    {"RECNO()", "N:1", 0},
    {"name = 'smi'", "L:T", 0},  // EXACT off: the left side begins with the right
    {"name = 'smithx'", "L:F", 0},
    {"'smi' = name", "L:F", 0},
    {"name == 'smi'", "L:F", 0},
    {"TRIM(name) == 'smith'", "L:T", 0},
    {"name <> 'jones'", "L:T", 0},
    {"name # 'smith'", "L:F", 0},
    {"name != 'x'", "L:T", 0},
    {"name > 'A' .AND. age >= 42", "L:T", 0},
    {"age < 42 .OR. age <= 41", "L:F", 0},
    {"(age < 42 .or. price < 0) .and. .not. ok", "L:F", 0},
    {"born > CTOD('01/01/60')", "L:T", 0},
    {"'mit' $ name", "L:T", 0},
    {"'xyz' $ name", "L:F", 0},
    {"ok = .T.", "L:T", 0},
    {".F. .OR. .y.", "L:T", 0},
    {"[br]+\"ack\"+'et'", "C:bracket", 7},
};

TEST(ExprValues, OneRecordTableOfCases) {
  TestTable t = sample();
  auto rec = t.view(1);
  for (const Case& c : kValues) {
    SCOPED_TRACE(c.source);
    Expression e;
    std::string why;
    ASSERT_EQ(Expression::compile(c.source, t.layout, e, &why), Code::kOk) << why;
    Value v = e.evaluate(rec);
    EXPECT_EQ(show(v), c.value);
    EXPECT_EQ(v.type, e.type());
    if (e.type() == Type::character) {
      EXPECT_EQ(e.width(), c.width);
      EXPECT_LE(v.text.size(), e.width());
    }
  }
}

TEST(ExprErrors, RefusedAtCompileTime) {
  const char* bad[] = {
      "",               // nothing
      "nosuch",         // unknown field
      "UPPER(nosuch)",  // unknown field inside a call
      "FOO(name)",      // unknown function
      "UPP(name)",      // three letters do not abbreviate
      "note",           // memo fields have no key
      "blob",
      "name + age",  // text + number
      "age + 'a'",
      "born + born",
      "name - 3",
      "UPPER(age)",  // wrong argument type
      "DTOS(name)",
      "STR(name)",
      "STR(age, age)",  // a length must be a number
      "STR(age, 300)",
      "STR(age, 99999999999999999999)",  // beyond every integer type: still only too long
      "LEFT(name)",                      // wrong argument count
      "IIF(ok, name)",
      "IIF(ok, name, age)",  // branches of different types
      "IIF(age, 1, 2)",      // condition not logical
      "name = 3",            // comparison of different types
      "ok < .T.",            // logicals compare only for equality
      "age $ name",
      ".NOT. name",
      "ok .AND. age",
      "(name",  // unbalanced
      "name)",
      "'open",  // unterminated text
      "name +",
      "a->name",  // other tables' fields
      "name .XOR. name",
      "1 2",
      "@",
  };
  TestTable t = sample();
  for (const char* src : bad) {
    Expression e;
    std::string why;
    EXPECT_EQ(Expression::compile(src, t.layout, e, &why), Code::kBadExpression) << src;
    EXPECT_FALSE(why.empty()) << src;
  }
  // Deep nesting is refused, not a stack overflow.
  std::string deep(5000, '(');
  deep += "age" + std::string(5000, ')');
  Expression e;
  EXPECT_EQ(Expression::compile(deep, t.layout, e), Code::kBadExpression);
  // So is a long chain of operators, as deep as nesting for the evaluation; one as long as a tag
  // header's expression pool holds (511 bytes) compiles and evaluates.
  std::string chain = "age";
  for (int i = 0; i < 254; ++i) chain += "+1";
  ASSERT_EQ(chain.size(), 511u);
  ASSERT_EQ(Expression::compile(chain, t.layout, e), Status());
  EXPECT_EQ(e.evaluate(t.view(1)).number, 42 + 254);
  for (int i = 0; i < 1500; ++i) chain += "+1";
  EXPECT_EQ(Expression::compile(chain, t.layout, e), Code::kBadExpression);
}

TEST(ExprConversions, DatesAndNumbers) {
  // Dates of fields and search texts: 0 for blanks, -1 (the blank date to an expression) for
  // what is no date.
  EXPECT_EQ(xb::parse_date8("19610523"), 2437443);
  EXPECT_EQ(xb::parse_date8("20000101"), 2451545);
  EXPECT_EQ(xb::parse_date8("        "), 0);
  EXPECT_EQ(xb::parse_date8("20010229"), -1);
  EXPECT_EQ(xb::parse_date8("2001013"), -1);
  auto dtos = [](double day) {
    char d[8];
    xb::format_date8(xb::whole_day(day), d);
    return std::string(d, 8);
  };
  EXPECT_EQ(dtos(2451545), "20000101");
  EXPECT_EQ(dtos(2451545.75), "20000101");  // a date-time's day
  EXPECT_EQ(dtos(0), "        ");
  for (double outside : {1721425.0, 5373485.0, -1.0, 1e300, std::nan("")})
    EXPECT_EQ(dtos(outside), "        ") << outside;
  for (std::int32_t j = 2415021; j < 2415021 + 80000; j += 37) ASSERT_EQ(xb::parse_date8(dtos(j)), j);

  // A stored date key holds any double: beyond the calendar it shows as the blank date.
  for (double day : {5.5e67, -1e300, 1e19, 5373485.0, 1721425.5}) {
    std::uint8_t key[8];
    xb::cdx::encode_double_key(day, key);
    EXPECT_EQ(xb::describe_key(xb::KeyType::date, key), "        ") << day;
  }
  EXPECT_EQ(xb::expr::parse_number("0   ."), 0);  // ENROLL.DBF's MARK field
  EXPECT_EQ(xb::expr::parse_number("  -3.25"), -3.25);
  EXPECT_EQ(xb::expr::parse_number("- 7"), -7);
  EXPECT_EQ(xb::expr::parse_number("*****"), 0);
  EXPECT_EQ(xb::expr::parse_number(""), 0);
  const std::uint8_t i4[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(xb::expr::field_number(xb::FieldKind::kInteger, i4), -2);
  const std::uint8_t y8[] = {0x10, 0x27, 0, 0, 0, 0, 0, 0};  // 10000 ten-thousandths
  EXPECT_EQ(xb::expr::field_number(xb::FieldKind::kCurrency, y8), 1);
}

}  // namespace
}  // namespace tessel::test
