// The system-services seam: the millisecond tick count, giving up the processor, and the
// operating system's version record; sys_posix.cpp and sys_windows.cpp implement it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::sys {

// Milliseconds since the system started, as an unsigned 32-bit count that wraps after 2^32 ms.
uint32_t tick_count();

// Gives up the rest of the calling thread's time slice.
void yield_processor();

// The system's version record. Windows fills it from its version service; POSIX puts the
// kernel's release numbers (major.minor.patch) in major, minor and build, leaves the
// service-pack text empty and names the platform kPlatformPosix, which is none of Windows' own
// identifiers (0 Win32s, 1 Windows 9x, 2 Windows NT, 3 Windows CE).
struct OsVersion {
  uint32_t platform_id = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string service_pack;  // at most 128 characters
};

inline constexpr uint32_t kPlatformPosix = 0x100;
// The platform of a record the system would not give: no name applies to it either.
inline constexpr uint32_t kPlatformUnknown = 0xFFFFFFFF;
inline constexpr size_t kMaxServicePack = 128;

OsVersion os_version();

// The leading numbers of a kernel release text such as "6.1.0-18-amd64" into major, minor and
// build (0 where a number is missing; a number too large for 32 bits stops at 0xFFFFFFFF).
OsVersion release_numbers(std::string_view release);

}  // namespace tessel::sys
