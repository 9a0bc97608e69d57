// Allocation and release of texts through the shared allocator.
#include "frame/text.hpp"

#include "frame/memory.hpp"

namespace tessel {

Text Text::uninitialized(size_t n) {
  Text r;
  if (n == 0) return r;
  // The block size, header and closing zero included, is computed in int32_t; this limit keeps n +
  // 9 from overflowing.
  if (n > static_cast<size_t>(kMaxLength)) throw std::bad_alloc();
  auto* block = static_cast<char*>(mem::allocate(static_cast<int32_t>(n) + kHeader + 1));
  if (!block) throw std::bad_alloc();
  int32_t one = 1, len = static_cast<int32_t>(n);
  std::memcpy(block, &one, 4);
  std::memcpy(block + 4, &len, 4);
  block[kHeader + n] = 0;
  r.t_ = block + kHeader;
  return r;
}

void Text::drop(TesselText t) {
  if (!t) return;
  auto* c = count_of(t);
  if (c->load(std::memory_order_relaxed) == -1) return;
  // Only the holder that takes the count from 1 to 0 frees; acq_rel orders the other holders'
  // earlier use before that.
  if (c->fetch_sub(1, std::memory_order_acq_rel) == 1) mem::release(t - kHeader);
}

}  // namespace tessel
