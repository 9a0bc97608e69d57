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
