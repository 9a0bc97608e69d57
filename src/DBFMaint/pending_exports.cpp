// Table routines whose behaviour arrives with the table issues: until then each returns the
// neutral value of its kind and touches nothing.
#include "frame/boundary.hpp"

extern "C" {


}  // extern "C"
