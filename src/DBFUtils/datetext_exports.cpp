// Exported wrapper of PDFDateToFoxPro, which belongs to DBFUtils (AddDateRecord reads its
// day-month-year texts through it); the conversion itself lives with the other date texts.
#include "StrLib/datetext.hpp"
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API void TESSEL_CALL PDFDateToFoxPro(TesselText text, TesselText* result) {
  tessel::yield_text(result, [&] { return tessel::strlib::dmy_to_foxpro(tessel::view_of(text)); });
}

}  // extern "C"
