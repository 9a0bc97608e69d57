// A table's index through the API the table side drives: creating tags, keeping them right as
// records come, change and go, seeks and their results, and the errors of tag creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "support/test_table.hpp"
#include "xbase/env/env.hpp"
#include "xbase/index/index_cdx.hpp"

namespace tessel::test {
namespace {

using xb::CdxIndex;
using xb::Code;
using xb::IndexTag;
using xb::SeekResult;
using xb::Status;
using xb::TagCursor;
using xb::TagDef;

// The field widths matter to the tests below: NAME's 12 bytes set how far an exact seek text must
// be padded, and every date is given as eight digits or blank.
TestTable people() { return TestTable({{"NAME", 'C', 12}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"CITY", 'C', 6}}); }

// Each entry gives name, key expression, FOR condition, unique and descending. The list mixes
// these on purpose: a changed case, plain numbers and dates, one key per record against unique
// keys, a filter on a field, a filter on the deletion mark, and a key built from two fields. LIVE
// is the one tag whose membership changes when a record is just marked deleted or recalled.
const std::vector<TagDef> kTags = {
    {"NAME", "UPPER(NAME)", "", false, false},
    {"AGE", "AGE", "", false, false},
    {"BORN", "BORN", "", false, false},
    {"UNAME", "NAME", "", true, false},
    {"DAGE", "AGE", "", false, true},
    {"OLD", "NAME+CITY", "AGE > 30", false, false},
    {"LIVE", "CITY", ".NOT. DELETED()", false, false},
    {"UDESC", "CITY", "", true, true},
    {"DTOSB", "DTOS(BORN)+STR(AGE,3)", "", false, false},
};

// The small pools make equal keys common, which unique tags and the record-number order of
// duplicates need. "Adams" and "adams" share one key under UPPER(NAME) but are two keys for UNAME,
// and the empty strings give blank keys.
void fill_random(TestTable& t, std::uint32_t r, std::mt19937& rng) {
  static const char* names[] = {"adams", "Baker", "clark", "Davis", "evans", "Adams", "baker", "", "Zed"};
  static const char* cities[] = {"Oslo", "Rome", "Paris", "Lima", "", "Bern"};
  t.set(r, "NAME", names[rng() % 9]);
  // Ages run from 0 to 59, so changes carry records across the AGE > 30 limit of the OLD tag both
  // ways.
  t.set(r, "AGE", std::to_string(rng() % 60));
  // Eight digits and the terminating zero.
  char born[9];
  // Days stop at 28, so the date exists in every month.
  std::snprintf(born, sizeof born, "%04u%02u%02u", static_cast<unsigned>(1930 + rng() % 80),
                static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
  // About one record in ten gets a blank date, so blank date keys are covered too.
  t.set(r, "BORN", rng() % 10 ? born : "");
  t.set(r, "CITY", cities[rng() % 6]);
}

// The order a tag should have: qualifying records by (key, record number), one per key for
// unique tags (the lowest record), backwards for descending tags.
std::vector<std::uint32_t> expected_order(const IndexTag& tag, TestTable& t) {
  // Pairs compare by key bytes first and by record number second, which is the order wanted for
  // ascending tags with duplicates.
  std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> all;
  for (std::uint32_t r = 1; r <= t.records.size(); ++r) {
    std::vector<std::uint8_t> k;
    // A false result means the tag leaves this record out, as when its FOR condition fails. The
    // key itself comes from the tag, so this model checks order and membership, not how a key is
    // encoded.
    if (tag.record_key(t.view(r), k)) all.push_back({k, r});
  }
  std::sort(all.begin(), all.end());
  // Must follow the sort, which puts equal keys side by side with the lowest record first;
  // std::unique keeps the first of each run.
  if (tag.unique())
    all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              all.end());
  std::vector<std::uint32_t> out;
  for (auto& e : all) out.push_back(e.second);
  // Reversing comes last, so a descending unique tag still holds the lowest record of each key,
  // while a plain descending tag lists equal keys with the highest record first.
  if (tag.descending()) std::reverse(out.begin(), out.end());
  return out;
}

// Reads the tag from the top to the end by cursor. The checks are EXPECT because the ASSERT macros
// can't be used in a function that returns a value.
std::vector<std::uint32_t> walk(IndexTag& tag) {
  TagCursor c(tag);
  std::vector<std::uint32_t> out;
  EXPECT_EQ(c.top(), Code::kOk);
  while (c.on_entry()) {
    out.push_back(c.recno());
    EXPECT_EQ(c.next(), Code::kOk);
  }
  return out;
}

// Compares each tag with the order worked out from the records, then has the index check itself
// against the same table. The first comparison doesn't depend on what the index's own check looks
// at.
void expect_all_tags_right(CdxIndex& ix, TestTable& t) {
  for (std::size_t i = 0; i < ix.tag_count(); ++i) {
    SCOPED_TRACE(ix.tag(i).name());
    EXPECT_EQ(walk(ix.tag(i)), expected_order(ix.tag(i), t));
  }
  std::vector<xb::IndexFinding> findings;
  EXPECT_EQ(ix.check(t, findings), Code::kOk);
  // The streamed message is evaluated only when the expectation fails, so front() isn't called on
  // an empty list.
  EXPECT_TRUE(findings.empty()) << findings.front().line();
}

// The fixed seed makes each run repeat the same sequence of changes. Every round applies 400
// random operations, compares all tags, then closes and reopens the index and compares again.
TEST(IndexUpkeep, TagsStayRightThroughAppendsChangesDeletesAndReopening) {
  std::mt19937 rng(5);
  TestTable t = people();
  for (int i = 0; i < 300; ++i) fill_random(t, t.append(), rng);
  // The bytes are shared, so they outlive the index object and a later open reads what the earlier
  // one left.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes), t.layout, kTags, t, ix), Code::kOk);
  // The index is given a pointer to t, which is declared before ix and so is destroyed after it.
  // The source is set again after each reopening, since that makes a new object.
  ix->set_record_source(&t);
  expect_all_tags_right(*ix, t);
  for (int batch = 0; batch < 5; ++batch) {
    for (int i = 0; i < 400; ++i) {
      // 0 appends, 1 rewrites the fields, 2 marks deleted and 3 recalls.
      int what = static_cast<int>(rng() % 4);
      if (what == 0 || t.records.empty()) {
        std::uint32_t r = t.append();
        fill_random(t, r, rng);
        ASSERT_EQ(ix->record_appended(t.view(r)), Code::kOk);
        continue;
      }
      // Record numbers start at 1, while t.records is indexed from 0.
      std::uint32_t r = 1 + static_cast<std::uint32_t>(rng() % t.records.size());
      // The copy must be made before the record is altered: record_changed is given both the old
      // and the new contents.
      std::vector<std::uint8_t> before = t.records[r - 1];
      if (what == 1)
        fill_random(t, r, rng);
      else
        t.set_deleted(r, what == 2);
      xb::BufferRecordView bv(t.layout, before, r);
      ASSERT_EQ(ix->record_changed(bv, t.view(r)), Code::kOk);
    }
    expect_all_tags_right(*ix, t);
    // The next open sees only what has reached the shared bytes, so changes are flushed before the
    // object goes.
    ASSERT_EQ(ix->flush(), Code::kOk);
    ix.reset();
    ASSERT_EQ(CdxIndex::open(std::make_unique<xb::SharedMemoryIndexFile>(bytes), "PEOPLE", t.layout, false, ix),
              Code::kOk);
    ix->set_record_source(&t);
    // Repeating the comparison here shows that the stored form is right, not just the state the
    // closed object held in memory.
    expect_all_tags_right(*ix, t);
  }
  // Pack: the deleted records go, the others are renumbered, the tags are rebuilt.
  std::vector<std::vector<std::uint8_t>> kept;
  // Byte 0 of a record is its deletion mark, and '*' means deleted.
  for (auto& r : t.records)
    if (r[0] != '*') kept.push_back(r);
  t.records = kept;
  // Record numbers follow from position in t.records, so the old entries no longer fit and the
  // rebuild has to come after the replacement.
  ASSERT_EQ(ix->reindex(t), Code::kOk);
  expect_all_tags_right(*ix, t);
  // Zap empties every tag.
  t.records.clear();
  // The tags themselves remain after the zap; the loop below walks each and expects no entries.
  ASSERT_EQ(ix->table_zapped(), Code::kOk);
  for (std::size_t i = 0; i < ix->tag_count(); ++i) EXPECT_TRUE(walk(ix->tag(i)).empty());
}

TEST(IndexUpkeep, UniqueTagHandsTheKeyToTheNextRecord) {
  TestTable t = people();
  for (const char* n : {"same", "same", "other", "same"}) t.set(t.append(), "NAME", n);
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::MemoryIndexFile>(), t.layout,
                             std::vector<TagDef>{{"U", "NAME", "", true, false}}, t, ix),
            Code::kOk);
  ix->set_record_source(&t);
  // Tag names are found without regard to case.
  IndexTag& u = *ix->find_tag("u");
  // "other" sorts before "same", and of records 1, 2 and 4 only the lowest stands for "same".
  EXPECT_EQ(walk(u), (std::vector<std::uint32_t>{3, 1}));
  // Record 1 leaves "same": record 2 takes its place, as a rebuild would have it.
  std::vector<std::uint8_t> before = t.records[0];
  t.set(1, "NAME", "zz");
  ASSERT_EQ(ix->record_changed(xb::BufferRecordView(t.layout, before, 1), t.view(1)), Code::kOk);
  // The keys are now "other" (3), "same" (2) and "zz" (1).
  EXPECT_EQ(walk(u), (std::vector<std::uint32_t>{3, 2, 1}));
  // A lower record taking a key displaces the higher holder.
  before = t.records[2];
  t.set(3, "NAME", "same");
  ASSERT_EQ(ix->record_changed(xb::BufferRecordView(t.layout, before, 3), t.view(3)), Code::kOk);
  // "other" had no second record, so its key is gone. "same" is now shared by records 2, 3 and 4,
  // and 2 stands for it.
  EXPECT_EQ(walk(u), (std::vector<std::uint32_t>{2, 1}));
  std::uint32_t r = t.append();
  t.set(r, "NAME", "same");
  ASSERT_EQ(ix->record_appended(t.view(r)), Code::kOk);
  // Record 5 repeats a key held by a lower record, so the walk is unchanged.
  EXPECT_EQ(walk(u), (std::vector<std::uint32_t>{2, 1}));
}

TestTable seek_table() {
  TestTable t = people();
  struct Row {
    const char* name;
    int age;
    const char* born;
  };
  // The expected record numbers in the tests below depend on the order of these rows. By name they
  // sort 5, 3, 1, 4, 2; by age 4, 2, 1, 3, 5; by birth date 5, 1, 3, 2, 4.
  const Row rows[] = {{"Smith", 40, "19610523"},
                      {"Smithers", 35, "19700101"},
                      {"Jones", 40, "19610523"},
                      {"Smith", 20, "20000229"},
                      {"Brown", 50, ""}};
  for (const Row& row : rows) {
    std::uint32_t r = t.append();
    t.set(r, "NAME", row.name);
    t.set(r, "AGE", std::to_string(row.age));
    t.set(r, "BORN", row.born);
  }
  return t;
}

TEST(IndexSeek, ResultsOnTextNumericAndDateTags) {
  TestTable t = seek_table();
  std::vector<TagDef> tags = {{"NAME", "NAME", "", false, false}, {"DNAME", "NAME", "", false, true},
                              {"AGE", "AGE", "", false, false},   {"DAGE", "AGE", "", false, true},
                              {"BORN", "BORN", "", false, false}, {"SBORN", "DTOS(BORN)", "", false, false}};
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::MemoryIndexFile>(), t.layout, tags, t, ix), Code::kOk);
  struct Case {
    const char* tag;
    const char* text;  // nullptr: seek_double(number)
    double number;
    SeekResult result;
    std::uint32_t recno;  // 0 at eof
  };
  // `after` means no match, with the cursor on the next entry in the tag's own direction: 41 on
  // AGE stops at 50 (record 5), while 39 on DAGE stops at 35 (record 2). `eof` means nothing
  // follows in that direction. Character seeks match on a prefix, so the empty text finds the
  // first entry, and padding to the full width rules out Smithers. Text beyond the key's width is
  // ignored.
  const Case cases[] = {
      {"NAME", "Smith", 0, SeekResult::found, 1},  // prefix: first of Smith, Smith, Smithers
      {"NAME", "Smith       ", 0, SeekResult::found, 1},
      {"NAME", "Smithe", 0, SeekResult::found, 2},
      {"NAME", "Smiths", 0, SeekResult::eof, 0},
      {"NAME", "Sm", 0, SeekResult::found, 1},
      {"NAME", "K", 0, SeekResult::after, 1},
      {"NAME", "", 0, SeekResult::found, 5},
      {"NAME", "smith", 0, SeekResult::eof, 0},  // no change of case
      {"NAME", "Smith        too long", 0, SeekResult::found, 1},
      {"DNAME", "Smith", 0, SeekResult::found, 2},         // reverse order: Smithers first
      {"DNAME", "Smith       ", 0, SeekResult::found, 4},  // exact: records 4, 1 in reverse
      {"DNAME", "K", 0, SeekResult::after, 3},
      {"DNAME", "A", 0, SeekResult::eof, 0},
      {"DNAME", "Z", 0, SeekResult::after, 2},
      {"AGE", nullptr, 40, SeekResult::found, 1},
      {"AGE", nullptr, 41, SeekResult::after, 5},
      {"AGE", nullptr, 51, SeekResult::eof, 0},
      {"AGE", "35", 0, SeekResult::found, 2},  // a number in text
      {"DAGE", nullptr, 40, SeekResult::found, 3},
      {"DAGE", nullptr, 39, SeekResult::after, 2},
      {"DAGE", nullptr, 10, SeekResult::eof, 0},
      {"BORN", "19610523", 0, SeekResult::found, 1},
      {"BORN", "19650101", 0, SeekResult::after, 2},
      {"BORN", "        ", 0, SeekResult::found, 5},     // the blank date sorts first
      {"BORN", nullptr, 2451604, SeekResult::found, 4},  // a Julian day number: 2000-02-29
      {"SBORN", "1970", 0, SeekResult::found, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + (c.text ? c.text : std::to_string(c.number)));
    // A new cursor for each case, so no position carries over from the one before.
    TagCursor cur(*ix->find_tag(c.tag));
    SeekResult r;
    if (c.text)
      ASSERT_EQ(cur.seek(c.text, r), Code::kOk);
    else
      ASSERT_EQ(cur.seek_double(c.number, r), Code::kOk);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(cur.recno(), c.recno);
    EXPECT_EQ(cur.eof(), c.recno == 0);
  }
  TagCursor born(*ix->find_tag("BORN"));
  SeekResult r;
  // February 30 doesn't exist, and a date tag takes no partial date either, unlike the character
  // key DTOS(BORN), where "1970" works as a prefix.
  EXPECT_EQ(born.seek("19610230", r), Code::kBadArgument);
  EXPECT_EQ(born.seek("1961", r), Code::kBadArgument);
  TagCursor name(*ix->find_tag("NAME"));
  // A number can't be sought on a character tag.
  EXPECT_EQ(name.seek_double(3, r), Code::kBadArgument);
}

TEST(IndexSeek, SeekNextWalksTheRecordsOfOneKey) {
  TestTable t = seek_table();
  std::vector<TagDef> tags = {
      {"AGE", "AGE", "", false, false}, {"DAGE", "AGE", "", false, true}, {"NAME", "NAME", "", false, false}};
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::MemoryIndexFile>(), t.layout, tags, t, ix), Code::kOk);
  // Returns the records found and also the result that ended the loop, which shows whether another
  // key followed (`after`) or the tag ran out (`eof`).
  auto collect = [&](const char* tag, auto seek, auto seek_next) {
    TagCursor c(*ix->find_tag(tag));
    std::vector<std::uint32_t> got;
    SeekResult r;
    EXPECT_EQ(seek(c, r), Code::kOk);
    while (r == SeekResult::found) {
      got.push_back(c.recno());
      EXPECT_EQ(seek_next(c, r), Code::kOk);
    }
    return std::make_pair(got, r);
  };
  auto age = [](TagCursor& c, SeekResult& r) { return c.seek_double(40, r); };
  auto age_next = [](TagCursor& c, SeekResult& r) { return c.seek_next_double(40, r); };
  // After records 1 and 3 comes age 50, hence `after`. On DAGE the same key gives 3 and 1, and age
  // 35 follows.
  EXPECT_EQ(collect("AGE", age, age_next), std::make_pair(std::vector<std::uint32_t>{1, 3}, SeekResult::after));
  EXPECT_EQ(collect("DAGE", age, age_next), std::make_pair(std::vector<std::uint32_t>{3, 1}, SeekResult::after));
  auto smith = [](TagCursor& c, SeekResult& r) { return c.seek("Smith", r); };
  auto smith_next = [](TagCursor& c, SeekResult& r) { return c.seek_next("Smith", r); };
  // The prefix also covers Smithers, so record 2 is included, and as the last entry it leads to
  // `eof`.
  EXPECT_EQ(collect("NAME", smith, smith_next), std::make_pair(std::vector<std::uint32_t>{1, 4, 2}, SeekResult::eof));
  // From a record of another key, seek_next is a seek.
  TagCursor c(*ix->find_tag("AGE"));
  // The top is record 4, age 20, so the call below has to look up 40 and land on its first record,
  // not on the second.
  ASSERT_EQ(c.top(), Code::kOk);
  SeekResult r;
  ASSERT_EQ(c.seek_next_double(40, r), Code::kOk);
  EXPECT_EQ(r, SeekResult::found);
  EXPECT_EQ(c.recno(), 1u);
}

TEST(IndexCursor, GoToSkipAndEnds) {
  TestTable t = seek_table();
  std::unique_ptr<CdxIndex> ix;
  std::vector<TagDef> tags = {
      {"AGE", "AGE", "", false, false}, {"DAGE", "AGE", "", false, true}, {"OLD", "AGE", "AGE > 30", false, false}};
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::MemoryIndexFile>(), t.layout, tags, t, ix), Code::kOk);
  TagCursor c(*ix->find_tag("AGE"));  // 4(20) 2(35) 1(40) 3(40) 5(50)
  bool found = false;
  // Records 1 and 3 share age 40, so the key isn't enough: go_to has to land on the entry of this
  // very record.
  ASSERT_EQ(c.go_to(t.view(1), found), Code::kOk);
  EXPECT_TRUE(found);
  ASSERT_EQ(c.skip(1), Code::kOk);
  EXPECT_EQ(c.recno(), 3u);
  ASSERT_EQ(c.skip(-3), Code::kOk);
  EXPECT_EQ(c.recno(), 4u);
  // Stepping off the top isn't an error: the call returns kOk and bof() becomes true. The next
  // step forward returns to the first entry, record 4, and doesn't pass over it.
  ASSERT_EQ(c.skip(-1), Code::kOk);
  EXPECT_TRUE(c.bof());
  ASSERT_EQ(c.next(), Code::kOk);
  EXPECT_EQ(c.recno(), 4u);
  // The end works the same way: a skip that is too long stops at eof, and prev() then gives the
  // last entry.
  ASSERT_EQ(c.skip(10), Code::kOk);
  EXPECT_TRUE(c.eof());
  ASSERT_EQ(c.prev(), Code::kOk);
  EXPECT_EQ(c.recno(), 5u);
  TagCursor d(*ix->find_tag("DAGE"));  // 5 3 1 2 4
  ASSERT_EQ(d.go_to(t.view(1), found), Code::kOk);
  ASSERT_EQ(d.next(), Code::kOk);
  EXPECT_EQ(d.recno(), 2u);
  ASSERT_EQ(d.bottom(), Code::kOk);
  EXPECT_EQ(d.recno(), 4u);
  // A record the FOR filter leaves out: the cursor stands where it would be.
  TagCursor o(*ix->find_tag("OLD"));  // 2(35) 1(40) 3(40) 5(50)
  // Record 4 has age 20 and isn't in the tag. Its key would sort before 35, so the cursor stands
  // on record 2 with found false, and the call still returns kOk.
  ASSERT_EQ(o.go_to(t.view(4), found), Code::kOk);
  EXPECT_FALSE(found);
  EXPECT_EQ(o.recno(), 2u);
}

TEST(IndexTags, CreationRefusesBadListsBeforeTouchingTheFile) {
  TestTable t = seek_table();
  struct Case {
    std::vector<TagDef> tags;
    Status status;
  };
  const Case cases[] = {
      {{{"", "NAME", "", false, false}}, Code::kBadArgument},
      {{{"TOO_LONG_NAME", "NAME", "", false, false}}, Code::kBadArgument},
      {{{"A", "NAME", "", false, false}, {"a", "AGE", "", false, false}}, Code::kDuplicateTag},
      {{{"A", "NOSUCH", "", false, false}}, Code::kBadExpression},
      {{{"A", "NAME", "AGE", false, false}}, Code::kBadExpression},  // FOR must be logical
      {{{"A", "NAME", "AGE >", false, false}}, Code::kBadExpression},
      {{{"A", "   ", "", false, false}}, Code::kBadExpression},
      {{{"A",
         "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", "",
         false, false}},
       Code::kKeyTooLong},
      {{{"A", std::string(600, 'x'), "", false, false}}, Code::kBadExpression},
  };
  xb::MemEnv env;
  // These bytes serve as a marker: a refused creation must leave them exactly as they are, and the
  // same three bytes serve every case.
  std::vector<std::uint8_t> old = {1, 2, 3};
  env.set_file("T.CDX", old);
  for (const Case& c : cases) {
    std::unique_ptr<CdxIndex> ix;
    EXPECT_EQ(CdxIndex::create_path(env, "T.CDX", t.layout, c.tags, t, xb::Share::kDenyNone, ix), c.status);
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(env.get_file("T.CDX", &now));
    EXPECT_EQ(now, old);
  }
  // A good list replaces the file; it opens again by any case of its name.
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create_path(env, "T.CDX", t.layout, std::vector<TagDef>{{"NAME", "NAME", "", false, false}}, t,
                                  xb::Share::kDenyNone, ix),
            Code::kOk);
  ix.reset();
  ASSERT_EQ(CdxIndex::open_path(env, "t.cdx", t.layout, false, xb::Share::kDenyNone, ix), Code::kOk);
  EXPECT_EQ(ix->tag_count(), 1u);
  ix.reset();
  // A missing file has its own code, so a caller can tell it from other failures.
  EXPECT_EQ(CdxIndex::open_path(env, "none.cdx", t.layout, false, xb::Share::kDenyNone, ix), Code::kNoFile);
}

TEST(IndexTags, AddKeepsExistingTagsAndRemoveDrops) {
  TestTable t = seek_table();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::unique_ptr<CdxIndex> ix;
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes), t.layout,
                             std::vector<TagDef>{{"NAME", "NAME", "", false, false}}, t, ix),
            Code::kOk);
  // Kept open through the adding and removing of tags below, to show what happens to a cursor in
  // use.
  TagCursor held(*ix->find_tag("NAME"));
  ASSERT_EQ(held.top(), Code::kOk);
  // The whole list again, with one tag more (as CheckForTag hands it): NAME is kept as it is.
  std::vector<TagDef> list = {{"NAME", "AGE", "", false, false}, {"AGE", "AGE", "", false, true}};
  ASSERT_EQ(ix->add_tags(list, t), Code::kOk);
  ASSERT_EQ(ix->tag_count(), 2u);
  // Tags are matched by name alone: the list gives NAME the key AGE, yet the existing definition
  // stays.
  EXPECT_EQ(ix->find_tag("NAME")->def().key_expr, "NAME");
  EXPECT_EQ(walk(*ix->find_tag("AGE")), (std::vector<std::uint32_t>{5, 3, 1, 2, 4}));
  ASSERT_EQ(held.next(), Code::kOk);  // the cursor on NAME still works
  // The walk goes on from Brown (5) to Jones (3), as if nothing had been added.
  EXPECT_EQ(held.recno(), 3u);
  std::size_t size = bytes->size();
  ASSERT_EQ(ix->add_tags(list, t), Code::kOk);  // nothing missing: nothing written
  EXPECT_EQ(bytes->size(), size);
  std::vector<xb::TagState> info = ix->tag_states();
  ASSERT_EQ(info.size(), 2u);
  // AGE is listed first although NAME was created earlier.
  EXPECT_EQ(info[0].def.name, "AGE");
  EXPECT_TRUE(info[0].def.descending);
  EXPECT_EQ(info[0].type, xb::KeyType::numeric);
  // Numeric keys take 8 bytes whatever the field's width, here 3 digits.
  EXPECT_EQ(info[0].key_length, 8);
  ASSERT_EQ(ix->remove_tag("name"), Code::kOk);
  EXPECT_EQ(ix->find_tag("NAME"), nullptr);
  // A cursor whose tag has been removed reports kNoTag; removing the tag a second time gives the
  // same code.
  EXPECT_EQ(held.next(), Code::kNoTag);
  EXPECT_EQ(ix->remove_tag("name"), Code::kNoTag);
  // No flush comes first, so the reopening below also shows that the removal reaches the bytes
  // without one.
  ix.reset();
  ASSERT_EQ(CdxIndex::open(std::make_unique<xb::SharedMemoryIndexFile>(bytes), "T", t.layout, false, ix), Code::kOk);
  ASSERT_EQ(ix->tag_count(), 1u);
  EXPECT_EQ(ix->tag(0).name(), "AGE");
}

TEST(IndexTags, RefreshPicksUpAnotherWritersChanges) {
  TestTable t = seek_table();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::unique_ptr<CdxIndex> a, b;
  std::vector<TagDef> tags = {{"AGE", "AGE", "", false, false}};
  ASSERT_EQ(CdxIndex::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes), t.layout, tags, t, a), Code::kOk);
  ASSERT_EQ(CdxIndex::open(std::make_unique<xb::SharedMemoryIndexFile>(bytes), "T", t.layout, false, b), Code::kOk);
  // Walking b before a changes anything makes b read the old entries first, so the refresh has to
  // replace what b already knows.
  EXPECT_EQ(walk(b->tag(0)).size(), 5u);
  std::uint32_t r = t.append();
  t.set(r, "AGE", "1");
  ASSERT_EQ(a->record_appended(t.view(r)), Code::kOk);
  // Order matters: b can pick up only what a has written to the shared bytes.
  ASSERT_EQ(a->flush(), Code::kOk);
  ASSERT_EQ(b->refresh(), Code::kOk);
  // Record 6 has age 1 and so comes first.
  EXPECT_EQ(walk(b->tag(0)), (std::vector<std::uint32_t>{6, 4, 2, 1, 3, 5}));
  ASSERT_EQ(a->add_tags(std::vector<TagDef>{{"NAME", "NAME", "", false, false}}, t), Code::kOk);
  // A refresh must bring in new tags as well as new entries; here a makes no separate flush after
  // add_tags.
  ASSERT_EQ(b->refresh(), Code::kOk);
  EXPECT_NE(b->find_tag("NAME"), nullptr);
}

}  // namespace
}  // namespace tessel::test
