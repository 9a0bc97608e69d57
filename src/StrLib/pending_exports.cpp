// Routines not built yet: until then each returns the neutral value of its kind. Remove a
// routine's stub here when its real wrapper lands.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API void TESSEL_CALL CopyLeft(TesselText /*text*/, uint8_t /*count*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL CopyRight(TesselText /*text*/, uint8_t /*count*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL IntToStrPadL(int32_t /*number*/, int32_t /*width*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL Replicate(char /*c*/, int32_t /*count*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL lPad(TesselText /*text*/, int32_t /*width*/, char /*fill*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL rPad(TesselText /*text*/, int32_t /*width*/, char /*fill*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL SafeDir(TesselText /*path*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL Wrap(TesselText /*text*/, int32_t /*width*/, int32_t * /*next*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL RTrim(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL LTrim(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL myFormat(TesselText /*value*/, TesselText /*mask*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL DeSpace(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL LPadAlphaWithZeros(TesselText /*text*/, int32_t /*width*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL PasToArray(TesselText /*text*/, char * /*buffer*/, uint16_t /*last*/) {}
TESSEL_API double TESSEL_CALL atod(TesselText /*text*/) { return 0.0; }
TESSEL_API void TESSEL_CALL NumOnly(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL EngOnly(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API uint8_t TESSEL_CALL IsAlpha(TesselText /*text*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL IsNumber(TesselText /*text*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL IsBetween(TesselText /*text*/, char /*low*/, char /*high*/) { return 0; }
TESSEL_API uint8_t TESSEL_CALL IsInteger(TesselText /*text*/) { return 0; }
TESSEL_API void TESSEL_CALL Base26(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API uint8_t TESSEL_CALL CheckDate(TesselText /*text*/) { return 0; }
TESSEL_API void TESSEL_CALL MDYToFoxPro(TesselText /*text*/, TesselText * /*result*/) {}
TESSEL_API void TESSEL_CALL VariantToStr(const TesselVariant * /*value*/, TesselText * /*result*/) {}

TESSEL_API int32_t TESSEL_CALL tessel_export_atoi(TesselText /*text*/) __asm__(TESSEL_EXPORT_NAME("atoi", 4));
TESSEL_API int32_t TESSEL_CALL tessel_export_atoi(TesselText /*text*/) { return 0; }

}  // extern "C"
