// The rollback journal: who rolls a left unit back and when (never while its writer lives), the
// journal file's life beside the table, what a rollback restores (bytes, lengths, the index's
// change counter), records of earlier units never applied, hostile journals, the sync switch,
// and readers that never find a record before its keys.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "journal_support.hpp"
#include "xbase/env/journal.hpp"
#include "xbase/index/index_table.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

using namespace journal_test;

bool has(MemEnv& env, const std::string& name) {
  std::vector<uint8_t> b;
  return env.get_file(name, &b);
}

// Whether the journal holds a unit that an opener would roll back (in a copy of the files).
bool journal_holds_unit(MemEnv& env) {
  MemEnv copy;
  copy_files(env, copy);
  std::unique_ptr<File> table;
  EXPECT_TRUE(copy.open("T.DBF", OpenMode::kExisting, Share::kDenyNone, false, &table).ok());
  JournalFiles files;
  files.table = table.get();
  uint64_t rollbacks = 0;
  bool rolled = false;
  EXPECT_TRUE(Journal::recover(copy, "T.TJL", true, files, false, &rollbacks, &rolled).ok());
  return rolled;
}

uint32_t index_counter(MemEnv& env) {
  std::vector<uint8_t> b;
  env.get_file("T.CDX", &b);
  return b.size() >= 12 ? get_be32(&b[8]) : 0;
}

// Files as a writer leaves them when it stops in the middle of appending record 7 (shared): the
// index pages written, the count not, the journal holding the unit.
void stopped_writer(MemEnv& base, MemEnv& env) {
  std::vector<uint8_t> cdx;
  base.get_file("T.CDX", &cdx);
  for (uint64_t k = 1; k < 200; ++k) {
    MemEnv e;
    copy_files(base, e);
    {
      FaultEnv faults(e);
      faults.crash_after(k, false);
      Instance i(&faults);
      Table* t = nullptr;
      if (i.open("T.DBF", &t).ok()) (void)append_record(*t, 7);
    }
    std::vector<uint8_t> now;
    e.get_file("T.CDX", &now);
    if (journal_holds_unit(e) && now != cdx) {
      copy_files(e, env);
      return;
    }
  }
  FAIL() << "no point of the append leaves its index pages written without its count";
}

State state_after_append(MemEnv& base, int id) {
  MemEnv env;
  copy_files(base, env);
  Instance e(&env);
  Table* t = nullptr;
  EXPECT_TRUE(e.open("T.DBF", &t).ok());
  EXPECT_EQ(append_record(*t, id), Code::kOk);
  EXPECT_TRUE(e.close(t).ok());
  return read_state(env);
}

TEST(Journal, ALeftUnitWaitsWhileItsWriterLivesAndTheNextWriterRollsItBack) {
  MemEnv base, env;
  make_base(base);
  stopped_writer(base, env);
  const std::vector<uint8_t> left = [&] {
    std::vector<uint8_t> b;
    env.get_file("T.CDX", &b);
    return b;
  }();
  // The writer still holds the journal's owner lock: an opener leaves its unit alone.
  std::unique_ptr<File> owner;
  ASSERT_TRUE(env.open("T.TJL", OpenMode::kExisting, Share::kDenyNone, false, &owner).ok());
  ASSERT_TRUE(owner->lock(kJournalOwnerOffset, 1, LockKind::kExclusive, false).ok());
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.open("T.DBF", &t).ok());
  EXPECT_TRUE(journal_holds_unit(env));
  std::vector<uint8_t> cdx;
  env.get_file("T.CDX", &cdx);
  EXPECT_EQ(cdx, left);
  // It stops (its locks go with it): the next writer's unit undoes its unit first, then appends
  // at the place the undone record had taken.
  owner.reset();
  ASSERT_EQ(append_record(*t, 8), Code::kOk);
  ASSERT_TRUE(e.close(t).ok());
  EXPECT_FALSE(journal_holds_unit(env));
  EXPECT_EQ(read_state(env), state_after_append(base, 8));
}

TEST(Journal, AnOpenerRollsBackALeftUnitAndTheIndexCounterMovesOn) {
  MemEnv base, env;
  make_base(base);
  const uint32_t counter = index_counter(base);
  stopped_writer(base, env);
  EXPECT_EQ(read_state(env), read_state(base));
  EXPECT_FALSE(journal_holds_unit(env));
  // Past anything the undone unit wrote: a reader who read its pages reads the index again.
  EXPECT_EQ(index_counter(env), counter + 0x10000u);
}

TEST(Journal, ATableWeMayOnlyReadIsRefusedWhileItNeedsARollback) {
  MemEnv base, env;
  make_base(base);
  stopped_writer(base, env);
  env.set_read_only("T.DBF", true);
  Instance e(&env);
  Table* t = nullptr;
  EXPECT_EQ(e.open("T.DBF", &t), Code::kReadOnly);
  env.set_read_only("T.DBF", false);
  EXPECT_EQ(read_state(env), read_state(base));
  // Without a unit to undo, reading is fine.
  env.set_read_only("T.DBF", true);
  EXPECT_TRUE(e.open("T.DBF", &t).ok());
}

TEST(Journal, TheJournalFileGoesWithTheLastWriter) {
  MemEnv env;
  make_base(env);
  EXPECT_FALSE(has(env, "T.TJL"));  // made, written alone, closed
  Instance a(&env), b(&env);
  Table *ta = nullptr, *tb = nullptr;
  ASSERT_TRUE(a.open("T.DBF", &ta).ok());
  ASSERT_TRUE(b.open("T.DBF", &tb).ok());
  ASSERT_TRUE(tb->top().ok());
  EXPECT_FALSE(has(env, "T.TJL"));  // reading makes none
  ASSERT_EQ(append_record(*ta, 7), Code::kOk);
  EXPECT_TRUE(has(env, "T.TJL"));
  EXPECT_FALSE(journal_holds_unit(env));
  ASSERT_TRUE(a.close(ta).ok());
  EXPECT_TRUE(has(env, "T.TJL"));  // the other writer may still need it
  ASSERT_TRUE(b.close(tb).ok());
  EXPECT_FALSE(has(env, "T.TJL"));
}

TEST(Journal, MakingATableAnewLetsAnOlderJournalGo) {
  MemEnv base, env;
  make_base(base);
  stopped_writer(base, env);
  Instance e(&env);
  e.settings().safety = 0;
  Table* t = nullptr;
  ASSERT_TRUE(e.create("T", {{"ID", 'N', 6, 0}, {"NOTE", 'M', 10, 0}}, {}, &t).ok());
  ASSERT_TRUE(e.close(t).ok());
  EXPECT_FALSE(has(env, "T.TJL"));
  ASSERT_TRUE(e.open("T.DBF", &t).ok());
  uint32_t n = 1;
  EXPECT_TRUE(t->record_count(&n).ok());
  EXPECT_EQ(n, 0u);
}

// ---- the journal on its own ----------------------------------------------------------------

std::vector<uint8_t> bytes_of(MemEnv& env, const std::string& name) {
  std::vector<uint8_t> b;
  env.get_file(name, &b);
  return b;
}

struct Unit {
  MemEnv& env;
  Journal j;
  std::unique_ptr<File> f;
  explicit Unit(MemEnv& e) : env(e), j(e, "X.TJL", false) {
    std::unique_ptr<File> raw;
    EXPECT_TRUE(env.open("X.DBF", OpenMode::kExisting, Share::kDenyNone, false, &raw).ok());
    f = j.wrap(std::move(raw), JournalRole::kTable, ".DBF");
  }
  void write(uint64_t at, const std::string& s) { EXPECT_TRUE(f->write_at(at, s.data(), s.size()).ok()); }
};

Status recover(MemEnv& env) {
  std::unique_ptr<File> table;
  EXPECT_TRUE(env.open("X.DBF", OpenMode::kExisting, Share::kDenyNone, false, &table).ok());
  JournalFiles files;
  files.table = table.get();
  uint64_t rollbacks = 0;
  bool rolled = false;
  return Journal::recover(env, "X.TJL", true, files, false, &rollbacks, &rolled);
}

TEST(Journal, ARollbackRestoresBytesAndLengthsAndNeverRecordsOfAnEarlierUnit) {
  MemEnv env;
  env.set_file("X.DBF", std::vector<uint8_t>(20000, 'a'));
  Unit u(env);
  bool stale = false;
  // A long unit, committed: its records stay in the journal file after its header is zeroed.
  ASSERT_TRUE(u.j.begin(&stale).ok());
  for (uint64_t at = 0; at < 20000; at += 997) u.write(at, std::string(300, 'b'));
  ASSERT_TRUE(u.j.commit().ok());
  const std::vector<uint8_t> committed = bytes_of(env, "X.DBF");
  // A short one that grows the file, cuts it and changes it in place, then stops.
  ASSERT_TRUE(u.j.begin(&stale).ok());
  u.write(19990, std::string(5000, 'c'));
  ASSERT_TRUE(u.f->truncate(7000).ok());
  u.write(10, std::string(20, 'd'));
  MemEnv stopped;
  copy_files(env, stopped);
  ASSERT_TRUE(recover(stopped).ok());
  EXPECT_EQ(bytes_of(stopped, "X.DBF"), committed);
  // Our own unit undone the same way.
  ASSERT_TRUE(u.j.abort().ok());
  EXPECT_EQ(bytes_of(env, "X.DBF"), committed);
}

TEST(Journal, HostileJournalsNeitherCrashNorRollBackPastADamagedRecord) {
  MemEnv env;
  env.set_file("X.DBF", std::vector<uint8_t>(4096, 'a'));
  Unit u(env);
  bool stale = false;
  ASSERT_TRUE(u.j.begin(&stale).ok());
  u.write(100, std::string(50, 'b'));
  u.write(3000, std::string(50, 'c'));
  MemEnv left;
  copy_files(env, left);
  const std::vector<uint8_t> journal = bytes_of(left, "X.TJL");
  ASSERT_GT(journal.size(), 200u);
  const uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80};
  for (size_t at = 0; at < journal.size(); ++at)
    for (uint8_t v : values) {
      if (journal[at] == v) continue;
      MemEnv e;
      copy_files(left, e);
      std::vector<uint8_t> j = journal;
      j[at] = v;
      e.set_file("X.TJL", j);
      Status s = recover(e);
      EXPECT_TRUE(s.ok() || s.code() < 0) << at;
      // Each range is either put back or left as the stopped unit wrote it, never anything else.
      const std::vector<uint8_t> now = bytes_of(e, "X.DBF");
      ASSERT_EQ(now.size(), 4096u);
      for (auto [from, ch] : {std::pair<size_t, char>{100, 'b'}, {3000, 'c'}}) {
        const bool back =
            std::all_of(now.begin() + static_cast<ptrdiff_t>(from), now.begin() + static_cast<ptrdiff_t>(from + 50),
                        [](uint8_t c) { return c == 'a'; });
        const bool left_so =
            std::all_of(now.begin() + static_cast<ptrdiff_t>(from), now.begin() + static_cast<ptrdiff_t>(from + 50),
                        [ch](uint8_t c) { return c == static_cast<uint8_t>(ch); });
        EXPECT_TRUE(back || left_so) << "journal byte " << at;
      }
    }
  // A journal of nothing but noise, and one cut anywhere.
  for (size_t n : {size_t{0}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, journal.size() - 1}) {
    MemEnv e;
    copy_files(left, e);
    e.set_file("X.TJL", std::vector<uint8_t>(journal.begin(), journal.begin() + static_cast<ptrdiff_t>(n)));
    EXPECT_TRUE(recover(e).ok());
  }
  MemEnv e;
  copy_files(left, e);
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  e.set_file("X.TJL", noise);
  EXPECT_TRUE(recover(e).ok());
  EXPECT_EQ(bytes_of(e, "X.DBF"), bytes_of(left, "X.DBF"));
}

// ---- the sync switch -------------------------------------------------------------------------

// Records each write and sync, by file, of a table's files.
class Recording final : public Env {
 public:
  explicit Recording(Env& base) : base_(base) {}
  std::vector<std::string> log;
  Status open(const std::string& path, OpenMode mode, Share share, bool ro, std::unique_ptr<File>* out) override {
    std::unique_ptr<File> f;
    XB_TRY(base_.open(path, mode, share, ro, &f));
    *out = std::make_unique<Rec>(*this, path.substr(path.size() - 3), std::move(f));
    return {};
  }
  bool resolve(const std::string& path, std::string* out) override { return base_.resolve(path, out); }
  Status remove(const std::string& path) override { return base_.remove(path); }

 private:
  class Rec final : public File {
   public:
    Rec(Recording& r, std::string ext, std::unique_ptr<File> f) : r_(r), ext_(std::move(ext)), f_(std::move(f)) {}
    Status read_at(uint64_t o, void* b, size_t n, size_t* got) override { return f_->read_at(o, b, n, got); }
    Status write_at(uint64_t o, const void* b, size_t n) override {
      r_.log.push_back("write " + ext_ + (o == 0 && n == 8 ? " empty" : ""));
      return f_->write_at(o, b, n);
    }
    Status size(uint64_t* out) override { return f_->size(out); }
    Status truncate(uint64_t s) override { return f_->truncate(s); }
    Status sync() override {
      r_.log.push_back("sync " + ext_);
      return f_->sync();
    }
    Status lock(uint64_t o, uint64_t l, LockKind k, bool w) override { return f_->lock(o, l, k, w); }
    Status unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
    Status test_lock(uint64_t o, uint64_t l, LockKind k) override { return f_->test_lock(o, l, k); }
    bool writable() const override { return f_->writable(); }

   private:
    Recording& r_;
    std::string ext_;
    std::unique_ptr<File> f_;
  };
  Env& base_;
};

TEST(Journal, TheSyncSwitchSyncsTheJournalBeforeItsChangesAndTheFilesBeforeTheCommit) {
  for (int sync : {0, 1}) {
    SCOPED_TRACE(sync ? "sync" : "no sync");
    MemEnv env;
    make_base(env);
    Recording rec(env);
    Instance e(&rec);
    e.settings().sync_commits = sync;
    Table* t = nullptr;
    ASSERT_TRUE(e.open("T.DBF", &t).ok());
    rec.log.clear();
    ASSERT_EQ(append_record(*t, 7), Code::kOk);
    const auto& log = rec.log;
    if (!sync) {
      EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("sync", 0) == 0; }), 0);
      continue;
    }
    // Every journal write is on the disk before another file changes; every file the unit
    // changed is on the disk before the journal is emptied.
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] != "write TJL") continue;
      ASSERT_LT(i + 1, log.size());
      EXPECT_EQ(log[i + 1], "sync TJL") << ::testing::PrintToString(log);
    }
    auto commit = std::find(log.begin(), log.end(), "write TJL empty");
    ASSERT_NE(commit, log.end());
    for (const char* f : {"DBF", "CDX", "FPT"}) {
      auto last_write = std::find(log.rbegin(), log.rend(), std::string("write ") + f);
      ASSERT_NE(last_write, log.rend()) << f;
      auto synced = std::find(last_write.base(), commit, std::string("sync ") + f);
      EXPECT_NE(synced, commit) << f << ": " << ::testing::PrintToString(log);
    }
  }
}

// ---- readers ---------------------------------------------------------------------------------

// While a writer appends (each call a unit, or gathered under d4lockAll in batches that fill
// over and over), a reader in another thread takes the last record the count shows and seeks its
// key: it is always there, on that record.
void readers_find_keys(bool lock_all) {
  SCOPED_TRACE(lock_all ? "under d4lockAll" : "shared");
  MemEnv env;
  make_base(env);
  std::atomic<bool> done{false};
  std::atomic<int> checked{0}, wrong{0};
  std::thread writer([&] {
    Instance e(&env);
    e.settings().gather_bytes = 2048;
    Table* t = nullptr;
    ASSERT_TRUE(e.open("T.DBF", &t).ok());
    if (lock_all) {
      ASSERT_TRUE(t->lock_all().ok());
    }
    for (int id = 7; id < 1500; ++id) ASSERT_EQ(append_record(*t, id), Code::kOk);
    if (lock_all) {
      ASSERT_TRUE(t->unlock().ok());
    }
    ASSERT_TRUE(e.close(t).ok());
    done = true;
  });
  Instance e(&env);
  Table* t = nullptr;
  ASSERT_TRUE(e.open("T.DBF", &t).ok());
  TableIndex* ix = TableIndex::of(*t);
  ASSERT_NE(ix, nullptr);
  ASSERT_TRUE(ix->select(ix->tag("ID")).ok());
  std::string id;
  while (!done || checked < 50) {
    uint32_t n = 0;
    ASSERT_TRUE(t->record_count(&n).ok());
    if (!t->go(n).ok() || !t->text(0, id).ok()) {
      ++wrong;
      continue;
    }
    Status s = ix->seek(id);
    if (!s.ok() || t->recno() != n) ++wrong;
    ++checked;
    if (done && checked >= 50) break;
  }
  writer.join();
  EXPECT_EQ(wrong, 0) << "of " << checked;
  ASSERT_TRUE(e.close(t).ok());
}

TEST(Journal, ReadersNeverFindARecordBeforeItsKeys) {
  readers_find_keys(false);
  readers_find_keys(true);
}

}  // namespace
}  // namespace tessel::xb
