// Child processes on Linux: fork, then the child moves to its folder, points its output at the
// capture files and runs the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/process.hpp"

namespace tessel::clitest {
namespace {

// A file that cannot be opened gives an empty string, so a program that left no capture file
// simply appears to have written nothing.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& cwd, const std::filesystem::path& capture)
    : out_(capture.string() + ".out"), err_(capture.string() + ".err") {
  // By convention the program's own path is argument 0. The pointers collected below point into
  // these strings, so the vector must not change after they are taken.
  std::vector<std::string> argv_s = {program.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The capture files are opened before chdir, so a relative capture path is still resolved
    // against the parent's folder, the one slurp() later reads from.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves without running the exit handlers or flushing the stream buffers inherited from
    // the test process, which would print its pending output twice. wait() reports such a failure
    // as code 127.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // No controlling terminal either: the tool must not depend on one.
    setsid();
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    // Reached only if execv fails, since on success it does not return.
    _exit(127);
  }
  // When fork fails this is -1, and wait() then returns the untouched outcome with code -1.
  pid_ = pid;
}

// Waiting here keeps an abandoned child from staying behind as a zombie and removes its capture
// files.
Child::~Child() {
  if (pid_ > 0 && !waited_) wait();
}

Outcome Child::wait() {
  // The child can be reaped only once, so later calls return the stored outcome.
  if (waited_ || pid_ <= 0) return outcome_;
  waited_ = true;
  int status = 0;
  // A program ended by a signal has no exit code, so the code stays at -1.
  if (waitpid(static_cast<pid_t>(pid_), &status, 0) == static_cast<pid_t>(pid_) && WIFEXITED(status))
    outcome_.code = WEXITSTATUS(status);
  outcome_.out = slurp(out_);
  outcome_.err = slurp(err_);
  // With an error code given, remove() reports a failure instead of throwing, which matters
  // because the destructor may be the caller.
  std::error_code ec;
  std::filesystem::remove(out_, ec);
  std::filesystem::remove(err_, ec);
  return outcome_;
}

Outcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd) {
  // The process id keeps test programs running side by side apart, and the counter separates the
  // runs within one of them.
  static int serial = 0;
  Child c(program, args, cwd, std::filesystem::temp_directory_path() /
                                  ("tessel-cli-" + std::to_string(getpid()) + "-" + std::to_string(serial++)));
  return c.wait();
}

}  // namespace tessel::clitest
