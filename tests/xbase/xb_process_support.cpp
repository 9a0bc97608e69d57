// Starting the peer program as a real second process: fork/exec on POSIX, CreateProcess on
// Windows (under Wine too).
#include <stdexcept>

#include "support/test_support.hpp"
#include "xb_test_support.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tessel::xb::test {

// The peer must be built into the same directory as the test programs, as no search path is used.
std::filesystem::path peer_path() {
#if defined(_WIN32)
  return tessel::test::bin_dir() / "xb_peer.exe";
#else
  return tessel::test::bin_dir() / "xb_peer";
#endif
}

Peer::Peer(const std::vector<std::string>& args) {
  std::string exe = peer_path().string();
#if defined(_WIN32)
  // Windows takes one command line, so quotes keep arguments with blanks together.
  std::string cmd = "\"" + exe + "\"";
  for (const auto& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + exe);
  // The thread handle is not needed; the process handle stays open for wait().
  CloseHandle(pi.hThread);
  pid_ = reinterpret_cast<intptr_t>(pi.hProcess);
#else
  std::vector<char*> argv;
  argv.push_back(exe.data());
  // execv wants writable pointers, so they point into this copy, which must live until the call.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t p = fork();
  if (p < 0) throw std::runtime_error("fork failed");
  if (p == 0) {
    execv(exe.c_str(), argv.data());
    // Reached when execv fails. _exit keeps the child from running the parent's exit handlers.
    _exit(127);
  }
  pid_ = p;
#endif
}

int Peer::wait() {
  if (done_) return code_;
  // Set first, so the process is waited for and released once; later calls return the kept code.
  done_ = true;
#if defined(_WIN32)
  HANDLE h = reinterpret_cast<HANDLE>(pid_);
  WaitForSingleObject(h, 60000);
  DWORD c = 1;
  GetExitCodeProcess(h, &c);
  CloseHandle(h);
  code_ = static_cast<int>(c);
#else
  int st = 0;
  waitpid(static_cast<pid_t>(pid_), &st, 0);
  // A peer ended by a signal has no exit code and counts as 128.
  code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
#endif
  return code_;
}

Peer::~Peer() {
  if (!done_) wait();
}

}  // namespace tessel::xb::test
