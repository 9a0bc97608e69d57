// Truncation, round-up, half-up rounding and the banded hundreds count.
#include "uMath/umath.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessel::umath {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the sums are defined in the x87 extended format (64-bit significand)");

// 0.99 held in extended precision.
constexpr long double kRoundUpAddend = 0.99L;

// x87 control word: precision control in bits 8-9 (11 = 64-bit significand), rounding control
// in bits 10-11 (00 = to nearest).
constexpr uint16_t kPrecisionAndRounding = 0x0F00;
constexpr uint16_t kExtendedToNearest = 0x0300;

// Bounds between which a truncated value fits an int64: -2^63 - 1 < t < 2^63 (both exact in the
// extended format).
constexpr long double kInt64Above = 9223372036854775808.0L;
constexpr long double kInt64Below = -9223372036854775809.0L;

// Truncation toward zero, saturating at the bounds; NaN gives 0.
int64_t truncate_saturated(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= kInt64Above) return std::numeric_limits<int64_t>::max();
  if (v <= kInt64Below) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t to_int32_saturated(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

long double extended_sum_with_0_99(double x) {
  // The host may have set the x87 unit to double precision (53-bit significand), as programs
  // built with some Windows runtimes do; that would round x + 0.99 differently (2.01 would give
  // 3). So the addition runs under a 64-bit significand and round-to-nearest, and the host's
  // control word is put back before anything else happens. Exception masks are left as they are.
  uint16_t saved;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  const uint16_t wanted = static_cast<uint16_t>((saved & ~kPrecisionAndRounding) | kExtendedToNearest);
  const long double addend = kRoundUpAddend;
  long double sum;
  __asm__ volatile(
      "fldcw %[wanted]\n\t"
      "fldt %[addend]\n\t"
      "faddl %[x]\n\t"
      "fldcw %[saved]"
      : "=t"(sum)
      : [x] "m"(x), [addend] "m"(addend), [wanted] "m"(wanted), [saved] "m"(saved));
  return sum;
}

int64_t floor_toward_zero(double x) { return truncate_saturated(x); }

int64_t round_up(double x) { return truncate_saturated(extended_sum_with_0_99(x)); }

int32_t mathematical_round(double x) {
  if (std::isnan(x)) return 0;
  // Every x from 2147483647 up truncates to the largest value or beyond (and one more would not
  // fit); every x at or below -2147483648 truncates to the smallest value or beyond, and a
  // negative fraction never rounds up.
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  const auto t = static_cast<int32_t>(x);
  // x - t is exact: the fraction of a double below 2^31.
  return static_cast<long double>(x) - t >= 0.5L ? t + 1 : t;
}

double declare_value(double x) {
  const double v = x > 100.0 ? x - 100.0 : 0.0;  // NaN is not above 100: 0
  const auto hundreds = static_cast<double>(static_cast<long double>(v) / 100.0L);
  return static_cast<double>(to_int32_saturated(round_up(hundreds)));
}

}  // namespace tessel::umath
