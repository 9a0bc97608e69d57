// Routines not built yet: until then each returns the neutral value of its kind. Remove a
// routine's stub here when its real wrapper lands.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API void TESSEL_CALL delay(int32_t /*seconds*/) {}
TESSEL_API void TESSEL_CALL GetFileVersion(TesselText /*file*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL GetOSVersion(TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL GetOSName(TesselText * /*result*/) {}

}  // extern "C"
