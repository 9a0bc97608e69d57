// Crash points. A scenario of appends with memos into three tags, changes in place and
// deletions runs through the fault layer in crash mode: the process "dies" after its k-th change
// of a file (a write, a cut, a removal), or during it with that write torn, for every k until the
// scenario runs to its end. Reopened afterwards, the table and every tag (keys and record
// numbers, in tag order) equal the state after some prefix of the scenario, never anything else,
// and never less than what the last call that reported success had written.
// Three ways of writing: shared (each call a unit), one user (gathered, written at d4flush and at
// close; also with batches small enough to be written mid-scenario), and shared under d4lockAll.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal_support.hpp"

namespace tessel::xb {
namespace {

using namespace journal_test;

// One step of the scenario: what it does (true when every call it made reported success), and
// whether its calls write: `writes` when each call is a unit (an append, a move away from a
// changed record), `commits` when changes are gathered too (a flush).
struct Step {
  std::function<bool(Table&)> run;
  bool writes = false;
  bool commits = false;
};

Step append(int id, const char* name, double amt) {
  return {[=](Table& t) {
            return t.append_start(false).ok() && t.assign_long(0, id).ok() && t.assign_text(1, name).ok() &&
                   t.assign_double(2, amt).ok() && t.assign_memo(3, memo_text(id)).ok() && t.append().ok();
          },
          true};
}
Step rename(uint32_t r, const char* name) {
  return {[=](Table& t) {
    return t.go(r).ok() && t.assign_text(1, name).ok() && t.assign_memo(3, std::string("changed ") + name).ok();
  }};
}
Step reprice(uint32_t r, double amt) {
  return {[=](Table& t) { return t.go(r).ok() && t.assign_double(2, amt).ok(); }};
}
Step remove(uint32_t r, bool deleted) {
  return {[=](Table& t) { return t.go(r).ok() && t.set_deleted(deleted).ok(); }};
}
// Leaves the record (what a move does) so that its change is written, or gathered.
Step settle() {
  return {[](Table& t) { return t.leave_record().ok(); }, true};
}
Step flush() {
  return {[](Table& t) { return t.flush(false).ok(); }, true, true};
}

struct Mode {
  const char* name;
  int access_mode;
  bool lock_all;
  uint32_t gather_bytes;  // 0: the defaults; else new records wait for this many bytes and
                          // three times as many new and changed make a unit
  bool journal = true;
  bool gathering() const { return access_mode != 0 || lock_all; }
};

std::vector<Step> scenario() {
  return {append(7, "Gus", 70.5),
          settle(),
          rename(2, "zed"),
          settle(),
          remove(3, true),
          settle(),
          append(8, "hal", 5),
          settle(),
          flush(),
          reprice(7, 1.5),
          settle(),
          append(9, "Ida", 99.99),
          settle(),
          remove(1, true),
          settle(),
          remove(3, false),
          settle(),
          rename(8, "Abe"),
          settle(),
          flush(),
          append(10, "jo", 42),
          settle(),
          reprice(4, 0),
          settle()};
}

void setup(Instance& e, const Mode& m) {
  e.settings().access_mode = m.access_mode;
  if (m.gather_bytes) {
    e.settings().gather_bytes = m.gather_bytes;
    e.settings().unit_bytes = 3 * m.gather_bytes;
  }
  e.settings().journal = m.journal ? 1 : 0;
}

// Runs steps [0, upto) on the table in env and closes it. Returns how many steps the files are
// sure to hold: those up to the last one that wrote them in a unit, with every call so far
// reporting success.
size_t run(Env& env, const Mode& m, size_t upto, bool* all_ok = nullptr) {
  Instance e(&env);
  setup(e, m);
  Table* t = nullptr;
  size_t durable = 0;
  if (all_ok) *all_ok = false;
  if (!e.open("T.DBF", &t).ok()) return durable;
  bool ok = !m.lock_all || t->lock_all().ok();
  const auto steps = scenario();
  upto = std::min(upto, steps.size());
  for (size_t i = 0; i < upto; ++i) {
    ok = steps[i].run(*t) && ok;
    if (ok && (m.gathering() ? steps[i].commits : steps[i].writes)) durable = i + 1;
  }
  if (m.lock_all) ok = t->unlock().ok() && ok;
  ok = e.close(t).ok() && ok;
  if (ok) durable = upto;
  if (all_ok) *all_ok = ok;
  return durable;
}

// The states after each prefix of the scenario, each written whole.
std::vector<State> prefix_states(MemEnv& base, const Mode& m) {
  std::vector<State> states;
  for (size_t i = 0; i <= scenario().size(); ++i) {
    MemEnv env;
    copy_files(base, env);
    bool ok = false;
    run(env, m, i, &ok);
    EXPECT_TRUE(ok) << "prefix " << i;
    states.push_back(read_state(env));
  }
  return states;
}

// Cuts the scenario after each of its writes (torn or not); returns how many cuts left a state
// that is none of the prefixes' or lost what had been reported written, and how many cuts there were.
int wrong_states(const Mode& m, uint64_t* cuts, bool report) {
  MemEnv base;
  make_base(base);
  std::vector<State> states = prefix_states(base, m);
  EXPECT_NE(states.front(), states.back());
  int wrong = 0;
  *cuts = 0;
  for (bool torn : {false, true}) {
    for (uint64_t k = 1;; ++k) {
      MemEnv env;
      copy_files(base, env);
      FaultEnv faults(env);
      faults.crash_after(k, torn);
      const size_t durable = run(faults, m, scenario().size());
      if (!faults.dead()) break;
      ++*cuts;
      State now = read_state(env);
      std::optional<size_t> match;
      for (size_t i = states.size(); i-- > 0;)
        if (states[i] == now) {
          match = i;
          break;
        }
      // The steps the files were sure to hold when the process died must all be there.
      if (match && *match >= durable) continue;
      ++wrong;
      if (report)
        ADD_FAILURE() << "cut after write " << k << (torn ? " (torn)" : "") << ": "
                      << (match ? "state after step " + std::to_string(*match) + ", expected at least " +
                                      std::to_string(durable)
                                : ::testing::PrintToString(now));
    }
  }
  return wrong;
}

void crash_points(const Mode& m) {
  SCOPED_TRACE(m.name);
  uint64_t cuts = 0;
  EXPECT_EQ(wrong_states(m, &cuts, true), 0);
  EXPECT_GT(cuts, 100u) << "the scenario writes too little to test anything";
}

TEST(CrashPoints, SharedEachCallAUnit) { crash_points({"shared", 0, false, 0}); }
TEST(CrashPoints, OneUserGatheredUntilFlush) { crash_points({"one user", 2, false, 0}); }
TEST(CrashPoints, OneUserSmallBatches) { crash_points({"one user, small batches", 1, false, 80}); }
TEST(CrashPoints, SharedUnderLockAll) { crash_points({"shared under d4lockAll", 0, true, 0}); }
TEST(CrashPoints, SharedUnderLockAllSmallBatches) {
  crash_points({"shared under d4lockAll, small batches", 0, true, 80});
}

// The test finds what it is for: without the journal, cuts leave tags that disagree with their
// table.
TEST(CrashPoints, WithoutTheJournalCutsLeaveWrongStates) {
  for (Mode m : {Mode{"shared", 0, false, 0}, Mode{"one user", 2, false, 0}}) {
    SCOPED_TRACE(m.name);
    m.journal = false;
    uint64_t cuts = 0;
    EXPECT_GT(wrong_states(m, &cuts, false), 0);
  }
}

}  // namespace
}  // namespace tessel::xb
