// The second process of the sharing tests: opens, holds, locks or appends to a table through the
// engine, as another user's program would, and reports through files and its exit code.
//   xb_peer open   TABLE MODE                      exit 0 opened, 70 held elsewhere, 1 otherwise
//   xb_peer hold   TABLE MODE READY RELEASE        opens, writes its code to READY, waits for RELEASE
//   xb_peer lock   TABLE RECORD READY RELEASE      shared open, locks RECORD, as hold
//   xb_peer seek   TABLE TAG KEY...                shared open, seeks each KEY in TAG; exit 0 when all
//                                                  are found, 3 when one is not, 1 otherwise
//   xb_peer append TABLE COUNT ID                  shared open, appends COUNT records (ID, SEQ, NOTE)
//   xb_peer work   TABLE WHO APPENDS CHANGES SEED START REPORT
//                  shared open of a table of WHO C4, SEQ N8, CHG N8, VAL C12, NOTE M with tags KEY
//                  (WHO+STR(SEQ,8)) and VAL; once START exists appends and changes records in a
//                  random order (a change locks a random record, half the time one of the first
//                  five, adds 1 to CHG and gives VAL a new value), seeks one of its earlier
//                  records and a random record of the table by key after each append and walks
//                  tag KEY at the end; writes its number of changes to REPORT; exit 0, or 1 with
//                  the reason on stderr
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
  for (int i = 0; i < 60000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int exit_code(int32_t code) {
  return code == 0 ? 0 : code == TESSEL_XB_EXCLUSIVE ? 70 : code == TESSEL_XB_LOCKED ? 50 : 1;
}

std::string key_of(const std::string& who, int seq) {
  char k[16];
  std::snprintf(k, sizeof k, "%-4s%8d", who.c_str(), seq);
  return k;
}

// The "work" command; the reason of a failure goes to *why.
bool work(TesselEngine e, const char* path, const std::string& who, int appends, int changes, unsigned seed,
          const char* start, long* changed_out, std::string* why) {
  TesselTable t = 0;
  for (int i = 0; i < 1000 && !t; ++i) t = capi::d4open(e, path);
  if (!t) {
    *why = "open failed: " + std::to_string(capi::code4errorCode(e, -5));
    return false;
  }
  TesselField f_who = capi::d4field(t, "WHO"), f_seq = capi::d4field(t, "SEQ"), f_chg = capi::d4field(t, "CHG"),
              f_val = capi::d4field(t, "VAL"), f_note = capi::d4field(t, "NOTE");
  if (capi::d4tagSelectP(t, capi::d4tag(t, "KEY")) != 0) {
    *why = "no tag KEY";
    return false;
  }
  wait_for(start);
  std::mt19937 rng(seed);
  std::vector<int32_t> mine;
  int appended = 0, changed = 0;
  auto failed = [&](const std::string& what, int32_t code) {
    *why = what + " gave " + std::to_string(code);
    return false;
  };
  while (appended < appends || changed < changes) {
    const bool do_append = changed >= changes || (appended < appends && rng() % 2 == 0);
    if (do_append) {
      const int seq = appended + 1;
      const std::string note = "NOTE " + who + " " + std::to_string(seq);
      int32_t c = capi::d4appendStart(t, 0);
      if (c == 0) c = capi::f4assign(f_who, who.c_str());
      if (c == 0) c = capi::f4assignLong(f_seq, seq);
      if (c == 0) c = capi::f4assignLong(f_chg, 0);
      if (c == 0) c = capi::f4assign(f_val, (who + "-new").c_str());
      if (c == 0) c = capi::f4memoAssign(f_note, note.c_str());
      if (c == 0) c = capi::d4append(t);
      if (c != 0) return failed("append of " + std::to_string(seq), c);
      mine.push_back(capi::d4recNo(t));
      ++appended;
      // Read back one of ours through the index, which takes no lock.
      const int back = 1 + static_cast<int>(rng() % mine.size());
      c = capi::d4seek(t, key_of(who, back).c_str());
      if (c != 0) return failed("seek of " + std::to_string(back), c);
      if (capi::d4recNo(t) != mine[static_cast<size_t>(back - 1)])
        return failed("seek of " + std::to_string(back) + " found record " + std::to_string(capi::d4recNo(t)) + ", not",
                      mine[static_cast<size_t>(back - 1)]);
      // And anyone's record, found in record order: its keys were filed before it was counted.
      const int32_t count = capi::d4recCountDo(t);
      const int32_t n = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
      if ((c = capi::d4go(t, n)) != 0) return failed("go", c);
      std::string w = capi::f4str(f_who);
      const std::string k = key_of(w.substr(0, w.find(' ')), capi::f4long(f_seq));
      c = capi::d4seek(t, k.c_str());
      if (c != 0 || capi::d4recNo(t) != n)
        return failed("seek of record " + std::to_string(n) + " by its key '" + k + "'", c);
    } else {
      const int32_t count = capi::d4recCountDo(t);
      if (count <= 0) return failed("record count", count);
      // Half the changes go to the first five records, which everyone changes.
      const uint32_t range =
          rng() % 2 ? std::min<uint32_t>(5, static_cast<uint32_t>(count)) : static_cast<uint32_t>(count);
      int32_t c = capi::d4go(t, 1 + static_cast<int32_t>(rng() % range));
      if (c != 0) return failed("go", c);
      c = capi::d4lock(t);
      if (c == TESSEL_XB_LOCKED) continue;
      if (c != 0) return failed("lock", c);
      char val[16];
      std::snprintf(val, sizeof val, "%s-%06d", who.c_str(), changed + 1);
      c = capi::f4assignLong(f_chg, capi::f4long(f_chg) + 1);
      if (c == 0) c = capi::f4assign(f_val, val);
      if (c == 0) c = capi::d4unlock(t);  // writes the record and its keys under its lock
      if (c != 0) return failed("change", c);
      ++changed;
    }
  }
  // A walk in tag order without a lock: keys rising, our records all there.
  std::string last;
  int ours = 0;
  for (int32_t c = capi::d4top(t); c != TESSEL_XB_EOF; c = capi::d4skip(t, 1)) {
    if (c != 0) return failed("walk", c);
    std::string w = capi::f4str(f_who);
    const std::string k = key_of(w.substr(0, w.find(' ')), capi::f4long(f_seq));
    if (k <= last) return failed("walk: key '" + k + "' after '" + last + "'", 0);
    last = k;
    if (w.rfind(who, 0) == 0 && (w.size() == who.size() || w[who.size()] == ' ')) ++ours;
  }
  if (ours != appends) return failed("walk: records of ours", ours);
  *changed_out = changed;
  const int32_t c = capi::d4close(t);
  return c == 0 || failed("close", c);
}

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
  } else if (cmd == "seek" && argc >= 5) {
    TesselTable t = capi::d4open(e, argv[2]);
    rc = t && capi::d4tagSelectP(t, capi::d4tag(t, argv[3])) == 0 ? 0 : 1;
    for (int i = 4; i < argc && rc == 0; ++i) {
      int32_t c = capi::d4seek(t, argv[i]);
      if (c != 0) rc = c == TESSEL_XB_AFTER || c == TESSEL_XB_EOF ? 3 : 1;
    }
  } else if (cmd == "work" && argc == 9) {
    long changed = 0;
    std::string why;
    if (work(e, argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), static_cast<unsigned>(std::atoi(argv[6])),
             argv[7], &changed, &why)) {
      report(argv[8], static_cast<int>(changed));
      rc = 0;
    } else {
      std::fprintf(stderr, "xb_peer %s: %s\n", argv[3], why.c_str());
    }
  }
  capi::code4initUndoP(e);
  return rc;
}
