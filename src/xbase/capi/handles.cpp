// The handle registry: chunks of slots allocated as needed and never moved, so a lookup reads
// two atomics and takes no lock; creating and releasing take a mutex. Free slots are reused in
// the order they were freed, which keeps a stale handle stale for as long as possible.
#include "xbase/capi/handles.hpp"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace tessel::xb {

namespace {

constexpr uint32_t kSlotBits = 18, kGenBits = 11;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1, kGenMask = (1u << kGenBits) - 1;
constexpr uint32_t kChunk = 4096, kChunks = (1u << kSlotBits) / kChunk;

struct Slot {
  std::atomic<uint32_t> tag{0};  // kind << 11 | generation; 0 when free
  std::atomic<void*> object{nullptr};
  uint32_t generation = 0;
};

struct Registry {
  std::mutex mu;
  std::atomic<Slot*> chunks[kChunks] = {};
  uint32_t used = 0;
  std::deque<uint32_t> free_slots;

  Slot* slot(uint32_t i) {
    Slot* c = chunks[i / kChunk].load(std::memory_order_acquire);
    return c ? &c[i % kChunk] : nullptr;
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: handles may be looked up during exit
  return *r;
}

}  // namespace

uint32_t handle_new(HandleKind kind, void* object) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  uint32_t i;
  if (!r.free_slots.empty()) {
    i = r.free_slots.front();
    r.free_slots.pop_front();
  } else {
    if (r.used == kSlotMask + 1) return 0;
    i = r.used++;
    if (i % kChunk == 0) r.chunks[i / kChunk].store(new Slot[kChunk], std::memory_order_release);
  }
  Slot* s = r.slot(i);
  s->generation = s->generation % kGenMask + 1;
  uint32_t tag = (static_cast<uint32_t>(kind) << kGenBits) | s->generation;
  s->object.store(object, std::memory_order_relaxed);
  s->tag.store(tag, std::memory_order_release);
  return (static_cast<uint32_t>(kind) << 29) | (s->generation << kSlotBits) | i;
}

void handle_release(uint32_t handle) {
  if (handle == 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  uint32_t i = handle & kSlotMask;
  Slot* s = i < r.used ? r.slot(i) : nullptr;
  if (!s) return;
  uint32_t want = ((handle >> 29) << kGenBits) | ((handle >> kSlotBits) & kGenMask);
  if (s->tag.load(std::memory_order_relaxed) != want) return;
  s->tag.store(0, std::memory_order_release);
  s->object.store(nullptr, std::memory_order_relaxed);
  r.free_slots.push_back(i);
}

void* handle_get(HandleKind kind, uint32_t handle) {
  if (handle == 0 || (handle >> 29) != static_cast<uint32_t>(kind)) return nullptr;
  uint32_t gen = (handle >> kSlotBits) & kGenMask;
  if (gen == 0) return nullptr;
  Slot* s = registry().slot(handle & kSlotMask);
  if (!s) return nullptr;
  if (s->tag.load(std::memory_order_acquire) != ((static_cast<uint32_t>(kind) << kGenBits) | gen)) return nullptr;
  return s->object.load(std::memory_order_relaxed);
}

}  // namespace tessel::xb
