// The library's allocator: the three entry points of the shared memory-manager module, found by
// name in the loaded module and installed when the library is loaded.
#pragma once

#include <cstdint>

#include "tessel/tessel.h"

namespace tessel::mem {

struct Allocator {
  void*(TESSEL_CALL* allocate)(int32_t size);
  int32_t(TESSEL_CALL* release)(void* block);
  void*(TESSEL_CALL* resize)(void* block, int32_t size);
};

// The allocator in force. Before installation it is the module's entry points as imported.
const Allocator& current();

// Installs an allocator and returns the one it replaces (tests and benchmarks count calls).
Allocator install(const Allocator& a);

// Finds the loaded shared memory-manager module by name and installs its three entry points;
// false when the module or one of them cannot be found (the imported ones then stay).
bool install_shared();

inline void* allocate(int32_t size) { return current().allocate(size); }
inline void release(void* block) { current().release(block); }

}  // namespace tessel::mem
