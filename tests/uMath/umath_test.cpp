// Truncation, round-up, half-up rounding and the hundreds count, with the values whose
// truncation does not fit, and the round-up sum under a host that runs the x87 unit at double
// precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "uMath/umath.hpp"

namespace tessel::umath {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

struct Case64 {
  double x;
  int64_t expected;
};

TEST(Floor, TruncatesTowardZeroAndSaturates) {
  const Case64 cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {5, 5},
      {-0.0, 0},
      {0.999999, 0},
      {4503599627370495.5, 4503599627370495},
      {-9223372036854775808.0, kMin64},  // -2^63 fits
      // Beyond 64 bits: saturated.
      {9223372036854775808.0, kMax64},  // 2^63
      {1e300, kMax64},
      {-1e300, kMin64},
      {kInf, kMax64},
      {-kInf, kMin64},
      {kNaN, 0},
  };
  for (const Case64& c : cases) EXPECT_EQ(floor_toward_zero(c.x), c.expected) << c.x;
}

TEST(RoundUp, AddsNinetyNineHundredthsInExtendedPrecision) {
  const Case64 cases[] = {
      {2.5, 3},
      {2, 2},
      {2.005, 2},
      {-1.5, 0},
      {1.01, 2},  // the double nearest 1.01 lies just above it
      {2.01, 2},  // the double nearest 2.01 lies just below it
      {3.01, 3},
      {4.01, 4},
      {100.01, 101},
      {0.01, 1},
      {0.009, 0},
      {0, 0},
      {-0.5, 0},
      {-2.5, -1},
      {9007199254740992.0, 9007199254740992},
      {9223372036854774784.0, 9223372036854774785},  // the largest double below 2^63, plus 0.99
      // Beyond 64 bits: saturated.
      {9223372036854775808.0, kMax64},
      {1e300, kMax64},
      {-1e300, kMin64},
      {kInf, kMax64},
      {-kInf, kMin64},
      {kNaN, 0},
  };
  for (const Case64& c : cases) EXPECT_EQ(round_up(c.x), c.expected) << c.x;
}

#if defined(__i386__) || defined(__x86_64__)
uint16_t control_word() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_control_word(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

TEST(RoundUp, HoldsWhenTheHostRunsTheFpuAtDoublePrecision) {
  const uint16_t saved = control_word();
  const uint16_t double_precision = static_cast<uint16_t>((saved & ~0x0300) | 0x0200);
  set_control_word(double_precision);
  // Under this setting a plain extended sum of 2.01 and 0.99 rounds up to 3.
  volatile double x = 2.01;
  volatile long double plain = static_cast<long double>(x) + 0.99L;
  const long double plain_sum = plain;
  const int64_t two_01 = round_up(2.01), three_01 = round_up(3.01), one_01 = round_up(1.01);
  const uint16_t after = control_word();
  set_control_word(saved);
  EXPECT_EQ(static_cast<int64_t>(plain_sum), 3) << "the double-precision setting did not take";
  EXPECT_EQ(two_01, 2);
  EXPECT_EQ(three_01, 3);
  EXPECT_EQ(one_01, 2);
  EXPECT_EQ(after, double_precision) << "the host's control word must be put back";
}
#endif

TEST(MathamaticalRound, HalfUpForPositiveFractionsOnly) {
  struct Case {
    double x;
    int32_t expected;
  };
  const Case cases[] = {
      {2.5, 3},
      {2.49, 2},
      {-2.5, -2},
      {-2.7, -2},
      {0.5, 1},
      {0.49999999999999994, 0},  // the double just below a half
      {2147483646.5, kMax32},    // rounds up to the largest value
      {2147483646.4, 2147483646},
      // Beyond 32 bits: saturated.
      {2147483647.0, kMax32},
      {2147483647.9, kMax32},
      {3e9, kMax32},
      {-2147483648.0, kMin32},
      {-2147483648.9, kMin32},
      {-3e9, kMin32},
      {kInf, kMax32},
      {-kInf, kMin32},
      {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mathematical_round(c.x), c.expected) << c.x;
}

TEST(DeclareValue, HundredsAboveTheFirstHundred) {
  struct Case {
    double x, expected;
  };
  const Case cases[] = {
      {50, 0},        {100, 0},  {150, 1},   {200, 1},  {200.5, 1}, {201, 2},
      {250, 2},       {300, 2},  {350, 3},   {-1e9, 0}, {101, 1},   {1e12, kMax32},  // the count saturates at 32 bits
      {kInf, kMax32}, {kNaN, 0}, {-kInf, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(declare_value(c.x), c.expected) << c.x;
}

}  // namespace
}  // namespace tessel::umath
