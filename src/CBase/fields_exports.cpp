// Exported wrappers of the CBase field writers.
#include "CBase/fields.hpp"
#include "frame/boundary.hpp"

using tessel::dbfutils::EngineText;

extern "C" {

TESSEL_API void TESSEL_CALL treplace(TesselTable table, TesselText field, uint8_t value) {
  tessel::guarded_void([&] { tessel::cbase::treplace(table, EngineText::of(field), value != 0); });
}

TESSEL_API void TESSEL_CALL dtreplace(TesselTable table, TesselText field, double value) {
  tessel::guarded_void([&] { tessel::cbase::dtreplace(table, EngineText::of(field), value); });
}

TESSEL_API void TESSEL_CALL StrToDReplace(TesselTable table, TesselText field, TesselText date) {
  tessel::guarded_void([&] { tessel::cbase::str_to_d_replace(table, EngineText::of(field), tessel::view_of(date)); });
}

}  // extern "C"
