// Exported routines of the frame.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API void TESSEL_CALL DLLVersion(TesselText* result) {
  // A counted copy: a result never points into the library's image.
  tessel::yield_text(result, [] { return tessel::Text::copy("1.0.0"); });
}

}  // extern "C"
