// Day numbers and their YYYYMMDD texts (the civil-from-days arithmetic of the Gregorian calendar).
#include "xbase/util/date.hpp"

namespace tessel::xb {

namespace {
// Converts dates to day numbers and back, and both to and from eight-character text. parse_date8()
// passes its digits to day_number(), which refuses impossible dates with the help of month_days()
// and leap(); format_date8() goes the other way through date_of().
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}
}  // namespace

int32_t day_number(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > month_days(year, month)) return -1;
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end. For 2000-01-01, a = 1, y = 6799 and m = 10, giving 1 + 306 + 2481635 + 1699 -
  // 67 + 16 - 32045 = 2451545.
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

bool date_of(int32_t jdn, int* year, int* month, int* day) {
  if (jdn < kFirstDay || jdn > kLastDay) return false;
  int64_t a = int64_t{jdn} + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  *month = static_cast<int>(m + 3 - 12 * (m / 10));
  *year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return true;
}

int32_t whole_day(double jdn) {
  // Written as a negated test so that NaN fails it too. The upper bound admits times within the
  // last day: 5373484.75 gives 5373484.
  if (!(jdn >= kFirstDay && jdn < kLastDay + 1.0)) return 0;
  return static_cast<int32_t>(jdn);
}

int32_t parse_date8(std::string_view t) {
  bool blank = true;
  for (size_t i = 0; i < t.size() && i < 8; ++i)
    if (t[i] != ' ' && t[i] != 0) blank = false;
  // Blanks are settled before the length, so empty text gives 0 while "2024" gives -1. NUL bytes
  // count as blanks.
  if (blank) return 0;
  if (t.size() < 8) return -1;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (t[static_cast<size_t>(i)] < '0' || t[static_cast<size_t>(i)] > '9') return -1;
    v[i] = t[static_cast<size_t>(i)] - '0';
  }
  return day_number(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

void format_date8(int32_t jdn, char out[8]) {
  int y, m, d;
  if (!date_of(jdn, &y, &m, &d)) {
    for (int i = 0; i < 8; ++i) out[i] = ' ';
    return;
  }
  out[0] = static_cast<char>('0' + y / 1000);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  out[2] = static_cast<char>('0' + y / 10 % 10);
  out[3] = static_cast<char>('0' + y % 10);
  out[4] = static_cast<char>('0' + m / 10);
  out[5] = static_cast<char>('0' + m % 10);
  out[6] = static_cast<char>('0' + d / 10);
  out[7] = static_cast<char>('0' + d % 10);
}

}  // namespace tessel::xb
