// Calendar arithmetic for the date and time field encodings.
#include "DBFUtils/datetime.hpp"

#include "platform/clock.hpp"

#include <cmath>
#include <cstdio>

namespace tessel::dbfutils {
namespace {

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

std::optional<double> time_fraction(int64_t hour, int64_t minute, int64_t second, int64_t ms) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || ms < 0 || ms >= 1000)
    return std::nullopt;
  return static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000 + ms) / kMsPerDay;
}

DateTimeParts split(double value) {
  DateTimeParts p;
  // Values beyond about 10^14 days have no millisecond resolution left and no calendar date the
  // encodings can hold: they are clamped so that the arithmetic stays defined.
  long double total = std::nearbyint(static_cast<long double>(value) * kMsPerDay);
  if (!(total == total)) total = 0;  // not a number
  const long double kLimit = 9.0e18L;
  if (total > kLimit) total = kLimit;
  if (total < -kLimit) total = -kLimit;
  const auto ms = static_cast<int64_t>(total);
  const int64_t days = ms / kMsPerDay;  // truncates toward zero
  int64_t of_day = (ms < 0 ? -ms : ms) % kMsPerDay;
  const calendar::CivilDate c = calendar::civil_date(days);
  p.year = c.year;
  p.month = c.month;
  p.day = c.day;
  p.hour = static_cast<int>(of_day / 3600000);
  of_day %= 3600000;
  p.minute = static_cast<int>(of_day / 60000);
  of_day %= 60000;
  p.second = static_cast<int>(of_day / 1000);
  p.millisecond = static_cast<int>(of_day % 1000);
  return p;
}

std::string date_text(double value) {
  DateTimeParts p = split(value);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld%02d%02d", static_cast<long long>(p.year), p.month, p.day);
  return buf;
}

std::string datetime_text(double value) {
  DateTimeParts p = split(value);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld%02d%02d%02d:%02d:%02d", static_cast<long long>(p.year), p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

double today() {
  platform::LocalTime now = platform::local_now();
  return static_cast<double>(day_number(now.year, now.month, now.day).value_or(0));
}

}  // namespace tessel::dbfutils
