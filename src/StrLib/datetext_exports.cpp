// Exported wrappers of the date-text and variant routines of StrLib.
#include "StrLib/datetext.hpp"
#include "StrLib/variant.hpp"
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API uint8_t TESSEL_CALL CheckDate(TesselText text) {
  return tessel::guarded<uint8_t>(
      0, [&]() -> uint8_t { return tessel::strlib::check_date(tessel::view_of(text)) ? 1 : 0; });
}

TESSEL_API void TESSEL_CALL MDYToFoxPro(TesselText text, TesselText* result) {
  tessel::yield_text(result, [&] { return tessel::strlib::mdy_to_foxpro(tessel::view_of(text)); });
}

TESSEL_API void TESSEL_CALL VariantToStr(const TesselVariant* value, TesselText* result) {
  tessel::yield_text(result, [&] {
    // No variant at all is not a value the routine can copy.
    if (!value) throw tessel::Error("Invalid variant operation");
    return tessel::strlib::variant_to_str(*value);
  });
}

}  // extern "C"
