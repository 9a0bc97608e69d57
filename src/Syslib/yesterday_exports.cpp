// Exported wrapper of Yesterday.
#include "Syslib/yesterday.hpp"
#include "frame/boundary.hpp"

extern "C" {

TESSEL_API double TESSEL_CALL Yesterday(double date) {
  return tessel::guarded<double>(0.0, [&] { return tessel::syslib::yesterday(date); });
}

}  // extern "C"
