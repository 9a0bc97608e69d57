// Running the built tool from the tests: a child process with its standard output and error
// caught in files, in a folder of the test's choosing. process_posix.cpp and process_windows.cpp
// hold the two halves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessel::clitest {

struct Outcome {
  int code = -1;  // the exit code; -1 when the program could not be run or did not end normally
  std::string out, err;
};

// A started program. Its standard input is empty; its output goes to files beside each other.
class Child {
 public:
  Child(const std::filesystem::path& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
        const std::filesystem::path& capture);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Waits for the end and collects what it wrote.
  Outcome wait();

 private:
  std::filesystem::path out_, err_;
  long long pid_ = -1;  // a process id, or a handle on Windows
  bool waited_ = false;
  Outcome outcome_;
};

// Runs a program to its end.
Outcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd);

}  // namespace tessel::clitest
