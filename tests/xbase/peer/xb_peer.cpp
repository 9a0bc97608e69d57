// The second process of the sharing tests: opens, holds, locks or appends to a table through the
// engine, as another user's program would, and reports through files and its exit code.
//   xb_peer open   TABLE MODE                      exit 0 opened, 70 held elsewhere, 1 otherwise
//   xb_peer hold   TABLE MODE READY RELEASE        opens, writes its code to READY, waits for RELEASE
//   xb_peer lock   TABLE RECORD READY RELEASE      shared open, locks RECORD, as hold
//   xb_peer append TABLE COUNT ID                  shared open, appends COUNT records (ID, SEQ, NOTE)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "xbase/capi/capi.hpp"

namespace capi = tessel::xb::capi;

namespace {

void report(const char* path, int code) {
  std::ofstream f(std::string(path) + ".tmp");
  f << code << "\n";
  f.close();
  std::filesystem::rename(std::string(path) + ".tmp", path);
}

void wait_for(const char* path) {
  for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int exit_code(int32_t code) { return code == 0 ? 0 : code == TESSEL_XB_EXCLUSIVE ? 70 : code == TESSEL_XB_LOCKED ? 50 : 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  TesselEngine e = capi::code4initP();
  int rc = 1;
  if (cmd == "open" && argc == 4) {
    capi::code4accessMode(e, std::atoi(argv[3]));
    TesselTable t = capi::d4open(e, argv[2]);
    rc = t ? 0 : exit_code(capi::code4errorCode(e, -5));
  } else if (cmd == "hold" && argc == 6) {
    capi::code4accessMode(e, std::atoi(argv[3]));
    TesselTable t = capi::d4open(e, argv[2]);
    report(argv[4], t ? 0 : capi::code4errorCode(e, -5));
    wait_for(argv[5]);
    rc = 0;
  } else if (cmd == "lock" && argc == 6) {
    TesselTable t = capi::d4open(e, argv[2]);
    int32_t code = t ? capi::d4go(t, std::atoi(argv[3])) : capi::code4errorCode(e, -5);
    if (code == 0) code = capi::d4lock(t);
    report(argv[4], code);
    wait_for(argv[5]);
    rc = 0;
  } else if (cmd == "append" && argc == 5) {
    TesselTable t = 0;
    for (int i = 0; i < 1000 && !t; ++i) t = capi::d4open(e, argv[2]);
    if (t) {
      int n = std::atoi(argv[3]);
      TesselField id = capi::d4field(t, "ID"), seq = capi::d4field(t, "SEQ"), note = capi::d4field(t, "NOTE");
      rc = 0;
      for (int i = 1; i <= n && rc == 0; ++i) {
        std::string text = "peer " + std::string(argv[4]) + " record " + std::to_string(i);
        if (capi::d4appendStart(t, 0) || capi::f4assignLong(id, std::atoi(argv[4])) || capi::f4assignLong(seq, i) ||
            (note && capi::f4memoAssign(note, text.c_str())) || capi::d4append(t))
          rc = 1;
      }
      if (capi::d4close(t) != 0) rc = 1;
    }
  }
  capi::code4initUndoP(e);
  return rc;
}
