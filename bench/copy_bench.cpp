// Throughput of the whole-table routines on large tables made through the engine:
//   CopyTable of a 1,000,000-record table with two tags (structure, tags, every record), in
//   records per second, beside the same copy of the table without an index;
//   dbfTop plus a full skip walk over a table whose every other record is deleted, in records
//   of the table per second (the deleted half is passed over, so each live record costs two
//   engine moves and two deletion tests), in natural order and in the order of a tag.
// The tables are made once per run in a scratch folder (TMPDIR) and removed at the end. The
// record count may be lowered with TESSEL_BENCH_RECORDS for a quick run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "CBase/nav.hpp"
#include "DBFUtils/copy.hpp"
#include "tessel/tesselxb.h"

namespace {

namespace fs = std::filesystem;

int32_t record_count() {
  const char* v = std::getenv("TESSEL_BENCH_RECORDS");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<int32_t>(n) : 1000000;
}

// A caller's (Windows) name for a path: "\" between folders.
std::string caller_name(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

class Tables {
 public:
  Tables() {
    folder_ = fs::temp_directory_path() / ("tessel-copy-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    make(source(), false, true);
    make(untagged(), false, false);
    make(half_deleted(), true, true);
  }
  ~Tables() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path source() const { return folder_ / "SOURCE.DBF"; }
  fs::path untagged() const { return folder_ / "UNTAGGED.DBF"; }
  fs::path half_deleted() const { return folder_ / "HALFDEL.DBF"; }
  fs::path copy() const { return folder_ / "COPY.DBF"; }
  bool ok() const { return ok_; }

 private:
  // ID N8, NAME C20, AMOUNT N12.2 and WHEN D8; with `tagged`, a tag on NAME and one on AMOUNT.
  void make(const fs::path& path, bool every_other_deleted, bool tagged) {
    const TesselFieldInfo fields[] = {{"ID", 'N', 8, 0, 0},
                                      {"NAME", 'C', 20, 0, 0},
                                      {"AMOUNT", 'N', 12, 2, 0},
                                      {"WHEN", 'D', 8, 0, 0},
                                      {nullptr, 0, 0, 0, 0}};
    const TesselTagInfo tags[] = {
        {"NAME", "NAME", nullptr, 0, 0}, {"AMOUNT", "AMOUNT", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    const TesselEngine e = code4initP();
    code4safety(e, 0);
    // The records first, then the index in one pass: quicker than keeping the tags up to date
    // append by append, and not what is measured.
    const TesselTable t = d4create(e, caller_name(path).c_str(), fields, nullptr);
    if (t == 0) {
      ok_ = false;
      code4initUndoP(e);
      return;
    }
    std::mt19937 rng(42);
    char name[21], amount[32], when[9];
    const int32_t n = record_count();
    for (int32_t i = 1; i <= n; ++i) {
      for (int k = 0; k < 20; ++k) name[k] = static_cast<char>('A' + rng() % 26);
      name[20] = 0;
      std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(rng() % 10000000) / 100.0);
      date4assign(when, 2451545 + static_cast<int32_t>(rng() % 9000));
      when[8] = 0;
      d4appendStart(t, 0);
      f4assignLong(d4fieldJ(t, 1), i);
      f4assign(d4fieldJ(t, 2), name);
      f4assign(d4fieldJ(t, 3), amount);
      f4assign(d4fieldJ(t, 4), when);
      if (d4append(t) != 0) ok_ = false;
      if (every_other_deleted && i % 2 == 0) d4delete(t);
    }
    if (d4flush(t) != 0 || (tagged && i4create(t, nullptr, tags) == 0)) ok_ = false;
    if (d4close(t) != 0) ok_ = false;
    code4initUndoP(e);
  }

  fs::path folder_;
  bool ok_ = true;
};

Tables& tables() {
  static Tables t;
  return t;
}

// state.range(0): 2 the source with two tags (the copy keeps both up to date as it appends), 0 the
// same table without an index, which shows what the copying itself costs.
void BM_CopyTable(benchmark::State& state) {
  Tables& t = tables();
  if (!t.ok()) {
    state.SkipWithError("the source tables could not be made");
    return;
  }
  const std::string src = caller_name(state.range(0) ? t.source() : t.untagged()), dst = caller_name(t.copy());
  for (auto _ : state)
    tessel::dbfutils::copy_table(tessel::dbfutils::EngineText(src), tessel::dbfutils::EngineText(dst));
  state.SetItemsProcessed(state.iterations() * record_count());
  state.counters["records"] = record_count();
}
BENCHMARK(BM_CopyTable)->ArgName("tags")->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// state.range(0): 0 the table's natural order, 1 the order of its NAME tag. state.range(1): 0 the
// table opened shared (each move in tag order locks the index and checks it for other users'
// changes), 1 opened so that no one else may open it (no lock, no check).
void BM_TopAndSkipWalkHalfDeleted(benchmark::State& state) {
  Tables& t = tables();
  if (!t.ok()) {
    state.SkipWithError("the source tables could not be made");
    return;
  }
  const TesselEngine e = code4initP();
  if (state.range(1) == 1) code4accessMode(e, 2);
  const TesselTable table = d4open(e, caller_name(t.half_deleted()).c_str());
  if (state.range(0) == 1) d4tagSelectP(table, d4tag(table, "NAME"));
  int64_t live = 0;
  for (auto _ : state) {
    live = 0;
    for (int32_t code = tessel::cbase::dbf_top(table); code == 0; code = tessel::cbase::skip(table, 1)) ++live;
    benchmark::DoNotOptimize(live);
  }
  code4initUndoP(e);
  if (live != (record_count() + 1) / 2) state.SkipWithError("the walk did not visit every live record");
  state.SetItemsProcessed(state.iterations() * record_count());
  state.counters["live"] = static_cast<double>(live);
}
BENCHMARK(BM_TopAndSkipWalkHalfDeleted)
    ->ArgNames({"by_tag", "exclusive"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
