// Exported header repair of a DBF table.
#include "DBFMaint/fixdbf.hpp"
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API void TESSEL_CALL FixCorruptDbf(TesselText file, uint8_t production_index) {
  tessel::guarded_void([&] { tessel::dbfmaint::fix_corrupt_dbf(tessel::view_of(file), production_index != 0); });
}

}  // extern "C"
