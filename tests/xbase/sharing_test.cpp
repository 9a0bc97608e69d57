// Sharing between real processes (the peer program, tests/xbase/peer/xb_peer.cpp): the access
// modes each way round, record locks, and concurrent appenders that lose no record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "support/test_support.hpp"
#include "xb_test_support.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb {
namespace {

std::string make_table(const tessel::test::ScratchDir& dir) {
  std::string path = (dir / "SHARED.DBF").string();
  TesselEngine e = capi::code4initP();
  TesselFieldInfo f[] = {{"ID", 'N', 6, 0, 0}, {"SEQ", 'N', 6, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTable t = capi::d4create(e, path.c_str(), f, nullptr);
  EXPECT_NE(t, 0u) << capi::code4errorCode(e, -5);
  for (int i = 1; i <= 3; ++i) {
    capi::d4appendStart(t, 0);
    capi::f4assignLong(capi::d4field(t, "ID"), 0);
    capi::f4assignLong(capi::d4field(t, "SEQ"), i);
    capi::d4append(t);
  }
  capi::code4initUndoP(e);
  return path;
}

// Another process holds the table in mode `theirs`; we open in mode `mine`. Every open is for
// reading and writing, so only two sharers (0 and 0) may both have it.
TEST(Sharing, AccessModesAcrossProcesses) {
  tessel::test::ScratchDir dir;
  std::string table = make_table(dir);
  int k = 0;
  for (int theirs : {0, 1, 2})
    for (int mine : {0, 1, 2}) {
      SCOPED_TRACE("theirs " + std::to_string(theirs) + " mine " + std::to_string(mine));
      auto ready = dir / ("ready" + std::to_string(k)), release = dir / ("release" + std::to_string(k));
      ++k;
      test::Peer peer({"hold", table, std::to_string(theirs), ready.string(), release.string()});
      ASSERT_TRUE(test::wait_for_file(ready));
      ASSERT_EQ(test::read_code(ready), 0);
      TesselEngine e = capi::code4initP();
      capi::code4accessMode(e, mine);
      TesselTable t = capi::d4open(e, table.c_str());
      int32_t code = capi::code4errorCode(e, -5);
      if (theirs == 0 && mine == 0) {
        EXPECT_NE(t, 0u);
        EXPECT_EQ(code, 0);
      } else {
        EXPECT_EQ(t, 0u);
        EXPECT_EQ(code, TESSEL_XB_EXCLUSIVE);
      }
      capi::code4initUndoP(e);
      test::write_file(release, {});
      EXPECT_EQ(peer.wait(), 0);
    }
  // The other way round: we hold, the peer tries.
  for (int mine : {0, 1, 2})
    for (int theirs : {0, 2}) {
      SCOPED_TRACE("held here in mode " + std::to_string(mine) + ", peer mode " + std::to_string(theirs));
      TesselEngine e = capi::code4initP();
      capi::code4accessMode(e, mine);
      TesselTable t = capi::d4open(e, table.c_str());
      ASSERT_NE(t, 0u);
      test::Peer peer({"open", table, std::to_string(theirs)});
      EXPECT_EQ(peer.wait(), mine == 0 && theirs == 0 ? 0 : 70);
      capi::code4initUndoP(e);
    }
  test::Peer after({"open", table, "2"});
  EXPECT_EQ(after.wait(), 0);  // once everyone has closed, an exclusive open succeeds
}

TEST(Sharing, RecordLockHeldByAnotherProcess) {
  tessel::test::ScratchDir dir;
  std::string table = make_table(dir);
  auto ready = dir / "ready", release = dir / "release";
  test::Peer peer({"lock", table, "2", ready.string(), release.string()});
  ASSERT_TRUE(test::wait_for_file(ready));
  ASSERT_EQ(test::read_code(ready), 0);
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, table.c_str());
  ASSERT_NE(t, 0u);
  ASSERT_EQ(capi::d4go(t, 2), 0);
  EXPECT_EQ(capi::d4lock(t), TESSEL_XB_LOCKED);
  EXPECT_EQ(capi::d4lockAll(t), TESSEL_XB_LOCKED);
  ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "SEQ"), 99), 0);
  EXPECT_EQ(capi::d4go(t, 1), TESSEL_XB_LOCKED);  // the change cannot be written: we stay on 2
  EXPECT_EQ(capi::d4recNo(t), 2);
  ASSERT_EQ(capi::d4go(t, 1), TESSEL_XB_LOCKED);
  test::write_file(release, {});
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(capi::d4go(t, 1), 0);  // now written
  EXPECT_EQ(capi::d4go(t, 2), 0);
  EXPECT_EQ(capi::f4long(capi::d4field(t, "SEQ")), 99);
  EXPECT_EQ(capi::d4lock(t), 0);
  capi::code4initUndoP(e);
}

TEST(Sharing, ConcurrentAppendersLoseNoRecord) {
  tessel::test::ScratchDir dir;
  std::string table = make_table(dir);
  constexpr int kPeers = 4, kEach = 150;
  std::vector<std::unique_ptr<test::Peer>> peers;
  for (int p = 1; p <= kPeers; ++p)
    peers.push_back(std::make_unique<test::Peer>(std::vector<std::string>{"append", table, std::to_string(kEach), std::to_string(p)}));
  // This process appends at the same time, as peer 9.
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, table.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  for (int i = 1; i <= kEach; ++i) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    capi::f4assignLong(capi::d4field(t, "ID"), 9);
    capi::f4assignLong(capi::d4field(t, "SEQ"), i);
    capi::f4memoAssign(capi::d4field(t, "NOTE"), ("peer 9 record " + std::to_string(i)).c_str());
    ASSERT_EQ(capi::d4append(t), 0);
  }
  for (auto& p : peers) EXPECT_EQ(p->wait(), 0);
  EXPECT_EQ(capi::d4recCountDo(t), 3 + (kPeers + 1) * kEach);
  std::set<std::pair<int, int>> seen;
  for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1)) {
    int id = capi::f4long(capi::d4field(t, "ID")), seq = capi::f4long(capi::d4field(t, "SEQ"));
    EXPECT_TRUE(seen.insert({id, seq}).second) << id << "/" << seq;
    if (id != 0) {
      EXPECT_STREQ(capi::f4memoStr(capi::d4field(t, "NOTE")), ("peer " + std::to_string(id) + " record " + std::to_string(seq)).c_str());
    }
  }
  EXPECT_EQ(seen.size(), 3u + (kPeers + 1) * kEach);
  capi::code4initUndoP(e);
  // The header's count is the count the file's size gives.
  auto bytes = test::read_file(table);
  uint32_t hl = bytes[8] | (bytes[9] << 8), rl = bytes[10] | (bytes[11] << 8);
  uint32_t count = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
  EXPECT_EQ(count, (bytes.size() - hl) / rl);
  EXPECT_EQ(bytes.back(), 0x1A);
}

// Appenders in several processes keep one shared index whole: every record is filed once, in
// order, and each appender finds its own records by key while the others go on appending.
TEST(Sharing, ConcurrentAppendersKeepTheIndexWhole) {
  tessel::test::ScratchDir dir;
  std::string table = (dir / "INDEXED.DBF").string();
  {
    TesselEngine e = capi::code4initP();
    TesselFieldInfo f[] = {{"ID", 'N', 6, 0, 0}, {"SEQ", 'N', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
    TesselTagInfo tags[] = {{"BYKEY", "STR(ID,6)+STR(SEQ,6)", nullptr, 0, 0},
                            {"SEQDOWN", "SEQ", nullptr, 0, 1},
                            {nullptr, nullptr, nullptr, 0, 0}};
    ASSERT_NE(capi::d4create(e, table.c_str(), f, tags), 0u) << capi::code4errorCode(e, -5);
    capi::code4initUndoP(e);
  }
  constexpr int kPeers = 3, kEach = 120;
  std::vector<std::unique_ptr<test::Peer>> peers;
  for (int p = 1; p <= kPeers; ++p)
    peers.push_back(std::make_unique<test::Peer>(std::vector<std::string>{"append", table, std::to_string(kEach), std::to_string(p)}));
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, table.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "BYKEY")), 0);
  auto key = [](int id, int seq) {
    char k[16];
    std::snprintf(k, sizeof k, "%6d%6d", id, seq);
    return std::string(k);
  };
  for (int i = 1; i <= kEach; ++i) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    capi::f4assignLong(capi::d4field(t, "ID"), 9);
    capi::f4assignLong(capi::d4field(t, "SEQ"), i);
    ASSERT_EQ(capi::d4append(t), 0);
    int32_t mine = capi::d4recNo(t);
    ASSERT_EQ(capi::d4seek(t, key(9, i).c_str()), 0) << i;
    EXPECT_EQ(capi::d4recNo(t), mine);
  }
  for (auto& p : peers) EXPECT_EQ(p->wait(), 0);
  const int total = (kPeers + 1) * kEach;
  EXPECT_EQ(capi::d4recCountDo(t), total);
  std::vector<std::pair<int, int>> walked;
  for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1))
    walked.push_back({capi::f4long(capi::d4field(t, "ID")), capi::f4long(capi::d4field(t, "SEQ"))});
  std::vector<std::pair<int, int>> want;
  for (int id : {1, 2, 3, 9})
    for (int seq = 1; seq <= kEach; ++seq) want.push_back({id, seq});
  EXPECT_EQ(walked, want);
  for (auto [id, seq] : want) {
    ASSERT_EQ(capi::d4seek(t, key(id, seq).c_str()), 0) << id << "/" << seq;
    EXPECT_EQ(capi::f4long(capi::d4field(t, "ID")), id);
    EXPECT_EQ(capi::f4long(capi::d4field(t, "SEQ")), seq);
  }
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "SEQDOWN")), 0);
  int n = 0, last = kEach + 1;
  for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1), ++n) {
    int seq = capi::f4long(capi::d4field(t, "SEQ"));
    EXPECT_LE(seq, last);
    last = seq;
  }
  EXPECT_EQ(n, total);
  capi::code4initUndoP(e);
}

}  // namespace
}  // namespace tessel::xb
