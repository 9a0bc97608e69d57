// Table routines whose behaviour arrives with the table issues: until then each returns the
// neutral value of its kind and touches nothing.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API int32_t TESSEL_CALL mSeek(TesselTable /*table*/, TesselText /*key*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL FindDate(TesselText /*date*/, TesselTable * /*table*/, TesselText /*tag*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL cbAppendFrom(TesselText /*source*/, TesselText /*target*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL cbzap(TesselText /*table*/) { return 0; }
TESSEL_API void TESSEL_CALL CopyStru(TesselText /*source*/, TesselText /*target*/) {}
TESSEL_API int32_t TESSEL_CALL AppendRecord(TesselTable /*source*/, TesselTable /*target*/) { return 0; }
TESSEL_API void TESSEL_CALL CopyTable(TesselText /*source*/, TesselText /*target*/) {}


}  // extern "C"
