// Writes that fail part-way, as a full disk and a file-size limit make them fail (the system
// writes what fits, then refuses): for every amount of room left, an append with a memo into
// three tags, a change and a pack either succeed whole or fail with the files as before the
// call, and a call that failed and is made again once there is room stores its record once,
// with its keys.
#include <gtest/gtest.h>

#include <functional>

#include "journal_support.hpp"

namespace tessel::xb {
namespace {

using namespace journal_test;

struct Case {
  const char* what;
  int access_mode;
  // The change: one call on the open table (and the flush that writes it, for one user).
  std::function<Status(Table&)> op;
  bool record_deleted = false;  // the table has record 2 marked deleted to begin with
  // Done on the open table before the room runs out (its unit is the one before the call's).
  std::function<Status(Table&)> before_call;
};

Status flush_if_gathering(Table& t, Status s) { return s.ok() && t.gathering() ? t.flush(false) : s; }

const Case kCases[] = {
    {"append shared", 0, [](Table& t) { return append_record(t, 7); }, false, nullptr},
    {"append, one user", 2, [](Table& t) { return flush_if_gathering(t, append_record(t, 7)); }, false, nullptr},
    {"change shared", 0,
     [](Table& t) {
       XB_TRY(t.go(3));
       XB_TRY(t.assign_text(1, "Zoe"));
       XB_TRY(t.assign_memo(3, std::string(500, 'z')));
       XB_TRY(t.assign_double(2, -1));
       return t.leave_record();
     },
     false, nullptr},
    {"delete, one user", 1,
     [](Table& t) {
       XB_TRY(t.go(2));
       XB_TRY(t.set_deleted(true));
       return flush_if_gathering(t, t.leave_record());
     },
     false, nullptr},
    // A unit right after another, whose commit emptied the journal: this one's first write fails.
    {"second append shared", 0, [](Table& t) { return append_record(t, 42); }, false,
     [](Table& t) { return append_record(t, 41); }},
    {"change after an append shared", 0,
     [](Table& t) {
       XB_TRY(t.go(2));
       XB_TRY(t.assign_text(1, "Zed"));
       XB_TRY(t.assign_memo(3, std::string(300, 'q')));
       return t.leave_record();
     },
     false, [](Table& t) { return append_record(t, 41); }},
    {"pack shared", 0, [](Table& t) { return t.pack(); }, true, nullptr},
    {"pack, one user", 2, [](Table& t) { return t.pack(); }, true, nullptr},
};

// The table a case starts from: count records, the second marked deleted when the case needs it.
void make_case_base(MemEnv& base, int count, const Case& c) {
  make_base(base, count);
  if (!c.record_deleted) return;
  Instance e(&base);
  Table* t = nullptr;
  ASSERT_TRUE(e.open("T.DBF", &t).ok());
  ASSERT_TRUE(t->go(2).ok() && t->set_deleted(true).ok() && e.close(t).ok());
}

// Runs the case against every amount of room from none to enough, with the limit on all files
// together (a full disk) or on each file (a file-size limit).
void sweep(const Case& c, bool per_file) {
  SCOPED_TRACE(std::string(c.what) + (per_file ? ", file-size limit" : ", disk full"));
  MemEnv base;
  ASSERT_NO_FATAL_FAILURE(make_case_base(base, 40, c));
  State before, after;
  {
    MemEnv env;
    copy_files(base, env);
    Instance e(&env);
    e.settings().access_mode = c.access_mode;
    Table* t = nullptr;
    ASSERT_TRUE(e.open("T.DBF", &t).ok());
    if (c.before_call) {
      ASSERT_EQ(c.before_call(*t), Code::kOk);
    }
    MemEnv copy;
    copy_files(env, copy);
    before = read_state(copy);
    ASSERT_EQ(c.op(*t), Code::kOk);
    ASSERT_TRUE(e.close(t).ok());
    after = read_state(env);
  }
  ASSERT_NE(before, after);
  // A full disk: room past what all files take just before the call. A file-size limit: no write
  // may reach past that offset of any file (files already longer can be changed below it).
  int failures = 0;
  for (uint64_t room = per_file ? 1 : 0;; room += per_file ? 61 : 7) {
    MemEnv env;
    copy_files(base, env);
    Instance e(&env);
    e.settings().access_mode = c.access_mode;
    Table* t = nullptr;
    ASSERT_TRUE(e.open("T.DBF", &t).ok());
    if (c.before_call) {
      ASSERT_EQ(c.before_call(*t), Code::kOk);
    }
    env.set_limits(per_file ? 0 : total_size(env) + room, per_file ? room : 0);
    Status s = c.op(*t);
    if (s.ok()) {
      ASSERT_TRUE(e.close(t).ok());
      EXPECT_EQ(read_state(env), after) << "room " << room;
      break;
    }
    ++failures;
    EXPECT_EQ(s, Code::kWriteFailed) << "room " << room;
    // As before the call for anyone who opens the files (a copy: the table is still open here).
    MemEnv copy;
    copy_files(env, copy);
    EXPECT_EQ(read_state(copy), before) << "room " << room;
    // With room again, the same call (an append's record waits in the buffer; what the table
    // gathered was dropped with the failed unit and is made again) stores it once.
    env.set_limits(0, 0);
    Status again = c.access_mode == 0 && std::string(c.what).rfind("append", 0) == 0 ? t->append() : c.op(*t);
    EXPECT_EQ(again, Code::kOk) << "room " << room << " first " << s.code();
    EXPECT_TRUE(e.close(t).ok());
    EXPECT_EQ(read_state(env), after) << "room " << room;
  }
  EXPECT_GT(failures, 3);
}

TEST(FailedWrites, DiskFullLeavesEverythingAsItWas) {
  for (const Case& c : kCases) sweep(c, false);
}

TEST(FailedWrites, FileSizeLimitLeavesEverythingAsItWas) {
  for (const Case& c : kCases) sweep(c, true);
}

// Any one operation of the call failing (a read, a write, a lock, a cut, a size), as a failing
// disk or a lost share make them fail: the files as before the call or as after it, never else.
TEST(FailedWrites, EveryFailingOperationLeavesTheFilesAsBeforeOrAsAfter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MemEnv base;
    ASSERT_NO_FATAL_FAILURE(make_case_base(base, 12, c));
    State before, after;
    for (uint64_t n = 0;; ++n) {  // n = 0: no failure, to learn the states
      MemEnv env;
      copy_files(base, env);
      FaultEnv faults(env);
      {
        Instance e(&faults);
        e.settings().access_mode = c.access_mode;
        Table* t = nullptr;
        ASSERT_TRUE(e.open("T.DBF", &t).ok());
        if (c.before_call) {
          ASSERT_EQ(c.before_call(*t), Code::kOk);
        }
        if (n == 0) {
          MemEnv copy;
          copy_files(env, copy);
          before = read_state(copy);
        }
        faults.arm(n);
        Status s = c.op(*t);
        faults.disarm();
        if (n == 0) {
          ASSERT_EQ(s, Code::kOk);
        }
        (void)e.close(t);
      }
      State now = read_state(env);
      if (n == 0) {
        after = now;
        ASSERT_NE(before, after);
        continue;
      }
      if (!faults.fired()) break;
      EXPECT_TRUE(now == before || now == after) << "failing operation " << n << ": " << ::testing::PrintToString(now);
    }
  }
}

// Gathered appends whose unit fails go, and only they: what an earlier flush wrote stays, and
// the table answers as its files hold it.
TEST(FailedWrites, GatheredAppendsThatFailDropOnlyWhatWasNotWritten) {
  MemEnv base;
  make_base(base, 3);
  Instance e(&base);
  e.settings().access_mode = 2;
  Table* t = nullptr;
  ASSERT_TRUE(e.open("T.DBF", &t).ok());
  ASSERT_EQ(append_record(*t, 4), Code::kOk);
  ASSERT_EQ(t->flush(false), Code::kOk);
  MemEnv copy;
  copy_files(base, copy);
  const State flushed = read_state(copy);
  ASSERT_EQ(append_record(*t, 5), Code::kOk);
  ASSERT_EQ(append_record(*t, 6), Code::kOk);
  base.set_limits(total_size(base), 0);
  EXPECT_EQ(t->flush(false), Code::kWriteFailed);
  copy_files(base, copy);
  EXPECT_EQ(read_state(copy), flushed);
  // The gathered records went; the table answers as its files hold it.
  uint32_t n = 0;
  ASSERT_EQ(t->record_count(&n), Code::kOk);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(t->go(5), Code::kNoRecord);
  base.set_limits(0, 0);
  ASSERT_EQ(append_record(*t, 5), Code::kOk);
  ASSERT_TRUE(e.close(t).ok());
  State now = read_state(base);
  EXPECT_EQ(now.size(), flushed.size() + 1);
}

}  // namespace
}  // namespace tessel::xb
