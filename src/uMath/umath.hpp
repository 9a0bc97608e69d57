// The arithmetic helpers behind Floor, RoundUp, MathamaticalRound and DeclareValue. All are built
// on truncation toward zero; sums are formed in the x87 unit's extended precision (64-bit
// significand) whatever precision the calling thread has set.
//
// A value whose truncation does not fit the result type saturates: it gives the type's largest
// or smallest value (Floor(1e300) is 9223372036854775807, Floor(-1e300) -9223372036854775808),
// and a NaN gives 0. No out-of-range conversion is ever made.
#pragma once

#include <cstdint>

namespace tessel::umath {

// x truncated toward zero: -2.7 gives -2.
int64_t floor_toward_zero(double x);

// (x + 0.99) truncated, the sum rounded to extended precision: a fraction above a hundredth
// raises a positive x to the next whole number (at exactly a hundredth the double nearest x
// decides: 1.01 gives 2, 2.01 gives 2); negative x moves toward zero (-1.5 gives 0).
int64_t round_up(double x);

// t = x truncated; t + 1 when x - t >= 0.5, else t. Only positive fractions round up.
int32_t mathematical_round(double x);

// The hundreds by which x exceeds 100, a begun hundred counting as round_up counts it:
// round_up(max(x - 100, 0) / 100), kept in 32 bits, as a double (100 gives 0, 150 and 200
// give 1, 250 gives 2).
double declare_value(double x);

// The extended-precision sum that round_up truncates (x + 0.99, rounded to a 64-bit
// significand); exposed for tests.
long double extended_sum_with_0_99(double x);

}  // namespace tessel::umath
