// Benchmarks of the CDX index on synthetic tables held in memory (the index file on disk):
// bulk builds compared with std::sort of the same keys in the same run, seeks at three table
// sizes (their page reads show the logarithmic growth), a full walk in tag order, and appends
// with three tags kept current; the same seeks and appends through the engine's C interface
// (a table made by d4create with three tags, opened exclusively).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "xbase/capi/capi.hpp"
#include "xbase/index/index_cdx.hpp"

namespace {

using namespace tessel::xb;

// NAME C20, AMOUNT N12.2, BORN D8.
class SynthTable final : public RecordSource {
 public:
  // Lays out the three fields one after another and then generates n records from a fixed seed, so
  // each run with the same n and seed sees the same data. Offsets start at 1 because byte 0 of a
  // record is its deletion flag: NAME lands at 1, AMOUNT at 21, BORN at 33, and the record length
  // ends up as 41. The length and the buffer must be set before fill() runs, since fill() writes
  // straight into the buffer.
  explicit SynthTable(std::size_t n, unsigned seed = 42) {
    const char* names[] = {"NAME", "AMOUNT", "BORN"};
    const char types[] = {'C', 'N', 'D'};
    const std::uint16_t lengths[] = {20, 12, 8};
    std::uint32_t offset = 1;
    for (int i = 0; i < 3; ++i) {
      FieldDef d;
      d.name = names[i];
      d.type = types[i];
      d.length = lengths[i];
      d.decimals = i == 1 ? 2 : 0;
      d.offset = offset;
      offset += lengths[i];
      layout.push_back(d);
    }
    record_length = offset;
    std::mt19937 rng(seed);
    bytes.resize(n * record_length);
    for (std::size_t r = 0; r < n; ++r) fill(r, rng);
    count = n;
  }

  void fill(std::size_t r, std::mt19937& rng) {
    std::uint8_t* p = &bytes[r * record_length];
    // A blank flag byte marks the record as not deleted in the DBF format.
    p[0] = ' ';
    for (int i = 0; i < 20; ++i) p[1 + i] = static_cast<std::uint8_t>('A' + rng() % 26);
    char num[16];
    // Values run from -250000.00 to 749999.99, so negative keys are covered too. The longest text
    // has 10 characters, so the format always pads to exactly the 12 bytes copied below.
    std::snprintf(num, sizeof num, "%12.2f", static_cast<double>(rng() % 100000000) / 100.0 - 250000.0);
    std::memcpy(p + 21, num, 12);
    char date[16];
    // Days stop at 28 so that each date is valid in any month. There are 120 * 12 * 28 = 40320
    // possible dates, so a table of 1000000 records has about 25 records per date and the BORN tag
    // must cope with many duplicate keys.
    std::snprintf(date, sizeof date, "%04u%02u%02u", static_cast<unsigned>(1900 + rng() % 120),
                  static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
    std::memcpy(p + 33, date, 8);
  }

  // Record numbers count from 1, so record 1 starts at byte 0 and record 3 at byte 82; 0 is not a
  // valid argument. The span covers the table's own bytes rather than a copy of them.
  BufferRecordView view(std::size_t recno) const {
    return BufferRecordView(layout, std::span<const std::uint8_t>(&bytes[(recno - 1) * record_length], record_length),
                            static_cast<std::uint32_t>(recno));
  }

  // Feeds the records to a bulk build in record number order, pointing a single view at each
  // record in turn. The first failing status from the visitor ends the scan and is handed back; an
  // empty table succeeds without a visit.
  Status scan(const Visit& visit) override {
    BufferRecordView v(layout, {}, 0);
    for (std::size_t r = 1; r <= count; ++r) {
      v.reset(std::span<const std::uint8_t>(&bytes[(r - 1) * record_length], record_length),
              static_cast<std::uint32_t>(r));
      Status s = visit(v);
      if (!s.ok()) return s;
    }
    return {};
  }

  RecordLayout layout;
  std::uint32_t record_length = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
};

std::string scratch_file(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tessel-bench-") + name)).string();
}

// Creates the index file in the temp directory and bulk loads it, with t giving both the layout
// and the records. The index takes over the open file. A failure of either step comes back as a
// null pointer, so callers have to test the result. Indexes that are open at the same time need
// different file names.
std::unique_ptr<CdxIndex> build(SynthTable& t, const std::vector<TagDef>& tags, const char* file) {
  std::unique_ptr<IndexFile> f;
  if (!open_index_file(*Env::system(), scratch_file(file), true, false, Share::kDenyNone, f).ok()) return nullptr;
  std::unique_ptr<CdxIndex> ix;
  if (!CdxIndex::create(std::move(f), t.layout, tags, t, ix).ok()) return nullptr;
  return ix;
}

// Generates a table on the first request for its size and keeps it until the process ends, so
// benchmarks of equal size share the same records and do not pay for generating them again. The
// reference stays good because entries are never removed. The map has no lock, so call this from
// one thread only.
SynthTable& table(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<SynthTable>> tables;
  auto& t = tables[n];
  if (!t) t = std::make_unique<SynthTable>(n);
  return *t;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Builds one tag in bulk; the same keys sorted with std::sort in the same iteration give the
// ratio (build time / sort time).
void build_vs_sort(benchmark::State& state, const TagDef& tag, bool numeric) {
  SynthTable& t = table(static_cast<std::size_t>(state.range(0)));
  double build_s = 0, sort_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto ix = build(t, {tag}, "build.cdx");
    if (!ix) state.SkipWithError("build failed");
    build_s += seconds_since(t0);
    state.PauseTiming();
    // Destroying the index while the timer is paused keeps its cost out of the reported time, and
    // it is gone before the next iteration creates the same file again.
    ix.reset();
    if (numeric) {
      std::vector<double> keys(t.count);
      for (std::size_t r = 0; r < t.count; ++r) {
        auto b = t.view(r + 1).field_bytes(1);
        // The field bytes carry no terminator, so they go through a std::string before strtod,
        // which skips the leading blanks. Parsing happens before s0 is taken, so sort_s covers the
        // sort alone.
        keys[r] = std::strtod(std::string(reinterpret_cast<const char*>(b.data()), b.size()).c_str(), nullptr);
      }
      auto s0 = std::chrono::steady_clock::now();
      std::sort(keys.begin(), keys.end());
      sort_s += seconds_since(s0);
      // Keeps the optimizer from dropping a sort whose result is not otherwise used.
      benchmark::DoNotOptimize(keys.data());
    } else {
      std::vector<std::string> keys(t.count);
      for (std::size_t r = 0; r < t.count; ++r) {
        auto b = t.view(r + 1).field_bytes(0);
        keys[r].assign(reinterpret_cast<const char*>(b.data()), b.size());
      }
      auto s0 = std::chrono::steady_clock::now();
      std::sort(keys.begin(), keys.end());
      sort_s += seconds_since(s0);
      benchmark::DoNotOptimize(keys.data());
    }
    state.ResumeTiming();
  }
  // Based on the wall time summed in build_s, not on the library's timer: 1000000 records in 3
  // iterations taking 6 s together give 500000 per second.
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(t.count) * static_cast<double>(state.iterations()) / build_s);
  state.counters["sort_ms"] = sort_s * 1000 / static_cast<double>(state.iterations());
  // Both sums cover the same number of iterations, so their ratio equals the ratio of the
  // averages; 6 s of builds against 1.5 s of sorts gives 4.
  state.counters["build_over_sort"] = build_s / sort_s;
}

// The last argument must agree with the tag's field: false sorts the NAME bytes as strings, true
// sorts AMOUNT as doubles.
void BM_BuildChar20(benchmark::State& state) { build_vs_sort(state, {"NAME", "NAME", "", false, false}, false); }
void BM_BuildNumeric(benchmark::State& state) { build_vs_sort(state, {"AMOUNT", "AMOUNT", "", false, false}, true); }

void BM_BuildThreeTags(benchmark::State& state) {
  SynthTable& t = table(static_cast<std::size_t>(state.range(0)));
  std::vector<TagDef> tags = {
      {"NAME", "NAME", "", false, false}, {"AMOUNT", "AMOUNT", "", false, false}, {"BORN", "BORN", "", false, false}};
  // The index is destroyed at the end of each pass with the timer running, so closing it counts
  // here, unlike in build_vs_sort.
  for (auto _ : state) {
    auto ix = build(t, tags, "three.cdx");
    if (!ix) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(ix.get());
  }
  // The library multiplies this value by the iteration count and divides by its own measured time.
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(t.count), benchmark::Counter::kIsIterationInvariantRate);
}

// A seek for a random existing key; page_reads_per_seek is measured on a cold cache (one seek
// per cache), depth is the tag's number of levels.
void BM_Seek(benchmark::State& state) {
  SynthTable& t = table(static_cast<std::size_t>(state.range(0)));
  // The library may call this function several times while it settles on an iteration count, so
  // the index is kept per table size instead of being rebuilt for each call.
  static std::map<std::size_t, std::unique_ptr<CdxIndex>> built;
  auto& ix = built[t.count];
  if (!ix) ix = build(t, {{"NAME", "NAME", "", false, false}}, ("seek" + std::to_string(t.count) + ".cdx").c_str());
  if (!ix) {
    state.SkipWithError("build failed");
    return;
  }
  TagCursor cur(ix->tag(0));
  // A fixed seed repeats the same probes in each run. Record numbers fall in 1 to count, so each
  // key exists, and the 4096 keys are copied out beforehand to keep that work out of the timed
  // loop, which cycles through them.
  std::mt19937 rng(7);
  std::vector<std::string> probes(4096);
  for (auto& p : probes) {
    auto b = t.view(1 + rng() % t.count).field_bytes(0);
    p.assign(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::size_t i = 0, misses = 0;
  for (auto _ : state) {
    SeekResult r;
    // A failed status counts as a miss as well; the total is checked only after timing.
    if (!cur.seek(probes[i++ % probes.size()], r).ok() || r != SeekResult::found) ++misses;
  }
  if (misses) state.SkipWithError("a seek missed an existing key");
  // Page reads of a seek from a cold cache: the tree's depth.
  double reads = 0;
  for (int k = 0; k < 20; ++k) {
    // The cold seeks read the file through a second handle, so this index is flushed before that
    // handle is opened.
    ix->file().set_cache_limit(16);
    (void)ix->flush();
    // Declared inside the loop so that each of the 20 seeks starts with a newly opened index and
    // none profits from pages read by the one before.
    std::unique_ptr<CdxIndex> cold;
    std::unique_ptr<IndexFile> f;
    if (!open_index_file(*Env::system(), scratch_file(("seek" + std::to_string(t.count) + ".cdx").c_str()), false, true,
                         Share::kDenyNone, f)
             .ok() ||
        !CdxIndex::open(std::move(f), "S", t.layout, true, cold).ok()) {
      state.SkipWithError("reopening the index failed");
      return;
    }
    TagCursor c(cold->tag(0));
    SeekResult r;
    // Taken after opening the index and making the cursor, so the pages those steps read are left
    // out of the count.
    std::uint64_t before = cold->file().page_reads();
    (void)c.seek(probes[static_cast<std::size_t>(k)], r);  // counts the reads, found or not
    reads += static_cast<double>(cold->file().page_reads() - before);
  }
  ix->file().set_cache_limit(16384);
  state.counters["page_reads_per_seek"] = reads / 20;
  state.counters["seeks_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WalkTagOrder(benchmark::State& state) {
  SynthTable& t = table(static_cast<std::size_t>(state.range(0)));
  auto ix = build(t, {{"NAME", "NAME", "", false, false}}, "walk.cdx");
  if (!ix) {
    state.SkipWithError("build failed");
    return;
  }
  for (auto _ : state) {
    TagCursor c(ix->tag(0));
    std::size_t n = 0;
    // The loop stops at the end of the tag and also on a failed status; comparing n with the
    // record count below exposes a walk that stopped early.
    for (Status s = c.top(); s.ok() && c.on_entry(); s = c.next()) ++n;
    if (n != t.count) state.SkipWithError("walk lost entries");
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(t.count), benchmark::Counter::kIsIterationInvariantRate);
}

// Appends with three tags (20-character text, number, date) kept current, from an empty index.
void BM_AppendThreeTags(benchmark::State& state) {
  SynthTable& t = table(static_cast<std::size_t>(state.range(0)));
  // An empty table lends its layout to the build but no records, so all keys enter the index
  // through record_appended.
  SynthTable none(0);
  std::vector<TagDef> tags = {
      {"NAME", "NAME", "", false, false}, {"AMOUNT", "AMOUNT", "", false, false}, {"BORN", "BORN", "", false, false}};
  for (auto _ : state) {
    auto ix = build(none, tags, "append.cdx");
    if (!ix) {
      state.SkipWithError("build failed");
      break;
    }
    for (std::size_t r = 1; r <= t.count; ++r)
      if (!ix->record_appended(t.view(r)).ok()) state.SkipWithError("append failed");
    // Flushing inside the timed loop charges the appends for writing out their pages.
    if (!ix->flush().ok()) state.SkipWithError("flush failed");
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(t.count), benchmark::Counter::kIsIterationInvariantRate);
}

// Through the C interface: d4create with the three tags, then d4appendStart, three field
// writes and d4append per record, the table opened exclusively (access mode 1); mode 0 shares
// it (every append takes the append and index locks and writes the index's pages).
namespace capi = tessel::xb::capi;

// Creates the table with the same field widths and decimals as SynthTable, because capi_append_all
// copies the field bytes over unchanged. Both engine settings are made before d4create. The field
// and tag arrays each end with an entry whose name is null.
TesselTable capi_table(TesselEngine e, const std::string& path, int mode) {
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

// Copies all records of src into t, giving up at the first call that returns nonzero. The final
// flush is part of the result and of the caller's timing.
bool capi_append_all(TesselTable t, SynthTable& src) {
  TesselField f[3] = {capi::d4field(t, "NAME"), capi::d4field(t, "AMOUNT"), capi::d4field(t, "BORN")};
  // These repeat the offsets and lengths set up in the SynthTable constructor and must change
  // together with them.
  const std::uint32_t offsets[3] = {1, 21, 33}, widths[3] = {20, 12, 8};
  char text[24];
  for (std::size_t r = 0; r < src.count; ++r) {
    if (capi::d4appendStart(t, 0) != 0) return false;
    for (int k = 0; k < 3; ++k) {
      std::memcpy(text, &src.bytes[r * src.record_length + offsets[k]], widths[k]);
      // Ends the text at the field's width, which also cuts off what a longer field left behind:
      // after a 20-byte NAME, the 12-byte AMOUNT puts its terminator at text[12]. The buffer of 24
      // holds the widest field plus terminator.
      text[widths[k]] = 0;
      if (capi::f4assign(f[k], text) != 0) return false;
    }
    if (capi::d4append(t) != 0) return false;
  }
  return capi::d4flush(t) == 0;
}

void BM_CapiAppendThreeTags(benchmark::State& state) {
  SynthTable& src = table(static_cast<std::size_t>(state.range(0)));
  const int mode = static_cast<int>(state.range(1));
  std::string path = scratch_file("capi-append.dbf");
  for (auto _ : state) {
    // Each iteration starts and shuts down its own engine with the timer running, so that and
    // creating the table are included in the rate.
    TesselEngine e = capi::code4initP();
    TesselTable t = capi_table(e, path, mode);
    if (!t || !capi_append_all(t, src)) state.SkipWithError("append failed");
    capi::code4initUndoP(e);
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(src.count), benchmark::Counter::kIsIterationInvariantRate);
}

// d4seek for a random existing NAME on the selected tag (the table moves to the record).
void BM_CapiSeek(benchmark::State& state) {
  SynthTable& src = table(static_cast<std::size_t>(state.range(0)));
  const int mode = static_cast<int>(state.range(1));
  // One table per size and mode, made on first use and kept open for the later runs.
  static std::map<std::pair<std::size_t, int>, std::pair<TesselEngine, TesselTable>> made;
  // e and t refer into the map entry, so the assignments below are what later runs find. A new
  // entry starts out zeroed, which is how the first use is recognized.
  auto& [e, t] = made[{src.count, mode}];
  if (!t) {
    std::string path =
        scratch_file(("capi-seek" + std::to_string(src.count) + "-" + std::to_string(mode) + ".dbf").c_str());
    e = capi::code4initP();
    t = capi_table(e, path, mode);
    // d4seek works on the selected tag. The selection is made only here, so later runs rely on the
    // table keeping it.
    if (!t || !capi_append_all(t, src) || capi::d4tagSelectP(t, capi::d4tag(t, "NAME")) != 0) {
      state.SkipWithError("table failed");
      // Clearing the handle makes the next run build the table anew instead of seeking in a
      // half-filled one.
      t = 0;
      return;
    }
  }
  // Same seed and same draws as in BM_Seek, so for equal table sizes both benchmarks look up the
  // same keys and their rates can be compared.
  std::mt19937 rng(7);
  std::vector<std::string> probes(4096);
  for (auto& p : probes) {
    auto b = src.view(1 + rng() % src.count).field_bytes(0);
    p.assign(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::size_t i = 0, misses = 0;
  for (auto _ : state)
    if (capi::d4seek(t, probes[i++ % probes.size()].c_str()) != 0) ++misses;
  if (misses) state.SkipWithError("a seek missed an existing key");
  state.counters["seeks_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// A fixed iteration count keeps the library from repeating these long builds to find one by
// itself.
BENCHMARK(BM_BuildChar20)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildNumeric)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildThreeTags)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Seek)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WalkTagOrder)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendThreeTags)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
// The second argument is the access mode. The shared run appends a tenth of the records, and the
// per-second rate still allows a comparison.
BENCHMARK(BM_CapiAppendThreeTags)->Args({200000, 1})->Args({20000, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
// Size 100000 appears in both modes, which shows what sharing the table costs a seek.
BENCHMARK(BM_CapiSeek)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({200000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
