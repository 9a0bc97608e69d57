// Exported whole-table routines of DBFUtils: thin wrappers over tessel::dbfutils.
#include "DBFUtils/copy.hpp"
#include "frame/boundary.hpp"

using tessel::dbfutils::EngineText;

extern "C" {

// Entry points for whole-table jobs, each wrapping its table names as EngineText inside the
// guarded lambda. The two copy routines return nothing, so a refused new name goes unreported.
TESSEL_API void TESSEL_CALL CopyStru(TesselText source, TesselText target) {
  tessel::guarded_void([&] { tessel::dbfutils::copy_structure(EngineText::of(source), EngineText::of(target)); });
}

// 0 can also mean a partial append: records already added stay in the target.
TESSEL_API uint8_t TESSEL_CALL cbAppendFrom(TesselText source, TesselText target) {
  return tessel::guarded<uint8_t>(
      0, [&] { return tessel::dbfutils::append_from(EngineText::of(source), EngineText::of(target)); });
}

// The fallback is an error code because 0 is what a successful append returns.
TESSEL_API int32_t TESSEL_CALL AppendRecord(TesselTable source, TesselTable target) {
  return tessel::guarded<int32_t>(TESSEL_XB_E_MEMORY, [&] { return tessel::dbfutils::append_record(source, target); });
}

TESSEL_API void TESSEL_CALL CopyTable(TesselText source, TesselText target) {
  tessel::guarded_void([&] { tessel::dbfutils::copy_table(EngineText::of(source), EngineText::of(target)); });
}

TESSEL_API uint8_t TESSEL_CALL cbzap(TesselText table) {
  return tessel::guarded<uint8_t>(0, [&] { return tessel::dbfutils::zap(EngineText::of(table)); });
}

}  // extern "C"
