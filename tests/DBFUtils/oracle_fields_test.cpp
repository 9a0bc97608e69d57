// The field readers on copies of real tables, field by field against what independent readers
// saw in them (the fixtures' oracle files).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "DBFUtils/datefields.hpp"
#include "DBFUtils/datetime.hpp"
#include "DBFUtils/tables.hpp"
#include "StrLib/slice.hpp"
#include "tables_test_support.hpp"

namespace tessel::dbfutils {
namespace {

using nlohmann::json;

// A missing or malformed file makes the parser throw, so the test fails instead of passing over an
// empty record list.
json load_oracle(const std::string& table) {
  std::ifstream f(test::fixtures_dir() / "oracle" / (table + ".json"));
  return json::parse(f);
}

// Takes two digits at a time, so "4142" gives "AB"; a lone digit at the end is dropped.
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A memo or character value of the oracle as bytes (each character one ISO-8859-1 byte).
std::string latin1(const json& v) {
  // An object holds its bytes as hex digits, which need no character decoding; a string goes
  // through the UTF-8 decoding below.
  if (v.is_object()) return unhex(v.at("hex").get<std::string>());
  std::string out;
  const std::string s = v.get<std::string>();
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast keeps bytes from 0x80 up positive; with a signed char they would pass the ASCII
    // test below.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {  // two-byte UTF-8 for U+0080..U+00FF
      // C3 A4 gives (3 << 6) | 0x24 = 0xE4. The ++i consumes the second byte, so the loop must not
      // see it again. Characters beyond U+00FF do not fit one byte and must not occur here.
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    }
  }
  return out;
}

// The parameter is the table's name, which is also the stem of its oracle file.
class OracleFields : public ::testing::TestWithParam<const char*> {};

TEST_P(OracleFields, EveryFieldOfEveryRecord) {
  TESSEL_NEED_FIXTURES("oracle");
  const std::string table = GetParam();
  const json oracle = load_oracle(table);
  test::ScratchDir dir;
  // The table file must stay first in the list, because files[0] is what gets opened below.
  std::vector<std::string> files = {oracle.at("dbf_file").get<std::string>()};
  if (!oracle.at("memo").is_null()) files.push_back(oracle.at("memo").at("file").get<std::string>());
  // The production index goes with its table: the engine opens it with the table.
  for (const auto& index : oracle.at("indexes"))
    if (index.at("role").get<std::string>().rfind("production", 0) == 0)
      files.push_back(index.at("file").get<std::string>());
  test::copy_fixtures(dir, files);
  // Declared before the engine, so the engine ends first and a message raised while it closes
  // still reaches the scripted dialog.
  test::DialogScope dialogs;
  test::Engine e;
  const TesselTable t = m_open(e, (dir / files[0]).string(), "");
  ASSERT_NE(t, 0u);
  const engine::Api& xb = engine::api();
  ASSERT_EQ(xb.d4top(t), 0);

  // Oracle records and table records are paired by position: the table starts at its top and moves
  // one record per pass. The record number serves only the failure text.
  for (const json& rec : oracle.at("records")) {
    const std::string raw = unhex(rec.at("raw_hex").get<std::string>());
    const json& values = rec.at("values");
    for (const json& f : oracle.at("fields")) {
      const std::string name = f.at("name").get<std::string>();
      const std::string type = f.at("type").get<std::string>();
      const json& v = values.at(name);
      SCOPED_TRACE(table + " record " + std::to_string(rec.at("recno").get<int>()) + " " + name);
      const std::string stored = raw.substr(f.at("offset").get<size_t>(), f.at("length").get<size_t>());
      const std::string fetched = test::text_of(fetch(t, name));
      if (type == "M") {
        // A null memo is expected as empty text. The loop then goes on to the next field, since
        // the record itself holds only a reference to the memo and not its text.
        EXPECT_EQ(fetched, v.is_null() ? "" : std::string(strlib::trimmed(latin1(v))));
        continue;
      }
      // Character, number, date and logical fields: the stored bytes, trimmed.
      EXPECT_EQ(fetched, std::string(strlib::trimmed(stored)));
      if (type == "C") {
        // The oracle's value is compared untrimmed, so it must already be without blanks at its
        // ends.
        EXPECT_EQ(fetched, latin1(v));
      } else if (type == "N") {
        EXPECT_DOUBLE_EQ(dfetch(t, name), v.get<double>());
        // The whole-number readers are compared only where the field has no decimals, so no
        // rounding rule comes into play.
        if (f.at("decimals").get<int>() == 0) {
          EXPECT_EQ(ifetch(t, name), v.get<int32_t>());
          EXPECT_EQ(int64fetch(t, name), v.get<int64_t>());
        }
      } else if (type == "D") {
        // The text is YYYYMMDD: "20050315" splits into 2005, 3 and 15.
        const std::string ymd = v.get<std::string>();
        const double day = static_cast<double>(
            *day_number(std::stoi(ymd.substr(0, 4)), std::stoi(ymd.substr(4, 2)), std::stoi(ymd.substr(6, 2))));
        EXPECT_EQ(fetched, ymd);
        EXPECT_EQ(date_fetch(t, name), day);
        // A field with a date alone must give the same whole day through the date-time reader,
        // with no fraction.
        EXPECT_EQ(dt_fetch(t, name), day);
      } else if (type == "L") {
        EXPECT_EQ(tfetch(t, name), v.get<bool>());
      }
    }
    xb.d4skip(t, 1);
  }
  EXPECT_TRUE(dialogs.dialog.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleFields, ::testing::Values("EXAMPLE", "PEOPLE"));

// The Visual FoxPro table: date-time, binary character and memo fields holding zero bytes.
TEST(OracleFields, AllTypes) {
  TESSEL_NEED_FIXTURES("oracle");
  const json oracle = load_oracle("allTypes");
  test::ScratchDir dir;
  test::copy_fixtures(dir, {"allTypes.dbf", "allTypes.fpt", "allTypes.cdx"});
  test::DialogScope dialogs;
  test::Engine e;
  // The name has no extension and differs in case from the copied allTypes.dbf; opening must find
  // the file all the same.
  const TesselTable t = m_open(e, (dir / "ALLTYPES").string(), "");
  ASSERT_NE(t, 0u);
  const engine::Api& xb = engine::api();
  ASSERT_EQ(xb.d4top(t), 0);
  for (const json& rec : oracle.at("records")) {
    const json& v = rec.at("values");
    SCOPED_TRACE("record " + std::to_string(rec.at("recno").get<int>()));
    // Date digits run together and the time has separators, as in "2024022923:59:58": hours start
    // at 8, minutes at 11, seconds at 14.
    const std::string stamp = v.at("STAMP").get<std::string>();
    const double expect =
        static_cast<double>(
            *day_number(std::stoi(stamp.substr(0, 4)), std::stoi(stamp.substr(4, 2)), std::stoi(stamp.substr(6, 2)))) +
        *time_fraction(std::stoi(stamp.substr(8, 2)), std::stoi(stamp.substr(11, 2)), std::stoi(stamp.substr(14, 2)));
    EXPECT_DOUBLE_EQ(date_time_fetch_f1(t, "STAMP"), expect);
    EXPECT_EQ(test::text_of(fetch(t, "NAME")), latin1(v.at("NAME")));
    EXPECT_EQ(ifetch(t, "QTY"), v.at("QTY").get<int32_t>());
    EXPECT_EQ(int64fetch(t, "QTY"), v.at("QTY").get<int64_t>());
    EXPECT_DOUBLE_EQ(dfetch(t, "WEIGHT"), v.at("WEIGHT").get<double>());
    // Zero bytes inside a text are kept; at the ends they are trimmed like any other control.
    EXPECT_EQ(test::text_of(fetch(t, "CODE")), std::string(strlib::trimmed(latin1(v.at("CODE")))));
    // Null is handled first because latin1 would throw on it.
    const std::string blob = v.at("BLOB").is_null() ? "" : latin1(v.at("BLOB"));
    EXPECT_EQ(test::text_of(fetch(t, "BLOB")), std::string(strlib::trimmed(blob)));
    const std::string note = v.at("NOTE").is_null() ? "" : latin1(v.at("NOTE"));
    EXPECT_EQ(test::text_of(fetch(t, "NOTE")), std::string(strlib::trimmed(note)));
    xb.d4skip(t, 1);
  }
  EXPECT_TRUE(dialogs.dialog.shown.empty());
}

// Memo and date-time fields of the real table written, the table closed, and read back.
TEST(OracleFields, AllTypesWrittenAndReadBack) {
  TESSEL_NEED_FIXTURES();
  test::ScratchDir dir;
  test::copy_fixtures(dir, {"allTypes.dbf", "allTypes.fpt", "allTypes.cdx"});
  test::DialogScope dialogs;
  test::Engine e;
  const engine::Api& xb = engine::api();
  const std::string name = (dir / "allTypes.dbf").string();
  // A leap day two seconds before midnight: a slip in the calendar or in rounding would change the
  // day or the seconds.
  const double stamp = static_cast<double>(*day_number(2024, 2, 29)) + *time_fraction(23, 59, 58);
  const std::string long_memo = std::string(2000, 'L') + "\r\nend of a memo longer than its old blocks";
  // The explicit length of 10 is needed because a plain literal would end at its first zero byte.
  const std::string binary = std::string("\x01\0binary\0\xFE", 10);
  {
    const TesselTable t = m_open(e, name, "");
    ASSERT_NE(t, 0u);
    ASSERT_EQ(xb.d4top(t), 0);  // record 1
    replace(t, "NOTE", EngineText(long_memo));
    replace(t, "BLOB", EngineText(binary));
    date_time_replace_f1(t, "STAMP", stamp);
    replace(t, "NAME", "Written");
    ASSERT_EQ(xb.d4skip(t, 1), 0);  // record 2: the first record is written when it is left
    replace(t, "NOTE", "");
    // Record 2 is never left after its change, so closing the table has to write it.
    ASSERT_EQ(xb.d4close(t), 0);
  }
  const TesselTable t = m_open(e, name, "");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(xb.d4top(t), 0);
  EXPECT_EQ(test::text_of(fetch(t, "NOTE")), long_memo);
  // Reading trims the leading 0x01 and zero byte, which leaves 8 of the 10 bytes. The inner zero
  // stays, and so does 0xFE, which counts as above the blank.
  EXPECT_EQ(test::text_of(fetch(t, "BLOB")), std::string("binary\0\xFE", 8));
  EXPECT_DOUBLE_EQ(date_time_fetch_f1(t, "STAMP"), stamp);
  EXPECT_EQ(test::text_of(fetch(t, "NAME")), "Written");
  ASSERT_EQ(xb.d4skip(t, 1), 0);
  EXPECT_EQ(test::text_of(fetch(t, "NOTE")), "");
  // Only the memo of record 2 was replaced, so its name must still be the fixture's own.
  EXPECT_EQ(test::text_of(fetch(t, "NAME")), "Jbqcwwlzjwpapilzi");
  EXPECT_TRUE(dialogs.dialog.shown.empty());
}

}  // namespace
}  // namespace tessel::dbfutils
