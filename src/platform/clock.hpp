// The local wall clock, to the millisecond.
#pragma once

namespace tessel::platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

LocalTime local_now();

}  // namespace tessel::platform
