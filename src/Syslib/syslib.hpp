// System information and waiting: a busy-wait on the tick count, the operating system's version
// and name, and a file's version number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys.hpp"

namespace tessel::syslib {

inline constexpr uint64_t kMillisecondsPerSecond = 1000;

// Busy-waits, reading `ticks` (a 32-bit millisecond count that wraps) again and again, until
// more than seconds * 1000 ms have passed; 0 waits for the count to move on, below 0 returns at
// once. Elapsed time is summed from the unsigned 32-bit differences of successive readings, so
// the wait is right across the count's wrap and for waits longer than the count can span.
template <class Ticks>
void delay_on(int32_t seconds, Ticks&& ticks) {
  if (seconds < 0) return;
  const uint64_t wait = static_cast<uint64_t>(seconds) * kMillisecondsPerSecond;
  uint32_t last = ticks();
  uint64_t elapsed = 0;
  while (elapsed <= wait) {
    const uint32_t now = ticks();
    elapsed += static_cast<uint32_t>(now - last);
    last = now;
  }
}

void delay(int32_t seconds);

// "major.minor.build service-pack": the numbers as signed 32-bit decimals, the blank always.
std::string os_version_text(const sys::OsVersion& v);

// The product name for a version record, "Unknown" for any the table does not list.
std::string os_name(const sys::OsVersion& v);

// The file's version as "a.b.c.d", or empty when it has none or it cannot be read.
std::string file_version_text(std::string_view file);

}  // namespace tessel::syslib
