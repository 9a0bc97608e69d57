// The formatting settings copy and its load-time initialisation from the user's locale.
#include "frame/settings.hpp"

#include <utility>

#include "platform/platform.hpp"

namespace tessel {
namespace {
FormatSettings& storage() {
  static FormatSettings s = platform::read_locale_settings();
  return s;
}
// Read at load, not at first use, so that every routine sees the locale the library loaded under.
struct Loader {
  Loader() { storage(); }
} g_loader;
}  // namespace

FormatSettings& settings() { return storage(); }

FormatSettings replace_settings(FormatSettings s) {
  std::swap(storage(), s);
  return s;
}

FormatSettings english_settings() { return FormatSettings{}; }

FormatSettings day_month_year_settings(char decimal, char date_sep) {
  FormatSettings s;
  s.decimal_separator = decimal;
  s.date_separator = date_sep;
  s.short_date_format = std::string("dd") + date_sep + "MM" + date_sep + "yyyy";
  s.time_format = "HH:mm:ss";
  return s;
}

}  // namespace tessel
