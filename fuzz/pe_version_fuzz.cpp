// Fuzzes the PE version-resource reader with whole files held in memory. Saved inputs:
// fuzz/corpus/pe_version/ (small PE images, good and damaged).
#include <cstddef>
#include <cstdint>
#include <span>

#include "Syslib/pe_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto v = tessel::syslib::pe_file_version(std::span<const uint8_t>(data, size));
  if (v) (void)tessel::syslib::version_text(*v);
  return 0;
}
