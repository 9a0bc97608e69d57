#include <windows.h>

#include <stdexcept>

#include "support/process.hpp"
#include "support/test_support.hpp"

namespace tessel::test {

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::string exe = program.string();
  std::string cmd = "\"" + exe + "\"";
  for (const auto& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + exe);
  CloseHandle(pi.hThread);
  handle_ = reinterpret_cast<intptr_t>(pi.hProcess);
}

int Process::wait_for_end(int64_t timeout_ms) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(h, static_cast<DWORD>(timeout_ms));
  DWORD c = 1;
  GetExitCodeProcess(h, &c);
  CloseHandle(h);
  return static_cast<int>(c);
}

std::filesystem::path Process::beside_tests(const std::string& stem) { return bin_dir() / (stem + ".exe"); }

}  // namespace tessel::test
