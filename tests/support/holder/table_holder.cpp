// A second process that holds a table the way another user's program does: it opens the table
// through the engine module with access mode 2 (no one else may open it), reports, holds it and
// lets it go.
//   table_holder TABLE HOLD_MS READY [RELEASE]
// READY receives the engine's code of the open (0: held) once the open is done. The table is
// held until HOLD_MS milliseconds have passed since then, or until the file RELEASE exists,
// whichever comes first. Exit code 0 when the table was held, 1 otherwise, 2 for bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tessel/tesselxb.h"

namespace {

void report(const std::string& path, int code) {
  {
    std::ofstream f(path + ".tmp");
    f << code << "\n";
  }
  std::error_code ec;
  std::filesystem::rename(path + ".tmp", path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const char* table_name = argv[1];
  const long hold_ms = std::strtol(argv[2], nullptr, 10);
  const std::string ready = argv[3];
  const std::string release = argc == 5 ? argv[4] : "";

  TesselEngine e = code4initP();
  code4accessMode(e, 2);
  TesselTable t = d4open(e, table_name);
  report(ready, t ? 0 : code4errorCode(e, -5));
  if (t) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(hold_ms);
    while (std::chrono::steady_clock::now() < until && (release.empty() || !std::filesystem::exists(release)))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d4close(t);
  }
  code4initUndoP(e);
  return t ? 0 : 1;
}
