// Helpers of the StrLib tests (strlib_support.hpp).
#include "strlib_support.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tessel::test {
namespace {

// The counting functions receive no context argument, so the totals are shared by all
// AllocationCounter objects, and creating a second one resets the counts of the first.
std::atomic<int64_t> g_allocations{0};
std::atomic<int64_t> g_releases{0};

void* TESSEL_CALL counting_allocate(int32_t size) {
  ++g_allocations;
  return TesselMemAlloc(size);
}
int32_t TESSEL_CALL counting_release(void* block) {
  ++g_releases;
  return TesselMemFree(block);
}
// Resizes are forwarded without being counted, so a routine that grows its block still passes a
// check for one allocation.
void* TESSEL_CALL counting_resize(void* block, int32_t size) { return TesselMemRealloc(block, size); }

}  // namespace

// Installing returns the previous allocator, which old_ keeps for the destructor. Nested counters
// must therefore end in reverse order.
AllocationCounter::AllocationCounter() : old_(mem::install({&counting_allocate, &counting_release, &counting_resize})) {
  reset();
}
AllocationCounter::~AllocationCounter() { mem::install(old_); }
int64_t AllocationCounter::allocations() const { return g_allocations; }
int64_t AllocationCounter::releases() const { return g_releases; }
void AllocationCounter::reset() { g_allocations = g_releases = 0; }

void check_texts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed before the run so that the result's allocation is counted, and destroyed after the
    // result.
    AllocationCounter counter;
    Text result = c.run();
    EXPECT_EQ(str(result), c.expected);
    EXPECT_EQ(counter.allocations(), result.empty() ? 0 : 1);
  }
}

#if defined(_WIN32)
namespace {
thread_local std::optional<std::string>* t_caught = nullptr;

// Vectored handlers see unrelated exceptions too, so those are passed on. Continuing execution
// makes the raise return to the routine.
LONG CALLBACK record_and_continue(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != TESSEL_EXCEPTION_CODE || t_caught == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  *t_caught =
      r->NumberParameters >= 1 ? std::string(reinterpret_cast<const char*>(r->ExceptionInformation[0])) : std::string();
  return EXCEPTION_CONTINUE_EXECUTION;
}
}  // namespace

// The target pointer is set before the handler is added and cleared after its removal.
std::optional<std::string> raised_message(const std::function<void()>& call) {
  std::optional<std::string> caught;
  t_caught = &caught;
  void* handler = AddVectoredExceptionHandler(1, &record_and_continue);
  call();
  RemoveVectoredExceptionHandler(handler);
  t_caught = nullptr;
  return caught;
}
#else
std::optional<std::string> raised_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const tessel::Error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}
#endif

}  // namespace tessel::test
