// File helpers.
#include "Filelib/filelib.hpp"

#include <chrono>
#include <cmath>

#include "frame/settings.hpp"
#include "platform/fs.hpp"
#include "platform/sys.hpp"

namespace tessel::filelib {
namespace {

constexpr std::array<const char*, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day numbers of 0001-01-01 and of the day after 9999-12-31, counted from 1899-12-30.
constexpr double kFirstDay = -693593.0;
constexpr double kPastLastDay = 2958466.0;
// 1899-12-30 is day 0 of a DateTimeValue; 1970-01-01 is day 25569.
constexpr int kUnixEpochDay = 25569;

}  // namespace

std::string transfer_folder(std::string_view base, double date) {
  auto& names = settings().short_month_names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = kEnglishShortMonths[i];

  // The whole days count toward zero, so that -1.25 is 1899-12-29 06:00.
  if (!(date > kFirstDay - 1.0 && date < kPastLastDay)) return {};
  const auto days = static_cast<int>(std::trunc(date)) - kUnixEpochDay;
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(ymd.year());
  const unsigned month = static_cast<unsigned>(ymd.month());

  std::string folder(base);
  folder += '\\';
  folder += settings().short_month_names[month - 1];
  folder += static_cast<char>('0' + year % 100 / 10);
  folder += static_cast<char>('0' + year % 10);
  make_dir(folder);
  return folder;
}

bool copy_file(std::string_view source, std::string_view target) {
  const auto from = fs::NativePath::from(source);
  const auto to = fs::NativePath::from(target);
  return from && to && fs::copy_file(*from, *to);
}

bool make_dir(std::string_view folder) {
  const auto path = fs::NativePath::from(folder);
  if (!path) return false;
  const fs::Status s = fs::make_folder(*path);
  return s == fs::Status::ok || s == fs::Status::access_denied;
}

std::string_view strip_file_ext(std::string_view name) { return name.substr(0, name.find('.')); }

bool wait_for_file(std::string_view name, int32_t seconds) {
  const auto path = fs::NativePath::from(name);
  return wait_until_found(
      seconds, [] { return std::chrono::system_clock::now(); },
      [&] { return path && fs::find_first(*path, fs::EntryKind::file, false).has_value(); },
      [] { sys::yield_processor(); });
}

}  // namespace tessel::filelib
