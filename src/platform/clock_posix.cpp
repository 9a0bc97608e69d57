/*
 * Splits the system's real-time clock into local calendar fields.
 */
#include <sys/time.h>
#include <time.h>

#include "platform/clock.hpp"

namespace tessel::platform {

LocalTime local_now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  localtime_r(&ts.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0; 999,999,999 ns truncates to 999.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

}  // namespace tessel::platform
