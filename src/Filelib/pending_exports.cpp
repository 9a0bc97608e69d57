// Routines not built yet: until then each returns the neutral value of its kind. Remove a
// routine's stub here when its real wrapper lands.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API uint8_t TESSEL_CALL FileCopy(TesselText /*source*/, TesselText /*target*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL MakeDir(TesselText /*folder*/) { return 0; }
TESSEL_API void TESSEL_CALL GetTransDir(TesselText /*base*/, double /*date*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL StripFileExt(TesselText /*file*/, TesselText * /*result*/) {}
TESSEL_API uint8_t TESSEL_CALL WaitForFile(TesselText /*file*/, int32_t /*seconds*/) { return 0; }

}  // extern "C"
