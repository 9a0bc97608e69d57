// Calendar arithmetic for the date and time field encodings.
#include "DBFUtils/datetime.hpp"

#include "platform/clock.hpp"

#include <cmath>
#include <cstdio>

namespace tessel::dbfutils {
namespace {

constexpr int64_t kMsPerDay = 86400000;

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int64_t y, int64_t m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back (the era-based method).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

const int64_t kEpoch = days_from_civil(1899, 12, 30);

}  // namespace

std::optional<int64_t> day_number(int64_t year, int64_t month, int64_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > month_length(year, month))
    return std::nullopt;
  return days_from_civil(year, month, day) - kEpoch;
}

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
  civil_from_days(days + kEpoch, p.year, p.month, p.day);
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
  std::snprintf(buf, sizeof buf, "%lld%02d%02d%02d:%02d:%02d", static_cast<long long>(p.year), p.month, p.day,
                p.hour, p.minute, p.second);
  return buf;
}

double today() {
  platform::LocalTime now = platform::local_now();
  return static_cast<double>(day_number(now.year, now.month, now.day).value_or(0));
}

}  // namespace tessel::dbfutils
