// The tool's answer to the library's messages (a missing table, a table in exclusive use, a
// missing field): each becomes one line on standard error, and a question is answered Cancel,
// so that the tool never waits on a person. The library finds the hook among the program's
// exports by its name (docs/dialogs.md).
#include <cstdio>
#include <string>

#include "codec.hpp"
#include "platform.hpp"
#include "tables.hpp"

namespace {

constexpr int32_t kErrorOkCancel = 1;
constexpr int32_t kAnswerOk = 1, kAnswerCancel = 2;

}  // namespace

extern "C" TESSEL_CLI_EXPORT int32_t TESSEL_CALL TesselDialogHook(int32_t kind, const char* caption, const char* text) {
  (void)caption;
  const std::string line = tessel_cli::utf8_from_cp1252(text ? text : "");
  tessel_cli::DialogSeen& seen = tessel_cli::last_dialog();
  // A job that opens one table twice would tell the same thing twice.
  if (!(seen.kind == kind && seen.text == line)) {
    std::fprintf(stderr, "tessel: %s%s\n", line.c_str(), kind == kErrorOkCancel ? " (answered Cancel)" : "");
    std::fflush(stderr);
  }
  seen.kind = kind;
  seen.text = line;
  return kind == kErrorOkCancel ? kAnswerCancel : kAnswerOk;
}
