// The system's own file-size limit (RLIMIT_FSIZE), on real files: a write past it fails with
// EFBIG after writing what fits, as on a full disk. For limits from below the largest of the
// table's files to past it, an append with a memo into three tags, in a child process that has
// the limit, either succeeds or fails with the files as before; then, without the limit, it
// succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "journal_support.hpp"

namespace tessel::xb {
namespace {

using namespace journal_test;

// Copies the table's files between folders (a fresh copy for each limit).
void copy_table(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
}

uint64_t largest_file(const std::filesystem::path& dir) {
  uint64_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n = std::max<uint64_t>(n, e.file_size());
  return n;
}

// The child: appends under the limit; exits 0 when it succeeded, 1 when it failed with -14, 2
// otherwise.
int append_under_limit(const std::filesystem::path& dir, uint64_t limit) {
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
  rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 2;
  Instance e;
  Table* t = nullptr;
  if (!e.open((dir / "T.DBF").string(), &t).ok()) return 2;
  Status s = append_record(*t, 99);
  (void)e.close(t);
  return s.ok() ? 0 : s.is(Code::kWriteFailed) ? 1 : 2;
}

State state_of(const std::filesystem::path& dir) {
  MemEnv env;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    env.set_file(e.path().filename().string(), test::read_file(e.path()));
  return read_state(env);
}

TEST(FailedWrites, TheSystemsFileSizeLimitLeavesEverythingAsItWas) {
  tessel::test::ScratchDir scratch;
  const auto base = scratch / "base";
  {
    MemEnv env;
    make_base(env, 60);
    std::filesystem::create_directories(base);
    for (const auto& n : env.names()) {
      std::vector<uint8_t> b;
      env.get_file(n, &b);
      test::write_file(base / n, b);
    }
  }
  const State before = state_of(base);
  const uint64_t largest = largest_file(base);
  int failed = 0, succeeded = 0;
  for (uint64_t limit = largest > 1500 ? largest - 1500 : 1; limit < largest + 3000; limit += 211) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const auto dir = scratch / ("at" + std::to_string(limit));
    copy_table(base, dir);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(append_under_limit(dir, limit));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    ASSERT_NE(outcome, 2);
    if (outcome == 1) {
      ++failed;
      EXPECT_EQ(state_of(dir), before);
      // Without the limit, the append goes through once.
      Instance e;
      Table* t = nullptr;
      ASSERT_TRUE(e.open((dir / "T.DBF").string(), &t).ok());
      ASSERT_EQ(append_record(*t, 99), Code::kOk);
      ASSERT_TRUE(e.close(t).ok());
    } else {
      ++succeeded;
    }
    const State after = state_of(dir);
    EXPECT_EQ(after.size(), before.size() + 1) << "one more record and the same three tags";
    EXPECT_NE(after, before);
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(succeeded, 0);
}

}  // namespace
}  // namespace tessel::xb
