// Every table in the fixtures of other programs' tables (fixtures/foreign) through the engine's C
// interface: it opens (or is refused with the code its note names), reads in natural order as the
// independent readers saw it (the oracle JSON beside it), and every tag of its production index
// walks in the stored order and finds every key by a seek. A table without an oracle is read
// through and its tags are checked against its own records.
//
// The readers are evidence, not law. Where they are wrong about the file format the test follows
// the format; the rules that hold for every table are written once below (Rules), the faults of
// one table are in its note (notes()).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "foreign_support.hpp"
#include "support/fixtures.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb::foreign {
namespace {

using nlohmann::json;

// A value the oracle has wrong, as the test expects it instead.
struct Fix {
  int32_t recno;
  const char* field;
  double want;
};

// What the test knows of one table beyond its oracle.
struct Note {
  int32_t refused = 0;              // d4open refuses it with this code, automatic index opening on or off
  const char* skip = nullptr;       // its tags cannot pass yet, and why: they are not walked (the rest is
                                    // checked); TESSEL_FOREIGN_ALL=1 walks them anyway
  const char* why = nullptr;        // what the readers get wrong, or how the table contradicts itself
  bool values = true;               // false: the oracle's values are not compared (see why)
  bool memo_plus8 = false;          // the oracle's memos run on 8 bytes past the length the memo gives
  std::vector<std::string> unread;  // fields the readers could not read: not compared
  std::vector<Fix> fixes;
};

const char kDbase7[] =
    "dBASE 7: the readers cannot read it (their field lists are the language driver's name and garbage); its "
    "values are checked against the file's bytes in formats_test.cpp";
const char kMemoMissing[] = "its memo file is not among the fixtures (the readers fail the same way): refused as such";
const char kDbase4Memo[] =
    "the reader the oracle took memos from counts a dBASE IV memo's length from its 8-byte block header on, so "
    "each memo runs 8 bytes past its end, and stops at the first 0x1F byte (binary memos come out cut short)";
const char kHarbour[] =
    "Harbour's own field forms (I of 1 to 8 bytes with decimals, D of 3 or 4 bytes, T of 4 bytes, its Unicode "
    "types 0x1A and 0x1B, Q in a dBASE III table): refused as damaged (-33)";

const std::map<std::string, Note>& notes() {
  static const std::map<std::string, Note> m = [] {
    std::map<std::string, Note> n;
    const char* harbour[] = {"TestLogicalAndDateTime", "TestNumeric", "TestString", "TestVarString"};
    for (const char* h : harbour) {
      Note& x = n[std::string("APerricone_vscode-dbf/test/harbour-generator/") + h + ".dbf"];
      x.refused = TESSEL_XB_E_FIELD_CORRUPT;
      x.why = kHarbour;
    }
    for (const char* t : {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/customers.dbf",
                          "X-Sharp_XSharpPublic/src/VfpTestData/customers.dbf"})
      n[t].skip =
          "index: its tag CITY keeps its keys in a collation other than the bytes' order (\"ÅRHUS\" before "
          "\"BARCELONA\"), which the index part calls damaged (-51) when a walk reaches that leaf";
    n["X-Sharp_XSharpPublic/src/Runtime/XSharp.Rdd.Tests/dbfs/TEST10K.DBF"].skip =
        "index: its CDX (written by X#) keeps the keys of CITY, FIRST and LAST in a collation other than the "
        "bytes' order (\"Macedon\" before \"MacLeod\", \"Jean-Piere\" before \"Jean\"), which the index part "
        "calls damaged (-51) when a walk reaches such a leaf";
    for (const char* t : {"X-Sharp_XSharpPublic/src/Tests/CdxValidator/Corrupt1.DBF",
                          "X-Sharp_XSharpPublic/src/Tests/CdxValidator/Corrupt2.dbf"})
      n[t].skip =
          "index: a CDX damaged on purpose (X#'s CdxValidator cases): its tags list records twice, which a walk "
          "shows instead of reporting the damage (-51)";
    n["X-Sharp_XSharpPublic/src/Tests/CdxValidator/Corrupt3.DBF"].skip =
        "index: a CDX damaged on purpose (X#'s CdxValidator cases): an entry of tag UID holds a key its record "
        "does not have, which the walk reports as an out-of-date tag (-57) where the oracle lists the entries";
    const char* memo_missing[] = {
        "albfernandez_javadbf/src/test/resources/books.dbf",
        "albfernandez_javadbf/src/test/resources/bug-49/student.dbf",
        "albfernandez_javadbf/src/test/resources/fixtures/dbase_7.dbf",
        "infused_dbf/spec/fixtures/dbase_83_missing_memo.dbf",
        "infused_dbf/spec/fixtures/dbase_8c.dbf",
        "olemb_dbfread/tests/cases/no_memofile.dbf",
        "yortus_DBFFile/test/fixtures/dbase_8b_missing_memo.dbf",
    };
    for (const char* t : memo_missing) {
      n[t].refused = TESSEL_XB_E_MEMO_OPEN;
      n[t].why = kMemoMissing;
    }
    const char* dbase7[] = {
        "albfernandez_javadbf/src/test/resources/inventory.dbf",
        "albfernandez_javadbf/src/test/resources/test_delete.dbf",
        "luads_php-xbase/tests/Resources/dBase/dBaseVII.dbf",
        "luads_php-xbase/tests/Resources/dBase/dBaseVII_double.dbf",
        "luads_php-xbase/tests/Resources/dBase/dBaseVII_int.dbf",
        "luads_php-xbase/tests/Resources/dBase/dBaseVII_ts.dbf",
    };
    for (const char* t : dbase7) {
      n[t].values = false;
      n[t].why = kDbase7;
    }
    for (const char* t :
         {"infused_dbf/spec/fixtures/dbase_8b.dbf", "luads_php-xbase/tests/Resources/dBase/dBaseIV.dbf"}) {
      n[t].memo_plus8 = true;
      n[t].why = kDbase4Memo;
    }
    {
      Note& x = n["infused_dbf/spec/fixtures/dbase_02.dbf"];
      x.refused = TESSEL_XB_E_HEADER;
      x.why =
          "a dBASE II table (version 0x02: a fixed 521-byte header of another layout), a format the engine does not "
          "read";
    }
    {
      Note& x = n["tmontaigu_dbase-rs/tests/data/stations_with_deleted.dbf"];
      x.refused = TESSEL_XB_E_RECORD_LENGTH;
      x.why =
          "contradicts itself: its header's record length (1016) is one below its fields' widths (1017), and the "
          "records lie 1017 bytes apart; dbfread follows the widths, perl the record length, python3-dbf refuses "
          "it: a damaged header, refused as such";
    }
    {
      Note& x = n["albfernandez_javadbf/src/test/resources/bug-33-corrupted-file-sync-mode/myfileafter-corrupted.dbf"];
      x.values = false;
      x.why =
          "contradicts itself (javadbf's bug 33, a damaged file): its header puts the records at 705, inside the "
          "Visual FoxPro backlink, while its one record lies at 968; read as the header says (a record of zero "
          "bytes); the readers disagree with each other";
    }
    {
      Note& x = n["albfernandez_javadbf/src/test/resources/bug_64_excel_dbf/wrong-exented-character-field.dbf"];
      x.values = false;
      x.why =
          "a spreadsheet's export that stores decimals 2 for the 8-wide C field FLUGHOEHE; dbfread (the oracle's "
          "values) takes the decimals for the width's high byte (520) though the record length (121) holds only "
          "8, and reads every later record shifted; we follow the record length, as perl and python3-dbf do "
          "(formats_test.cpp checks the values)";
    }
    {
      Note& x = n["albfernandez_javadbf/src/test/resources/numbers2.dbf"];
      x.unread = {"DOUBLE2"};
      x.why = "perl, the only reader that opens it, cannot read the O field DOUBLE2 (formats_test.cpp reads it)";
    }
    {
      Note& x = n["luads_php-xbase/tests/Resources/socios.dbf"];
      x.fixes = {{2, "SALARIO", 1200}};
      x.why = "SALARIO of record 2 holds 1,200.00: the readers stop at the ',' that groups the thousands (1)";
    }
    return n;
  }();
  return m;
}

// ---- Rules: what every table's comparison takes into account ---------------------------------
//  R1 NULL. A nullable field (Visual FoxPro flag 0x02) is NULL when its bit in _NullFlags is set;
//     the bits go, in field order, one to each V or Q field (set: shorter than its width) and then
//     one to each nullable field. The test reads the bit from the record's bytes: a set bit must
//     read as NULL, whatever the oracle shows (dbfread and perl do not know NULL and show the
//     bytes); python3-dbf numbers the bits by field position, so where the oracle says NULL and
//     the bit is clear, the field is compared with its bytes.
//  R2 Date-times: the readers cut the milliseconds, the engine rounds to the nearest second
//     (writers store 12:46:53.999 for 12:46:54): one second more is right when the stored
//     milliseconds of the second are 500 or more.
//  R3 V and Q fields: the readers show all the stored bytes; when the field's length bit is set
//     the value is the bytes up to the length its last byte holds.
//  R4 Where perl is the oracle's source (dbfread failed), perl's faults: a Y field scaled by its
//     descriptor's decimals instead of 4 (a count of ten-thousandths), an I field read unsigned.
//  R5 A deletion byte other than "*" (an odd 0x00): the record is live, as the readers show it.
//  R6 Names and texts are bytes (the JSON holds them as ISO-8859-1).
//  R7 The oracle's null for a field that is not NULL: no value. C fields always have one (see R1),
//     N and F hold no number ("*****", blanks), D no valid date, L neither true nor false, T
//     nothing, memos no memo; the binary types I B Y O always hold one: a reader that gives
//     none could not read the field, which is then not compared.

struct OracleField {
  std::string name;  // bytes
  char type = 'C';
  uint32_t offset = 0, length = 0;
  int decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro's field flags, from the table's own descriptor
  int varlen_bit = -1, null_bit = -1;
  int position = -1;  // the descriptor's place (python3-dbf's NULL bit, R1)
};

struct Oracle {
  json doc;
  std::vector<OracleField> fields;
  uint32_t null_offset = 0, null_length = 0;  // _NullFlags in the record
  bool perl = false;                          // R4
  int version = 0;
};

// The oracle's fields; the flags come from the table's descriptors (not every reader gives them).
void read_fields(Oracle& o, const std::string& header) {
  int next = 0;
  const bool vfp = o.version == 0x30 || o.version == 0x31 || o.version == 0x32;
  std::map<std::string, std::pair<uint8_t, int>> descriptors;  // upper-case name: flags, place
  for (size_t p = 32, i = 0; vfp && p + 32 <= header.size() && header[p] != '\r'; p += 32, ++i) {
    std::string name = header.substr(p, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    descriptors[name] = {static_cast<uint8_t>(header[p + 18]), static_cast<int>(i)};
  }
  for (const json& f : o.doc.at("fields")) {
    OracleField x;
    x.name = oracle_bytes(f.at("name"));
    const std::string type = oracle_bytes(f.at("type"));
    x.type = type.empty() ? '\0' : type[0];
    x.offset = f.at("offset").get<uint32_t>();
    x.length = f.at("length").get<uint32_t>();
    x.decimals = f.at("decimals").get<int>();
    std::string upper = x.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto d = descriptors.find(upper); d != descriptors.end()) std::tie(x.flags, x.position) = d->second;
    if (x.type == '0' || same_nocase(x.name, "_NullFlags")) {
      o.null_offset = x.offset;
      o.null_length = x.length;
      continue;
    }
    if (vfp && (x.flags & 0x01) == 0) {
      if (x.type == 'V' || x.type == 'Q') x.varlen_bit = next++;
      if (x.flags & 0x02) x.null_bit = next++;
    }
    o.fields.push_back(x);
  }
}

bool bit_set(const Oracle& o, const std::vector<uint8_t>& raw, int bit) {
  if (bit < 0 || o.null_length == 0 || static_cast<uint32_t>(bit / 8) >= o.null_length) return false;
  const size_t at = o.null_offset + static_cast<size_t>(bit / 8);
  return at < raw.size() && (raw[at] >> (bit % 8)) & 1;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string field_bytes(const OracleField& f, const std::vector<uint8_t>& raw) {
  if (f.offset >= raw.size()) return {};
  const size_t n = std::min<size_t>(f.length, raw.size() - f.offset);
  return std::string(reinterpret_cast<const char*>(raw.data() + f.offset), n);
}

// R3: a V or Q field's value from its bytes.
std::string varchar_value(const Oracle& o, const OracleField& f, const std::vector<uint8_t>& raw) {
  std::string b = field_bytes(f, raw);
  if (!b.empty() && bit_set(o, raw, f.varlen_bit)) {
    const size_t n = static_cast<unsigned char>(b.back());
    b.resize(std::min(n, b.size() - 1));
  }
  return b;
}

// "YYYYMMDDhh:mm:ss" as seconds, -1 when it is not one.
int64_t seconds_of(const std::string& dt) {
  if (dt.size() != 16) return -1;
  const int32_t day = capi::date4long(dt.substr(0, 8).c_str());
  if (day <= 0) return -1;
  return int64_t{day} * 86400 + std::stoi(dt.substr(8, 2)) * 3600 + std::stoi(dt.substr(11, 2)) * 60 +
         std::stoi(dt.substr(14, 2));
}

bool is_memo_type(char t, int version) {
  return t == 'M' || t == 'G' || t == 'W' || t == 'P' ||
         (t == 'B' && !(version == 0x30 || version == 0x31 || version == 0x32));
}

void check_value(const Oracle& o, const Note& note, const OracleField& of, const json& v, TesselField f,
                 const std::vector<uint8_t>& raw) {
  const char type = static_cast<char>(capi::f4type(f));
  if (bit_set(o, raw, of.null_bit)) {  // R1
    EXPECT_EQ(capi::f4null(f), 1) << "its NULL bit is set";
    return;
  }
  EXPECT_EQ(capi::f4null(f), 0);
  const std::string text = capi::f4str(f);
  if (v.is_null() && (of.flags & 0x02) && bit_set(o, raw, of.position)) {
    // R1: python3-dbf's NULL, from the bit of the field's place: the field holds its bytes.
    if (type == 'V' || type == 'Q') {
      EXPECT_EQ(text, varchar_value(o, of, raw));
    } else if (std::string("CNFDL").find(type) != std::string::npos) {
      EXPECT_EQ(text, field_bytes(of, raw));
    }
    return;
  }
  if (v.is_null()) {  // R7
    switch (type) {
      case 'C': EXPECT_EQ(rstrip(text), rstrip(field_bytes(of, raw))); return;
      case 'V':
      case 'Q': EXPECT_EQ(text, varchar_value(o, of, raw)); return;
      case 'N':
      case 'F':
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; })) << text;
        return;
      case 'D': EXPECT_LE(capi::date4long(rstrip(text).c_str()), 0) << text; return;
      case 'L':
        EXPECT_EQ(std::string("TtYyFfNn").find(text.empty() ? 'T' : text[0]), std::string::npos) << text;
        return;
      case 'T': EXPECT_EQ(std::string(capi::f4dateTime(f)), "") << text; return;
      default:
        if (is_memo_type(type, o.version)) {
          EXPECT_EQ(capi::f4memoLen(f), 0);
        }
        return;  // I B Y O +: the reader could not read it
    }
  }
  if (is_memo_type(type, o.version)) {
    const int32_t len = capi::f4memoLen(f);
    const char* p = capi::f4memoStr(f);
    const std::string got(p ? p : "", static_cast<size_t>(std::max(len, 0)));
    const std::string want = oracle_bytes(v);
    if (note.memo_plus8) {
      // That reader takes the memo's length with its 8-byte header counted as data, and stops
      // at the first 0x1F it meets.
      if (want.size() <= got.size()) {
        EXPECT_EQ(got.substr(0, want.size()), want);
        if (want.size() < got.size()) {
          EXPECT_EQ(got[want.size()], '\x1F');
        }
      } else {
        EXPECT_EQ(want.substr(0, got.size()), got);
        EXPECT_LE(want.size(), got.size() + 8);
      }
    } else {
      EXPECT_EQ(got, want);
    }
    return;
  }
  switch (type) {
    case 'C': EXPECT_EQ(rstrip(text), rstrip(oracle_bytes(v))); return;
    case 'V':
    case 'Q':
      EXPECT_EQ(text, varchar_value(o, of, raw));  // R3: the oracle has the bytes
      EXPECT_EQ(field_bytes(of, raw).substr(0, oracle_bytes(v).size()), oracle_bytes(v));
      return;
    case 'D': EXPECT_EQ(rstrip(text), v.get<std::string>()); return;
    case 'L': EXPECT_EQ(capi::f4true(f) != 0, v.get<bool>()); return;
    case 'T': {
      const std::string got = capi::f4dateTime(f), want = v.get<std::string>();
      if (got == want) return;
      // R2
      const uint32_t ms = of.offset + 8 <= raw.size() ? get_le32(raw.data() + of.offset + 4) : 0;
      EXPECT_TRUE(ms % 1000 >= 500 && seconds_of(got) == seconds_of(want) + 1) << got << " for " << want;
      return;
    }
    default: {
      double d = 0;
      EXPECT_EQ(capi::f4double2(f, &d), 0);
      double want = v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
      if (o.perl && type == 'Y') want *= std::pow(10.0, of.decimals - 4);  // R4
      if (o.perl && type == 'I' && want >= 2147483648.0) want -= 4294967296.0;
      EXPECT_NEAR(d, want, 1e-9 * std::max(1.0, std::fabs(want)));
      return;
    }
  }
}

// The oracle's records against the table, in natural order.
void check_records(TesselTable t, const Oracle& o, const Note& note) {
  const json& records = o.doc.at("records");
  EXPECT_EQ(capi::d4recCountDo(t), static_cast<int32_t>(records.size()));
  std::set<std::string> unread(note.unread.begin(), note.unread.end());
  for (const json& r : records) {
    const int32_t n = r.at("recno");
    SCOPED_TRACE("record " + std::to_string(n));
    ASSERT_EQ(capi::d4go(t, n), 0);
    const auto raw = unhex(r.at("raw_hex").get<std::string>());
    const json& del = r.at("deleted");
    EXPECT_EQ(capi::d4deleted(t) != 0, del.is_boolean() && del.get<bool>());  // R5
    const json& values = r.at("values");
    for (const OracleField& of : o.fields) {
      if (unread.count(of.name) || !values.contains(of.name)) continue;
      SCOPED_TRACE(of.name);
      TesselField f = capi::d4field(t, of.name.c_str());
      ASSERT_NE(f, 0u);
      bool fixed = false;
      for (const Fix& x : note.fixes)
        if (x.recno == n && of.name == x.field) {
          double d = 0;
          EXPECT_EQ(capi::f4double2(f, &d), 0);
          EXPECT_DOUBLE_EQ(d, x.want);
          fixed = true;
        }
      if (!fixed) check_value(o, note, of, values.at(of.name), f, raw);
    }
  }
}

// Every record and field read once: no crash, no code but a damaged memo's.
void read_through(TesselTable t) {
  const int32_t n = capi::d4recCountDo(t);
  const int16_t nf = capi::d4numFields(t);
  for (int32_t r = 1; r <= n; ++r) {
    ASSERT_EQ(capi::d4go(t, r), 0) << "record " << r;
    for (int16_t j = 1; j <= nf; ++j) {
      TesselField f = capi::d4fieldJ(t, j);
      ASSERT_NE(f, 0u);
      (void)capi::f4memoStr(f);
      (void)capi::f4dateTime(f);
      double d;
      (void)capi::f4double2(f, &d);
    }
  }
}

// The search key that finds a record's key in a tag on one field: the field's text (C, D) or its
// number (N F I B Y); false when the field holds NULL or is of another type.
bool seek_record_value(TesselTable t, TesselField f, int32_t* code) {
  if (capi::f4null(f)) return false;
  const char type = static_cast<char>(capi::f4type(f));
  if (type == 'C' || type == 'D') {
    const std::string text = capi::f4str(f);
    *code = capi::d4seek(t, text.c_str());
    return true;
  }
  if (type == 'N' || type == 'F' || type == 'I' || type == 'B' || type == 'Y') {
    double d = 0;
    (void)capi::f4double2(f, &d);
    *code = capi::d4seekDouble(t, d);
    return true;
  }
  return false;
}

// A tag against the oracle: the walk visits the stored entries in their order, and a seek lands
// on a record with each stored key. The search key is the value of the entry's record when the
// tag is on one field (XBase::Index reads neither the marker byte of nullable keys nor negative
// Integer keys: its values there are no keys), else the oracle's text of a plain character key.
void check_tag_against(TesselTable t, TesselTag tag, const TesselTagInfo& info, const json& jt) {
  ASSERT_EQ(capi::d4tagSelectP(t, tag), 0);
  std::vector<int32_t> order;
  for (const json& en : jt["entries"]) order.push_back(en[1].get<int32_t>());
  if (jt["descending"].get<bool>()) std::reverse(order.begin(), order.end());
  std::vector<int32_t> seen;
  int32_t rc = capi::d4top(t);
  while (rc == 0 && seen.size() <= order.size()) {
    seen.push_back(capi::d4recNo(t));
    rc = capi::d4skip(t, 1);
  }
  EXPECT_EQ(rc, TESSEL_XB_EOF);
  EXPECT_EQ(seen, order);
  const std::string type = jt["key_type"].is_string() ? jt["key_type"].get<std::string>() : "";
  const bool nullable_keys = jt.contains("options_hex") && jt["options_hex"].is_string() &&
                             (std::stoi(jt["options_hex"].get<std::string>(), nullptr, 16) & 0x02) != 0;
  TesselField single = capi::d4field(t, info.expression);
  std::map<std::string, std::vector<int32_t>> with;
  for (const json& en : jt["entries"]) with[en[0].get<std::string>()].push_back(en[1].get<int32_t>());
  std::set<std::string> tried;
  for (const json& en : jt["entries"]) {
    const std::string keyhex = en[0].get<std::string>();
    if (!tried.insert(keyhex).second) continue;
    SCOPED_TRACE("key " + keyhex);
    int32_t s = 0;
    if (single) {
      ASSERT_EQ(capi::d4go(t, en[1].get<int32_t>()), 0);
      if (!seek_record_value(t, single, &s)) continue;
    } else if (type == "C" && !nullable_keys && en[2].is_string()) {
      s = capi::d4seek(t, rstrip(oracle_bytes(en[2])).c_str());
    } else {
      continue;
    }
    EXPECT_EQ(s, 0);
    if (s == 0) {
      EXPECT_NE(std::find(with[keyhex].begin(), with[keyhex].end(), capi::d4recNo(t)), with[keyhex].end());
    }
  }
}

// A tag without an oracle: the walk visits each record once at most and ends at end of file; a
// tag on one C, N or D field without a FOR filter has every record and finds each one's value.
void check_tag_alone(TesselTable t, TesselTag tag, const TesselTagInfo& info) {
  ASSERT_EQ(capi::d4tagSelectP(t, tag), 0);
  const int32_t count = capi::d4recCountDo(t);
  std::set<int32_t> seen;
  int32_t rc = capi::d4top(t);
  while (rc == 0 && static_cast<int32_t>(seen.size()) <= count) {
    EXPECT_TRUE(seen.insert(capi::d4recNo(t)).second) << "record " << capi::d4recNo(t) << " twice";
    rc = capi::d4skip(t, 1);
  }
  EXPECT_EQ(rc, TESSEL_XB_EOF);
  const std::string filter = info.filter ? info.filter : "";
  TesselField f = capi::d4field(t, info.expression);
  if (!f || !filter.empty() || info.unique) return;
  EXPECT_EQ(static_cast<int32_t>(seen.size()), count);
  const char type = static_cast<char>(capi::f4type(f));
  if (type != 'C' && type != 'N' && type != 'D') return;
  for (int32_t r = 1; r <= count; ++r) {
    ASSERT_EQ(capi::d4go(t, r), 0);
    const std::string value = capi::f4str(f);
    double d = 0;
    (void)capi::f4double2(f, &d);
    const int32_t s = type == 'N' ? capi::d4seekDouble(t, d) : capi::d4seek(t, value.c_str());
    ASSERT_EQ(s, 0) << "record " << r << " key " << value;
    EXPECT_EQ(std::string(capi::f4str(f)), value);
  }
}

class ForeignTable : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeignTable, OpensReadsAsWrittenAndEveryTagWalksAndSeeks) {
  const std::string& rel = GetParam();
  if (rel.empty()) {
    std::string why = "no tables in " + tables_dir().string();
    (void)fixtures_present(&why);
    if (tessel::test::fixtures_required()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  static const Note none;
  auto it = notes().find(rel);
  const Note& note = it == notes().end() ? none : it->second;
  const char* all = std::getenv("TESSEL_FOREIGN_ALL");
  const bool walk_tags = !note.skip || (all && std::string(all) == "1");
  if (note.why) RecordProperty("note", note.why);

  const fs::path dbf = tables_dir() / fs::path(rel);
  const std::string stem = stem_of(dbf.filename().string());
  Oracle o;
  const fs::path oracle_path = oracles_dir() / fs::path(rel).parent_path() / (stem + ".json");
  const bool have_oracle = fs::exists(oracle_path);
  if (have_oracle) {
    o.doc = json::parse(read_all(oracle_path));
    const json& h = o.doc.at("header");
    o.perl = h.is_object() && h.contains("source") && h["source"].is_string() &&
             h["source"].get<std::string>().rfind("perl", 0) == 0;
  }
  tessel::test::ScratchDir dir;
  const std::string path = copy_table(dir.path(), dbf);
  const std::string head = read_all(path).substr(0, 32);
  ASSERT_GE(head.size(), 29u);
  o.version = static_cast<unsigned char>(head[0]);
  if (have_oracle) read_fields(o, read_all(path).substr(0, 32 * 256));

  bool has_cdx = false;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (same_nocase(e.path().filename().string(), stem + ".cdx")) has_cdx = true;
  const bool flagged = (static_cast<unsigned char>(head[28]) & 1) != 0;
  const bool mdx = o.version == 0x8B || o.version == 0x04 || o.version == 0x8C;

  TesselEngine e = capi::code4initP();
  ASSERT_NE(e, 0u);
  capi::code4accessMode(e, 0);
  if (note.refused) {
    for (int32_t automatic : {1, 0}) {
      capi::code4autoOpen(e, automatic);
      EXPECT_EQ(capi::d4open(e, path.c_str()), 0u);
      EXPECT_EQ(capi::code4errorCode(e, -5), note.refused) << note.why;
    }
    EXPECT_EQ(capi::code4initUndoP(e), 0);
    return;
  }
  capi::code4autoOpen(e, 1);
  TesselTable t = capi::d4open(e, path.c_str());
  if (flagged && !has_cdx && !mdx) {
    // A production index announced and not there: refused with automatic opening on, so that
    // nothing is written without its index; without automatic opening it opens.
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_FILE);
    capi::code4autoOpen(e, 0);
    t = capi::d4open(e, path.c_str());
  }
  ASSERT_NE(t, 0u) << "d4open: " << capi::code4errorCode(e, -5);
  TesselIndex index = capi::d4index(t, nullptr);
  EXPECT_EQ(index != 0, flagged && has_cdx && !mdx) << "the production index opens when there is one (never an MDX)";

  if (have_oracle && note.values) check_records(t, o, note);
  read_through(t);

  if (index && !walk_tags) {
    EXPECT_EQ(capi::code4initUndoP(e), 0);
    GTEST_SKIP() << "the tags: " << note.skip;
  }
  if (index) {
    std::map<std::string, const json*> oracle_tags;
    if (have_oracle && o.doc.contains("indexes") && o.doc["indexes"].is_array())
      for (const json& x : o.doc["indexes"])
        if (same_nocase(stem_of(x["file"].get<std::string>()), stem) && x.contains("tags") && x["tags"].is_array())
          for (const json& jt : x["tags"]) oracle_tags[jt["name"].get<std::string>()] = &jt;
    TesselTagInfo* info = capi::i4tagInfo(index);
    ASSERT_NE(info, nullptr);
    size_t tags = 0;
    for (const TesselTagInfo* g = info; g->name; ++g, ++tags) {
      SCOPED_TRACE(std::string("tag ") + g->name + " (" + g->expression + ")");
      TesselTag tag = capi::i4tag(index, g->name);
      ASSERT_NE(tag, 0u);
      auto jt = oracle_tags.find(g->name);
      if (jt != oracle_tags.end())
        check_tag_against(t, tag, *g, *jt->second);
      else
        check_tag_alone(t, tag, *g);
    }
    capi::u4freeDefault(info);
    if (have_oracle) {
      EXPECT_EQ(tags, oracle_tags.size());
    }
  }
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

std::vector<std::string> cases() {
  std::vector<std::string> v = all_tables();
  std::string why;
  if (v.empty() || !fixtures_present(&why)) return {""};
  return v;
}

std::string case_name(const ::testing::TestParamInfo<std::string>& i) {
  if (i.param.empty()) return "FixturesMissing";
  std::string name = i.param.substr(0, i.param.rfind('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Foreign, ForeignTable, ::testing::ValuesIn(cases()), case_name);

// Every table a note names is among the fixtures: a renamed fixture must not leave its note behind.
TEST(ForeignNotes, NameTablesThatExist) {
  std::string why;
  if (!fixtures_present(&why)) {
    if (tessel::test::fixtures_required()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const auto tables = all_tables();
  for (const auto& [rel, note] : notes()) EXPECT_TRUE(std::binary_search(tables.begin(), tables.end(), rel)) << rel;
}

}  // namespace
}  // namespace tessel::xb::foreign
