// Exported wrappers of the uMath routines.
#include "frame/boundary.hpp"
#include "uMath/umath.hpp"

extern "C" {

// Hands each exported call to its tessel::umath routine through tessel::guarded, whose first
// argument is a zero of the return type. The wrappers keep no state and do no arithmetic of their
// own.
TESSEL_API int64_t TESSEL_CALL Floor(double x) {
  return tessel::guarded<int64_t>(0, [&] { return tessel::umath::floor_toward_zero(x); });
}

TESSEL_API int64_t TESSEL_CALL RoundUp(double x) {
  return tessel::guarded<int64_t>(0, [&] { return tessel::umath::round_up(x); });
}

TESSEL_API double TESSEL_CALL DeclareValue(double x) {
  return tessel::guarded<double>(0.0, [&] { return tessel::umath::declare_value(x); });
}

TESSEL_API int32_t TESSEL_CALL MathamaticalRound(double x) {
  return tessel::guarded<int32_t>(0, [&] { return tessel::umath::mathematical_round(x); });
}

}  // extern "C"
