// Every fixture table opens, and its header, fields and every field of every record match what
// the independent readers saw (the oracle JSON files beside the fixtures).
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/engine/instance.hpp"

namespace tessel::xb {
namespace {

using nlohmann::json;

// The oracle's texts are ISO-8859-1 characters written as JSON (UTF-8): back to bytes.
std::string latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80)
      out += static_cast<char>(c);
    else {
      // Characters up to U+00FF take at most two bytes in UTF-8, so a single continuation byte is
      // consumed here and i moves past it. For the pair C3 A9 the lead byte gives 0x03 << 6 = 0xC0
      // and the second gives 0x29, together 0xE9. A longer sequence would decode wrongly, so the
      // texts must stay within ISO-8859-1.
      unsigned char d = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
    }
  }
  return out;
}

std::string oracle_bytes(const json& v) {
  // A value comes in two forms: an object whose "hex" member spells out the bytes, or a plain
  // string that goes through latin1.
  if (v.is_object()) {
    auto b = test::unhex(v.at("hex").get<std::string>());
    return std::string(b.begin(), b.end());
  }
  return latin1(v.get<std::string>());
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Text that does not start with a number makes stod throw, which fails the test.
double oracle_number(const json& v) { return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>(); }

std::vector<std::string> oracle_tables() {
  std::vector<std::string> v;
  for (const auto& f : tessel::test::oracle_files()) v.push_back(f.stem().string());
  // Sorting keeps the order of the tests independent of the order in which oracle_files lists
  // them.
  std::sort(v.begin(), v.end());
  return tessel::test::fixture_params(v, "oracle");
}

class OracleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OracleTest, EveryFieldOfEveryRecordMatches) {
  TESSEL_NEED_FIXTURES("oracle");
  json o = json::parse(test::read_file(tessel::test::fixtures_dir() / "oracle" / (GetParam() + ".json")));
  const std::string dbf = o.at("dbf_file");
  MemEnv env;
  test::load_fixture(env, dbf);
  Instance e(&env);
  Table* t = nullptr;
  // A failed open has to end the test here, because t is dereferenced right after.
  ASSERT_TRUE(e.open(dbf, &t).ok());
  const DbfLayout& l = t->layout();

  const json& h = o.at("header");
  // The oracle holds single bytes as hexadecimal text, so they are parsed in base 16: "30" becomes
  // 48.
  EXPECT_EQ(l.header.version, std::stoi(h.at("version_hex").get<std::string>(), nullptr, 16));
  EXPECT_EQ(l.header.record_count, h.at("record_count").get<uint32_t>());
  EXPECT_EQ(l.header.header_length, h.at("header_length").get<uint32_t>());
  EXPECT_EQ(l.header.record_length, h.at("record_length").get<uint32_t>());
  EXPECT_EQ(l.header.table_flags, std::stoi(h.at("byte28_hex").get<std::string>(), nullptr, 16));
  EXPECT_EQ(l.header.code_page, std::stoi(h.at("byte29_codepage_hex").get<std::string>(), nullptr, 16));

  const json& fields = o.at("fields");
  // Fatal on a mismatch, since the loop uses the oracle's index on l.fields and could run past its
  // end.
  ASSERT_EQ(l.fields.size(), fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const json& f = fields[i];
    const DbfField& d = l.fields[i];
    EXPECT_EQ(d.name, f.at("name").get<std::string>());
    EXPECT_EQ(std::string(1, d.type), f.at("type").get<std::string>());
    EXPECT_EQ(d.width, f.at("length").get<int>());
    EXPECT_EQ(d.decimals, f.at("decimals").get<int>());
    EXPECT_EQ(d.offset, f.at("offset").get<uint32_t>());
    // With null there is nothing to compare the flags with; the field's other properties are still
    // checked.
    if (!f.at("flags_hex").is_null()) {
      EXPECT_EQ(d.flags, std::stoi(f.at("flags_hex").get<std::string>(), nullptr, 16)) << d.name;
    }
  }

  for (const json& r : o.at("records")) {
    uint32_t n = r.at("recno");
    ASSERT_TRUE(t->go(n).ok()) << n;
    SCOPED_TRACE("record " + std::to_string(n));
    // The raw bytes come before the decoded values: if they match and a value below does not, the
    // decoding of that field is at fault and not the reading of the record.
    EXPECT_EQ(test::hex(t->record_bytes().data(), t->record_bytes().size()), r.at("raw_hex").get<std::string>());
    EXPECT_EQ(t->deleted(), r.at("deleted").get<bool>());
    for (auto& [name, v] : r.at("values").items()) {
      SCOPED_TRACE(name);
      int j = l.find(name);
      if (j < 0) {  // _NullFlags: compared as its raw bytes
        // A negative index means the layout has no such field, and the cast below would turn it
        // into a huge subscript.
        ASSERT_GE(l.null_flags, 0);
        const DbfField& nf = l.fields[static_cast<size_t>(l.null_flags)];
        // Field offsets count from the start of record_bytes(), so the field's bytes can be cut
        // out directly.
        EXPECT_EQ(test::hex(t->record_bytes().data() + nf.offset, nf.width), v.at("hex").get<std::string>());
        continue;
      }
      const DbfField& f = t->field(j);
      std::string text;
      ASSERT_TRUE(t->text(j, text).ok());
      if (v.is_null()) {
        // The oracle's null covers three states of the table: a real NULL, a field holding nothing
        // but padding, and a logical field whose text is "?".
        EXPECT_TRUE(t->null(j) || rstrip(text).empty() || (f.kind == FieldKind::kLogical && text == "?")) << text;
        continue;
      }
      double num = 0;
      switch (f.kind) {
        case FieldKind::kChar:
        case FieldKind::kMemo:
          // Trailing blanks and NULs of a character field are padding and are dropped on both
          // sides. In a memo they are content, so memos must match byte for byte.
          EXPECT_EQ(f.kind == FieldKind::kChar ? rstrip(text) : text,
                    f.kind == FieldKind::kChar ? rstrip(oracle_bytes(v)) : oracle_bytes(v));
          break;
        case FieldKind::kNumeric:
        case FieldKind::kInteger:
        case FieldKind::kDouble:
        case FieldKind::kCurrency:
          EXPECT_TRUE(t->number(j, &num));
          // The tolerance is relative above 1 and fixed below it: 2,000,000 may differ by 0.002,
          // while 0.5 may differ by 1e-9.
          EXPECT_NEAR(num, oracle_number(v), 1e-9 * std::max(1.0, std::fabs(num)));
          break;
        case FieldKind::kDate: EXPECT_EQ(text, v.get<std::string>()); break;
        case FieldKind::kLogical: EXPECT_EQ(t->truth(j), v.get<bool>()); break;
        // The braces keep dt local to this case; without them the jump to default would cross its
        // initialization and not compile.
        case FieldKind::kDateTime: {
          std::string dt;
          ASSERT_TRUE(t->datetime(j, dt).ok());
          EXPECT_EQ(dt, v.get<std::string>());
          break;
        }
        // A field kind added later fails here until it gets a comparison of its own, rather than
        // passing unchecked.
        default: ADD_FAILURE() << "kind not compared";
      }
    }
  }
  // The loop visits only the records the oracle lists, so the count is what reveals extra ones in
  // the table.
  uint32_t count = 0;
  ASSERT_TRUE(t->record_count(&count).ok());
  EXPECT_EQ(count, o.at("records").size());
}

// The parameter doubles as the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest, ::testing::ValuesIn(oracle_tables()),
                         [](const auto& p) { return p.param; });

// The same values through the C interface, on the real files, from a copy whose names differ in
// case from the ones the table asks for (the memo of allTypes.dbf is allTypes.fpt, of
// EXAMPLE.DBF is EXAMPLE.FPT: we open them as ALLTYPES and example; their production indexes
// are found the same way).
TEST(OracleCapi, FindsMemoWhateverTheCaseAndReadsThroughHandles) {
  TESSEL_NEED_FIXTURES();
  tessel::test::ScratchDir dir;
  for (const char* n : {"allTypes.dbf", "allTypes.fpt", "allTypes.cdx", "EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX"})
    test::write_file(dir / n, test::read_file(tessel::test::fixtures_dir() / n));
  TesselEngine e = capi::code4initP();
  ASSERT_NE(e, 0u);
  // No extension is given and the case differs from the file's, so the open has to resolve both.
  std::string all = (dir / "ALLTYPES").string();
  TesselTable t = capi::d4open(e, all.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  EXPECT_EQ(capi::d4numFields(t), 14);  // _NullFlags is not a user field
  EXPECT_EQ(capi::d4recCountDo(t), 10);
  ASSERT_EQ(capi::d4top(t), 0);
  // The names are given in mixed case on purpose: field lookup must ignore case too.
  TesselField note = capi::d4field(t, "note");
  TesselField stamp = capi::d4field(t, "STAMP");
  TesselField price = capi::d4field(t, "Price");
  TesselField blob = capi::d4field(t, "BLOB");
  ASSERT_NE(note, 0u);
  EXPECT_STREQ(capi::f4memoStr(note), "Memo text for record 1.\r\nSecond line.");
  EXPECT_EQ(capi::f4type(note), 'M');
  EXPECT_STREQ(capi::f4dateTime(stamp), "2010010100:00:00");
  EXPECT_STREQ(capi::f4str(price), "-20.0000");
  EXPECT_EQ(capi::f4memoLen(blob), 5);
  // The value starts with a NUL and ends with one, so both strings are built with an explicit
  // length of 5; as C strings they would be empty.
  EXPECT_EQ(std::string(capi::f4memoStr(blob), 5), std::string("\x00\x01\x02\xfe\x00", 5));
  ASSERT_EQ(capi::d4go(t, 4), 0);
  EXPECT_EQ(capi::f4null(capi::d4field(t, "OPTNUM")), 1);
  // A NULL field reads as empty text, so f4null is what tells it from a blank one.
  EXPECT_STREQ(capi::f4str(capi::d4field(t, "OPTNUM")), "");
  ASSERT_EQ(capi::d4go(t, 5), 0);
  EXPECT_EQ(capi::d4deleted(t), 1);
  EXPECT_EQ(capi::d4close(t), 0);

  std::string ex = (dir / "example").string();
  t = capi::d4open(e, ex.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  ASSERT_EQ(capi::d4bottom(t), 0);
  EXPECT_STREQ(capi::f4memoStr(capi::d4field(t, "NOTES")), "Sara's parents have requested some further information");
  double grade = 0;
  EXPECT_EQ(capi::f4double2(capi::d4field(t, "GRADE"), &grade), 0);
  EXPECT_DOUBLE_EQ(grade, 54.0);
  EXPECT_EQ(capi::f4long(capi::d4field(t, "BIRTHDT")), capi::date4long("19641102"));
  // The second table is still open at this point, which is what makes t a stale handle for the
  // next check.
  EXPECT_EQ(capi::code4initUndoP(e), 0);
  EXPECT_EQ(capi::d4recNo(t), 0);  // stale now
}

// Opening a fixture and closing it again changes nothing in the files, even where they depart
// from the clean layout (no 0x1A after the records of DB_NAME and allTypes; header 130 of INFO);
// their production indexes (INFO, allTypes) are opened and closed unchanged too.
TEST(OracleCapi, OpenAndCloseLeaveFilesAlone) {
  TESSEL_NEED_FIXTURES();
  for (const char* name : {"DB_NAME.DBF", "allTypes.dbf", "INFO.DBF", "FOXUSER.DBF"}) {
    MemEnv env;
    test::load_fixture(env, name);
    auto before = env.names();
    std::vector<std::vector<uint8_t>> bytes;
    // The comma fixes the order: the empty vector must exist before bytes.back() can receive the
    // file. This keeps bytes[i] paired with before[i].
    for (const auto& n : before) bytes.emplace_back(), env.get_file(n, &bytes.back());
    {
      // The instance lives in an inner block so that whatever it writes while closing has reached
      // env before the files are compared.
      Instance e(&env);
      Table* t = nullptr;
      ASSERT_TRUE(e.open(name, &t).ok()) << name;
      // The walk makes the engine read through the records; any code other than ok ends it, the
      // end of the table included.
      while (t->skip(1).ok()) {
      }
    }
    for (size_t i = 0; i < before.size(); ++i) {
      std::vector<uint8_t> now;
      env.get_file(before[i], &now);
      EXPECT_EQ(now, bytes[i]) << before[i];
    }
  }
}

}  // namespace
}  // namespace tessel::xb
