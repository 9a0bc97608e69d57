// Windows half of the platform seam: the shared allocator through the module table, the user's
// locale settings, errors as structured exceptions.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "tessel/tessel.h"

namespace tessel::platform {

bool find_shared_allocator(mem::Allocator& out) {
  HMODULE h = GetModuleHandleA("tesselmm.dll");
  if (!h) return false;
  mem::Allocator a{};
  a.allocate = reinterpret_cast<decltype(a.allocate)>(reinterpret_cast<void*>(GetProcAddress(h, "TesselMemAlloc")));
  a.release = reinterpret_cast<decltype(a.release)>(reinterpret_cast<void*>(GetProcAddress(h, "TesselMemFree")));
  a.resize = reinterpret_cast<decltype(a.resize)>(reinterpret_cast<void*>(GetProcAddress(h, "TesselMemRealloc")));
  if (!a.allocate || !a.release || !a.resize) return false;
  out = a;
  return true;
}

namespace {
std::string locale_info(LCTYPE type) {
  char buf[128];
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  return n > 1 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
}
}  // namespace

FormatSettings read_locale_settings() {
  FormatSettings s;
  if (auto d = locale_info(LOCALE_SDECIMAL); d.size() == 1) s.decimal_separator = d[0];
  if (auto d = locale_info(LOCALE_SDATE); d.size() == 1) s.date_separator = d[0];
  if (auto f = locale_info(LOCALE_SSHORTDATE); !f.empty()) s.short_date_format = f;
  if (auto f = locale_info(LOCALE_STIMEFORMAT); !f.empty()) s.time_format = f;
  for (size_t i = 0; i < 12; ++i) {
    if (auto m = locale_info(LOCALE_SABBREVMONTHNAME1 + i); !m.empty()) s.short_month_names[i] = m;
    if (auto m = locale_info(LOCALE_SMONTHNAME1 + i); !m.empty()) s.long_month_names[i] = m;
  }
  return s;
}

void raise_error(const std::string& message) {
  // The message stays valid on this thread until its next error, so a handler's filter and the
  // code after it can both read it.
  static thread_local std::string last;
  last = message;
  ULONG_PTR args[1] = {reinterpret_cast<ULONG_PTR>(last.c_str())};
  RaiseException(TESSEL_EXCEPTION_CODE, 0, 1, args);
}

}  // namespace tessel::platform
