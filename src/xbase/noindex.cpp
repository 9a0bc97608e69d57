// The table side's stand-ins for everything an index provides, until the index part replaces
// this file: tables open and are created without a production index, seeks find nothing
// (TESSEL_XB_NOT_FOUND: no tag is selected), d4tag and d4index give 0 and creating an index
// gives TESSEL_XB_E_UNSUPPORTED.
#include "xbase/capi.hpp"
#include "xbase/capi_util.hpp"
#include "xbase/table_hooks.hpp"

namespace tessel::xb {

Status open_production_index(Table&) { return {}; }

Status create_production_index(Table&, const TesselTagInfo*) { return {}; }

}  // namespace tessel::xb

namespace tessel::xb::capi {

namespace {
int32_t no_seek(TesselTable t) {
  Table* p = table_of(t);
  return p ? note(*p, Code::kNotFound) : TESSEL_XB_E_HANDLE;
}
}  // namespace

int32_t d4seek(TesselTable t, const char*) { return no_seek(t); }
int32_t d4seekNext(TesselTable t, const char*) { return no_seek(t); }
int32_t d4seekDouble(TesselTable t, double) { return no_seek(t); }
int32_t d4seekNextDouble(TesselTable t, double) { return no_seek(t); }

TesselTag d4tag(TesselTable t, const char*) {
  Table* p = table_of(t);
  if (p) note(*p, engine_of(*p).settings().err_tag_name ? Status(Code::kIndex) : Status());
  return 0;
}

int32_t d4tagSelectP(TesselTable t, TesselTag tag) {
  Table* p = table_of(t);
  if (!p) return TESSEL_XB_E_HANDLE;
  return note(*p, tag == 0 ? Status() : Status(Code::kBadHandle));
}

TesselIndex d4index(TesselTable t, const char*) {
  Table* p = table_of(t);
  if (p) note(*p, Status());
  return 0;
}

TesselTag i4tag(TesselIndex, const char*) { return 0; }
int32_t i4tagAdd(TesselIndex, const TesselTagInfo*) { return TESSEL_XB_E_HANDLE; }

TesselIndex i4create(TesselTable t, const char*, const TesselTagInfo*) {
  Table* p = table_of(t);
  if (p) note(*p, Code::kUnsupported);
  return 0;
}

TesselTagInfo* i4tagInfo(TesselIndex) { return nullptr; }

}  // namespace tessel::xb::capi
