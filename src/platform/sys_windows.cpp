// Windows half of the system-services seam: GetTickCount, Sleep(0) and GetVersionExA.
#include <windows.h>

#include <cstring>

#include "platform/sys.hpp"

namespace tessel::sys {

uint32_t tick_count() { return GetTickCount(); }

void yield_processor() { Sleep(0); }

OsVersion os_version() {
  OsVersion v;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    v.platform_id = kPlatformUnknown;
    return v;
  }
  v.platform_id = info.dwPlatformId;
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  v.build = info.dwBuildNumber;
  // The service-pack text ends at its first zero byte, and within the record in any case.
  v.service_pack.assign(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
  return v;
}

}  // namespace tessel::sys
