// Every CDX of the shared fixtures against what an independent reader recorded (oracle/*.json):
// tag headers, stored order, tag order, and a seek for every key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/test_table.hpp"
#include "xbase/index/index_cdx.hpp"

namespace tessel::test {
namespace {

using nlohmann::json;
using xb::CdxIndex;
using xb::Code;
using xb::IndexTag;
using xb::KeyType;
using xb::SeekResult;
using xb::Status;
using xb::TagCursor;

// The test parameter is the file's stem. json::parse throws on a missing or malformed file, which
// fails the test instead of checking nothing.
json load_oracle(const std::string& table) {
  std::ifstream in(fixtures_dir() / "oracle" / (table + ".json"));
  return json::parse(in);
}

// Runs while googletest registers the tests, before any of them starts. Oracles without an index
// are left out, and sorting makes the order independent of how the directory is listed.
std::vector<std::string> tables_with_indexes() {
  std::vector<std::string> out;
  for (const auto& f : oracle_files()) {
    json j = json::parse(std::ifstream(f));
    if (j.contains("indexes") && j["indexes"].is_array() && !j["indexes"].empty()) out.push_back(f.stem().string());
  }
  std::sort(out.begin(), out.end());
  return fixture_params(out, "oracle");
}

// Turns pairs of hex digits into bytes, then fills or cuts the result to length: "4142" with
// length 4 and pad 0x20 gives 41 42 20 20. An odd last digit is ignored.
std::vector<std::uint8_t> from_hex(const std::string& hex, std::size_t length, std::uint8_t pad) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  out.resize(length, pad);
  return out;
}

struct Opened {
  TestTable table;
  std::unique_ptr<CdxIndex> index;
};

Opened open_fixture(const json& oracle, const json& ix) {
  Opened o;
  o.table = read_dbf(fixtures_dir() / oracle["dbf_file"].get<std::string>());
  std::string file = ix["file"].get<std::string>();
  auto bytes = read_bytes(fixtures_dir() / file);
  // The stem becomes the tag's name when the file holds a single index without a directory, so
  // INFO2.CDX is opened as INFO2.
  std::string stem = file.substr(0, file.rfind('.'));
  Status s = CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(bytes), stem, o.table.layout, true, o.index);
  // Not fatal here, because the function must return a value; the caller asserts that index is
  // set.
  EXPECT_EQ(s, Code::kOk) << file;
  return o;
}

class FixtureIndexes : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureIndexes, TagsWalkAndSeekAsTheOracleRecords) {
  TESSEL_NEED_FIXTURES("oracle");
  json oracle = load_oracle(GetParam());
  for (const json& ix : oracle["indexes"]) {
    SCOPED_TRACE(ix["file"].get<std::string>());
    Opened o = open_fixture(oracle, ix);
    ASSERT_TRUE(o.index);
    EXPECT_EQ(o.index->file().compound(), ix["structure"] == "compound");
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(o.index->tag_count(), ix["tags"].size());
    for (std::size_t i = 0; i < ix["tags"].size(); ++i) {
      const json& jt = ix["tags"][i];
      IndexTag& tag = o.index->tag(i);
      SCOPED_TRACE(tag.name());
      // Header fields.
      EXPECT_EQ(tag.name(), jt["name"].get<std::string>());
      EXPECT_EQ(tag.key_length(), jt["key_length"].get<int>());
      EXPECT_EQ(tag.unique(), jt["unique"].get<bool>());
      EXPECT_EQ(tag.descending(), jt["descending"].get<bool>());
      EXPECT_EQ(tag.def().key_expr, jt["key_expr"].get<std::string>());
      EXPECT_EQ(tag.def().for_expr, jt["for_expr"].get<std::string>());

      // A null key_type in the oracle marks a tag whose expression cannot be evaluated against
      // this table.
      const bool typed = !jt["key_type"].is_null();
      // A tag naming fields the table lacks is listed but refused for use.
      EXPECT_EQ(tag.usable(), typed) << tag.state().problem_text;
      // Recorded keys may be shorter than key_length: character keys are filled with blanks, other
      // known types with zero bytes.
      std::uint8_t pad = typed && jt["key_type"] != "C" ? 0 : ' ';
      if (typed) {
        EXPECT_EQ(static_cast<char>(tag.key_type()), jt["key_type"].get<std::string>()[0]);
      }

      // Stored order, read at page level (works for unusable tags too).
      std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> expected;
      for (const json& e : jt["entries"])
        expected.push_back({from_hex(e[0].get<std::string>(), tag.key_length(), pad), e[1].get<std::uint32_t>()});
      // The tree is found by its header offset, below the level of TagCursor, which returns an
      // error for unusable tags.
      xb::cdx::Tree* tree = nullptr;
      ASSERT_EQ(o.index->file().tree(jt["header_offset"].get<std::uint32_t>(), tree), Code::kOk);
      xb::cdx::Cursor c;
      std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> stored;
      ASSERT_EQ(o.index->file().first(*tree, c), Code::kOk);
      while (c.on_entry()) {
        stored.push_back({c.key, c.recno});
        // Fatal inside the loop, since a failed step could leave the cursor on its entry and
        // repeat forever.
        ASSERT_EQ(o.index->file().next(*tree, c), Code::kOk);
      }
      EXPECT_EQ(stored, expected);
      std::uint64_t n = 0;
      EXPECT_EQ(o.index->file().verify(*tree, n), Code::kOk);
      EXPECT_EQ(n, expected.size());
      if (!typed) continue;

      // Tag order: stored order, backwards for a descending tag.
      std::vector<std::uint32_t> order;
      for (auto& e : expected) order.push_back(e.second);
      // Keys are stored ascending whatever the tag's direction; descending only changes how they
      // are walked. Records stored as 4, 2, 5 are expected as 5, 2, 4.
      if (tag.descending()) std::reverse(order.begin(), order.end());
      TagCursor cur(tag);
      std::vector<std::uint32_t> walked;
      ASSERT_EQ(cur.top(), Code::kOk);
      while (cur.on_entry()) {
        walked.push_back(cur.recno());
        ASSERT_EQ(cur.next(), Code::kOk);
      }
      EXPECT_TRUE(cur.eof());
      EXPECT_EQ(walked, order);
      std::vector<std::uint32_t> back;
      ASSERT_EQ(cur.bottom(), Code::kOk);
      while (cur.on_entry()) {
        back.push_back(cur.recno());
        ASSERT_EQ(cur.prev(), Code::kOk);
      }
      EXPECT_TRUE(cur.bof());
      // The walk began at the bottom, so reversing it allows a comparison with the same order and
      // shows that prev visits exactly what next did.
      std::reverse(back.begin(), back.end());
      EXPECT_EQ(back, order);

      // A seek for each key lands on the first record with that key in tag order.
      for (const json& e : jt["entries"]) {
        SeekResult r;
        std::string shown;
        // Each oracle entry also holds the key's value as its third element: a number for N tags,
        // text for the other types. Both seek paths are covered this way.
        if (jt["key_type"] == "N") {
          ASSERT_EQ(cur.seek_double(e[2].get<double>(), r), Code::kOk);
          shown = std::to_string(e[2].get<double>());
        } else {
          shown = e[2].get<std::string>();
          ASSERT_EQ(cur.seek(shown, r), Code::kOk);
        }
        std::vector<std::uint8_t> want = from_hex(e[0].get<std::string>(), tag.key_length(), pad);
        std::uint32_t first = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
          // Maps a position in tag order back to the stored list. With five entries in a
          // descending tag, k = 0 is stored entry 4 and k = 4 is entry 0.
          std::size_t at = tag.descending() ? expected.size() - 1 - k : k;
          const auto& key = expected[at].first;
          // A character seek matches by prefix, so an entry counts as soon as it begins with the
          // text; in a descending tag a longer key can come first and is then the right place.
          // Other types must match in every byte. The text must not be longer than the key, or
          // std::equal would read past its end.
          bool match = jt["key_type"] == "C" ? std::equal(shown.begin(), shown.end(), key.begin()) : key == want;
          if (match) {
            first = order[k];
            break;
          }
        }
        EXPECT_EQ(r, SeekResult::found) << shown;
        EXPECT_EQ(cur.recno(), first) << shown;
      }
    }
  }
}

// The stem is also the test's name, so it may contain only characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Oracle, FixtureIndexes, ::testing::ValuesIn(tables_with_indexes()),
                         [](const auto& p) { return p.param; });

// The oddities the fixtures' readers found: out-of-date and foreign indexes open, and a check
// against the table names what is wrong, tag by tag and record by record.
TEST(FixtureOddities, CheckNamesWhatIsOutOfDate) {
  TESSEL_NEED_FIXTURES();
  using Kind = xb::IndexFinding::Kind;
  struct Found {
    std::string tag;
    Kind kind;
    // 0 when the finding concerns the whole tag, as with count and unusable.
    std::uint32_t recno;
    bool operator==(const Found&) const = default;
    // Gives std::sort an order over all three fields, so equal sets line up whatever order check
    // reported them in.
    bool operator<(const Found& o) const { return std::tie(tag, kind, recno) < std::tie(o.tag, o.kind, o.recno); }
  };
  struct Case {
    const char* table;
    const char* cdx;
    std::vector<Found> findings;
    Code code;
  };
  const Case cases[] = {
      {"EXAMPLE.DBF",
       "EXAMPLE.CDX",
       {{"ID", Kind::wrong_key, 4}, {"NOTDELETED", Kind::missing, 4}, {"NOTDELETED", Kind::count, 0}},
       Code::kIndexStale},
      {"INFO.DBF", "INFO2.CDX", {{"NAME_TAG", Kind::wrong_key, 6}}, Code::kIndexStale},
      {"INVENT.DBF",
       "INVENT.CDX",
       {{"ITEM", Kind::wrong_key, 1},
        {"ITEM", Kind::wrong_key, 2},
        {"ITEM", Kind::wrong_key, 3},
        {"ITEM", Kind::wrong_key, 4},
        {"ITEM", Kind::past_end, 5},
        {"ITEM", Kind::past_end, 6},
        {"ITEM", Kind::count, 0}},
       Code::kIndexStale},
      {"STUDENT.DBF", "STUDENT2.CDX", {}, Code::kOk},
      {"STUDENT.DBF", "STUDENT.CDX", {}, Code::kOk},
      // Tags of another table: listed, not evaluated.
      {"TEST.DBF", "TEST.CDX", {{"CLASS_LI", Kind::unusable, 0}, {"NAME", Kind::unusable, 0}}, Code::kBadExpression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cdx);
    TestTable t = read_dbf(fixtures_dir() / c.table);
    std::unique_ptr<CdxIndex> ix;
    ASSERT_EQ(CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(read_bytes(fixtures_dir() / c.cdx)),
                             std::string(c.cdx).substr(0, std::string(c.cdx).find('.')), t.layout, true, ix),
              Code::kOk);
    std::vector<xb::IndexFinding> findings;
    // check returns ok when it could run, even if the index is stale. What it found is in the
    // list, and findings_status reduces that to one code.
    ASSERT_EQ(ix->check(t, findings), Code::kOk);
    EXPECT_EQ(xb::findings_status(findings), c.code);
    std::vector<Found> got;
    for (const auto& f : findings) got.push_back({f.tag, f.kind, f.recno});
    std::sort(got.begin(), got.end());
    std::vector<Found> want = c.findings;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    for (const auto& f : findings) EXPECT_FALSE(f.text.empty()) << f.tag;
  }
  // The texts name the keys: the stored one and the record's.
  TestTable t = read_dbf(fixtures_dir() / "EXAMPLE.DBF");
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(read_bytes(fixtures_dir() / "EXAMPLE.CDX")), "EXAMPLE",
                           t.layout, true, ix),
            Code::kOk);
  std::vector<xb::IndexFinding> findings;
  ASSERT_EQ(ix->check(t, findings), Code::kOk);
  std::vector<std::string> lines;
  for (const auto& f : findings) lines.push_back(f.line());
  // Unlike the sorted comparison above, this fixes the wording and the order of the findings as
  // well.
  EXPECT_EQ(lines, (std::vector<std::string>{"tag ID: record 4 is listed under the key 157264; its key is 124344",
                                             "tag NOTDELETED: record 4 is missing",
                                             "tag NOTDELETED: holds 3 entries; 4 records belong in it"}));
}

TEST(FixtureOddities, TagsOfAnotherTableAreListedButRefused) {
  TESSEL_NEED_FIXTURES();
  TestTable t = read_dbf(fixtures_dir() / "TEST.DBF");
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(read_bytes(fixtures_dir() / "TEST.CDX")), "TEST",
                           t.layout, false, ix),
            Code::kOk);
  // Opening succeeds although neither tag can be used; the problem is kept with the tag and
  // returned by each cursor call below.
  EXPECT_TRUE(ix->has_unusable_tags());
  ASSERT_EQ(ix->tag_count(), 2u);
  TagCursor cur(ix->tag(1));
  EXPECT_EQ(ix->tag(1).problem(), Code::kBadExpression);
  EXPECT_EQ(cur.top(), Code::kBadExpression);
  SeekResult r;
  EXPECT_EQ(cur.seek("Smith", r), Code::kBadExpression);
  // Upkeep leaves tags it cannot evaluate alone instead of filing wrong keys.
  EXPECT_EQ(ix->record_appended(t.view(1)), Code::kOk);
}

TEST(FixtureOddities, SingleKeyCompactIndexIsOneTagNamedAfterItsFile) {
  TESSEL_NEED_FIXTURES();
  TestTable t = read_dbf(fixtures_dir() / "STUDENT.DBF");
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(read_bytes(fixtures_dir() / "STUDENT2.CDX")),
                           "student2", t.layout, true, ix),
            Code::kOk);
  EXPECT_FALSE(ix->file().compound());
  ASSERT_EQ(ix->tag_count(), 1u);
  // The name passed in was lower case: the tag carries it in upper case, and find_tag still
  // accepts the lower-case form.
  EXPECT_EQ(ix->tag(0).name(), "STUDENT2");
  EXPECT_NE(ix->find_tag("student2"), nullptr);
  TagCursor cur(ix->tag(0));
  SeekResult r;
  ASSERT_EQ(cur.seek("Mil", r), Code::kOk);  // a prefix of "Miller"
  EXPECT_EQ(r, SeekResult::found);
  EXPECT_EQ(cur.recno(), 5u);
  // No key begins with Mz but a later key exists, so the seek reports after; Zzz lies beyond the
  // last key, which gives eof instead.
  ASSERT_EQ(cur.seek("Mz", r), Code::kOk);
  EXPECT_EQ(r, SeekResult::after);
  ASSERT_EQ(cur.seek("Zzz", r), Code::kOk);
  EXPECT_EQ(r, SeekResult::eof);
}

}  // namespace
}  // namespace tessel::test
