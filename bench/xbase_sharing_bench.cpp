// What sharing costs through the C interface: a table with three tags (C20, N12.2, D8) opened
// so that others may write too (access mode 0), beside the same table opened so that others
// may only read (mode 1), which takes no locks and reads nothing again:
//   appends   d4appendStart, three field writes, d4append (shared: the append and index locks,
//             the record, its keys and the count written at each append);
//   seeks     d4seek for a random existing NAME (shared: what other users changed is looked for
//             first, every time);
//   tag walk  d4top, then d4skip(1) to the end of the NAME tag.
// Only the C interface is used, so the same file measures any build of the engine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xbase/capi/capi.hpp"

namespace capi = tessel::xb::capi;

namespace {

constexpr int kTableRecords = 100000;

std::filesystem::path folder() {
  static std::filesystem::path p = [] {
    auto d = std::filesystem::temp_directory_path() / ("xbase-sharing-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return p;
}

struct Row {
  char name[24];
  char amount[16];
  char born[12];
};

Row row_of(std::mt19937& rng) {
  Row r;
  for (int i = 0; i < 20; ++i) r.name[i] = static_cast<char>('A' + rng() % 26);
  r.name[20] = 0;
  std::snprintf(r.amount, sizeof r.amount, "%.2f", static_cast<double>(rng() % 100000000) / 100.0 - 250000.0);
  std::snprintf(r.born, sizeof r.born, "%04u%02u%02u", static_cast<unsigned>(1900 + rng() % 120),
                static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
  return r;
}

TesselTable create_table(TesselEngine e, const std::string& path, int mode) {
  capi::code4safety(e, 0);
  capi::code4accessMode(e, mode);
  TesselFieldInfo fields[] = {
      {"NAME", 'C', 20, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {"BORN", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {{"NAME", "NAME", nullptr, 0, 0},
                          {"AMOUNT", "AMOUNT", nullptr, 0, 0},
                          {"BORN", "BORN", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};
  return capi::d4create(e, path.c_str(), fields, tags);
}

bool append_rows(TesselTable t, int n, unsigned seed, std::vector<std::string>* names = nullptr) {
  TesselField f[3] = {capi::d4field(t, "NAME"), capi::d4field(t, "AMOUNT"), capi::d4field(t, "BORN")};
  std::mt19937 rng(seed);
  for (int i = 0; i < n; ++i) {
    Row r = row_of(rng);
    if (names) names->push_back(r.name);
    if (capi::d4appendStart(t, 0) != 0 || capi::f4assign(f[0], r.name) != 0 || capi::f4assign(f[1], r.amount) != 0 ||
        capi::f4assign(f[2], r.born) != 0 || capi::d4append(t) != 0)
      return false;
  }
  return capi::d4flush(t) == 0;
}

// The table the seeks and walks read, made once (others may only read while it is made).
const std::string& read_table(std::vector<std::string>** names_out) {
  static std::vector<std::string> names;
  static std::string path = [] {
    std::string p = (folder() / "READ.DBF").string();
    TesselEngine e = capi::code4initP();
    TesselTable t = create_table(e, p, 1);
    if (!t || !append_rows(t, kTableRecords, 11, &names)) names.clear();
    capi::code4initUndoP(e);
    return p;
  }();
  *names_out = &names;
  return path;
}

void BM_Append(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  std::string path = (folder() / ("APPEND" + std::to_string(mode) + ".DBF")).string();
  for (auto _ : state) {
    TesselEngine e = capi::code4initP();
    TesselTable t = create_table(e, path, mode);
    if (!t || !append_rows(t, n, 7)) state.SkipWithError("append failed");
    capi::code4initUndoP(e);
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

// The read table, open in one mode at a time (mode 1 refuses to share with a writer), kept open
// for the later runs in that mode.
struct ReadOpen {
  int mode = -1;
  TesselEngine e = 0;
  TesselTable t = 0;
} read_open;

void close_read_table() {
  if (read_open.e) capi::code4initUndoP(read_open.e);
  read_open = ReadOpen{};
}

TesselTable open_read_table(int mode, std::vector<std::string>** names) {
  const std::string& path = read_table(names);
  if (read_open.mode != mode) {
    close_read_table();
    read_open.mode = mode;
    read_open.e = capi::code4initP();
    capi::code4accessMode(read_open.e, mode);
    read_open.t = capi::d4open(read_open.e, path.c_str());
    if (read_open.t && capi::d4tagSelectP(read_open.t, capi::d4tag(read_open.t, "NAME")) != 0) read_open.t = 0;
  }
  return read_open.t;
}

void BM_Seek(benchmark::State& state) {
  std::vector<std::string>* names = nullptr;
  TesselTable t = open_read_table(static_cast<int>(state.range(0)), &names);
  if (!t || names->empty()) {
    state.SkipWithError("table failed");
    return;
  }
  std::mt19937 rng(3);
  std::vector<const char*> probes(4096);
  for (auto& p : probes) p = (*names)[rng() % names->size()].c_str();
  std::size_t i = 0, misses = 0;
  for (auto _ : state)
    if (capi::d4seek(t, probes[i++ % probes.size()]) != 0) ++misses;
  if (misses) state.SkipWithError("a seek missed an existing key");
  state.counters["seeks_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TagWalk(benchmark::State& state) {
  std::vector<std::string>* names = nullptr;
  TesselTable t = open_read_table(static_cast<int>(state.range(0)), &names);
  if (!t || names->empty()) {
    state.SkipWithError("table failed");
    return;
  }
  for (auto _ : state) {
    std::size_t n = 0;
    for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1)) ++n;
    if (n != names->size()) state.SkipWithError("the walk lost records");
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(names->size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Append)
    ->ArgNames({"mode", "records"})
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Seek)->ArgName("mode")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TagWalk)->ArgName("mode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  close_read_table();
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  return 0;
}
