// The registration of a host's error hook, exported on POSIX only (Windows hosts catch the
// structured exception). It is not one of the routines of the export table; the version script
// names it beside them.
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API TesselErrorHookFn TESSEL_CALL TesselSetErrorHook(TesselErrorHookFn hook) {
  return tessel::platform::set_error_hook(hook);
}

}  // extern "C"
