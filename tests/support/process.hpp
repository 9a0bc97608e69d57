// A program run by the tests as a real second process (fork/exec on POSIX, CreateProcess on
// Windows, under Wine too): the peers that hold or share a table while a test works on it, and
// the built tool run end to end with its output caught. process_posix.cpp and
// process_windows.cpp hold the two halves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::test {

class Process {
 public:
  struct Options {
    std::filesystem::path cwd;  // the folder it starts in; empty: the tests' own
    // Standard output and error go to files (read back by wait(), then out() and err()), standard
    // input is empty, and there is no terminal; otherwise the process shares the tests' own.
    bool capture = false;
  };

  // Starts the program with the arguments; throws std::runtime_error when it cannot be started.
  Process(const std::filesystem::path& program, const std::vector<std::string>& args);
  Process(const std::filesystem::path& program, const std::vector<std::string>& args, const Options& options);
  ~Process();  // waits for the end
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits for the end (at most timeout_ms on Windows; a negative timeout waits as long as it
  // takes) and gives the exit code, 128 for a program that did not end normally. Later calls give
  // the same code.
  int wait(int64_t timeout_ms = 120000);
  bool waited() const { return done_; }
  // What a capturing process wrote, once waited for.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // A test program beside the test programs, by its name without extension.
  static std::filesystem::path beside_tests(const std::string& stem);

 private:
  void start(const std::filesystem::path& program, const std::vector<std::string>& args, const Options& options);
  int wait_for_end(int64_t timeout_ms);
  intptr_t handle_ = -1;
  bool done_ = false;
  int code_ = -1;
  std::filesystem::path out_file_, err_file_;  // the capture files, when capturing
  std::string out_, err_;
};

// What a program run to its end gave: its exit code and what it wrote.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs a program in a folder to its end, its output caught.
Outcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd);

// Waits until a second process has reported in a file (a number it writes under another name and
// then renames into place) and gives the number, or -1000 when none came within timeout_ms.
int wait_for_report(const std::filesystem::path& file, int64_t timeout_ms = 60000);

}  // namespace tessel::test
