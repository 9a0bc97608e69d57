// POSIX dialog layer: messages on standard error; questions on the controlling terminal.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialog.hpp"

extern char* program_invocation_short_name;  // glibc: the program's name without its folder

namespace tessel::platform {
namespace {

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

class TerminalDialog final : public Dialog {
 public:
  Answer show(DialogKind kind, const std::string& caption, const std::string& text) override {
    write_all(2, caption + ": " + text + "\n");
    if (kind != DialogKind::ErrorOkCancel) return Answer::Ok;
    // Only a person at the controlling terminal can answer; without one the answer is Cancel.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return Answer::Cancel;
    Answer answer = Answer::Cancel;
    write_all(tty, "[O]K or [C]ancel? ");
    std::string line;
    char c;
    for (;;) {
      ssize_t n = ::read(tty, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // end of input: Cancel
      if (c == '\n') {
        // OK is the default button: an empty answer presses it.
        answer = (line.empty() || line[0] == 'o' || line[0] == 'O') ? Answer::Ok : Answer::Cancel;
        break;
      }
      if (c == 27) break;  // Esc
      if (line.size() < 64) line += c;
    }
    ::close(tty);
    return answer;
  }
};

}  // namespace

Dialog& system_dialog() {
  static TerminalDialog d;
  return d;
}

std::string application_title() {
  std::string name = program_invocation_short_name ? program_invocation_short_name : "";
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

DialogHook find_host_dialog_hook() { return reinterpret_cast<DialogHook>(dlsym(RTLD_DEFAULT, "TesselDialogHook")); }

}  // namespace tessel::platform
