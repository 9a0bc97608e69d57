// The formatting settings copy and its load-time initialisation from the user's locale.
#include "frame/settings.hpp"

#include <array>
#include <atomic>
#include <mutex>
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

namespace {
std::atomic<bool> g_english_months{false};
std::mutex g_english_months_lock;
constexpr std::array<const char*, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

void use_english_short_month_names() {
  if (g_english_months.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(g_english_months_lock);
  if (g_english_months.load(std::memory_order_relaxed)) return;
  auto& names = storage().short_month_names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = kEnglishShortMonths[i];
  g_english_months.store(true, std::memory_order_release);
}

FormatSettings replace_settings(FormatSettings s) {
  std::swap(storage(), s);
  g_english_months.store(false, std::memory_order_release);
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
