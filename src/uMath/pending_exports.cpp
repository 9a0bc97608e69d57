// Routines not built yet: until then each returns the neutral value of its kind. Remove a
// routine's stub here when its real wrapper lands.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API int64_t TESSEL_CALL Floor(double /*x*/) { return 0; }
TESSEL_API int64_t TESSEL_CALL RoundUp(double /*x*/) { return 0; }
TESSEL_API double TESSEL_CALL DeclareValue(double /*x*/) { return 0.0; }
TESSEL_API int32_t TESSEL_CALL MathamaticalRound(double /*x*/) { return 0; }

}  // extern "C"
