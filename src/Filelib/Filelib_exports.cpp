// Exported routines of the file family.
#include "Filelib/filelib.hpp"
#include "frame/boundary.hpp"

using tessel::view_of;

extern "C" {

TESSEL_API uint8_t TESSEL_CALL FileCopy(TesselText source, TesselText target) {
  return tessel::guarded<uint8_t>(0, [&] { return tessel::filelib::copy_file(view_of(source), view_of(target)); });
}

// A result of 1 does not prove that the folder exists, because access denied also counts as
// success.
TESSEL_API uint8_t TESSEL_CALL MakeDir(TesselText folder) {
  return tessel::guarded<uint8_t>(0, [&] { return tessel::filelib::make_dir(view_of(folder)); });
}

TESSEL_API void TESSEL_CALL GetTransDir(TesselText base, double date, TesselText* result) {
  // The folder name is a temporary string, hence the copy into a Text.
  tessel::yield_text(result, [&] { return tessel::Text::copy(tessel::filelib::transfer_folder(view_of(base), date)); });
}

// Cuts at the first dot, so "a.b\c.txt" gives "a".
TESSEL_API void TESSEL_CALL StripFileExt(TesselText file, TesselText* result) {
  tessel::yield_text(result, [&] { return tessel::Text::copy(tessel::filelib::strip_file_ext(view_of(file))); });
}

// With seconds at 0 or below the answer is 0 even if the file exists.
TESSEL_API uint8_t TESSEL_CALL WaitForFile(TesselText file, int32_t seconds) {
  return tessel::guarded<uint8_t>(0, [&] { return tessel::filelib::wait_for_file(view_of(file), seconds); });
}

}  // extern "C"
