// The engine beside another program of the FoxPro family, played by the stand-in
// (tests/xbase/family/xb_family.cpp, written from the lock table of docs/xbase-format.md with
// file and lock code of its own): each keeps the other out of an exclusively held table, sees
// the other's record and table locks, and the two append to and change one shared table with an
// FPT memo and a CDX index at once, losing nothing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/test_support.hpp"
#include "support/test_table.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

constexpr int kInitial = 5;  // records the table starts with, so that changes have targets

std::string make_table(const tessel::test::ScratchDir& dir) {
  std::string path = (dir / "MIXED.DBF").string();
  TesselEngine e = capi::code4initP();
  TesselFieldInfo f[] = {{"WHO", 'C', 4, 0, 0},  {"SEQ", 'N', 8, 0, 0},   {"CHG", 'N', 8, 0, 0},
                         {"VAL", 'C', 12, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {
      {"KEY", "WHO+STR(SEQ,8)", nullptr, 0, 0}, {"VAL", "VAL", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  TesselTable t = capi::d4create(e, path.c_str(), f, tags);
  EXPECT_NE(t, 0u) << capi::code4errorCode(e, -5);
  for (int i = 1; i <= kInitial; ++i) {
    capi::d4appendStart(t, 0);
    capi::f4assign(capi::d4field(t, "WHO"), "INIT");
    capi::f4assignLong(capi::d4field(t, "SEQ"), i);
    capi::f4assignLong(capi::d4field(t, "CHG"), 0);
    capi::f4assign(capi::d4field(t, "VAL"), "INIT-new");
    capi::f4memoAssign(capi::d4field(t, "NOTE"), ("NOTE INIT " + std::to_string(i)).c_str());
    EXPECT_EQ(capi::d4append(t), 0);
  }
  capi::code4initUndoP(e);
  return path;
}

test::Peer stand_in(const std::vector<std::string>& args) { return test::Peer(args, "xb_family"); }

// Opens the table in a mode through the engine: 0, or the code of the refusal.
int32_t engine_open(const std::string& table, int mode) {
  TesselEngine e = capi::code4initP();
  capi::code4accessMode(e, mode);
  TesselTable t = capi::d4open(e, table.c_str());
  int32_t code = t ? 0 : capi::code4errorCode(e, -5);
  capi::code4initUndoP(e);
  return code;
}

// Whoever holds the table exclusively keeps the other out, whichever way round; a shared holder
// keeps the other's exclusive open out and lets a shared one in.
TEST(Family, ExclusiveOpensKeepEachOtherOut) {
  tessel::test::ScratchDir dir;
  std::string table = make_table(dir);
  struct Case {
    int held;     // the holder's mode
    int other;    // the other's mode
    int refused;  // 1: the other's open is refused
  };
  const Case cases[] = {{2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {0, 0, 0}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("held in mode " + std::to_string(c.held) + ", opened in mode " + std::to_string(c.other));
    {
      // The engine holds, the stand-in opens.
      TesselEngine e = capi::code4initP();
      capi::code4accessMode(e, c.held);
      ASSERT_NE(capi::d4open(e, table.c_str()), 0u);
      EXPECT_EQ(stand_in({"open", table, std::to_string(c.other)}).wait(), c.refused ? 70 : 0);
      capi::code4initUndoP(e);
    }
    {
      // The stand-in holds, the engine opens.
      auto ready = dir / ("ready" + std::to_string(k)), release = dir / ("release" + std::to_string(k));
      ++k;
      test::Peer holder = stand_in({"hold", table, std::to_string(c.held), ready.string(), release.string()});
      ASSERT_EQ(tessel::test::wait_for_report(ready), 0);
      EXPECT_EQ(engine_open(table, c.other), c.refused ? TESSEL_XB_EXCLUSIVE : 0);
      test::write_file(release, {});
      EXPECT_EQ(holder.wait(), 0);
    }
  }
  // The engine's mode 1 (others may only read) keeps the stand-in's exclusive open out too.
  TesselEngine e = capi::code4initP();
  capi::code4accessMode(e, 1);
  ASSERT_NE(capi::d4open(e, table.c_str()), 0u);
  EXPECT_EQ(stand_in({"open", table, "2"}).wait(), 70);
  capi::code4initUndoP(e);
  EXPECT_EQ(stand_in({"open", table, "2"}).wait(), 0);  // once everyone has closed
}

// The engine's record and table locks as the stand-in finds them (50: held), and the stand-in's
// as the engine finds them.
TEST(Family, EachSeesTheOthersLocks) {
  tessel::test::ScratchDir dir;
  std::string table = make_table(dir);
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, table.c_str());
  ASSERT_NE(t, 0u);
  auto probe = [&](const std::string& what) { return stand_in({"probe", table, what}).wait(); };

  ASSERT_EQ(capi::d4go(t, 2), 0);
  ASSERT_EQ(capi::d4lock(t), 0);
  const std::map<std::string, int> record_locked = {
      {"record:2", 50}, {"record:3", 0}, {"file", 50}, {"header", 0}, {"index", 0}};
  for (const auto& [what, code] : record_locked) EXPECT_EQ(probe(what), code) << what << " with record 2 locked";
  ASSERT_EQ(capi::d4unlock(t), 0);
  EXPECT_EQ(probe("record:2"), 0);

  ASSERT_EQ(capi::d4lockAll(t), 0);
  for (const char* what : {"record:1", "record:5", "header", "file", "memo", "index"})
    EXPECT_EQ(probe(what), 50) << what << " with the table locked";
  ASSERT_EQ(capi::d4unlock(t), 0);
  for (const char* what : {"record:1", "header", "file", "memo", "index"})
    EXPECT_EQ(probe(what), 0) << what << " after d4unlock";

  int k = 0;
  for (const char* what : {"record:2", "file"}) {
    SCOPED_TRACE(std::string("the stand-in holds ") + what);
    auto ready = dir / ("ready" + std::to_string(k)), release = dir / ("release" + std::to_string(k));
    ++k;
    test::Peer holder = stand_in({"take", table, what, ready.string(), release.string()});
    ASSERT_EQ(tessel::test::wait_for_report(ready), 0);
    const bool whole = std::string(what) == "file";
    ASSERT_EQ(capi::d4go(t, 2), 0);
    EXPECT_EQ(capi::d4lock(t), TESSEL_XB_LOCKED);
    ASSERT_EQ(capi::d4go(t, 3), 0);
    EXPECT_EQ(capi::d4lock(t), whole ? TESSEL_XB_LOCKED : 0);
    EXPECT_EQ(capi::d4lockAll(t), TESSEL_XB_LOCKED);
    ASSERT_EQ(capi::d4unlock(t), 0);
    test::write_file(release, {});
    EXPECT_EQ(holder.wait(), 0);
  }
  ASSERT_EQ(capi::d4go(t, 2), 0);
  EXPECT_EQ(capi::d4lock(t), 0);
  capi::code4initUndoP(e);
}

// Engine processes and stand-in processes, half and half, each appending and changing records of
// one table at once. Afterwards every appended record is there once with its memo, no change is
// lost (the CHG counts add up to the changes each one made), the header counts what the file
// holds and both tags agree with the table.
TEST(Family, MixedWritersLoseNothing) {
  constexpr int kAppends = 500, kChanges = 500;
  for (int processes : {2, 4, 8}) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    tessel::test::ScratchDir dir;
    std::string table = make_table(dir);
    std::vector<std::string> who;
    std::vector<std::unique_ptr<test::Peer>> workers;
    const auto start = dir / "start";
    for (int p = 0; p < processes; ++p) {
      const bool engine = p % 2 == 0;
      who.push_back((engine ? "E" : "S") + std::to_string(p / 2 + 1));
      std::vector<std::string> args = {"work",
                                       table,
                                       who.back(),
                                       std::to_string(kAppends),
                                       std::to_string(kChanges),
                                       std::to_string(17 + p),
                                       start.string(),
                                       (dir / ("report-" + who.back())).string()};
      workers.push_back(std::make_unique<test::Peer>(args, engine ? "xb_peer" : "xb_family"));
    }
    test::write_file(start, {});  // all start together
    long changes = 0;
    for (int p = 0; p < processes; ++p) {
      ASSERT_EQ(workers[static_cast<size_t>(p)]->wait(), 0) << who[static_cast<size_t>(p)];
      const int c = tessel::test::wait_for_report(dir / ("report-" + who[static_cast<size_t>(p)]));
      EXPECT_EQ(c, kChanges) << who[static_cast<size_t>(p)];
      changes += c;
    }

    TesselEngine e = capi::code4initP();
    TesselTable t = capi::d4open(e, table.c_str());
    ASSERT_NE(t, 0u);
    EXPECT_EQ(capi::d4recCountDo(t), kInitial + processes * kAppends);
    std::set<std::pair<std::string, int>> seen;
    long chg = 0;
    for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1)) {
      std::string w = capi::f4str(capi::d4field(t, "WHO"));
      w = w.substr(0, w.find(' '));
      const int seq = capi::f4long(capi::d4field(t, "SEQ"));
      EXPECT_TRUE(seen.insert({w, seq}).second) << w << " " << seq << " stored twice";
      EXPECT_STREQ(capi::f4memoStr(capi::d4field(t, "NOTE")), ("NOTE " + w + " " + std::to_string(seq)).c_str());
      chg += capi::f4long(capi::d4field(t, "CHG"));
    }
    for (const std::string& w : who)
      for (int seq = 1; seq <= kAppends; ++seq) EXPECT_TRUE(seen.count({w, seq})) << w << " " << seq << " lost";
    EXPECT_EQ(seen.size(), static_cast<size_t>(kInitial + processes * kAppends));
    EXPECT_EQ(chg, changes) << "changes lost";
    capi::code4initUndoP(e);

    auto bytes = test::read_file(table);
    const uint32_t hl = get_le16(&bytes[8]), rl = get_le16(&bytes[10]);
    const uint32_t count = get_le32(&bytes[4]);
    EXPECT_EQ(count, (bytes.size() - hl) / rl);
    tessel::test::TestTable copy = tessel::test::read_dbf(table);
    std::unique_ptr<CdxIndex> ix;
    ASSERT_EQ(CdxIndex::open(std::make_unique<MemoryIndexFile>(test::read_file(dir / "MIXED.CDX")), "MIXED",
                             copy.layout, true, ix),
              Status());
    std::vector<std::string> findings;
    ASSERT_EQ(ix->check(copy, findings), Status());
    EXPECT_TRUE(findings.empty()) << findings.front();
  }
}

}  // namespace
}  // namespace tessel::xb
