#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/process.hpp"
#include "support/test_support.hpp"

namespace tessel::test {

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string exe = program.string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t p = fork();
  if (p < 0) throw std::runtime_error("fork failed");
  if (p == 0) {
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  handle_ = p;
}

int Process::wait_for_end(int64_t /*timeout_ms*/) {
  int st = 0;
  waitpid(static_cast<pid_t>(handle_), &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

std::filesystem::path Process::beside_tests(const std::string& stem) { return bin_dir() / stem; }

}  // namespace tessel::test
