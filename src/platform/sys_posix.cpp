// POSIX half of the system-services seam: the boot-time clock, sched_yield and uname.
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>

#include "platform/sys.hpp"

namespace tessel::sys {

uint32_t tick_count() {
  timespec ts{};
#ifdef CLOCK_BOOTTIME
  // Counts the time the system spent suspended too, as the Windows tick count does.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
#endif
    clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // the low 32 bits: the count wraps as Windows' does
}

void yield_processor() { sched_yield(); }

OsVersion os_version() {
  utsname u{};
  if (uname(&u) != 0) {
    OsVersion v;
    v.platform_id = kPlatformPosix;
    return v;
  }
  return release_numbers(u.release);
}

}  // namespace tessel::sys
