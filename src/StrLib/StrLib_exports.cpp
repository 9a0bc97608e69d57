// Exported routines of StrLib: padding, slicing and trimming, character filters and validators,
// base-26 reference codes. Each wrapper reads its arguments, calls tessel::strlib and hands the
// result over through the boundary helpers (atoi has a file of its own: atoi_exports.cpp).
//
// A text argument is read in place for the length of the call. A result is built completely
// before it is assigned to the receiving variable, so the variable may be passed as an argument
// too.
#include "StrLib/strlib.hpp"
#include "frame/boundary.hpp"

namespace sl = tessel::strlib;
using tessel::view_of;
using tessel::yield_text;

extern "C" {

TESSEL_API void TESSEL_CALL CopyLeft(TesselText text, uint8_t count, TesselText* result) {
  yield_text(result, [&] { return sl::copy_left(view_of(text), count); });
}

TESSEL_API void TESSEL_CALL CopyRight(TesselText text, uint8_t count, TesselText* result) {
  yield_text(result, [&] { return sl::copy_right(view_of(text), count); });
}

TESSEL_API void TESSEL_CALL IntToStrPadL(int32_t number, int32_t width, TesselText* result) {
  yield_text(result, [&] { return sl::int_to_str_pad_l(number, width); });
}

TESSEL_API void TESSEL_CALL Replicate(char c, int32_t count, TesselText* result) {
  yield_text(result, [&] { return sl::replicate(c, count); });
}

TESSEL_API void TESSEL_CALL lPad(TesselText text, int32_t width, char fill, TesselText* result) {
  yield_text(result, [&] { return sl::lpad(view_of(text), width, fill); });
}

TESSEL_API void TESSEL_CALL rPad(TesselText text, int32_t width, char fill, TesselText* result) {
  yield_text(result, [&] { return sl::rpad(view_of(text), width, fill); });
}

TESSEL_API void TESSEL_CALL SafeDir(TesselText path, TesselText* result) {
  yield_text(result, [&] { return sl::safe_dir(view_of(path)); });
}

TESSEL_API void TESSEL_CALL Wrap(TesselText text, int32_t width, int32_t* next, TesselText* result) {
  yield_text(result, [&] {
    sl::WrapResult r = sl::wrap(view_of(text), width);
    if (next) *next = r.next;
    return std::move(r.line);
  });
}

TESSEL_API void TESSEL_CALL RTrim(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::rtrim(view_of(text)); });
}

TESSEL_API void TESSEL_CALL LTrim(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::ltrim(view_of(text)); });
}

TESSEL_API void TESSEL_CALL myFormat(TesselText value, TesselText mask, TesselText* result) {
  yield_text(result, [&] { return sl::my_format(view_of(value), view_of(mask)); });
}

TESSEL_API void TESSEL_CALL DeSpace(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::despace(view_of(text)); });
}

TESSEL_API void TESSEL_CALL LPadAlphaWithZeros(TesselText text, int32_t width, TesselText* result) {
  yield_text(result, [&] { return sl::lpad_alpha_with_zeros(view_of(text), width); });
}

TESSEL_API void TESSEL_CALL PasToArray(TesselText text, char* buffer, uint16_t last) {
  tessel::guarded_void([&] { sl::pas_to_array(view_of(text), buffer, last); });
}

TESSEL_API double TESSEL_CALL atod(TesselText text) {
  return tessel::guarded(0.0, [&] { return sl::double_or_zero(view_of(text)); });
}

TESSEL_API void TESSEL_CALL NumOnly(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::num_only(view_of(text)); });
}

TESSEL_API void TESSEL_CALL EngOnly(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::eng_only(view_of(text)); });
}

TESSEL_API uint8_t TESSEL_CALL IsAlpha(TesselText text) {
  return tessel::guarded(uint8_t{0}, [&] { return uint8_t{sl::is_alpha(view_of(text))}; });
}

TESSEL_API uint8_t TESSEL_CALL IsNumber(TesselText text) {
  return tessel::guarded(uint8_t{0}, [&] { return uint8_t{sl::is_number(view_of(text))}; });
}

TESSEL_API uint8_t TESSEL_CALL IsBetween(TesselText text, char low, char high) {
  return tessel::guarded(uint8_t{0}, [&] { return uint8_t{sl::is_between(view_of(text), low, high)}; });
}

TESSEL_API uint8_t TESSEL_CALL IsInteger(TesselText text) {
  return tessel::guarded(uint8_t{0}, [&] { return uint8_t{sl::is_integer(view_of(text))}; });
}

TESSEL_API void TESSEL_CALL Base26(TesselText text, TesselText* result) {
  yield_text(result, [&] { return sl::base26(view_of(text)); });
}

}  // extern "C"
