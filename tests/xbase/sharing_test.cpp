// Sharing between real processes (the peer program, tests/xbase/peer/xb_peer.cpp): the access
// modes each way round, record locks, concurrent appenders that lose no record, readers that go
// on while another user holds the whole table; and the order in which a shared append's writes
// reach the files.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/index/index_table.hpp"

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
      ASSERT_EQ(tessel::test::wait_for_report(ready), 0);  // the peer holds the table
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
  ASSERT_EQ(tessel::test::wait_for_report(ready), 0);  // the peer holds the lock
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
    peers.push_back(std::make_unique<test::Peer>(
        std::vector<std::string>{"append", table, std::to_string(kEach), std::to_string(p)}));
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
      EXPECT_STREQ(capi::f4memoStr(capi::d4field(t, "NOTE")),
                   ("peer " + std::to_string(id) + " record " + std::to_string(seq)).c_str());
    }
  }
  EXPECT_EQ(seen.size(), 3u + (kPeers + 1) * kEach);
  capi::code4initUndoP(e);
  // The header's count is the count the file's size gives.
  auto bytes = test::read_file(table);
  uint32_t hl = uint32_t{bytes[8]} | (uint32_t{bytes[9]} << 8), rl = uint32_t{bytes[10]} | (uint32_t{bytes[11]} << 8);
  uint32_t count =
      uint32_t{bytes[4]} | (uint32_t{bytes[5]} << 8) | (uint32_t{bytes[6]} << 16) | (uint32_t{bytes[7]} << 24);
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
    peers.push_back(std::make_unique<test::Peer>(
        std::vector<std::string>{"append", table, std::to_string(kEach), std::to_string(p)}));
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

// Another user's d4lockAll holds the index's byte for as long as it holds the table; readers,
// who take no lock, go on reading the index as it was, and see the holder's changes once it lets
// the table go.
TEST(Sharing, ReadersGoOnWhileAnotherHoldsTheTable) {
  tessel::test::ScratchDir dir;
  std::string table = (dir / "HELD.DBF").string();
  TesselEngine e = capi::code4initP();
  TesselFieldInfo f[] = {{"ID", 'N', 6, 0, 0}, {"SEQ", 'N', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {{"BYKEY", "STR(ID,6)+STR(SEQ,6)", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  TesselTable t = capi::d4create(e, table.c_str(), f, tags);
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  auto add = [&](int id, int seq) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    capi::f4assignLong(capi::d4field(t, "ID"), id);
    capi::f4assignLong(capi::d4field(t, "SEQ"), seq);
    ASSERT_EQ(capi::d4append(t), 0);
  };
  auto key = [](int id, int seq) {
    char k[16];
    std::snprintf(k, sizeof k, "%6d%6d", id, seq);
    return std::string(k);
  };
  auto seek = [&](std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"seek", table, "BYKEY"});
    return test::Peer(keys).wait();
  };
  for (int i = 1; i <= 300; ++i) add(1, i);
  ASSERT_EQ(capi::d4lockAll(t), 0);
  for (int i = 1; i <= 300; ++i) add(2, i);
  EXPECT_EQ(seek({key(1, 1), key(1, 150), key(1, 300)}), 0);
  EXPECT_EQ(seek({key(2, 1)}), 3);  // the holder's appends are its own until it lets go
  ASSERT_EQ(capi::d4unlock(t), 0);
  EXPECT_EQ(seek({key(1, 1), key(2, 1), key(2, 300)}), 0);
  capi::code4initUndoP(e);
}

// A File that notes each write (file name and offset) in order.
class NotingEnv final : public Env {
 public:
  explicit NotingEnv(Env& base) : base_(base) {}
  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override {
    std::unique_ptr<File> f;
    XB_TRY(base_.open(path, mode, share, allow_read_only, &f));
    *out = std::make_unique<Noting>(std::move(f), path.substr(path.size() - 3), writes);
    return {};
  }
  bool resolve(const std::string& path, std::string* out) override { return base_.resolve(path, out); }
  Status remove(const std::string& path) override { return base_.remove(path); }
  std::vector<std::pair<std::string, uint64_t>> writes;  // extension, offset

 private:
  class Noting final : public File {
   public:
    Noting(std::unique_ptr<File> f, std::string ext, std::vector<std::pair<std::string, uint64_t>>& log)
        : f_(std::move(f)), ext_(std::move(ext)), log_(log) {}
    Status read_at(uint64_t o, void* b, size_t n, size_t* got) override { return f_->read_at(o, b, n, got); }
    Status write_at(uint64_t o, const void* b, size_t n) override {
      log_.push_back({ext_, o});
      return f_->write_at(o, b, n);
    }
    Status size(uint64_t* out) override { return f_->size(out); }
    Status truncate(uint64_t n) override { return f_->truncate(n); }
    Status sync() override { return f_->sync(); }
    Status lock(uint64_t o, uint64_t l, LockKind k, bool w) override { return f_->lock(o, l, k, w); }
    Status unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
    Status test_lock(uint64_t o, uint64_t l, LockKind k) override { return f_->test_lock(o, l, k); }
    bool writable() const override { return f_->writable(); }

   private:
    std::unique_ptr<File> f_;
    std::string ext_;
    std::vector<std::pair<std::string, uint64_t>>& log_;
  };
  Env& base_;
};

// Readers take no lock: a record the count makes visible must find its keys in the index file
// already. A shared append writes the record, then the index, then the count; with the table
// locked as a whole, the gathered appends' keys reach the index file before the records and
// their count do.
TEST(Sharing, KeysReachTheIndexBeforeTheCount) {
  MemEnv mem;
  NotingEnv env(mem);
  Settings settings;
  DbfLayout layout;
  ASSERT_TRUE(layout_for_create({{"NAME", 'C', 10, 0}, {"N", 'N', 4, 0}}, Compat{}, &layout).ok());
  TableOptions opt;
  opt.settings = &settings;
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(env, "T.DBF", layout, false, opt, &t).ok());
  const std::vector<TagDef> tags = {{"NAME", "NAME", "", false, false}, {"N", "N", "", false, false}};
  ASSERT_TRUE(TableIndex::create_production(*t, tags).ok());
  auto append = [&](int i) {
    ASSERT_TRUE(t->append_start(false).ok());
    ASSERT_TRUE(t->assign_text(0, "name" + std::to_string(i)).ok());
    ASSERT_TRUE(t->assign_long(1, i).ok());
    ASSERT_TRUE(t->append().ok());
  };
  // Where the last index write and the first write of the count (bytes 1..7 of the DBF: the
  // date and the count) fall in the order of writes.
  auto order = [&] {
    int last_index = -1, count = -1;
    for (size_t i = 0; i < env.writes.size(); ++i) {
      if (env.writes[i].first == "CDX") last_index = static_cast<int>(i);
      if (env.writes[i].first == "DBF" && env.writes[i].second == 1 && count < 0) count = static_cast<int>(i);
    }
    return std::make_pair(last_index, count);
  };
  append(1);
  env.writes.clear();
  append(2);
  auto [index, count] = order();
  EXPECT_GE(index, 0);
  EXPECT_LT(index, count) << "the count was written before the keys";

  ASSERT_TRUE(t->lock_all().ok());
  for (int i = 3; i <= 10; ++i) append(i);
  env.writes.clear();
  ASSERT_TRUE(t->unlock().ok());
  std::tie(index, count) = order();
  EXPECT_GE(index, 0);
  EXPECT_LT(index, count) << "the gathered records were counted before their keys were written";
  ASSERT_TRUE(t->close().ok());
}

}  // namespace
}  // namespace tessel::xb
