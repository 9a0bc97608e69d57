// The exported atoi. Its name is the C library's, so it cannot be declared as atoi beside
// <cstdlib> (which the C++ headers bring in): the definition has a name of its own and takes the
// exported symbol name from an asm label ("_atoi@4" in the 32-bit Windows build, which the
// module-definition file exports undecorated as "atoi", number 5). Nothing in the library calls
// ::atoi, so no call inside it can land here by that name.
//
// In ELF modules it is exported as atoi@TESSEL_1.0, a version that is not the default: a host
// linked with -ltessel whose code calls atoi keeps the C library's, and reaches ours only by
// asking for the version (dlvsym, or tessel_atoi of tessel.h).
#include "StrLib/strlib.hpp"
#include "frame/boundary.hpp"

#define TESSEL_ATOI_SYMBOL TESSEL_OWN_SYMBOL_NAME("tessel_export_atoi", "atoi", 4)

extern "C" {

TESSEL_API int32_t TESSEL_CALL tessel_export_atoi(TesselText text) __asm__(TESSEL_ATOI_SYMBOL);
TESSEL_ELF_SYMVER(TESSEL_ATOI_SYMBOL, "atoi@TESSEL_1.0")

TESSEL_API int32_t TESSEL_CALL tessel_export_atoi(TesselText text) {
  return tessel::guarded(int32_t{0}, [&] { return tessel::strlib::int_or_zero(tessel::view_of(text)); });
}

}  // extern "C"
