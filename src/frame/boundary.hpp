// The one place where an exported wrapper's C++ errors become what the binary interface
// promises: nothing C++ escapes a routine except tessel::Error on POSIX, and on Windows a
// structured exception (platform::raise_error).
#pragma once

#include <new>
#include <string>
#include <utility>

#include "frame/text.hpp"
#include "platform/platform.hpp"
#include "tessel/tessel.hpp"

// The symbol name of an export whose name C++ will not let us declare beside the C library's
// (atoi): the definition takes its name from an asm label, decorated as the 32-bit Windows
// stdcall convention decorates (a leading "_" and "@" with the argument bytes).
#if defined(_WIN32) && !defined(_WIN64)
#define TESSEL_EXPORT_NAME(name, argbytes) "_" name "@" #argbytes
#else
#define TESSEL_EXPORT_NAME(name, argbytes) name
#endif

// Gives the definition `symbol` the exported name and version `versioned` in ELF modules:
// "name@TESSEL_1.0" (one @) is a version the static linker never binds a host's unversioned
// reference to, so only a host that asks for that version reaches it; "name@@TESSEL_1.0" is the
// default version, as the version script gives the routines. Elsewhere it is nothing.
// TESSEL_OWN_SYMBOL_NAME is the name of such a definition in the object file: one of its own in
// ELF modules (the exported name comes from TESSEL_ELF_SYMVER), the export's name elsewhere.
#if defined(__ELF__)
#define TESSEL_ELF_SYMVER(symbol, versioned) __asm__(".symver " symbol ", " versioned);
#define TESSEL_OWN_SYMBOL_NAME(own, name, argbytes) own
#else
#define TESSEL_ELF_SYMVER(symbol, versioned)
#define TESSEL_OWN_SYMBOL_NAME(own, name, argbytes) TESSEL_EXPORT_NAME(name, argbytes)
#endif

namespace tessel {

inline constexpr const char* kOutOfMemory = "Out of memory";

// Runs an exported routine's body; `neutral` is returned only when a Windows handler continues
// past the raised error.
template <class R, class F>
R guarded(R neutral, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const tessel::Error& e) {
    platform::raise_error(e.what());
  } catch (const std::bad_alloc&) {
    platform::raise_error(kOutOfMemory);
  } catch (const std::exception& e) {
    platform::raise_error(e.what());
  }
  return neutral;
}

template <class F>
void guarded_void(F&& body) {
  guarded(0, [&] {
    std::forward<F>(body)();
    return 0;
  });
}

// For routines that yield a text: the body returns a Text, which lands in the receiving variable.
template <class F>
void yield_text(TesselText* result, F&& body) {
  guarded_void([&] { std::forward<F>(body)().assign_to(result); });
}

}  // namespace tessel
