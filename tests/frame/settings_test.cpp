// The formatting settings copy: read from the user's locale when the library loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frame/settings.hpp"
#include "platform/platform.hpp"

namespace tessel {
namespace {

// The suite runs a second time under a German locale (see tests/scripts/locale.cmake), with
// TESSEL_EXPECT_LOCALE=de_DE naming what the library must have read at load.
TEST(LoadedLocale, SettingsComeFromTheEnvironmentsLocale) {
  const char* expect = std::getenv("TESSEL_EXPECT_LOCALE");
  const FormatSettings& s = settings();
  if (expect && std::string(expect) == "de_DE") {
    EXPECT_EQ(s.decimal_separator, ',');
    EXPECT_EQ(s.date_separator, '.');
    // Day, month, year with "." between (the platforms differ on "dd.MM." versus "d.M.").
    EXPECT_EQ(s.short_date_format.front(), 'd');
    EXPECT_NE(s.short_date_format.find(".M"), std::string::npos);
    EXPECT_NE(s.short_date_format.find(".yy"), std::string::npos);
    EXPECT_EQ(s.long_month_names[0], "Januar");
  } else if (expect && std::string(expect) == "C") {
    EXPECT_EQ(s.decimal_separator, '.');
  } else {
    GTEST_SKIP() << "runs under a named locale only";
  }
}

TEST(LoadedLocale, ReplaceSettingsSwapsTheCopy) {
  FormatSettings dmy = day_month_year_settings(',', '/');
  FormatSettings old = replace_settings(dmy);
  EXPECT_EQ(settings().decimal_separator, ',');
  EXPECT_EQ(settings().short_date_format, "dd/MM/yyyy");
  replace_settings(old);
  EXPECT_EQ(settings().short_date_format, old.short_date_format);
}

}  // namespace
}  // namespace tessel
