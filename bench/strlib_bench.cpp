// Cost of one call of lPad, atoi and EngOnly on short texts, measured as an exported wrapper
// runs them: a borrowed text argument read in place, the routine, and the result handed to a
// receiving variable through the boundary (whose old text is released). A counting allocator
// in front of the shared memory manager reports allocations and releases per call: 0 for an
// empty result and 1 for a non-empty one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string_view>

#include "StrLib/strlib.hpp"
#include "frame/boundary.hpp"
#include "frame/memory.hpp"
#include "frame/text.hpp"

namespace {

std::atomic<int64_t> g_allocations{0};
std::atomic<int64_t> g_releases{0};

void* TESSEL_CALL counting_allocate(int32_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return TesselMemAlloc(size);
}
int32_t TESSEL_CALL counting_release(void* block) {
  g_releases.fetch_add(1, std::memory_order_relaxed);
  return TesselMemFree(block);
}
void* TESSEL_CALL counting_resize(void* block, int32_t size) { return TesselMemRealloc(block, size); }

// Counts the shared allocator's calls during the timed loop and reports them per call.
class Counting {
 public:
  explicit Counting(benchmark::State& state) : state_(state) {
    old_ = tessel::mem::install({&counting_allocate, &counting_release, &counting_resize});
    g_allocations = g_releases = 0;
  }
  ~Counting() {
    state_.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocations.load()), benchmark::Counter::kAvgIterations);
    state_.counters["frees/call"] =
        benchmark::Counter(static_cast<double>(g_releases.load()), benchmark::Counter::kAvgIterations);
    tessel::mem::install(old_);
  }

 private:
  benchmark::State& state_;
  tessel::mem::Allocator old_{};
};

// A text as a caller hands it in (allocated before the counting starts).
struct Argument {
  explicit Argument(std::string_view s) : text(tessel::Text::copy(s)) {}
  TesselText get() { return text.data(); }
  tessel::Text text;
};

void run_lpad(benchmark::State& state, std::string_view input, int32_t width) {
  Argument arg(input);
  TesselText result = nullptr;
  {
    Counting counting(state);
    for (auto _ : state) {
      tessel::yield_text(&result, [&] { return tessel::strlib::lpad(tessel::view_of(arg.get()), width, ' '); });
      benchmark::DoNotOptimize(result);
    }
  }
  tessel_text_release(&result);
}

void BM_lPad_NonEmpty(benchmark::State& state) { run_lpad(state, "AB12", 10); }
void BM_lPad_Empty(benchmark::State& state) { run_lpad(state, "AB12", 0); }
BENCHMARK(BM_lPad_NonEmpty);
BENCHMARK(BM_lPad_Empty);

void run_atoi(benchmark::State& state, std::string_view input) {
  Argument arg(input);
  Counting counting(state);
  for (auto _ : state) {
    int32_t v = tessel::guarded(int32_t{0}, [&] { return tessel::strlib::int_or_zero(tessel::view_of(arg.get())); });
    benchmark::DoNotOptimize(v);
  }
}

void BM_atoi_Decimal(benchmark::State& state) { run_atoi(state, "  -12345"); }
void BM_atoi_Hex(benchmark::State& state) { run_atoi(state, "$7FFF"); }
void BM_atoi_Rejected(benchmark::State& state) { run_atoi(state, "12abc"); }
BENCHMARK(BM_atoi_Decimal);
BENCHMARK(BM_atoi_Hex);
BENCHMARK(BM_atoi_Rejected);

void run_eng_only(benchmark::State& state, std::string_view input) {
  Argument arg(input);
  TesselText result = nullptr;
  {
    Counting counting(state);
    for (auto _ : state) {
      tessel::yield_text(&result, [&] { return tessel::strlib::eng_only(tessel::view_of(arg.get())); });
      benchmark::DoNotOptimize(result);
    }
  }
  tessel_text_release(&result);
}

void BM_EngOnly_Ascii(benchmark::State& state) { run_eng_only(state, "Creme Brulee"); }
void BM_EngOnly_Accented(benchmark::State& state) {
  run_eng_only(state,
               "Cr\xE8me Br\xFBl\xE9"
               "e");
}
void BM_EngOnly_Empty(benchmark::State& state) { run_eng_only(state, "\xC6\xDE\xD8"); }
BENCHMARK(BM_EngOnly_Ascii);
BENCHMARK(BM_EngOnly_Accented);
BENCHMARK(BM_EngOnly_Empty);

}  // namespace

BENCHMARK_MAIN();
