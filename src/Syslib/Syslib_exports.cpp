// Exported routines of the system family.
#include "Syslib/syslib.hpp"
#include "frame/boundary.hpp"

extern "C" {

// The count is passed on unchanged, zero and negative values included, so any range rule has to
// live in syslib::delay.
TESSEL_API void TESSEL_CALL delay(int32_t seconds) {
  tessel::guarded_void([&] { tessel::syslib::delay(seconds); });
}

TESSEL_API void TESSEL_CALL GetFileVersion(TesselText file, TesselText* result) {
  // Viewing the argument, reading the version and copying the text all happen inside the callable,
  // so yield_text encloses every step that can fail.
  tessel::yield_text(result,
                     [&] { return tessel::Text::copy(tessel::syslib::file_version_text(tessel::view_of(file))); });
}

TESSEL_API void TESSEL_CALL GetOSVersion(TesselText* result) {
  tessel::yield_text(result,
                     [] { return tessel::Text::copy(tessel::syslib::os_version_text(tessel::sys::os_version())); });
}

// Starts from the same os_version() call as GetOSVersion, so a change to that query affects both
// exports.
TESSEL_API void TESSEL_CALL GetOSName(TesselText* result) {
  tessel::yield_text(result, [] { return tessel::Text::copy(tessel::syslib::os_name(tessel::sys::os_version())); });
}

}  // extern "C"
