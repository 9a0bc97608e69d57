// Table routines whose behaviour arrives with the table issues: until then each returns the
// neutral value of its kind and touches nothing.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API int32_t TESSEL_CALL dbfTop(TesselTable /*table*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL skip(TesselTable /*table*/, int32_t /*count*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL seek(TesselTable /*table*/, TesselText /*key*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL seekNext(TesselTable /*table*/, TesselText /*key*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL dseek(TesselTable /*table*/, double /*key*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL dseekNext(TesselTable /*table*/, double /*key*/) { return 0; }

}  // extern "C"
