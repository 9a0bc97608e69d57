// Second processes on Windows: CreateProcessW, the command line quoted so that the child's
// CommandLineToArgvW gives back the arguments exactly, and inheritable handles of the capture
// files when asked.
#include <windows.h>

#include <stdexcept>

#include "support/process.hpp"
#include "support/test_support.hpp"

namespace tessel::test {
namespace {

// Starts a child process from UTF-8 arguments and later collects its exit code. The arguments are
// widened, quoted and joined into one command line, since Windows passes a single string. When the
// constructor has set the capture file names, the child's standard handles point at those files
// and at NUL. The process handle kept by start is used and closed by wait_for_end.
std::wstring wide(const std::string& utf8) {
  // The first call only measures. An empty argument gives n = 0 and an empty string, which quote
  // still turns into a pair of quotes, so the argument is not lost.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quoted, with backslashes
// doubled before a quote.
std::wstring quote(const std::wstring& a) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two read back as the backslash, the
    // third escapes the quote. Before other characters the run is written unchanged.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE inheritable(const std::filesystem::path& p, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(p.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void Process::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const Options& options) {
  std::wstring line = quote(program.wstring());
  for (const auto& a : args) line += L" " + quote(wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
  const bool capture = !out_file_.empty();
  if (capture) {
    out = inheritable(out_file_, true);
    err = inheritable(err_file_, true);
    in = inheritable("NUL", false);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
  }
  const std::wstring cwd = options.cwd.wstring();
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, so it gets the mutable buffer. With no
  // application name given, the program is taken from the first token, which the quotes keep whole
  // when the path has spaces.
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, capture ? TRUE : FALSE, capture ? CREATE_NO_WINDOW : 0,
                     nullptr, cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  // The child has its own inherited copies, so these are closed whether or not it started, and
  // before the throw below.
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!started) throw std::runtime_error("cannot start " + program.string());
  CloseHandle(pi.hThread);
  handle_ = reinterpret_cast<intptr_t>(pi.hProcess);
}

int Process::wait_for_end(int64_t timeout_ms) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(h, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  DWORD c = 1;
  GetExitCodeProcess(h, &c);
  // The handle is gone after this; wait() sets done_ beforehand, so later calls return the stored
  // code instead of coming back here.
  CloseHandle(h);
  return static_cast<int>(c);
}

std::filesystem::path Process::beside_tests(const std::string& stem) { return bin_dir() / (stem + ".exe"); }

}  // namespace tessel::test
