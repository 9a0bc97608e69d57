// The Linux half of the tool's platform layer.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform.hpp"
#include "tessel/tessel.hpp"

namespace tessel_cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  // The terminal and the shell hand programs UTF-8 here.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void prepare_output() {}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int terminal_columns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

bool run_catching(const std::function<void()>& call, std::string& message) {
  try {
    call();
  } catch (const tessel::Error& e) {
    message = e.what();
    return false;
  }
  return true;
}

std::string with_native_separators(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// Here such an error is a C++ exception, which main catches.
bool stray_library_error(std::string&) { return false; }

TesselAtoiFn find_exported_atoi() {
  // The library exports its routines under its own version node, so a versioned look-up finds
  // its atoi and never the C library's.
  return reinterpret_cast<TesselAtoiFn>(dlvsym(RTLD_DEFAULT, "atoi", "TESSEL_1.0"));
}

}  // namespace tessel_cli
