// Table routines whose behaviour arrives with the table issues: until then each returns the
// neutral value of its kind and touches nothing.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API uint8_t TESSEL_CALL CreateIndex(TesselEngine /*engine*/, TesselText /*table*/, const TesselTagInfo * /*tags*/) { return 0; }
TESSEL_API void TESSEL_CALL CheckForTag(TesselEngine /*engine*/, TesselText /*table*/, const TesselTagInfo * /*tags*/) {}

}  // extern "C"
