// Table routines whose behaviour arrives with the table issues: until then each returns the
// neutral value of its kind and touches nothing.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API TesselTable TESSEL_CALL mOpen(TesselEngine /*engine*/, TesselText /*name*/, TesselText /*tag*/) { return 0; }
TESSEL_API void TESSEL_CALL CloseData(TesselEngine /*engine*/) {}
TESSEL_API TesselEngine TESSEL_CALL OpenData(void) { return 0; }
TESSEL_API int64_t TESSEL_CALL int64fetch(TesselTable /*table*/, TesselText /*field*/) { return 0; }
TESSEL_API void TESSEL_CALL fetch(TesselTable /*table*/, TesselText /*field*/, TesselText * /*result*/) {}
TESSEL_API double TESSEL_CALL dfetch(TesselTable /*table*/, TesselText /*field*/) { return 0.0; }
TESSEL_API int32_t TESSEL_CALL ifetch(TesselTable /*table*/, TesselText /*field*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL lfetch(TesselTable /*table*/, TesselText /*field*/) { return 0; }
TESSEL_API void TESSEL_CALL GetField(TesselTable /*table*/, TesselText /*key*/, TesselText /*field*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL EngFetch(TesselTable /*table*/, TesselText /*field*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL int64replace(TesselTable /*table*/, TesselText /*field*/, int64_t /*value*/) {}
TESSEL_API void TESSEL_CALL dreplace(TesselTable /*table*/, TesselText /*field*/, double /*value*/) {}
TESSEL_API void TESSEL_CALL replace(TesselTable /*table*/, TesselText /*field*/, TesselText /*value*/) {}
TESSEL_API void TESSEL_CALL ireplace(TesselTable /*table*/, TesselText /*field*/, int32_t /*value*/) {}
TESSEL_API void TESSEL_CALL AddStringRecord(TesselText /*value*/, const TesselField * /*field*/) {}
TESSEL_API void TESSEL_CALL AddCharRecord(char /*value*/, const TesselField * /*field*/) {}
TESSEL_API void TESSEL_CALL DateTimeReplaceF1(TesselTable /*table*/, TesselText /*field*/, double /*value*/) {}
TESSEL_API double TESSEL_CALL DateTimeFetchF1(TesselTable /*table*/, TesselText /*field*/) { return 0.0; }
TESSEL_API void TESSEL_CALL DateTimeReplace(TesselTable /*table*/, TesselText /*time_field*/, TesselText /*date_field*/, double /*value*/) {}
TESSEL_API double TESSEL_CALL DateTimeFetch(TesselTable /*table*/, TesselText /*time_field*/, TesselText /*date_field*/) { return 0.0; }
TESSEL_API double TESSEL_CALL DateFetch(TesselTable /*table*/, TesselText /*field*/) { return 0.0; }
TESSEL_API float TESSEL_CALL TimeFetch(TesselTable /*table*/, TesselText /*field*/) { return 0.0f; }
TESSEL_API double TESSEL_CALL dtfetch(TesselTable /*table*/, TesselText /*field*/) { return 0.0; }
TESSEL_API void TESSEL_CALL AddDateRecord(TesselText /*date*/, const TesselField * /*field*/) {}
TESSEL_API int32_t TESSEL_CALL mSeek(TesselTable /*table*/, TesselText /*key*/) { return 0; }
TESSEL_API int32_t TESSEL_CALL FindDate(TesselText /*date*/, TesselTable * /*table*/, TesselText /*tag*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL cbAppendFrom(TesselText /*source*/, TesselText /*target*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL cbzap(TesselText /*table*/) { return 0; }
TESSEL_API void TESSEL_CALL CopyStru(TesselText /*source*/, TesselText /*target*/) {}
TESSEL_API int32_t TESSEL_CALL AppendRecord(TesselTable /*source*/, TesselTable /*target*/) { return 0; }
TESSEL_API void TESSEL_CALL CopyTable(TesselText /*source*/, TesselText /*target*/) {}
TESSEL_API uint8_t TESSEL_CALL tfetch(TesselTable /*table*/, TesselText /*field*/) { return 0; }


}  // extern "C"
