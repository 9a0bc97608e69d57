// Fault injection through the file seam: the n-th file operation of an append with a memo, and of
// a memo change, fails (n = 1, 2, ... until a run meets no fault); after each run the table,
// reopened without faults, reads exactly as before the operation or exactly as after it.
#include <gtest/gtest.h>

#include <functional>

#include "support/xbase_support.hpp"
#include "xbase/engine/instance.hpp"

namespace tessel::xb {
namespace {

using Contents = std::vector<std::string>;

Contents contents(MemEnv& env) {
  Instance e(&env);
  Table* t = nullptr;
  Status s = e.open("f.dbf", &t);
  if (!s.ok()) return {"open failed " + std::to_string(s.code())};
  Contents c;
  std::string v;
  for (Status st = t->top(); st.ok(); st = t->skip(1)) {
    std::string row = t->deleted() ? "*" : " ";
    for (int j = 0; j < t->field_count(); ++j) {
      Status r = t->text(j, v);
      row += "|" + (r.ok() ? v : "error " + std::to_string(r.code()));
    }
    c.push_back(row);
  }
  return c;
}

void base_table(MemEnv& env, int access_mode) {
  Instance e(&env);
  e.settings().access_mode = access_mode;
  Table* t = nullptr;
  EXPECT_TRUE(e.create("f", {{"ID", 'N', 5, 0}, {"NOTE", 'M', 10, 0}}, {}, &t).ok());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(t->append_start(false).ok());
    EXPECT_TRUE(t->assign_long(0, i).ok());
    EXPECT_TRUE(t->assign_memo(1, "memo of record " + std::to_string(i)).ok());
    EXPECT_TRUE(t->append().ok());
  }
}

void copy_files(MemEnv& from, MemEnv& to) {
  for (const auto& n : from.names()) {
    std::vector<uint8_t> b;
    from.get_file(n, &b);
    to.set_file(n, b);
  }
}

void run_loop(const char* what, int access_mode, bool torn, const std::function<void(Table&)>& op) {
  SCOPED_TRACE(std::string(what) + (access_mode ? " exclusive" : " shared") + (torn ? " torn" : ""));
  MemEnv base;
  base_table(base, access_mode);
  Contents before = contents(base);
  MemEnv clean;
  copy_files(base, clean);
  {
    Instance e(&clean);
    e.settings().access_mode = access_mode;
    Table* t = nullptr;
    ASSERT_TRUE(e.open("f.dbf", &t).ok());
    op(*t);
  }
  Contents after = contents(clean);
  ASSERT_NE(before, after);
  int runs = 0;
  for (uint64_t n = 1;; ++n) {
    MemEnv env;
    copy_files(base, env);
    FaultEnv faults(env);
    faults.arm(n, torn ? FaultEnv::kWrite : FaultEnv::kAll, torn);
    {
      Instance e(&faults);
      e.settings().access_mode = access_mode;
      Table* t = nullptr;
      if (e.open("f.dbf", &t).ok()) op(*t);
    }
    if (!faults.fired()) break;
    ++runs;
    Contents now = contents(env);
    EXPECT_TRUE(now == before || now == after) << "failing operation " << n << ": " << ::testing::PrintToString(now);
  }
  EXPECT_GT(runs, 3);
}

TEST(FaultInjection, AppendWithMemoIsAllOrNothing) {
  auto op = [](Table& t) {
    if (!t.append_start(false).ok()) return;
    (void)t.assign_long(0, 4);
    (void)t.assign_memo(1, std::string(300, 'n') + " the new memo");
    (void)t.append();
    (void)t.close();
  };
  for (int mode : {0, 2})
    for (bool torn : {false, true}) run_loop("append", mode, torn, op);
}

TEST(FaultInjection, MemoChangeIsAllOrNothing) {
  auto op = [](Table& t) {
    if (!t.go(2).ok()) return;  // a caller goes on only from the record it asked for
    (void)t.assign_memo(1, "a changed memo, longer than the one it replaces");
    (void)t.close();
  };
  for (int mode : {0, 2})
    for (bool torn : {false, true}) run_loop("memo change", mode, torn, op);
}

}  // namespace
}  // namespace tessel::xb
