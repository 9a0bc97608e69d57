// Second processes on POSIX: fork, then the child moves to its folder, points its output at the
// capture files when asked and runs the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/process.hpp"
#include "support/test_support.hpp"

namespace tessel::test {

void Process::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const Options& options) {
  // Everything the child needs is made before the fork: it only calls what is safe after one.
  std::string exe = program.string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd = options.cwd.string(), out = out_file_.string(), err = err_file_.string();
  const pid_t p = fork();
  if (p < 0) throw std::runtime_error("fork failed");
  if (p == 0) {
    if (!out.empty()) {
      const int in_fd = open("/dev/null", O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
        _exit(127);
      // No controlling terminal either: a program run this way must not depend on one.
      setsid();
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  handle_ = p;
}

int Process::wait_for_end(int64_t /*timeout_ms*/) {
  int st = 0;
  if (waitpid(static_cast<pid_t>(handle_), &st, 0) != static_cast<pid_t>(handle_)) return 128;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

std::filesystem::path Process::beside_tests(const std::string& stem) { return bin_dir() / stem; }

}  // namespace tessel::test
