// POSIX half of the platform seam: the shared allocator through the dynamic loader, the locale
// through newlocale and nl_langinfo_l, errors as C++ exceptions or through a host's error hook.
#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdlib>

#include "platform/platform.hpp"
#include "tessel/tessel.hpp"

namespace tessel::platform {

bool find_shared_allocator(mem::Allocator& out) {
  // The module is already loaded (the library imports from it); RTLD_NOLOAD never loads it anew.
  // It is found under its soname (libtesselmm.so.1), the one name an installation always has.
  void* h = dlopen(TESSEL_MM_SONAME, RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  mem::Allocator a{};
  a.allocate = reinterpret_cast<decltype(a.allocate)>(dlsym(h, "TesselMemAlloc"));
  a.release = reinterpret_cast<decltype(a.release)>(dlsym(h, "TesselMemFree"));
  a.resize = reinterpret_cast<decltype(a.resize)>(dlsym(h, "TesselMemRealloc"));
  dlclose(h);  // drops only the reference RTLD_NOLOAD took
  if (!a.allocate || !a.release || !a.resize) return false;
  out = a;
  return true;
}

namespace {

// strftime's date conversions in the platform-neutral letters of the settings.
std::string date_format_from_strftime(const char* f) {
  std::string out;
  for (; *f; ++f) {
    if (*f != '%') {
      out += *f;
      continue;
    }
    ++f;
    if (*f == 'E' || *f == 'O') ++f;  // alternative-digit modifiers
    switch (*f) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'b':
      case 'h': out += "MMM"; break;
      case 'B': out += "MMMM"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      case '\0': return out;
      default: break;  // weekday names and the like carry no date order
    }
  }
  return out;
}

std::string time_format_from_strftime(const char* f) {
  std::string out;
  for (; *f; ++f) {
    if (*f != '%') {
      out += *f;
      continue;
    }
    ++f;
    switch (*f) {
      case 'H': out += "HH"; break;
      case 'I': out += "hh"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p': out += "tt"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'R': out += "HH:mm"; break;
      case 'r': out += "hh:mm:ss tt"; break;
      case '\0': return out;
      default: break;
    }
  }
  return out;
}

}  // namespace

FormatSettings read_locale_settings() {
  FormatSettings s;
  // An empty name takes the categories from LC_ALL, LC_xxx and LANG, as setlocale(.., "") would.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return s;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  if (radix && radix[0] && !radix[1]) s.decimal_separator = radix[0];
  if (const char* df = nl_langinfo_l(D_FMT, loc); df && *df) {
    s.short_date_format = date_format_from_strftime(df);
    for (char c : s.short_date_format) {
      if (c != 'd' && c != 'M' && c != 'y') {
        s.date_separator = c;
        break;
      }
    }
  }
  if (const char* tf = nl_langinfo_l(T_FMT, loc); tf && *tf) s.time_format = time_format_from_strftime(tf);
  static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                   MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  for (size_t i = 0; i < 12; ++i) {
    if (const char* m = nl_langinfo_l(kAbMon[i], loc); m && *m) s.short_month_names[i] = m;
    if (const char* m = nl_langinfo_l(kMon[i], loc); m && *m) s.long_month_names[i] = m;
  }
  freelocale(loc);
  return s;
}

namespace {
std::atomic<ErrorHook> g_error_hook{nullptr};
}  // namespace

ErrorHook set_error_hook(ErrorHook hook) { return g_error_hook.exchange(hook); }

void raise_error(const std::string& message) {
  ErrorHook hook = g_error_hook.load();
  // A program's own hook is looked for at each error, as the dialog hook is at each message.
  if (!hook) hook = reinterpret_cast<ErrorHook>(dlsym(RTLD_DEFAULT, "TesselErrorHook"));
  if (!hook) throw tessel::Error(message);
  hook(message.c_str());
}

}  // namespace tessel::platform
