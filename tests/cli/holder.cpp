// cli_holder TABLE READY RELEASE: holds a table the way another user's program does while the
// tests run the tool on it. It opens the table through the engine with access mode 2 (nobody
// else may open it), writes the open's code into the file READY, and keeps the table until the
// file RELEASE appears (at most a minute).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tessel/tesselxb.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const TesselEngine e = code4initP();
  code4accessMode(e, 2);
  const TesselTable t = d4open(e, argv[1]);
  {
    std::ofstream ready(std::string(argv[2]) + ".part", std::ios::binary);
    ready << (t ? 0 : code4errorCode(e, -5)) << "\n";
  }
  std::filesystem::rename(std::string(argv[2]) + ".part", argv[2]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (t && !std::filesystem::exists(argv[3]) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (t) d4close(t);
  code4initUndoP(e);
  return t ? 0 : 1;
}
