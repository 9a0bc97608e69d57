// Exported navigation routines of CBase: thin wrappers over tessel::cbase.
#include "CBase/nav.hpp"
#include "frame/boundary.hpp"

namespace {
// A borrowed text as the zero-terminated key the engine takes (the empty text has no storage).
const char* key_of(TesselText t) { return t ? t : ""; }
}  // namespace

extern "C" {

TESSEL_API int32_t TESSEL_CALL dbfTop(TesselTable table) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::dbf_top(table); });
}

TESSEL_API int32_t TESSEL_CALL skip(TesselTable table, int32_t count) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::skip(table, count); });
}

TESSEL_API int32_t TESSEL_CALL seek(TesselTable table, TesselText key) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::seek(table, key_of(key)); });
}

TESSEL_API int32_t TESSEL_CALL seekNext(TesselTable table, TesselText key) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::seek_next(table, key_of(key)); });
}

TESSEL_API int32_t TESSEL_CALL dseek(TesselTable table, double key) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::dseek(table, key); });
}

TESSEL_API int32_t TESSEL_CALL dseekNext(TesselTable table, double key) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::cbase::dseek_next(table, key); });
}

}  // extern "C"
