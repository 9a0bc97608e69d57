// The library's own copy of the locale's formatting settings, read once when the library is
// loaded. Date and number conversions read it; GetTransDir changes the short month names, once.
#pragma once

#include <array>
#include <string>

namespace tessel {

struct FormatSettings {
  char decimal_separator = '.';
  char date_separator = '/';
  std::string short_date_format = "M/d/yyyy";  // letters d, M, y as the platform writes them
  std::string time_format = "h:mm:ss tt";
  std::array<std::string, 12> short_month_names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> long_month_names{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
};

// The settings in force (read at load).
FormatSettings& settings();

// Sets the short month names of the settings in force to the English ones. Only the first call
// writes them (under a lock); every later one sees a flag and returns, so that threads calling
// it at once write nothing that another reads.
void use_english_short_month_names();

// Test seam: replaces the settings and returns the old ones (the next
// use_english_short_month_names writes again). Not for use while routines run on other threads.
FormatSettings replace_settings(FormatSettings s);

// Two common forms for tests: English month-day-year with "." decimals, or day-month-year.
FormatSettings english_settings();                                    // M/d/yyyy, "/", "."
FormatSettings day_month_year_settings(char decimal, char date_sep);  // dd/MM/yyyy style

}  // namespace tessel
