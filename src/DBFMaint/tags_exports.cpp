// Exported index routines of DBFMaint: thin wrappers over tessel::dbfmaint.
#include "DBFMaint/tags.hpp"
#include "frame/boundary.hpp"

using tessel::dbfutils::EngineText;

extern "C" {

// Entry points for production-index work: each wraps the table name as EngineText inside the
// guarded lambda and passes the engine and tag list on unchanged.
TESSEL_API uint8_t TESSEL_CALL CreateIndex(TesselEngine engine, TesselText table, const TesselTagInfo* tags) {
  return tessel::guarded<uint8_t>(0,
                                  [&] { return tessel::dbfmaint::create_index(engine, EngineText::of(table), tags); });
}

// Returns nothing, so a table that did not open looks like a finished job.
TESSEL_API void TESSEL_CALL CheckForTag(TesselEngine engine, TesselText table, const TesselTagInfo* tags) {
  tessel::guarded_void([&] { tessel::dbfmaint::check_for_tag(engine, EngineText::of(table), tags); });
}

}  // extern "C"
