// System information and waiting.
#include "Syslib/syslib.hpp"

#include <algorithm>
#include <cstdio>

#include "Syslib/file_version.hpp"
#include "platform/fs.hpp"

namespace tessel::syslib {

// Hands over the tick reader itself, not one reading, because delay_on calls it again on each turn
// of its loop.
void delay(int32_t seconds) { delay_on(seconds, sys::tick_count); }

std::string os_version_text(const sys::OsVersion& v) {
  // Three signed 32-bit numbers take at most 11 characters each; with two dots, the blank and the
  // terminator that is 37, so 40 bytes cannot truncate.
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "%d.%d.%d ", static_cast<int32_t>(v.major), static_cast<int32_t>(v.minor),
                static_cast<int32_t>(v.build));
  // The service-pack text ends at its first zero byte and holds at most 128 characters.
  std::string_view sp = v.service_pack;
  // Without a zero byte find gives npos, so the minimum is the cap, and substr stops at the text's
  // own end if that comes sooner.
  sp = sp.substr(0, std::min(sp.find('\0'), sys::kMaxServicePack));
  return std::string(numbers).append(sp);
}

std::string os_name(const sys::OsVersion& v) {
  constexpr uint32_t kWin32s = 0, kWindows9x = 1, kWindowsNt = 2;
  switch (v.platform_id) {
    case kWin32s: return "Win32s";
    case kWindows9x:
      // Only the minor number is tested on this platform.
      if (v.minor == 0) return "Windows 95";
      if (v.minor == 10) return "Windows 98";
      if (v.minor == 90) return "Windows ME";
      break;
    case kWindowsNt:
      if (v.major == 3) return "Windows NT 3.51";
      if (v.major == 4) return "Windows NT 4.0";
      if (v.major == 5) return v.minor == 0 ? "Windows 2000" : "Windows XP";
      break;
    default: break;
  }
  return "Unknown";
}

std::string file_version_text(std::string_view file) {
  const auto path = fs::NativePath::from(file);
  // An unconvertible path gives the same empty text as a missing version.
  if (!path) return {};
  const auto v = read_file_version(*path);
  return v ? version_text(*v) : std::string();
}

}  // namespace tessel::syslib
