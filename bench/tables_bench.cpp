// Cost per call of the library's by-name field routines (fetch, dfetch, replace) on a table of
// 100,000 records, next to the engine's own d4field + f4str in the same run; the library's
// overhead is printed as a ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "DBFUtils/tables.hpp"
#include "engine/engine.hpp"
#include "tessel/tesselxb.h"

namespace {

namespace db = tessel::dbfutils;

constexpr int kRecords = 100000;

// The constructor builds the table and the destructor deletes it with its folder. All benchmarks
// share the one instance, so they work on the same open table and the same current record.
struct BenchTable {
  std::filesystem::path dir;
  TesselEngine engine = 0;
  TesselTable table = 0;

  BenchTable() {
    // A random suffix keeps runs at the same time out of each other's folders.
    dir = std::filesystem::temp_directory_path() / ("tessel-tables-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    engine = db::open_data();
    const TesselFieldInfo fields[] = {{"NAME", 'C', 20, 0, 0}, {"CITY", 'C', 30, 0, 0}, {"AMOUNT", 'N', 12, 2, 0},
                                      {"CODE", 'N', 8, 0, 0},  {"BORN", 'D', 8, 0, 0},  {nullptr, 0, 0, 0, 0}};
    code4safety(engine, 0);
    table = d4create(engine, (dir / "BENCH.DBF").string().c_str(), fields, nullptr);
    if (table == 0) {
      std::fprintf(stderr, "cannot create the benchmark table\n");
      std::exit(1);
    }
    // The handles are looked up once, so the loop below fills records without a search by name for
    // each value.
    const TesselField name = d4field(table, "NAME"), city = d4field(table, "CITY"), amount = d4field(table, "AMOUNT"),
                      code = d4field(table, "CODE"), born = d4field(table, "BORN");
    for (int i = 1; i <= kRecords; ++i) {
      d4appendStart(table, 0);
      f4assign(name, ("Name " + std::to_string(i)).c_str());
      f4assign(city, "Somewhere");
      // The largest value, 100000 * 1.25 = 125000.00, takes 9 characters and fits the field's
      // width of 12.
      f4assignDouble(amount, i * 1.25);
      f4assignLong(code, i);
      f4assign(born, "20050315");
      d4append(table);
    }
    d4flush(table);
    // Leaves record 50000 current. The benchmarks never move, so they measure field access alone.
    d4go(table, kRecords / 2);
  }
  ~BenchTable() {
    // The table must be closed before its files are removed; the error code keeps a failed removal
    // from throwing out of the destructor.
    db::close_data(engine);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BenchTable& bench_table() {
  static BenchTable t;
  return t;
}

void BM_EngineFieldStr(benchmark::State& state) {
  const TesselTable t = bench_table().table;
  const tessel::engine::Api& xb = tessel::engine::api();
  for (auto _ : state) {
    // The name lookup stays inside the loop because the library's routines also get a name on each
    // call.
    const char* s = xb.f4str(xb.d4field(t, "NAME"));
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_EngineFieldStr);

void BM_Fetch(benchmark::State& state) {
  const TesselTable t = bench_table().table;
  for (auto _ : state) {
    tessel::Text s = db::fetch(t, "NAME");
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_Fetch);

void BM_Dfetch(benchmark::State& state) {
  const TesselTable t = bench_table().table;
  for (auto _ : state) benchmark::DoNotOptimize(db::dfetch(t, "AMOUNT"));
}
BENCHMARK(BM_Dfetch);

void BM_Replace(benchmark::State& state) {
  const TesselTable t = bench_table().table;
  // Writes the same 9-character text to the same record each time; nothing here flushes it or
  // moves off the record.
  for (auto _ : state) db::replace(t, "CITY", "Elsewhere");
}
BENCHMARK(BM_Replace);

// Collects each benchmark's time per iteration while the console reporter prints as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;  // by function name; the median when repetitions ran
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        // Once a median is stored, later single runs of that name no longer overwrite it.
        median_.insert(name);
        ns[name] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !median_.count(name)) {
        // The accumulated time is in seconds for all iterations together: 0.5 s over 10,000,000
        // iterations gives 50 ns.
        ns[name] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_table();  // built once, outside the timings
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto base = reporter.ns.find("BM_EngineFieldStr");
  // A command-line filter can leave the baseline out; then no ratios are printed, and a zero time
  // never becomes a divisor.
  if (base != reporter.ns.end() && base->second > 0) {
    std::printf("\nPer call against the engine's own d4field + f4str (%.1f ns):\n", base->second);
    for (const char* name : {"BM_Fetch", "BM_Dfetch", "BM_Replace"}) {
      auto it = reporter.ns.find(name);
      // Skips benchmarks that did not run. With a baseline of 50 ns, a fetch of 75 ns prints as
      // ratio 1.50; name + 3 drops the "BM_".
      if (it != reporter.ns.end())
        std::printf("  %-12s %8.1f ns  ratio %.2f\n", name + 3, it->second, it->second / base->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
