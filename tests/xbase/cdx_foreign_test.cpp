// CDX files other programs wrote (Visual FoxPro and Clipper-family tables kept as test data by
// other open-source projects, ../shared/fixtures/foreign): every tag opens, every record's key
// as we compute it is the key the file holds for it (so our Integer, nullable and character
// key forms are the writer's), the walk is in stored order both ways, and a seek for every key
// stored lands on the first record with it. Through the C interface: seeks of Integer tags by
// number and by the number's text, of nullable tags without the marker byte, and the tags of
// foreign files kept up to date when records change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/cdx/cdx_format.hpp"
#include "xbase/cdx/index_io.hpp"
#include "xbase/dbf/dbf_record.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::xb {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path foreign_dir() { return tessel::test::fixtures_dir().parent_path() / "foreign"; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file beside `like` whose name differs only in case and extension; empty when none.
fs::path beside(const fs::path& like, const std::string& ext) {
  for (const auto& e : fs::directory_iterator(like.parent_path()))
    if (lower(e.path().stem().string()) == lower(like.stem().string()) && lower(e.path().extension().string()) == ext)
      return e.path();
  return {};
}

// Every CDX of the foreign fixtures that has a table of its own name, as a path relative to
// the foreign folder.
std::vector<std::string> foreign_indexes() {
  std::vector<std::string> out;
  if (!fs::is_directory(foreign_dir())) return out;
  for (const auto& e : fs::recursive_directory_iterator(foreign_dir())) {
    if (!e.is_regular_file() || lower(e.path().extension().string()) != ".cdx") continue;
    if (beside(e.path(), ".dbf").empty()) continue;
    out.push_back(fs::relative(e.path(), foreign_dir()).generic_string());
  }
  std::sort(out.begin(), out.end());
  return tessel::test::fixture_params(out, "../foreign");
}

// A table file's records for the index: the engine's own header reader and record layout.
class FileRecords final : public RecordSource {
 public:
  explicit FileRecords(const fs::path& dbf) : bytes_(test::read_file(dbf)) {
    ok_ = parse_dbf_header(bytes_, bytes_.size(), &dbf_).ok();
    if (ok_) layout_ = record_layout(dbf_);
  }
  bool ok() const { return ok_; }
  const RecordLayout& layout() const { return layout_; }
  uint32_t count() const {
    const size_t room = (bytes_.size() - dbf_.header.header_length) / std::max<size_t>(1, dbf_.header.record_length);
    return static_cast<uint32_t>(std::min<size_t>(dbf_.header.record_count, room));
  }
  std::span<const uint8_t> record(uint32_t r) const {
    return std::span<const uint8_t>(bytes_).subspan(
        dbf_.header.header_length + size_t{r - 1} * dbf_.header.record_length, dbf_.header.record_length);
  }
  Status scan(const Visit& visit) override {
    for (uint32_t r = 1; r <= count(); ++r) XB_TRY(visit(BufferRecordView(layout_, record(r), r)));
    return {};
  }

 private:
  Bytes bytes_;
  DbfLayout dbf_;
  RecordLayout layout_;
  bool ok_ = false;
};

// What the files hold that this test's rule cannot pass, by "file tag" ("file *": every tag
// of the file), with the reason. The
// CdxValidator files were damaged on purpose by the project that keeps them: for them only a
// status (never a crash) is asked.
const std::map<std::string, std::string> kKnownDifferences = {
    // The tag's keys follow a collation of their writer's, not byte order (ÅRHUS before
    // BARCELONA, Macedon before MacLeod, Jean-Piere before Jean): the walk ends in
    // kIndexCorrupt where the order breaks.
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.Rdd.Tests/dbfs/TEST10K.CDX CITY", "keys in a collation order"},
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.Rdd.Tests/dbfs/TEST10K.CDX FIRST", "keys in a collation order"},
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.Rdd.Tests/dbfs/TEST10K.CDX LAST", "keys in a collation order"},
    // Out of date as kept: the tag holds no entries for the table's 8 records; the tags of
    // issue115 hold 1 entry for the table's 9 records.
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/Categories.CDX CATEGORYID", "empty tag of a full table"},
    {"luads_php-xbase/tests/Resources/foxpro/issue115.cdx COD", "1 entry for 9 records"},
    {"luads_php-xbase/tests/Resources/foxpro/issue115.cdx DENUMIRE", "1 entry for 9 records"},
    // Contradicts its table in every tag: CUSTOMERID holds none of the 91 records, REGION
    // files records 11 to 13 (NULL in the table) under the key of record 10 ("BC"), CITY keeps
    // a collation order (ÅRHUS before BARCELONA).
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/Customers.CDX *", "out of date, written in a collation"},
    {"X-Sharp_XSharpPublic/src/VfpTestData/Customers.CDX *", "out of date, written in a collation"},
};

bool damaged_on_purpose(const std::string& file) { return file.find("/CdxValidator/") != std::string::npos; }

class ForeignCdx : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeignCdx, KeysWalksAndSeeksAgreeWithTheFile) {
  TESSEL_NEED_FIXTURES("../foreign");
  const fs::path cdx_path = foreign_dir() / GetParam();
  FileRecords table(beside(cdx_path, ".dbf"));
  ASSERT_TRUE(table.ok());
  std::unique_ptr<CdxIndex> ix;
  Status opened = CdxIndex::open(std::make_unique<MemoryIndexFile>(test::read_file(cdx_path)), cdx_path.stem().string(),
                                 table.layout(), true, ix);
  if (damaged_on_purpose(GetParam()) && !opened.ok()) {
    EXPECT_EQ(opened, Code::kIndexCorrupt);
    return;
  }
  ASSERT_EQ(opened, Status()) << code_name(opened);
  ASSERT_GT(ix->tag_count(), 0u);

  for (size_t i = 0; i < ix->tag_count(); ++i) {
    IndexTag& tag = ix->tag(i);
    const std::string id = GetParam() + " " + tag.name();
    SCOPED_TRACE(id);
    EXPECT_TRUE(tag.usable()) << tag.state().problem_text;
    if (!tag.usable()) continue;
    const bool strict = !damaged_on_purpose(GetParam()) && kKnownDifferences.count(id) == 0 &&
                        kKnownDifferences.count(GetParam() + " *") == 0;

    // Stored order both ways.
    std::vector<std::pair<Bytes, uint32_t>> entries;
    TagCursor c(tag);
    Status s = c.top();
    for (; s.ok() && c.on_entry() && entries.size() <= table.count() + 10; s = c.next())
      entries.push_back({Bytes(c.key().begin(), c.key().end()), c.recno()});
    std::vector<uint32_t> back;
    Status sb = c.bottom();
    for (; sb.ok() && c.on_entry() && back.size() <= table.count() + 10; sb = c.prev()) back.push_back(c.recno());
    if (!strict) continue;
    ASSERT_EQ(s, Status()) << code_name(s);
    ASSERT_EQ(sb, Status()) << code_name(sb);

    // Every record's key as we compute it is the one stored for it, and every record that
    // belongs in the tag is in it.
    std::map<uint32_t, Bytes> stored;
    for (const auto& [key, recno] : entries) EXPECT_TRUE(stored.emplace(recno, key).second) << "record " << recno;
    Bytes key;
    for (uint32_t r = 1; r <= table.count(); ++r) {
      BufferRecordView view(table.layout(), table.record(r), r);
      if (!tag.record_key(view, key)) {
        EXPECT_EQ(stored.count(r), 0u) << "record " << r << " is left out by the FOR filter";
        continue;
      }
      if (tag.unique() && stored.count(r) == 0) continue;
      ASSERT_EQ(stored.count(r), 1u) << "record " << r;
      EXPECT_EQ(test::hex(stored[r].data(), stored[r].size()), test::hex(key.data(), key.size())) << "record " << r;
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, [&] {
      std::vector<uint32_t> fw;
      for (const auto& e : entries) fw.push_back(e.second);
      return fw;
    }());

    // A seek for each stored key (as text; numbers also as doubles) lands on its first entry.
    std::set<Bytes> seen;
    const KeyMaker& keys = tag.keys();
    for (size_t k = 0; k < entries.size(); ++k) {
      const Bytes& stored_key = entries[k].first;
      if (!seen.insert(stored_key).second) continue;
      if (keys.null_marker() && stored_key[0] != cdx::kKeyValueMarker) continue;  // NULL: no search stored_key names it
      const std::string text = keys.describe(stored_key);
      if (keys.type() == KeyType::character && text.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(test::hex(stored_key.data(), stored_key.size()));
      SeekResult r;
      ASSERT_EQ(c.seek(text, r), Status());
      // A text finds the first stored_key that begins with it.
      size_t first = k;
      if (keys.type() == KeyType::character)
        for (size_t m = 0; m < k; ++m)
          if (keys.describe(entries[m].first).rfind(text, 0) == 0) {
            first = m;
            break;
          }
      EXPECT_EQ(r, SeekResult::found);
      EXPECT_EQ(c.recno(), entries[first].second);
      if (keys.type() == KeyType::numeric) {
        ASSERT_EQ(c.seek_double(std::stod(text), r), Status());
        EXPECT_EQ(r, SeekResult::found);
        EXPECT_EQ(c.recno(), entries[k].second);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignCdx, ::testing::ValuesIn(foreign_indexes()), [](const auto& param_info) {
  std::string n = param_info.param;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// ---- Integer and nullable tags we make, through the C interface --------------------------

struct Walked {
  std::vector<int32_t> records;
  int32_t end = 0;
};

Walked walk_tag(TesselTable t, const char* tag) {
  Walked w;
  EXPECT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, tag)), 0) << tag;
  int32_t c = capi::d4top(t);
  for (; c == 0 && w.records.size() < 1000; c = capi::d4skip(t, 1)) w.records.push_back(capi::d4recNo(t));
  w.end = c;
  return w;
}

// The tags of a CDX as the file holds them: key length and options, by name.
std::map<std::string, std::pair<uint16_t, uint8_t>> stored_forms(const fs::path& cdx) {
  std::map<std::string, std::pair<uint16_t, uint8_t>> out;
  std::unique_ptr<cdx::CdxFile> f;
  EXPECT_EQ(cdx::CdxFile::open(std::make_unique<MemoryIndexFile>(test::read_file(cdx)), "T", true, f), Status());
  if (!f) return out;
  for (const auto& ref : f->tags()) {
    cdx::Tree* tree = nullptr;
    EXPECT_EQ(f->tree(ref.header, tree), Status());
    if (tree) out[ref.name] = {tree->hdr.key_length, tree->hdr.options};
  }
  return out;
}

// Values of the table below; name, score, done and day empty for NULL.
struct Row {
  int32_t id;
  const char* name;
  const char* score;
  const char* done;
  const char* day;
};
const Row kRows[] = {
    {7, "bob", "2.5", "T", "20240101"}, {-5, nullptr, nullptr, nullptr, nullptr},
    {2147483647, "Ann", "10", "F", ""}, {-2147483647, "ann", "-1", "T", "19991231"},
    {0, "zed", "0", "F", nullptr},      {7, "bob", "3", nullptr, "20000101"},
};

TEST(VisualFoxProKeys, IntegerAndNullableTagsWeMakeAreInTheirForms) {
  tessel::test::ScratchDir dir;
  const std::string path = (dir / "keys.dbf").string();
  TesselEngine e = capi::code4initP();
  capi::code4compatibility(e, 30);
  TesselFieldInfo fields[] = {{"ID", 'I', 4, 0, 0},
                              {"NAME", 'C', 8, 0, TESSEL_XB_FIELD_NULLABLE},
                              {"SCORE", 'N', 6, 1, TESSEL_XB_FIELD_NULLABLE},
                              {"DONE", 'L', 1, 0, TESSEL_XB_FIELD_NULLABLE},
                              {"DAY", 'D', 8, 0, TESSEL_XB_FIELD_NULLABLE},
                              {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {{"ID", "ID", nullptr, 0, 0},       {"DID", "ID", nullptr, 0, 1},
                          {"NAME", "NAME", nullptr, 0, 0},   {"UNAME", "UPPER(NAME)+'!'", nullptr, 0, 0},
                          {"SCORE", "SCORE", nullptr, 0, 0}, {"DONE", "DONE", nullptr, 0, 0},
                          {"DAY", "DAY", nullptr, 0, 0},     {"SCORE1", "SCORE+1", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};
  TesselTable t = capi::d4create(e, path.c_str(), fields, tags);
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  auto put = [&](const char* field, const char* value) {
    TesselField f = capi::d4field(t, field);
    ASSERT_EQ(value ? capi::f4assign(f, value) : capi::f4assignNull(f), 0) << field;
  };
  for (const Row& r : kRows) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "ID"), r.id), 0);
    put("NAME", r.name);
    put("SCORE", r.score);
    put("DONE", r.done);
    put("DAY", r.day);
    ASSERT_EQ(capi::d4append(t), 0);
  }
  ASSERT_EQ(capi::d4flush(t), 0);

  // The forms as the file holds them: Integer keys in 4 bytes, a marker byte before the keys
  // of nullable fields (option 0x02); an expression over one (SCORE+1) keeps the plain form.
  const std::map<std::string, std::pair<uint16_t, uint8_t>> want = {
      {"ID", {4, 0}},    {"DID", {4, 0}},  {"NAME", {9, 2}}, {"UNAME", {10, 2}},
      {"SCORE", {9, 2}}, {"DONE", {2, 2}}, {"DAY", {9, 2}},  {"SCORE1", {8, 0}}};
  std::map<std::string, std::pair<uint16_t, uint8_t>> got = stored_forms(dir / "keys.cdx");
  for (const auto& [name, form] : want) {
    ASSERT_EQ(got.count(name), 1u) << name;
    EXPECT_EQ(got[name].first, form.first) << name;
    EXPECT_EQ(got[name].second & cdx::kOptNullMarker, form.second) << name;
  }

  // Orders: negative Integers first, equal keys in record order (reversed when descending),
  // NULL before every value.
  EXPECT_EQ(walk_tag(t, "ID").records, (std::vector<int32_t>{4, 2, 5, 1, 6, 3}));
  EXPECT_EQ(walk_tag(t, "DID").records, (std::vector<int32_t>{3, 6, 1, 5, 2, 4}));
  EXPECT_EQ(walk_tag(t, "NAME").records, (std::vector<int32_t>{2, 3, 4, 1, 6, 5}));
  EXPECT_EQ(walk_tag(t, "UNAME").records, (std::vector<int32_t>{2, 3, 4, 1, 6, 5}));
  EXPECT_EQ(walk_tag(t, "SCORE").records, (std::vector<int32_t>{2, 4, 5, 1, 6, 3}));
  EXPECT_EQ(walk_tag(t, "DONE").records, (std::vector<int32_t>{2, 6, 3, 5, 1, 4}));
  EXPECT_EQ(walk_tag(t, "DAY").records, (std::vector<int32_t>{2, 5, 3, 4, 6, 1}));
  EXPECT_EQ(walk_tag(t, "SCORE1").records, (std::vector<int32_t>{4, 2, 5, 1, 6, 3}));  // NULL reads 0

  // Seeks: by number and by its text; a fraction or a value beyond 32 bits is never found; a
  // search key without the marker finds the value, never NULL.
  struct Seek {
    const char* tag;
    const char* text;  // nullptr: seek by `number`
    double number;
    int32_t code;
    int32_t recno;
  };
  const Seek seeks[] = {
      {"ID", nullptr, -5, 0, 2},
      {"ID", "-5", 0, 0, 2},
      {"ID", "7", 0, 0, 1},
      {"ID", nullptr, 2147483647, 0, 3},
      {"ID", nullptr, -2147483647, 0, 4},
      {"ID", nullptr, 2.5, TESSEL_XB_AFTER, 1},
      {"ID", "6.5", 0, TESSEL_XB_AFTER, 1},
      {"ID", nullptr, -0.5, TESSEL_XB_AFTER, 5},
      {"ID", nullptr, 3e9, TESSEL_XB_EOF, 0},
      {"ID", nullptr, -3e9, TESSEL_XB_AFTER, 4},
      {"DID", nullptr, 7, 0, 6},
      {"DID", nullptr, 2.5, TESSEL_XB_AFTER, 5},
      {"DID", nullptr, 3e9, TESSEL_XB_AFTER, 3},
      {"DID", nullptr, -3e9, TESSEL_XB_EOF, 0},
      {"NAME", "ann", 0, 0, 4},
      {"NAME", "b", 0, 0, 1},
      {"NAME", "", 0, 0, 3},
      {"NAME", "c", 0, TESSEL_XB_AFTER, 5},
      {"UNAME", "ANN", 0, 0, 3},
      {"UNAME", "BOB     !", 0, 0, 1},
      {"SCORE", nullptr, 0, 0, 5},
      {"SCORE", "10", 0, 0, 3},
      {"SCORE", nullptr, -1, 0, 4},
      {"DONE", "T", 0, 0, 1},
      {"DAY", "19991231", 0, 0, 4},
      {"DAY", "", 0, 0, 3},
  };
  for (const Seek& k : seeks) {
    SCOPED_TRACE(std::string(k.tag) + " " + (k.text ? k.text : std::to_string(k.number)));
    ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, k.tag)), 0);
    int32_t c = k.text ? capi::d4seek(t, k.text) : capi::d4seekDouble(t, k.number);
    EXPECT_EQ(c, k.code);
    if (k.recno) {
      EXPECT_EQ(capi::d4recNo(t), k.recno);
    }
  }
  // Seek-next through the records of one Integer key.
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "ID")), 0);
  ASSERT_EQ(capi::d4seekDouble(t, 7), 0);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4seekNextDouble(t, 7), 0);
  EXPECT_EQ(capi::d4recNo(t), 6);
  EXPECT_EQ(capi::d4seekNextDouble(t, 7), TESSEL_XB_NOT_FOUND);

  // Kept through changes: a NULL name gets a value, a value becomes NULL, an Integer changes
  // sign; the tags then walk as made anew.
  ASSERT_EQ(capi::d4go(t, 2), 0);
  put("NAME", "amy");
  ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "ID"), 5), 0);
  ASSERT_EQ(capi::d4go(t, 5), 0);
  put("NAME", nullptr);
  put("DONE", nullptr);
  ASSERT_EQ(capi::d4go(t, 1), 0);
  ASSERT_EQ(capi::d4close(t), 0);
  t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u);
  EXPECT_EQ(walk_tag(t, "ID").records, (std::vector<int32_t>{4, 5, 2, 1, 6, 3}));
  EXPECT_EQ(walk_tag(t, "NAME").records, (std::vector<int32_t>{5, 3, 2, 4, 1, 6}));
  EXPECT_EQ(walk_tag(t, "DONE").records, (std::vector<int32_t>{2, 5, 6, 3, 1, 4}));
  ASSERT_EQ(capi::d4close(t), 0);
  capi::code4initUndoP(e);

  // And the file agrees with its table record by record.
  FileRecords table(path);
  ASSERT_TRUE(table.ok());
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<MemoryIndexFile>(test::read_file(dir / "keys.cdx")), "keys", table.layout(),
                           true, ix),
            Status());
  std::vector<std::string> findings;
  ASSERT_EQ(ix->check(table, findings), Status());
  EXPECT_TRUE(findings.empty()) << findings.front();
}

// Copies a foreign table with its memo and index files into dir; the table's path.
std::string copy_foreign(const tessel::test::ScratchDir& dir, const std::string& dbf) {
  const fs::path from = foreign_dir() / dbf;
  for (const auto& e : fs::directory_iterator(from.parent_path()))
    if (lower(e.path().stem().string()) == lower(from.stem().string()))
      test::write_file(dir / e.path().filename().string(), test::read_file(e.path()));
  return (dir / from.filename().string()).string();
}

TEST(VisualFoxProKeys, ForeignIntegerAndNullableTagsSeekAndStayRight) {
  if (!fs::is_directory(foreign_dir())) GTEST_SKIP() << "no folder " << foreign_dir();
  tessel::test::ScratchDir dir;
  TesselEngine e = capi::code4initP();
  ASSERT_EQ(capi::code4autoOpen(e, 1), 1);

  // hotkeys: an Integer tag whose first key is negative (7F FF FF F7, -9).
  std::string hotkeys = copy_foreign(dir, "VFPX_Thor/Installed Files/Source/hotkeys.dbf");
  TesselTable t = capi::d4open(e, hotkeys.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  Walked w = walk_tag(t, "KEYCODE");
  ASSERT_FALSE(w.records.empty());
  EXPECT_EQ(w.records.front(), 71);
  EXPECT_EQ(w.end, TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4seekDouble(t, -9), 0);
  EXPECT_EQ(capi::d4recNo(t), 71);
  EXPECT_EQ(capi::f4int(capi::d4field(t, "KEYCODE")), -9);
  EXPECT_EQ(capi::d4seek(t, "-9"), 0);
  EXPECT_EQ(capi::d4recNo(t), 71);
  ASSERT_EQ(capi::d4close(t), 0);

  // orders: nullable C, I and D tags (keys one byte longer, the marker first).
  std::string orders = copy_foreign(dir, "X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/orders.dbf");
  t = capi::d4open(e, orders.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "CUSTOMERID")), 0);
  EXPECT_EQ(capi::d4seek(t, "ALFKI"), 0);
  EXPECT_EQ(capi::d4recNo(t), 396);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "EMPLOYEEID")), 0);
  for (const char* text : {static_cast<const char*>("5"), static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(text ? capi::d4seek(t, text) : capi::d4seekDouble(t, 5), 0);
    EXPECT_EQ(capi::f4int(capi::d4field(t, "EMPLOYEEID")), 5);
  }
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "ORDERDATE")), 0);
  EXPECT_EQ(capi::d4seek(t, "19960704"), 0);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_STREQ(capi::f4str(capi::d4field(t, "ORDERDATE")), "19960704");
  // A change through the engine: the order's employee becomes NULL, another its date; the
  // file then still agrees with its table.
  ASSERT_EQ(capi::d4go(t, 3), 0);
  ASSERT_EQ(capi::f4assignNull(capi::d4field(t, "EMPLOYEEID")), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "ORDERDATE"), "20240229"), 0);
  ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "SHIPVIA"), -2), 0);
  ASSERT_EQ(capi::d4go(t, 1), 0);
  ASSERT_EQ(capi::d4close(t), 0);
  capi::code4initUndoP(e);

  FileRecords table(orders);
  ASSERT_TRUE(table.ok());
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<MemoryIndexFile>(test::read_file(beside(orders, ".cdx"))), "orders",
                           table.layout(), true, ix),
            Status());
  std::vector<std::string> findings;
  ASSERT_EQ(ix->check(table, findings), Status());
  EXPECT_TRUE(findings.empty()) << findings.front();
  IndexTag* shipper = ix->find_tag("SHIPPERID");
  ASSERT_NE(shipper, nullptr);
  TagCursor c(*shipper);
  SeekResult r;
  ASSERT_EQ(c.seek_double(-2, r), Status());
  EXPECT_EQ(r, SeekResult::found);
  EXPECT_EQ(c.recno(), 3u);
}

}  // namespace
}  // namespace tessel::xb
