// Index keys against field reads: for N, F, B, Y, I, D and T fields holding edge values (blanks,
// "1,5", "****", NaN and infinities, dates outside the calendar, extremes, NULL), every key of a
// tag on the field is the key of the value the field read (f4double2) gives for its record, both
// for the field alone and for an expression over it; and a seek by that value, or by the
// field's own text, finds a record with that key. An I field alone is keyed in the 4-byte
// Integer form; a nullable field alone with the NULL marker byte (NULL: all 0x00, never found
// by a seek).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/cdx/cdx_format.hpp"
#include "xbase/cdx/index_io.hpp"
#include "xbase/dbf/dbf_record.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/index/index_table.hpp"
#include "xbase/util/bytes.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes le32(int32_t v) {
  Bytes b(4);
  put_le32(b.data(), static_cast<uint32_t>(v));
  return b;
}
Bytes le64(int64_t v) {
  Bytes b(8);
  put_le64(b.data(), static_cast<uint64_t>(v));
  return b;
}
Bytes dbl(double v) {
  Bytes b(8);
  put_le_double(b.data(), v);
  return b;
}
Bytes stamp(uint32_t day, uint32_t ms) {
  Bytes b(8);
  put_le32(b.data(), day);
  put_le32(b.data() + 4, ms);
  return b;
}

// Edge values of N and F fields, 12 wide with 2 decimals.
const std::vector<Bytes> kNumberTexts = {
    text("            "), text("         1,5"),        text("        ****"),  text("************"),
    text("       -3.25"), text("0   .       "),        text("       - 7  "),  text("      1.5e3 "),
    text("       12abc"), text("         .5 "),        text("       -0.00"),  text("999999999.99"),
    text("-99999999.99"), text(std::string(12, '\0')), text("\t 42        "), text("  1e999     "),
};

struct Column {
  FieldDef def;
  std::vector<Bytes> values;  // cycled over the records
};

std::vector<Column> columns() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  return {
      {{"NUM", 'N', 12, 2}, kNumberTexts},
      {{"FLT", 'F', 12, 2}, kNumberTexts},
      {{"DBL", 'B', 8, 2},
       {dbl(0), dbl(1.5), dbl(kNaN), dbl(-kNaN), dbl(kInf), dbl(-kInf), dbl(-0.0),
        dbl(std::numeric_limits<double>::max()), dbl(std::numeric_limits<double>::lowest()),
        dbl(std::numeric_limits<double>::denorm_min()), dbl(-1e-300)}},
      {{"CUR", 'Y', 8, 4},
       {le64(0), le64(15000), le64(-1), le64(std::numeric_limits<int64_t>::min()),
        le64(std::numeric_limits<int64_t>::max())}},
      {{"INT", 'I', 4, 0},
       {le32(0), le32(-1), le32(std::numeric_limits<int32_t>::min()), le32(std::numeric_limits<int32_t>::max())}},
      {{"DAY", 'D', 8, 0},
       {text("        "), text("19610523"), text("20010229"), text("00000101"), text("00010101"), text("99991231"),
        text("2005031 "), text("abcdefgh"), text(std::string(8, '\0')), text("99999999"), text("20001301")}},
      {{"STAMP", 'T', 8, 0},
       {stamp(0, 0), stamp(0, 5000), stamp(0x20202020u, 0x20202020u), stamp(2453445, 29109000), stamp(kFirstDay - 1, 0),
        stamp(kFirstDay, 0), stamp(kLastDay, 86399999), stamp(0x7FFFFFFFu, 86399999), stamp(0xFFFFFFFFu, 0),
        stamp(2453445, 2 * 86400000u), stamp(2453445, static_cast<uint32_t>(-1000))}},
      // A nullable field: every second record holds NULL over the number its bytes keep.
      {{"NUL", 'N', 12, 2, true},
       {text("       12.00"), text("       12.00"), text("         1,5"), text("         1,5")}},
  };
}

// The table file: a Visual FoxPro table whose records hold the columns' values, cycled.
std::string write_table(const tessel::test::ScratchDir& dir, const std::vector<Column>& cols, uint32_t* count) {
  std::vector<FieldDef> defs;
  size_t n = 0;
  for (const Column& c : cols) {
    defs.push_back(c.def);
    n = std::max(n, c.values.size());
  }
  DbfLayout layout;
  EXPECT_TRUE(layout_for_create(defs, Compat::kVfp, &layout).ok());
  layout.header.record_count = static_cast<uint32_t>(n);
  Bytes file = build_dbf_header(layout);
  file.resize(layout.header.header_length, 0);
  for (size_t r = 0; r < n; ++r) {
    Bytes rec(layout.header.record_length);
    blank_record(layout, rec.data());
    for (size_t i = 0; i < cols.size(); ++i) {
      const DbfField& f = layout.user_field(layout.find(cols[i].def.name));
      const Bytes& v = cols[i].values[r % cols[i].values.size()];
      EXPECT_EQ(v.size(), f.width) << f.name;
      std::memcpy(rec.data() + f.offset, v.data(), std::min<size_t>(v.size(), f.width));
      if (cols[i].def.nullable && r % 2 == 1) {
        uint32_t at;
        uint8_t mask;
        EXPECT_TRUE(null_bit_at(layout, f, &at, &mask));
        rec[at] = static_cast<uint8_t>(rec[at] | mask);
      }
    }
    file.insert(file.end(), rec.begin(), rec.end());
  }
  file.push_back(kDbfEndOfFile);
  std::string path = (dir / "keys.dbf").string();
  test::write_file(path, file);
  *count = static_cast<uint32_t>(n);
  return path;
}

Bytes key_of(double v) {
  Bytes k(8);
  cdx::encode_double_key(v, k.data());
  return k;
}

// The key a tag on the field alone (alone) or on an expression over it holds for a value.
Bytes key_for(const Column& c, bool alone, bool null, double v) {
  if (alone && c.def.type == 'I') {
    Bytes k(4);
    cdx::encode_integer_key(static_cast<int32_t>(v), k.data());
    return k;
  }
  if (alone && c.def.nullable) {
    if (null) return Bytes(9, 0);
    Bytes k = key_of(v);
    k.insert(k.begin(), cdx::kKeyValueMarker);
    return k;
  }
  return key_of(v);
}

TEST(KeysAgreeWithFieldReads, EveryKeyIsTheKeyOfItsRecordsFieldRead) {
  const std::vector<Column> cols = columns();
  tessel::test::ScratchDir dir;
  uint32_t count = 0;
  const std::string path = write_table(dir, cols, &count);

  // Two tags a column: the field alone and an expression over it (the evaluator's own path).
  std::vector<std::string> names, exprs;
  for (const Column& c : cols) {
    names.push_back(c.def.name);
    exprs.push_back(c.def.name);
    names.push_back(c.def.name + "0");
    exprs.push_back(c.def.name + "+0");
  }
  std::vector<TesselTagInfo> tags;
  for (size_t i = 0; i < names.size(); ++i) tags.push_back({names[i].c_str(), exprs[i].c_str(), nullptr, 0, 0});
  tags.push_back({nullptr, nullptr, nullptr, 0, 0});

  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u);
  ASSERT_NE(capi::i4create(t, nullptr, tags.data()), 0u) << capi::code4errorCode(e, -5);

  // What the field reads give, record by record.
  std::map<std::string, std::vector<double>> read;
  std::map<std::string, std::vector<std::string>> texts;
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_EQ(capi::d4go(t, static_cast<int32_t>(r)), 0);
    for (const Column& c : cols) {
      TesselField f = capi::d4field(t, c.def.name.c_str());
      double v = -12345;
      ASSERT_EQ(capi::f4double2(f, &v), 0);
      read[c.def.name].push_back(v);
      texts[c.def.name].push_back(capi::f4str(f));
    }
  }
  // The few readings the fault was about, so that the cases stay what they claim.
  EXPECT_EQ(read["NUM"][1], 1.5);
  EXPECT_TRUE(std::isnan(read["DBL"][2]));
  EXPECT_EQ(read["DBL"][4], std::numeric_limits<double>::infinity());
  EXPECT_EQ(read["NUL"][0], 12);
  EXPECT_EQ(read["NUL"][1], 0);  // NULL

  // A seek by the field read's value (and, for N and F, by the field's text when that is a
  // number read whole) finds a record with the same key: the record itself or one of its
  // equals. A text that is no number, or more than one, is refused as a search key.
  const std::set<std::string> not_numbers = {"        ****", "************",  "0   .       ", "       - 7  ",
                                             "       12abc", "\t 42        ", "  1e999     "};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& field = cols[i / 2].def.name;
    TesselTag tag = capi::d4tag(t, names[i].c_str());
    ASSERT_NE(tag, 0u) << names[i];
    ASSERT_EQ(capi::d4tagSelectP(t, tag), 0);
    TesselField f = capi::d4field(t, field.c_str());
    for (uint32_t r = 1; r <= count; ++r) {
      const double v = read[field][r - 1];
      auto found_same_key = [&](int32_t code, const char* how) {
        ASSERT_EQ(code, 0) << names[i] << " record " << r << " by " << how;
        double w = 0;
        capi::f4double2(f, &w);
        EXPECT_EQ(key_of(w), key_of(v)) << names[i] << " record " << r << " found " << capi::d4recNo(t);
      };
      if (cols[i / 2].def.nullable && r % 2 == 0 && i % 2 == 0) {
        EXPECT_NE(capi::d4seekDouble(t, v), 0) << names[i] << " record " << r << ": a seek found NULL";
        continue;
      }
      if (std::isfinite(v)) found_same_key(capi::d4seekDouble(t, v), "value");
      if (field != "NUM" && field != "FLT") continue;
      const std::string& text = texts[field][r - 1];
      if (not_numbers.count(text)) {
        EXPECT_EQ(capi::d4seek(t, text.c_str()), TESSEL_XB_E_ARGUMENT) << names[i] << " '" << text << "'";
      } else {
        found_same_key(capi::d4seek(t, text.c_str()), "text");
      }
    }
  }
  ASSERT_EQ(capi::d4close(t), 0);
  capi::code4initUndoP(e);

  // The keys as the file holds them, tag by tag.
  Bytes dbf = test::read_file(path), cdx = test::read_file(dir / "keys.cdx");
  DbfLayout layout;
  ASSERT_TRUE(parse_dbf_header(dbf, dbf.size(), &layout).ok());
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<MemoryIndexFile>(cdx), "keys", record_layout(layout), true, ix), Status());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& field = cols[i / 2].def.name;
    IndexTag* tag = ix->find_tag(names[i]);
    ASSERT_NE(tag, nullptr) << names[i];
    std::map<uint32_t, Bytes> keys;
    TagCursor c(*tag);
    for (Status s = c.top(); s.ok() && c.on_entry() && keys.size() <= count; s = c.next())
      keys[c.recno()] = Bytes(c.key().begin(), c.key().end());
    ASSERT_EQ(keys.size(), count) << names[i];
    for (uint32_t r = 1; r <= count; ++r) {
      const double v = read[field][r - 1];
      // field + 0: a number plus 0; a date plus 0 days, the blank date staying blank.
      const double want = i % 2 == 0 ? v : v + 0.0;
      EXPECT_EQ(keys[r], key_for(cols[i / 2], i % 2 == 0, cols[i / 2].def.nullable && r % 2 == 0, want))
          << names[i] << " record " << r << ": " << test::hex(texts[field][r - 1]) << " reads " << v;
    }
  }
}

}  // namespace
}  // namespace tessel::xb
