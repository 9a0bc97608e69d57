// Navigation past deleted records on real tables: a fixture with a deleted record and a filtered
// tag, and tables made through the engine with deleted records in chosen places.
#include <gtest/gtest.h>

#include "CBase/nav.hpp"
#include "CBase/nav_tables.hpp"

namespace tessel::cbase {
namespace {

using test::caller_name;
using test::Row;
using test::ScratchDir;
using test::TestEngine;

// The record numbers a full walk visits: dbf_top, then skip(1) until a non-zero code.
std::vector<int32_t> walk(TesselTable t, int32_t* end_code = nullptr) {
  std::vector<int32_t> seen;
  int32_t code = dbf_top(t);
  while (code == 0) {
    EXPECT_EQ(d4deleted(t), 0);
    seen.push_back(d4recNo(t));
    code = skip(t, 1);
  }
  if (end_code) *end_code = code;
  return seen;
}

TEST(NavTableTest, FixtureWithDeletedFirstRecord) {
  TESSEL_NEED_FIXTURES();
  ScratchDir dir;
  const auto path = test::copy_fixture_table(dir, "DBF");
  TestEngine e;
  const TesselTable t = d4open(e, caller_name(path).c_str());
  ASSERT_NE(t, 0u);
  int32_t end = 0;
  EXPECT_EQ(walk(t, &end), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8}));  // record 1 is deleted
  EXPECT_EQ(end, TESSEL_XB_EOF);
  EXPECT_EQ(d4eof(t), 1);

  EXPECT_EQ(dbf_top(t), 0);
  EXPECT_EQ(d4recNo(t), 2);
  EXPECT_EQ(skip(t, 0), -1);
  EXPECT_EQ(skip(t, -3), -1);
  EXPECT_EQ(d4recNo(t), 2);  // not moved
}

TEST(NavTableTest, FixtureInTagOrder) {
  TESSEL_NEED_FIXTURES();
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const auto path = test::copy_fixture_table(dir, "DBF");
  TestEngine e;
  const TesselTable t = d4open(e, caller_name(path).c_str());
  ASSERT_NE(t, 0u);
  ASSERT_EQ(d4tagSelectP(t, d4tag(t, "DBF_NAME")), 0);
  // The blank NAME of record 8 sorts first; the FOR filter leaves the deleted record out anyway.
  EXPECT_EQ(walk(t), (std::vector<int32_t>{8, 2, 4, 5, 3, 6, 7}));
  EXPECT_EQ(seek(t, "keith"), 0);
  EXPECT_EQ(d4recNo(t), 4);
  EXPECT_NE(seek(t, "jane"), 0);  // only in the deleted record, which the tag does not list
}

const std::vector<TesselFieldInfo> kFields = {{"NAME", 'C', 10, 0, 0}, {"NUM", 'N', 8, 2, 0}};

TEST(NavTableTest, DeletedRecordsInNaturalOrder) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<bool> deleted;  // one record per flag
    std::vector<int32_t> walk;
  };
  const Case cases[] = {
      {"first three deleted", {true, true, true, false, false}, {4, 5}},
      {"every record deleted", {true, true, true}, {}},
      {"no record", {}, {}},
      {"every other record deleted", {false, true, false, true, false, true}, {1, 3, 5}},
      {"deleted run at the end", {false, false, true, true}, {1, 2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<Row> rows;
    for (bool d : c.deleted) rows.push_back({{"R" + std::to_string(rows.size() + 1), "1"}, d});
    const auto path = dir / ("T" + std::to_string(n++) + ".DBF");
    test::make_table(path, kFields, rows);
    TestEngine e;
    const TesselTable t = d4open(e, caller_name(path).c_str());
    ASSERT_NE(t, 0u) << c.what;
    int32_t end = 0;
    EXPECT_EQ(walk(t, &end), c.walk) << c.what;
    EXPECT_EQ(end, TESSEL_XB_EOF) << c.what;
    if (c.walk.empty()) {
      EXPECT_EQ(dbf_top(t), TESSEL_XB_EOF) << c.what;
    }
  }
}

TEST(NavTableTest, SkipCountsOnlyLiveRecordsAndKeepsStepping) {
  ScratchDir dir;
  const auto path = dir / "SKIP.DBF";
  // A, deleted B, C, D, E, deleted F, G
  test::make_table(
      path, kFields,
      {{{"A", "1"}}, {{"B", "2"}, true}, {{"C", "3"}}, {{"D", "4"}}, {{"E", "5"}}, {{"F", "6"}, true}, {{"G", "7"}}});
  TestEngine e;
  const TesselTable t = d4open(e, caller_name(path).c_str());
  ASSERT_NE(t, 0u);
  ASSERT_EQ(dbf_top(t), 0);
  EXPECT_EQ(skip(t, 2), 0);
  EXPECT_EQ(test::text_of(t, 1), "D");
  // From D two live records (E, G) remain: five steps end past the end.
  EXPECT_EQ(skip(t, 5), TESSEL_XB_EOF);
  EXPECT_EQ(d4eof(t), 1);
}

TEST(NavTableTest, SeeksPassOverDeletedMatches) {
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const auto path = dir / "SEEK.DBF";
  const TesselTagInfo tags[] = {
      {"NAME", "NAME", nullptr, 0, 0}, {"NUM", "NUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  // Records 2, 3 and 5 (K, 5) are deleted; 4 and 6 are the live matches; every Z is deleted.
  test::make_table(path, kFields,
                   {{{"A", "1"}},
                    {{"K", "5"}, true},
                    {{"K", "5"}, true},
                    {{"K", "5"}},
                    {{"K", "5"}, true},
                    {{"K", "5"}},
                    {{"Z", "9"}, true},
                    {{"Z", "9"}, true}},
                   tags);
  TestEngine e;
  const TesselTable t = d4open(e, caller_name(path).c_str());
  ASSERT_NE(t, 0u);

  ASSERT_EQ(d4tagSelectP(t, d4tag(t, "NAME")), 0);
  EXPECT_EQ(seek(t, "K"), 0);
  EXPECT_EQ(d4recNo(t), 4);
  EXPECT_EQ(seek_next(t, "K"), 0);
  EXPECT_EQ(d4recNo(t), 6);
  EXPECT_NE(seek_next(t, "K"), 0);
  const int32_t all_deleted = seek(t, "Z");
  EXPECT_NE(all_deleted, 0);
  EXPECT_NE(all_deleted, TESSEL_XB_AFTER);   // the Z keys exist: the seekNext loop ended it
  EXPECT_EQ(seek(t, "B"), TESSEL_XB_AFTER);  // the engine's code, as it gave it

  // Keys go to the engine as they are: no case change, no trimming.
  EXPECT_NE(seek(t, "k"), 0);

  ASSERT_EQ(d4tagSelectP(t, d4tag(t, "NUM")), 0);
  EXPECT_EQ(dseek(t, 5.0), 0);
  EXPECT_EQ(d4recNo(t), 4);
  EXPECT_EQ(dseek_next(t, 5.0), 0);
  EXPECT_EQ(d4recNo(t), 6);
  EXPECT_NE(dseek_next(t, 5.0), 0);
  EXPECT_NE(dseek(t, 9.0), 0);

  // In tag order the first three records are A, then the deleted K's: top stands on record 1;
  // with A deleted too it would stand on record 4.
  EXPECT_EQ(dbf_top(t), 0);
  EXPECT_EQ(d4recNo(t), 1);
  ASSERT_EQ(d4delete(t), 0);
  ASSERT_EQ(d4tagSelectP(t, d4tag(t, "NAME")), 0);
  EXPECT_EQ(dbf_top(t), 0);
  EXPECT_EQ(d4recNo(t), 4);
}

}  // namespace
}  // namespace tessel::cbase
