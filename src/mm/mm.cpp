// The shared memory-manager module: the one heap that applications and the library allocate
// texts from, so that a block allocated on one side of the module boundary can be freed on the
// other. A thin layer over the C runtime's heap of this module.
#include <cstdint>
#include <cstdlib>

#include "tessel/tessel.h"

extern "C" {

TESSEL_API void* TESSEL_CALL TesselMemAlloc(int32_t size) {
  if (size <= 0) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

TESSEL_API int32_t TESSEL_CALL TesselMemFree(void* block) {
  std::free(block);
  return 0;
}

TESSEL_API void* TESSEL_CALL TesselMemRealloc(void* block, int32_t size) {
  if (size <= 0) return nullptr;
  return std::realloc(block, static_cast<size_t>(size));
}

}  // extern "C"
