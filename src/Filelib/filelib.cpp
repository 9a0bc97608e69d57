// File helpers.
#include "Filelib/filelib.hpp"

#include <cmath>

#include "frame/calendar.hpp"
#include "frame/settings.hpp"
#include "platform/fs.hpp"
#include "platform/sys.hpp"

namespace tessel::filelib {
namespace {

constexpr std::array<const char*, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string transfer_folder(std::string_view base, double date) {
  // The library's month names become English for every later formatting; the folder's name is
  // built from the English names themselves, not read back from the settings.
  use_english_short_month_names();

  // The whole days count toward zero, so that -1.25 is 1899-12-29 06:00.
  if (!(date > calendar::kFirstDay - 1.0 && date < calendar::kLastDay + 1.0)) return {};
  const calendar::CivilDate c = calendar::civil_date(static_cast<int64_t>(std::trunc(date)));
  const auto year = static_cast<int>(c.year);
  const auto month = static_cast<unsigned>(c.month);

  std::string folder(base);
  folder += '\\';
  folder += kEnglishShortMonths[month - 1];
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
