// The Windows half of the tool's platform layer.
// windows.h first: the other system headers need its definitions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform.hpp"

namespace tessel_cli {
namespace {

std::string utf8_of(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

// A routine's error arrives as a structured exception; the handler keeps its message and lets
// the routine go on, which then returns at once with its neutral value. It is installed for the
// whole run, so that no such error can end the program.
thread_local bool t_caught = false;
thread_local std::string t_message;

LONG CALLBACK keep_error(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != TESSEL_EXCEPTION_CODE) return EXCEPTION_CONTINUE_SEARCH;
  t_caught = true;
  t_message = r->NumberParameters >= 1 && r->ExceptionInformation[0] != 0
                  ? reinterpret_cast<const char*>(r->ExceptionInformation[0])
                  : "error";
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

std::vector<std::string> utf8_arguments(int, char**) {
  // The program's own arguments come in the ANSI code page; the wide command line has them all.
  std::vector<std::string> args;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return args;
  for (int i = 1; i < n; ++i) args.push_back(utf8_of(w[i]));
  LocalFree(w);
  return args;
}

void prepare_output() {
  AddVectoredExceptionHandler(1, keep_error);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

bool run_catching(const std::function<void()>& call, std::string& message) {
  t_caught = false;
  call();
  if (!t_caught) return true;
  t_caught = false;
  message = t_message;
  return false;
}

bool stray_library_error(std::string& message) {
  if (!t_caught) return false;
  message = t_message;
  return true;
}

std::string with_native_separators(std::string name) { return name; }

namespace {

class WindowsConverter final : public CodePageConverter {
 public:
  explicit WindowsConverter(UINT code_page) : cp_(code_page) {}
  std::optional<std::string> to_utf8(std::string_view bytes) override {
    if (bytes.empty()) return std::string();
    const int n = static_cast<int>(bytes.size());
    const int wn = MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
    if (wn <= 0) return std::nullopt;
    std::wstring w(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, bytes.data(), n, w.data(), wn);
    const int un = WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(un), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, out.data(), un, nullptr, nullptr);
    return out;
  }
  std::optional<std::string> from_utf8(std::string_view utf8) override {
    if (utf8.empty()) return std::string();
    const int n = static_cast<int>(utf8.size());
    const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
    if (wn <= 0) return std::nullopt;
    std::wstring w(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, w.data(), wn);
    // UTF-8 takes neither flag nor default character; the others refuse best-fit guesses.
    const bool utf8_target = cp_ == CP_UTF8;
    BOOL used_default = FALSE;
    const DWORD flags = utf8_target ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* used = utf8_target ? nullptr : &used_default;
    const int bn = WideCharToMultiByte(cp_, flags, w.data(), wn, nullptr, 0, nullptr, used);
    if (bn <= 0 || used_default) return std::nullopt;
    std::string out(static_cast<size_t>(bn), '\0');
    WideCharToMultiByte(cp_, flags, w.data(), wn, out.data(), bn, nullptr, used);
    if (used_default) return std::nullopt;
    return out;
  }

 private:
  UINT cp_;
};

}  // namespace

std::unique_ptr<CodePageConverter> open_code_page(int code_page) {
  if (code_page <= 0 || !IsValidCodePage(static_cast<UINT>(code_page))) return nullptr;
  return std::make_unique<WindowsConverter>(static_cast<UINT>(code_page));
}

TesselAtoiFn find_exported_atoi() {
  HMODULE lib = GetModuleHandleA("tessel.dll");
  if (!lib) return nullptr;
  return reinterpret_cast<TesselAtoiFn>(reinterpret_cast<void*>(GetProcAddress(lib, "atoi")));
}

}  // namespace tessel_cli
