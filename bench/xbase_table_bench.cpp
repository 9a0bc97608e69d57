// The xBase engine against shapelib's DBF layer, in one run on the same kind of table of
// 1,000,000 records (C20, N12.2, D8, L1): appending, and a sequential scan reading every field as
// text; records per second for both and their ratio. Also one field read by name (d4field then
// f4str) and the shared (access mode 0) against the exclusive (mode 2) table.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "xbase/capi/capi.hpp"

namespace capi = tessel::xb::capi;

namespace {

// Both append loops write this many records and the rates are worked out from it, so the scan
// table must hold exactly this many. It must stay at 500000 or more, since BM_FieldByName_Tessel
// goes to that record, and the heading printed by main spells the number out by itself.
constexpr int kRecords = 1000000;

// The folder is made at the first call and the same path is returned from then on. The process id
// in its name keeps runs going on at the same time apart, and main removes it at the end.
std::filesystem::path folder() {
  static std::filesystem::path p = [] {
    auto d = std::filesystem::temp_directory_path() / ("xbase-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return p;
}

// The date points to a string literal, so a copy owns nothing and stays valid after values_of
// returns.
struct Values {
  char name[24];
  double amount;
  const char* date;
  bool active;
};
// The values depend on the index alone, so both libraries write the same data: 3 gives "Name
// 0000003", 0.03, "20240229" and true. The largest index, 999999, gives an amount of 9999.99, well
// within N12.2.
Values values_of(int i) {
  Values v;
  std::snprintf(v.name, sizeof v.name, "Name %07d", i);
  v.amount = i * 0.01;
  v.date = (i & 1) ? "20240229" : "19991231";
  v.active = (i % 3) == 0;
  return v;
}

// Everything here is timed, from starting the engine to shutting it down. Each iteration creates
// the table at the same path again, with safety set to 0.
void tessel_append(const std::string& path, int mode, bool lock_all = false) {
  TesselEngine e = capi::code4initP();
  capi::code4safety(e, 0);
  capi::code4accessMode(e, mode);
  TesselFieldInfo f[] = {{"NAME", 'C', 20, 0, 0},
                         {"AMOUNT", 'N', 12, 2, 0},
                         {"BORN", 'D', 8, 0, 0},
                         {"ACTIVE", 'L', 1, 0, 0},
                         {nullptr, 0, 0, 0, 0}};
  TesselTable t = capi::d4create(e, path.c_str(), f, nullptr);
  // This call is the one difference between the shared and the shared-locked run, so comparing the
  // two shows what locking once before the loop changes.
  if (lock_all) capi::d4lockAll(t);
  // Fields are fetched once, by positions that count from 1, which keeps the lookup out of the
  // cost per record.
  TesselField name = capi::d4fieldJ(t, 1), amount = capi::d4fieldJ(t, 2), born = capi::d4fieldJ(t, 3),
              active = capi::d4fieldJ(t, 4);
  for (int i = 0; i < kRecords; ++i) {
    Values v = values_of(i);
    capi::d4appendStart(t, 0);
    capi::f4assign(name, v.name);
    capi::f4assignDouble(amount, v.amount);
    capi::f4assign(born, v.date);
    capi::f4assignChar(active, v.active ? 'T' : 'F');
    capi::d4append(t);
  }
  capi::code4initUndoP(e);
}

// The same four fields and values as in tessel_append, but shapelib counts fields from 0. Writing
// to record i when the table holds i records appends it, so the indexes must go up without gaps.
void shp_append(const std::string& path) {
  DBFHandle h = DBFCreate(path.c_str());
  DBFAddField(h, "NAME", FTString, 20, 0);
  DBFAddField(h, "AMOUNT", FTDouble, 12, 2);
  DBFAddNativeFieldType(h, "BORN", 'D', 8, 0);
  DBFAddNativeFieldType(h, "ACTIVE", 'L', 1, 0);
  for (int i = 0; i < kRecords; ++i) {
    Values v = values_of(i);
    DBFWriteStringAttribute(h, i, 0, v.name);
    DBFWriteDoubleAttribute(h, i, 1, v.amount);
    DBFWriteStringAttribute(h, i, 2, v.date);
    DBFWriteLogicalAttribute(h, i, 3, v.active ? 'T' : 'F');
  }
  DBFClose(h);
}

// Setting the items processed yields the items_per_second counter that RatioReporter collects;
// without it this benchmark would drop out of the ratios.
void BM_Append_Tessel_Exclusive(benchmark::State& state) {
  for (auto _ : state) tessel_append((folder() / "append_x.dbf").string(), 2);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_Append_Tessel_Shared(benchmark::State& state) {
  for (auto _ : state) tessel_append((folder() / "append_s.dbf").string(), 0);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_Append_Tessel_SharedLocked(benchmark::State& state) {
  for (auto _ : state) tessel_append((folder() / "append_l.dbf").string(), 0, true);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_Append_Shapelib(benchmark::State& state) {
  for (auto _ : state) shp_append((folder() / "append_shp.dbf").string());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Made once, by whichever benchmark asks first, and then read by both libraries. Callers ask for
// it before their timed loop, so making it is not counted.
const std::string& scan_table() {
  static std::string p = [] {
    std::string path = (folder() / "scan.dbf").string();
    tessel_append(path, 2);
    return path;
  }();
  return p;
}

// Opening and closing are timed with the scan, as they are for shapelib. Summing the text lengths
// uses every field's text, and DoNotOptimize keeps the compiler from dropping the sum.
void tessel_scan(benchmark::State& state, int mode) {
  const std::string& path = scan_table();
  size_t bytes = 0;
  for (auto _ : state) {
    TesselEngine e = capi::code4initP();
    capi::code4accessMode(e, mode);
    TesselTable t = capi::d4open(e, path.c_str());
    TesselField f[4];
    for (int16_t j = 0; j < 4; ++j) f[j] = capi::d4fieldJ(t, static_cast<int16_t>(j + 1));
    // Any code other than 0 ends the walk, whether from d4top or d4skip.
    for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1))
      for (TesselField x : f) bytes += std::char_traits<char>::length(capi::f4str(x));
    capi::code4initUndoP(e);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_Scan_Tessel_Exclusive(benchmark::State& state) { tessel_scan(state, 2); }
void BM_Scan_Tessel_Shared(benchmark::State& state) { tessel_scan(state, 0); }

// The text returned belongs to the handle and may be overwritten by the next read, so its length
// is taken at once.
void BM_Scan_Shapelib(benchmark::State& state) {
  const std::string& path = scan_table();
  size_t bytes = 0;
  for (auto _ : state) {
    DBFHandle h = DBFOpen(path.c_str(), "rb");
    int n = DBFGetRecordCount(h), k = DBFGetFieldCount(h);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < k; ++j) bytes += std::char_traits<char>::length(DBFReadStringAttribute(h, i, j));
    DBFClose(h);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The table stays open on one record in the middle, and the lookup by name is repeated inside the
// timed loop because it is part of what is measured. No items are set, so this benchmark has no
// part in the ratios.
void BM_FieldByName_Tessel(benchmark::State& state) {
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, scan_table().c_str());
  capi::d4go(t, 500000);
  size_t bytes = 0;
  for (auto _ : state) bytes += std::char_traits<char>::length(capi::f4str(capi::d4field(t, "AMOUNT")));
  benchmark::DoNotOptimize(bytes);
  capi::code4initUndoP(e);
}

// A fixed iteration count becomes part of the reported name, as in
// "BM_Append_Tessel_Shared/iterations:2", which is why main looks names up by their beginning.
BENCHMARK(BM_Append_Tessel_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Tessel_Shared)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Append_Tessel_SharedLocked)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Shapelib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Tessel_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scan_Tessel_Shared)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scan_Shapelib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FieldByName_Tessel);

// Keeps each benchmark's records per second, to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base class prints the usual console lines first. A later run with the same name replaces
  // the rate kept before.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
    }
  }
  std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives the rate of the first name, in the map's sorted order, that begins with n, or 0 when no
  // such benchmark ran, for example because a filter left it out.
  auto r = [&](const char* n) {
    for (const auto& [k, v] : reporter.rate)
      if (k.rfind(n, 0) == 0) return v;
    return 0.0;
  };
  std::printf("\nrecords per second (1,000,000-record table, C20 N12.2 D8 L1):\n");
  // The slash after "BM_Append_Tessel_Shared" matters: without it the beginning would also fit
  // "BM_Append_Tessel_SharedLocked".
  struct {
    const char* what;
    const char* ours;
    const char* theirs;
  } rows[] = {{"append, exclusive vs shapelib", "BM_Append_Tessel_Exclusive", "BM_Append_Shapelib"},
              {"append, shared vs shapelib", "BM_Append_Tessel_Shared/", "BM_Append_Shapelib"},
              {"append, shared+lockAll vs shp", "BM_Append_Tessel_SharedLocked", "BM_Append_Shapelib"},
              {"scan, exclusive vs shapelib", "BM_Scan_Tessel_Exclusive", "BM_Scan_Shapelib"},
              {"scan, shared vs shapelib", "BM_Scan_Tessel_Shared", "BM_Scan_Shapelib"},
              {"append, shared vs exclusive", "BM_Append_Tessel_Shared/", "BM_Append_Tessel_Exclusive"},
              {"scan, shared vs exclusive", "BM_Scan_Tessel_Shared", "BM_Scan_Tessel_Exclusive"}};
  for (const auto& row : rows) {
    double a = r(row.ours), b = r(row.theirs);
    // A row is printed only when both sides ran, which also avoids dividing by zero. Rates of
    // 3,000,000 and 2,000,000 print a ratio of 1.50, so above 1 the first side is faster.
    if (a > 0 && b > 0) std::printf("  %-30s %12.0f / %12.0f  ratio %.2f\n", row.what, a, b, a / b);
  }
  std::error_code ec;
  // With an error code passed, a file that can't be removed doesn't throw and the run still ends
  // normally.
  std::filesystem::remove_all(folder(), ec);
  return 0;
}
