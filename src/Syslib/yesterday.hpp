// Yesterday: the day before a date, as a DateTimeValue (days since 1899-12-30).
#pragma once

namespace tessel::syslib {

// The date's day number (the value truncated toward zero, its time of day removed) minus one,
// with no time part: 38426.75 (15 March 2005, 18:00) gives 38425, 0 gives -1, -1.5 gives -2.
// Computed in floating point, so no value is out of range: a NaN stays NaN and an infinity
// stays infinite.
double yesterday(double date);

}  // namespace tessel::syslib
