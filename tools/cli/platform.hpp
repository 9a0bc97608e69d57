// What the tool does differently on Linux and Windows, behind one small header: the command line
// as UTF-8, the output streams, the terminal, catching a routine's error, finding the exported
// atoi. platform_posix.cpp and platform_windows.cpp hold the two halves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/tessel.h"

// The dialog hook is looked up in the program's own exports.
#if defined(_WIN32)
#define TESSEL_CLI_EXPORT __declspec(dllexport)
#else
#define TESSEL_CLI_EXPORT __attribute__((visibility("default")))
#endif

namespace tessel_cli {

// The program's arguments (without the program name), each as UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Sets the output streams up for UTF-8 bytes, written as they are (no newline translation).
void prepare_output();

// Whether standard error is a terminal, and its width in columns (80 when unknown).
bool stderr_is_terminal();
int terminal_columns();

// Runs the call; when a routine lets an error out of it, returns false and gives the message.
bool run_catching(const std::function<void()>& call, std::string& message);
// An error a routine let out anywhere else since the program started (Windows, where such an
// error is a structured exception that the tool lets the routine go on from); false when none.
bool stray_library_error(std::string& message);

// A file name with the system's folder separator: names from Windows applications separate
// folders with "\", which Linux takes as "/"; Windows takes either.
std::string with_native_separators(std::string name);

// The system's converter between the bytes of a code page (437, 1251, 932, 65001 for UTF-8, ...)
// and UTF-8: iconv on Linux, MultiByteToWideChar and WideCharToMultiByte on Windows. Strict both
// ways: a byte sequence without a character, or a character without bytes, gives nothing.
class CodePageConverter {
 public:
  virtual ~CodePageConverter() = default;
  virtual std::optional<std::string> to_utf8(std::string_view bytes) = 0;
  virtual std::optional<std::string> from_utf8(std::string_view utf8) = 0;
};
// Null when the system has no converter for the code page.
std::unique_ptr<CodePageConverter> open_code_page(int code_page);

// The library's exported "atoi", looked up in the loaded library by name; null when absent.
TesselAtoiFn find_exported_atoi();

}  // namespace tessel_cli
