// The day before a date.
#include "Syslib/yesterday.hpp"

#include <cmath>

namespace tessel::syslib {

double yesterday(double date) { return std::trunc(date) - 1.0; }

}  // namespace tessel::syslib
