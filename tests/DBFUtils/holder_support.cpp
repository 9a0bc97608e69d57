// Starting the table holder: fork/exec on POSIX, CreateProcess on Windows (under Wine too).
#include "holder_support.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tessel::test {
namespace {

std::filesystem::path holder_path() {
#if defined(_WIN32)
  return bin_dir() / "table_holder.exe";
#else
  return bin_dir() / "table_holder";
#endif
}

}  // namespace

TableHolder::TableHolder(const std::string& table, int64_t hold_ms, const std::filesystem::path& ready,
                         const std::filesystem::path& release)
    : ready_(ready), release_(release) {
  std::vector<std::string> args = {table, std::to_string(hold_ms), ready.string()};
  if (!release.empty()) args.push_back(release.string());
  std::string exe = holder_path().string();
#if defined(_WIN32)
  std::string cmd = "\"" + exe + "\"";
  for (const auto& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + exe);
  CloseHandle(pi.hThread);
  process_ = reinterpret_cast<intptr_t>(pi.hProcess);
#else
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t p = fork();
  if (p < 0) throw std::runtime_error("fork failed");
  if (p == 0) {
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  process_ = p;
#endif
}

int TableHolder::wait_ready(int64_t timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (std::filesystem::exists(ready_)) {
      std::ifstream f(ready_);
      int code = -1000;
      if (f >> code) return code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1000;
}

int TableHolder::wait() {
  if (done_) return code_;
  done_ = true;
#if defined(_WIN32)
  HANDLE h = reinterpret_cast<HANDLE>(process_);
  WaitForSingleObject(h, 120000);
  DWORD c = 1;
  GetExitCodeProcess(h, &c);
  CloseHandle(h);
  code_ = static_cast<int>(c);
#else
  int st = 0;
  waitpid(static_cast<pid_t>(process_), &st, 0);
  code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
#endif
  return code_;
}

TableHolder::~TableHolder() {
  if (done_) return;
  if (!release_.empty()) std::ofstream(release_) << "release\n";
  wait();
}

}  // namespace tessel::test
