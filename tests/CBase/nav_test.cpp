// Navigation past deleted records against a fake engine: results and the exact sequence of
// engine calls each routine makes.
#include "CBase/nav.hpp"

#include <gtest/gtest.h>

#include "CBase/nav_fake_engine.hpp"

namespace tessel::cbase {
namespace {

using test::fake::FakeEngine;
using test::fake::kTable;
using test::fake::Rec;
using Calls = std::vector<std::string>;

Rec live(std::string key, double num = 0) { return Rec{std::move(key), num, false, 0}; }
Rec dead(std::string key, double num = 0) { return Rec{std::move(key), num, true, 0}; }

TEST(DbfTopTest, StepsOverLeadingDeletedRecordsOneAtATime) {
  FakeEngine f({dead("a"), dead("b"), dead("c"), live("d"), live("e")});
  EXPECT_EQ(dbf_top(kTable), 0);
  EXPECT_EQ(f.pos(), 3u);
  EXPECT_EQ(f.take_calls(), (Calls{"top", "deleted", "skip 1", "deleted", "skip 1", "deleted", "skip 1", "deleted"}));
}

TEST(DbfTopTest, EndCodesComeBackUnchangedAndAreNeverTestedForDeletion) {
  {
    FakeEngine f({dead("a"), dead("b")});  // every record deleted
    EXPECT_EQ(dbf_top(kTable), TESSEL_XB_EOF);
    EXPECT_EQ(f.take_calls(), (Calls{"top", "deleted", "skip 1", "deleted", "skip 1"}));
  }
  {
    FakeEngine f({});  // no record at all
    EXPECT_EQ(dbf_top(kTable), TESSEL_XB_EOF);
    EXPECT_EQ(f.take_calls(), (Calls{"top"}));
  }
  {
    FakeEngine f({live("a")});
    f.s().fail_top = TESSEL_XB_E_READ;  // an error of the engine's, as it gave it
    EXPECT_EQ(dbf_top(kTable), TESSEL_XB_E_READ);
    EXPECT_EQ(f.take_calls(), (Calls{"top"}));
  }
  {
    FakeEngine f({live("a")});
    EXPECT_EQ(dbf_top(0), TESSEL_XB_E_HANDLE);  // the handle is the engine's to judge
  }
}

TEST(SkipTest, CountBelowOneGivesMinusOneWithoutMoving) {
  for (int32_t count : {0, -1, -3, INT32_MIN}) {
    FakeEngine f({live("a"), live("b")});
    f.go(1);
    EXPECT_EQ(skip(kTable, count), -1) << count;
    EXPECT_EQ(f.pos(), 1u);
    EXPECT_TRUE(f.take_calls().empty());
  }
}

TEST(SkipTest, CountsLiveRecordsOnlyAndEndsOnTheEndCode) {
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    size_t start;  // the record skipped from
    int32_t count;
    int32_t code;
    size_t pos;  // where it ends (recs.size(): the end)
    Calls calls;
  };
  const Case cases[] = {
      {"deleted records are not counted",
       {live("A"), dead("B"), live("C"), live("D"), live("E")},
       0,
       2,
       0,
       3,  // D
       {"skip 1", "deleted", "skip 1", "deleted", "skip 1", "deleted"}},
      {"steps past the end are still made and counted",  // from c: two live records before the end
       {live("a"), live("b"), dead("c"), live("d"), live("e")},
       2,
       5,
       TESSEL_XB_EOF,
       5,
       {"skip 1", "deleted", "skip 1", "deleted", "skip 1", "skip 1", "skip 1"}},
      {"a deleted run at the end ends on the end code",
       {live("a"), dead("b"), dead("c")},
       0,
       1,
       TESSEL_XB_EOF,
       3,
       {"skip 1", "deleted", "skip 1", "deleted", "skip 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine f(c.recs);
    f.go(c.start);
    EXPECT_EQ(skip(kTable, c.count), c.code);
    EXPECT_EQ(f.pos(), c.pos);
    EXPECT_EQ(f.take_calls(), c.calls);
  }
}

// Keys in tag order; "k" has five matches of which the first two are deleted.
std::vector<Rec> keyed() {
  return {live("a", 1), dead("k", 5), dead("k", 5), live("k", 5), dead("k", 5), live("k", 5), live("m", 7)};
}

TEST(SeekTest, FirstLiveMatchAfterDeletedOnes) {
  FakeEngine f(keyed());
  EXPECT_EQ(seek(kTable, "k"), 0);
  EXPECT_EQ(f.pos(), 3u);
  EXPECT_EQ(f.take_calls(), (Calls{"seek k", "deleted", "seekNext k", "deleted", "seekNext k", "deleted"}));

  // From there, seek_next passes over the deleted fourth match to the fifth.
  EXPECT_EQ(seek_next(kTable, "k"), 0);
  EXPECT_EQ(f.pos(), 5u);
  EXPECT_EQ(f.take_calls(), (Calls{"seekNext k", "deleted", "seekNext k", "deleted"}));

  // No further match: the engine's code, untested for deletion.
  EXPECT_EQ(seek_next(kTable, "k"), TESSEL_XB_NOT_FOUND);
  EXPECT_EQ(f.take_calls(), (Calls{"seekNext k"}));
}

TEST(SeekTest, OutcomesOtherThanFoundComeBackAsTheEngineGaveThem) {
  struct Case {
    std::vector<Rec> recs;
    const char* key;
    int32_t code;
    Calls calls;
  };
  const Case cases[] = {
      {{live("a"), dead("k"), dead("k"), live("m")},
       "k",
       TESSEL_XB_NOT_FOUND,
       {"seek k", "deleted", "seekNext k", "deleted", "seekNext k"}},  // every match deleted
      {{live("a"), live("m")}, "k", TESSEL_XB_AFTER, {"seek k"}},      // on the next greater key
      {{live("a"), live("b")}, "k", TESSEL_XB_EOF, {"seek k"}},        // past every key
  };
  for (const Case& c : cases) {
    FakeEngine f(c.recs);
    EXPECT_EQ(seek(kTable, c.key), c.code) << c.key;
    EXPECT_EQ(f.take_calls(), c.calls);
  }
}

TEST(SeekTest, KeyGoesToTheEngineUnchanged) {
  FakeEngine f({live(" Ab c  "), live("ab c")});
  EXPECT_EQ(seek(kTable, " Ab c  "), 0);
  EXPECT_EQ(f.pos(), 0u);
  EXPECT_EQ(seek(kTable, "ab c"), 0);
  EXPECT_EQ(f.pos(), 1u);
  EXPECT_EQ(seek(kTable, nullptr), TESSEL_XB_AFTER);  // null is the empty key
  EXPECT_EQ(f.take_calls(), (Calls{"seek  Ab c  ", "deleted", "seek ab c", "deleted", "seek "}));
}

TEST(DseekTest, NumericSeeksPassOverDeletedMatchesWithTheWholeDouble) {
  const double key = 0.1 + 0.2;  // not 0.3: the key must reach the engine bit for bit
  FakeEngine f({live("a", 0.3), dead("b", key), dead("c", key), live("d", key), dead("e", key), live("f", key)});
  const std::string k = test::fake::num_text(key);
  EXPECT_EQ(dseek(kTable, key), 0);
  EXPECT_EQ(f.pos(), 3u);
  EXPECT_EQ(f.take_calls(),
            (Calls{"seekDouble " + k, "deleted", "seekNextDouble " + k, "deleted", "seekNextDouble " + k, "deleted"}));
  EXPECT_EQ(dseek_next(kTable, key), 0);
  EXPECT_EQ(f.pos(), 5u);
  EXPECT_EQ(dseek_next(kTable, key), TESSEL_XB_NOT_FOUND);
  EXPECT_EQ(dseek(kTable, 9.0), TESSEL_XB_EOF);
}

}  // namespace
}  // namespace tessel::cbase
