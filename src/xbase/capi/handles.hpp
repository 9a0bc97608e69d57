// The handles the C interface hands out: 32-bit values that name an object of one kind through
// a registry slot and that slot's generation, so a stale handle (its object gone, the slot
// reused), a handle of another kind or 0 never reaches an object.
//   bits 31..29 kind, 28..18 generation (never 0), 17..0 slot
#pragma once

#include <cstdint>

namespace tessel::xb {

enum class HandleKind : uint32_t { kEngine = 1, kTable = 2, kField = 3, kIndex = 4, kTag = 5 };

// A new handle for object (0 when every slot is taken).
uint32_t handle_new(HandleKind kind, void* object);
// The handle no longer names anything; releasing 0 or a stale handle does nothing.
void handle_release(uint32_t handle);
// The object, or nullptr for 0, a stale handle or one of another kind.
void* handle_get(HandleKind kind, uint32_t handle);

template <class T>
T* handle_cast(HandleKind kind, uint32_t handle) {
  return static_cast<T*>(handle_get(kind, handle));
}

}  // namespace tessel::xb
