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

#include "support/test_support.hpp"
#include "xb_test_support.hpp"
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
  return out;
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
    return std::span<const uint8_t>(bytes_).subspan(dbf_.header.header_length + size_t{r - 1} * dbf_.header.record_length,
                                                    dbf_.header.record_length);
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
    // UPPER over letters beyond ASCII: the writer's follows the table's code page (í to Í),
    // ours changes ASCII letters only, so those records' keys differ from the stored ones.
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/suppliers.cdx COMPANYNAM", "UPPER beyond ASCII"},
    // Out of date as kept: the tag holds no entries for the table's 8 records; the tags of
    // issue115 hold 1 entry for the table's 9 records.
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/Categories.CDX CATEGORYID", "empty tag of a full table"},
    {"luads_php-xbase/tests/Resources/foxpro/issue115.cdx COD", "1 entry for 9 records"},
    {"luads_php-xbase/tests/Resources/foxpro/issue115.cdx DENUMIRE", "1 entry for 9 records"},
    // Contradicts its table in every tag: CUSTOMERID holds none of the 91 records, REGION
    // files records 11 to 13 (NULL in the table) under the key of record 10 ("BC"), CITY keeps
    // a collation order (ÅRHUS before BARCELONA), COMPANYNAM an UPPER beyond ASCII.
    {"X-Sharp_XSharpPublic/src/Runtime/XSharp.VFP/TestData/Customers.CDX *", "out of date, written in a collation"},
    {"X-Sharp_XSharpPublic/src/VfpTestData/Customers.CDX *", "out of date, written in a collation"},
};

bool damaged_on_purpose(const std::string& file) { return file.find("/CdxValidator/") != std::string::npos; }

class ForeignCdx : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeignCdx, KeysWalksAndSeeksAgreeWithTheFile) {
  const fs::path cdx_path = foreign_dir() / GetParam();
  FileRecords table(beside(cdx_path, ".dbf"));
  ASSERT_TRUE(table.ok());
  std::unique_ptr<CdxIndex> ix;
  Status opened = CdxIndex::open(std::make_unique<MemoryIndexFile>(test::read_file(cdx_path)),
                                 cdx_path.stem().string(), table.layout(), true, ix);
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
      const Bytes& key = entries[k].first;
      if (!seen.insert(key).second) continue;
      if (keys.null_marker() && key[0] != cdx::kKeyValueMarker) continue;  // NULL: no search key names it
      const std::string text = keys.describe(key);
      if (keys.type() == KeyType::character && text.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(test::hex(key.data(), key.size()));
      SeekResult r;
      ASSERT_EQ(c.seek(text, r), Status());
      // A text finds the first key that begins with it.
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

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignCdx, ::testing::ValuesIn(foreign_indexes()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ForeignCdx);

}  // namespace
}  // namespace tessel::xb
