// The platform-neutral half of the tests' second processes (see process.hpp).
#include "support/process.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace tessel::test {
namespace {

std::string slurp_and_remove(const std::filesystem::path& p) {
  std::ostringstream s;
  {
    std::ifstream in(p, std::ios::binary);
    s << in.rdbuf();
  }
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return s.str();
}

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args) {
  start(program, args, Options{});
}

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args, const Options& options) {
  if (options.capture) {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    const std::string stem = "tessel-process-" + std::to_string(rd()) + "-" + std::to_string(serial++);
    out_file_ = std::filesystem::temp_directory_path() / (stem + ".out");
    err_file_ = std::filesystem::temp_directory_path() / (stem + ".err");
  }
  start(program, args, options);
}

int Process::wait(int64_t timeout_ms) {
  if (done_) return code_;
  done_ = true;
  code_ = wait_for_end(timeout_ms);
  if (!out_file_.empty()) {
    out_ = slurp_and_remove(out_file_);
    err_ = slurp_and_remove(err_file_);
  }
  return code_;
}

Process::~Process() { wait(); }

Outcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd) {
  Process p(program, args, Process::Options{cwd, true});
  Outcome o;
  o.code = p.wait(-1);
  o.out = p.out();
  o.err = p.err();
  return o;
}

int wait_for_report(const std::filesystem::path& file, int64_t timeout_ms) {
  // On Windows the rename keeps a handle on the file for a moment after the name appears, and an
  // open made in that moment fails (a sharing violation): the read is tried again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream f(file);
    int code = 0;
    if (f && f >> code) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1000;
}

}  // namespace tessel::test
