// Child processes on Windows: CreateProcessW with inheritable handles of the capture files, the
// command line quoted so that the child's CommandLineToArgvW gives back the arguments exactly.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "cli/process.hpp"

namespace tessel::clitest {
namespace {

// The first call only measures and the second converts. Lengths are passed explicitly, so no
// terminator is counted, and an empty string gives an empty result.
std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quoted, with backslashes
// doubled before a quote.
std::wstring quote(const std::wstring& a) {
  std::wstring out = L"\"";
  // Backslashes are held back until the next character shows whether they need doubling. For a\"b,
  // one is pending at the quote, so 1 * 2 + 1 = 3 are written before it; before an ordinary
  // character they go out unchanged.
  size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Handles are not inherited by default; the TRUE in the security attributes is what lets the child
// use this one. Writing creates the file or empties an old one, while reading needs it to exist.
HANDLE inheritable(const std::filesystem::path& p, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(p.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& cwd, const std::filesystem::path& capture)
    : out_(capture.string() + ".out"), err_(capture.string() + ".err") {
  std::wstring line = quote(program.wstring());
  // The arguments are taken as UTF-8, so names outside the system's code page reach the tool
  // intact.
  for (const auto& a : args) line += L" " + quote(wide(a));
  HANDLE out = inheritable(out_, true);
  HANDLE err = inheritable(err_, true);
  // Reading from NUL ends at once, which gives the child its empty standard input.
  HANDLE in = inheritable("NUL", false);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Without this flag the three handles set below would be ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. The TRUE passes the inheritable handles on to the child.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     cwd.wstring().c_str(), &si, &pi)) {
    // Nothing here uses the thread handle. The process handle is kept in pid_ and closed by
    // wait(); if the start fails, pid_ stays -1.
    CloseHandle(pi.hThread);
    pid_ = reinterpret_cast<long long>(pi.hProcess);
  }
  // The child has its own inherited copies, so the parent's can be closed whether or not the start
  // worked.
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
}

// Collects a child nobody waited for, so that its process handle is closed and its capture files
// are removed.
Child::~Child() {
  if (pid_ > 0 && !waited_) wait();
}

Outcome Child::wait() {
  if (waited_) return outcome_;
  waited_ = true;
  // A program that never started keeps code -1, but the steps below still run because the
  // constructor has already created the capture files.
  if (pid_ > 0) {
    HANDLE h = reinterpret_cast<HANDLE>(pid_);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(h, &code)) outcome_.code = static_cast<int>(code);
    CloseHandle(h);
  }
  outcome_.out = slurp(out_);
  outcome_.err = slurp(err_);
  std::error_code ec;
  std::filesystem::remove(out_, ec);
  std::filesystem::remove(err_, ec);
  return outcome_;
}

Outcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd) {
  // Process id and counter together give each run its own capture names, across test programs and
  // within one.
  static int serial = 0;
  Child c(program, args, cwd,
          std::filesystem::temp_directory_path() /
              ("tessel-cli-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++)));
  return c.wait();
}

}  // namespace tessel::clitest
