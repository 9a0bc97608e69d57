// The portable part of the system-services seam: reading a kernel release text's numbers.
#include "platform/sys.hpp"

namespace tessel::sys {

OsVersion release_numbers(std::string_view release) {
  OsVersion v;
  v.platform_id = kPlatformPosix;
  uint32_t* parts[3] = {&v.major, &v.minor, &v.build};
  size_t i = 0;
  for (uint32_t* part : parts) {
    if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
    uint64_t n = 0;
    for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i) {
      n = n * 10 + static_cast<uint64_t>(release[i] - '0');
      if (n > UINT32_MAX) n = UINT32_MAX;
    }
    *part = static_cast<uint32_t>(n);
    if (i >= release.size() || release[i] != '.') break;
    ++i;
  }
  return v;
}

}  // namespace tessel::sys
