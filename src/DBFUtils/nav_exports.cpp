// Exported lookups of DBFUtils: thin wrappers over tessel::dbfutils.
#include "DBFUtils/nav.hpp"
#include "frame/boundary.hpp"

namespace {
// A borrowed text as a zero-terminated string (the empty text has no storage).
const char* c_str_of(TesselText t) { return t ? t : ""; }
}  // namespace

extern "C" {

TESSEL_API int32_t TESSEL_CALL mSeek(TesselTable table, TesselText key) {
  return tessel::guarded<int32_t>(-1, [&] { return tessel::dbfutils::m_seek(table, c_str_of(key)); });
}

TESSEL_API int32_t TESSEL_CALL FindDate(TesselText date, TesselTable* table, TesselText tag) {
  return tessel::guarded<int32_t>(-1,
                                  [&] { return tessel::dbfutils::find_date(c_str_of(date), table, c_str_of(tag)); });
}

}  // extern "C"
