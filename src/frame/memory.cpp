// Installation of the shared allocator at load time.
#include "frame/memory.hpp"
#include "tessel/tessel.h"

#include "platform/platform.hpp"

namespace tessel::mem {
namespace {

// The module's entry points as the loader bound them; the import also makes the library
// depend on the module, so that it does not load without it.
Allocator g_allocator{&TesselMemAlloc, &TesselMemFree, &TesselMemRealloc};

// Runs as the library is loaded, before any routine can be called.
struct Installer {
  Installer() { install_shared(); }
} g_installer;

}  // namespace

const Allocator& current() { return g_allocator; }

Allocator install(const Allocator& a) {
  Allocator old = g_allocator;
  g_allocator = a;
  return old;
}

bool install_shared() {
  Allocator found{};
  if (!platform::find_shared_allocator(found)) return false;
  g_allocator = found;
  return true;
}

}  // namespace tessel::mem
