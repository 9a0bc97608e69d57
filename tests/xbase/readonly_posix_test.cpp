// A table whose files the system lets us only read, through the POSIX Env and the C interface:
// it opens in every access mode (an exclusive open too), reads, seeks and checks its index, and
// closes with 0; changes are refused with -17. The system refuses write locks on such files, so
// the engine's exclusive locks there are read locks. Root may write any file: run as root, the
// checks run in a child process that has become the unprivileged user nobody.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb {
namespace {

// Runs body as an unprivileged user (in a child process when we are root); its answer ("" when
// all went well) comes back through a pipe.
std::string run_unprivileged(const std::function<std::string()>& body) {
  if (geteuid() != 0) return body();
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    std::string answer;
    if (setgid(65534) != 0 || setuid(65534) != 0)
      answer = "could not become nobody";
    else
      answer = body();
    if (write(fds[1], answer.data(), answer.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + answer;
  return answer;
}

TEST(ReadOnlyFiles, OpenInEveryModeReadAndCloseCleanly) {
  TESSEL_NEED_FIXTURES();
  tessel::test::ScratchDir dir;
  for (const char* f : {"EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX"}) {
    const std::filesystem::path p = dir.path() / f;
    test::write_file(p, test::read_file(tessel::test::fixtures_dir() / f));
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string table = (dir.path() / "EXAMPLE.DBF").string();
  const std::string answer = run_unprivileged([&]() -> std::string {
    for (int32_t mode = 0; mode <= 2; ++mode) {
      const std::string in = "access mode " + std::to_string(mode) + ": ";
      TesselEngine e = capi::code4initP();
      capi::code4accessMode(e, mode);
      TesselTable t = capi::d4open(e, table.c_str());
      if (!t) return in + "open gave " + std::to_string(capi::code4errorCode(e, -5));
      if (capi::d4top(t) != 0) return in + "top";
      if (std::string(capi::f4str(capi::d4field(t, "F_NAME"))).rfind("Fred", 0) != 0) return in + "read";
      if (capi::d4tagSelectP(t, capi::d4tag(t, "NAME")) != 0 || capi::d4seek(t, "Smith") != 0 || capi::d4recNo(t) != 3)
        return in + "seek";
      if (int32_t c = capi::d4check(t, nullptr); c != TESSEL_XB_E_INDEX_STALE)
        return in + "check gave " + std::to_string(c);
      if (capi::d4lock(t) != 0) return in + "lock";
      if (int32_t c = capi::f4assign(capi::d4field(t, "F_NAME"), "X"); c != TESSEL_XB_E_READ_ONLY)
        return in + "write gave " + std::to_string(c);
      if (int32_t c = capi::d4reindex(t); c != TESSEL_XB_E_READ_ONLY && c != TESSEL_XB_E_STATE)
        return in + "reindex gave " + std::to_string(c);
      if (int32_t c = capi::d4close(t); c != 0) return in + "close gave " + std::to_string(c);
      // Two readers at once when both share the table.
      if (mode == 0) {
        TesselEngine e2 = capi::code4initP();
        TesselTable a = capi::d4open(e, table.c_str()), b = capi::d4open(e2, table.c_str());
        if (!a || !b) return in + "a second reader";
        if (capi::d4close(a) != 0 || capi::d4close(b) != 0) return in + "closing two readers";
        capi::code4initUndoP(e2);
      }
      capi::code4initUndoP(e);
    }
    return "";
  });
  EXPECT_EQ(answer, "");
  for (const char* f : {"EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX"})
    EXPECT_EQ(test::read_file(dir.path() / f), test::read_file(tessel::test::fixtures_dir() / f)) << f;
}

}  // namespace
}  // namespace tessel::xb
