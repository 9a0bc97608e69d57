// Routines not built yet: until then each returns the neutral value of its kind. Remove a
// routine's stub here when its real wrapper lands.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API uint8_t TESSEL_CALL CheckDate(TesselText /*text*/) { return 0; }
TESSEL_API void TESSEL_CALL MDYToFoxPro(TesselText /*text*/, TesselText* /*result*/) {}
TESSEL_API void TESSEL_CALL VariantToStr(const TesselVariant* /*value*/, TesselText* /*result*/) {}

}  // extern "C"
