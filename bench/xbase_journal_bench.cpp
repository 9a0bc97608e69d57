// What the rollback journal costs: appends with three tags (a 20-character text, a number, a date)
// to a table made for the run on disk, with the journal and without it, in the same run and
// alternating, for one user (access mode 1: changes gathered, written as units) and shared (mode
// 0: every append a unit of its own). Each side's time is the process's CPU time (user and
// system: the work done, whatever else the machine runs), the least of the runs; the counters
// give it per append and the journal's cost in percent (the limits we hold it to: 15 for one
// user, 30 shared), and the wall-clock cost beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "xbase/engine/instance.hpp"

namespace {

using namespace tessel::xb;

struct Row {
  std::string name, amount, born;
};

std::vector<Row> rows(size_t n) {
  std::mt19937 rng(42);
  std::vector<Row> out(n);
  char buf[32];
  for (Row& r : out) {
    r.name.resize(20);
    for (char& c : r.name) c = static_cast<char>('A' + rng() % 26);
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(rng() % 100000000) / 100.0 - 250000.0);
    r.amount = buf;
    std::snprintf(buf, sizeof buf, "%04u%02u%02u", static_cast<unsigned>(1900 + rng() % 120),
                  static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
    r.born = buf;
  }
  return out;
}

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Took {
  double cpu, wall;
};

// The time to make the table and append every row (closing included: what is gathered is written).
Took append_all(const std::vector<Row>& data, int mode, bool journal, bool* ok) {
  const std::string path = (std::filesystem::temp_directory_path() / "tessel-bench-journal.dbf").string();
  Instance e;
  e.settings().safety = 0;
  e.settings().access_mode = mode;
  e.settings().journal = journal ? 1 : 0;
  const std::vector<TagDef> tags = {
      {"NAME", "NAME", "", false, false}, {"AMOUNT", "AMOUNT", "", false, false}, {"BORN", "BORN", "", false, false}};
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_seconds();
  Table* t = nullptr;
  *ok = e.create(path, {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"BORN", 'D', 8, 0}}, tags, &t).ok();
  for (size_t i = 0; *ok && i < data.size(); ++i)
    *ok = t->append_start(false).ok() && t->assign_text(0, data[i].name).ok() &&
          t->assign_text(1, data[i].amount).ok() && t->assign_text(2, data[i].born).ok() && t->append().ok();
  if (t) *ok = e.close(t).ok() && *ok;
  return {cpu_seconds() - c0, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

void BM_JournalCost(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const std::vector<Row> data = rows(n);
  std::vector<Took> with, without;
  for (auto _ : state) {
    bool ok1 = false, ok2 = false;
    // Alternating, so that both sides meet the same state of the machine.
    without.push_back(append_all(data, mode, false, &ok1));
    with.push_back(append_all(data, mode, true, &ok2));
    if (!ok1 || !ok2) state.SkipWithError("append failed");
  }
  // The fastest run of each side: what the code costs, with the least of the machine's noise.
  auto least = [](const std::vector<Took>& v, double Took::*m) {
    double x = v.front().*m;
    for (const Took& t : v) x = std::min(x, t.*m);
    return x;
  };
  const double a = least(without, &Took::cpu), b = least(with, &Took::cpu);
  state.counters["us_per_append_without"] = a * 1e6 / static_cast<double>(n);
  state.counters["us_per_append_with"] = b * 1e6 / static_cast<double>(n);
  state.counters["journal_cost_pct"] = (b / a - 1) * 100;
  state.counters["wall_cost_pct"] = (least(with, &Took::wall) / least(without, &Took::wall) - 1) * 100;
}

BENCHMARK(BM_JournalCost)->Args({200000, 1})->Args({20000, 0})->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
