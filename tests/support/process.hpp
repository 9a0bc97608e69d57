// A helper program of the tests started as a real second process (fork/exec on POSIX,
// CreateProcess on Windows, under Wine too). process_posix.cpp and process_windows.cpp hold the
// two halves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::test {

class Process {
 public:
  // Starts the program with the arguments; throws std::runtime_error when it cannot be started.
  Process(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~Process();  // waits for the end
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits for the end (at most timeout_ms on Windows) and gives the exit code, 128 for a program
  // that did not end normally. Later calls give the same code.
  int wait(int64_t timeout_ms = 120000);
  bool waited() const { return done_; }

  // A test program beside the test programs, by its name without extension.
  static std::filesystem::path beside_tests(const std::string& stem);

 private:
  int wait_for_end(int64_t timeout_ms);
  intptr_t handle_ = -1;
  bool done_ = false;
  int code_ = -1;
};

}  // namespace tessel::test
