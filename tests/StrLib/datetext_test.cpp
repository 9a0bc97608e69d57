// Date texts: CheckDate under both date orders and the year-first order, with the current year
// fixed; the century window; and the two digit-group conversions with their "NIL" answer.
#include <gtest/gtest.h>

#include <string>

#include "StrLib/datetext.hpp"
#include "frame/settings.hpp"
#include "platform/codepage.hpp"

namespace tessel::strlib {
namespace {

constexpr int kYear = 2024;

struct DateCase {
  const char* text;
  bool expected;
};

void expect_dates(const FormatSettings& fs, int year, std::initializer_list<DateCase> cases) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" under " << fs.short_date_format << " in " << year);
    EXPECT_EQ(check_date(c.text, fs, year), c.expected);
  }
}

TEST(CheckDate, DayMonthYear) {
  expect_dates(day_month_year_settings('.', '/'), kYear,
               {
                   {"31/12/2005", true},
                   {" 31 / 12 / 2005 / ", true},  // blanks before numbers and separators
                   {"31/12/2005   ", true},
                   {"1/1", true},  // the current year
                   {"29/02/2000", true},
                   {"29/02/1900", false},  // not a leap year: divisible by 100
                   {"29/02/2004", true},
                   {"29/02/2005", false},
                   {"31/02/2005", false},
                   {"30/04/2005", true},
                   {"31/04/2005", false},
                   {"12/2005", false},  // month 2005
                   {"31/12/2005 10:00", false},
                   {"31-12-2005", false},  // not the date separator
                   {"", false},
                   {"   ", false},
                   {"1/1/", false},  // a separator after the second number asks for a third
                   {"1/", false},
                   {"/1/1", false},
                   {"1//1", false},
                   {"1/1/2005//", false},  // only one closing separator
                   {"1/1/2005/1", false},
                   {"1/1/12345", false},   // the fifth digit is left over
                   {"\t1/1/2005", false},  // blanks are spaces only
                   {"1/1/2005\t", false},
                   {"0/1/2005", false},
                   {"1/0/2005", false},
                   {"1/13/2005", false},
                   {"01/01/0005", true},  // four digits: the year 5
                   {"1/1/005", true},     // three digits: the year 5 too
                   {"1/1/0000", false},   // there is no year 0
                   {"1/1/0", true},       // one digit: the window makes it 2000
                   {"31/12/9999", true},
                   {"0031/0012/2005", true},  // leading zeros count as written digits only
                   {"1 Jan 2005", false},
                   {"1/1/2005 AD", false},
               });
}

TEST(CheckDate, MonthDayYear) {
  expect_dates(english_settings(), kYear,
               {
                   {"12/31/2005", true},
                   {"31/12/2005", false},
                   {"2/29", true},  // 2024 is a leap year
                   {"12/31", true},
                   {"13/1", false},
                   {"1/1/12345", false},
               });
}

TEST(CheckDate, YearMonthDayAndOtherSeparators) {
  FormatSettings ymd = english_settings();
  ymd.short_date_format = "yyyy-MM-dd";
  ymd.date_separator = '-';
  expect_dates(ymd, kYear,
               {
                   {"2005-12-31", true},
                   {"05-12-31", true},
                   {"31-12-2005", false},  // year 31, month 12, day 2005
                   {"12-31", true},        // two numbers: month and day, as month-day-year
                   {"31-12", false},
                   {"1/1/12345", false},
                   {"2005/12/31", false},
               });
  expect_dates(day_month_year_settings(',', '.'), kYear, {{"31.12.2005", true}, {"31/12/2005", false}});
}

TEST(CheckDate, TwoNumbersTakeTheCurrentYear) {
  const FormatSettings dmy = day_month_year_settings('.', '/');
  expect_dates(dmy, 2024, {{"29/2", true}});
  expect_dates(dmy, 2023, {{"29/2", false}});
  expect_dates(dmy, 2000, {{"29/2", true}});
  expect_dates(dmy, 2100, {{"29/2", false}});
}

TEST(CheckDate, DateOrderIsTheFirstOrderLetterOfTheFormat) {
  struct Case {
    const char* format;
    DateOrder expected;
  };
  const Case cases[] = {
      {"dd/MM/yyyy", DateOrder::day_month_year}, {"DD.MM.YYYY", DateOrder::day_month_year},
      {"M/d/yyyy", DateOrder::month_day_year},   {"MM-dd-yy", DateOrder::month_day_year},
      {"yyyy-MM-dd", DateOrder::year_month_day}, {"YY/MM/DD", DateOrder::year_month_day},
      {"ee/MM/dd", DateOrder::year_month_day},   {"gg E/M/d", DateOrder::year_month_day},
      {"", DateOrder::month_day_year},           {"/.-", DateOrder::month_day_year},
  };
  for (const Case& c : cases) EXPECT_EQ(date_order(c.format), c.expected) << c.format;
}

TEST(CheckDate, CenturyWindowStartsFiftyYearsBack) {
  struct Case {
    int year, current, expected;
  };
  const Case cases[] = {
      {30, 2024, 2030}, {74, 2024, 1974}, {73, 2024, 2073}, {0, 2024, 2000},  {99, 2024, 1999},
      {0, 2050, 2000},  {0, 2051, 2100},  {50, 2000, 1950}, {49, 2000, 2049}, {99, 2100, 2099},
  };
  for (const Case& c : cases) EXPECT_EQ(windowed_year(c.year, c.current), c.expected) << c.year << " in " << c.current;
  // The window decides whether "00" is the leap year 2000 or the plain year 2100.
  const FormatSettings dmy = day_month_year_settings('.', '/');
  expect_dates(dmy, 2050, {{"29/02/00", true}});
  expect_dates(dmy, 2051, {{"29/02/00", false}});
}

TEST(CheckDate, ReadsTheLibrarySettingsAndTheYearSource) {
  const FormatSettings old = replace_settings(day_month_year_settings(',', '/'));
  const YearSource old_source = replace_year_source([] { return 2023; });
  EXPECT_TRUE(check_date("31/12/2005"));
  EXPECT_FALSE(check_date("12/31/2005"));
  EXPECT_FALSE(check_date("29/2"));
  replace_year_source([] { return 2024; });
  EXPECT_TRUE(check_date("29/2"));
  replace_settings(english_settings());
  EXPECT_TRUE(check_date("12/31/2005"));
  EXPECT_FALSE(check_date("31/12/2005"));
  replace_year_source(old_source);
  replace_settings(old);
}

TEST(CheckDate, WithoutASourceTheYearIsTheLocalClock) {
  const YearSource old_source = replace_year_source(nullptr);
  EXPECT_EQ(current_year(), platform::local_year());
  EXPECT_GE(current_year(), 2024);
  EXPECT_LE(current_year(), 9999);
  replace_year_source(old_source);
}

struct FoxProCase {
  const char* text;
  const char* expected;
};

TEST(MDYToFoxPro, MonthDayYearBecomesYearMonthDay) {
  const FoxProCase cases[] = {
      {"03152005", "20050315"},
      {"3/15/2005", "NIL"},  // "3/" is not a number
      {"031520", "200315"},  // year 20
      {"0315", "NIL"},       // the year slice is empty
      {"03", "NIL"},
      {"", "NIL"},
      {" 3152005", "20050315"},     // a leading blank is allowed in a group
      {"0315 2005", "2000315"},     // the year group is " 200"
      {"13452005", "20051345"},     // no range test
      {"03150099", "990315"},       // a year below 1000 has fewer digits
      {"-1012005", "20056553501"},  // -1 taken as 65535
      {"0315-001", "655350315"},
      {"$F012005", "20051501"},     // the integer rule reads hexadecimal too
      {"03152005XYZ", "20050315"},  // positions after 8 are not read
      {"0315200", "2000315"},
      {"AB152005", "NIL"},
      {"0315ABCD", "NIL"},
      {"03 52005", "20050305"},  // the day group " 5"
      {"035 2005", "NIL"},       // the day group "5 ": nothing may follow the digits
  };
  for (const FoxProCase& c : cases) EXPECT_EQ(mdy_to_foxpro(c.text).view(), c.expected) << c.text;
}

TEST(PDFDateToFoxPro, DayMonthYearBecomesYearMonthDay) {
  const FoxProCase cases[] = {
      {"15032005", "20050315"}, {"03152005", "20051503"}, {"15.3.2005", "NIL"},
      {"150320", "200315"},     {"1503", "NIL"},          {"-1012005", "20050165535"},
  };
  for (const FoxProCase& c : cases) EXPECT_EQ(dmy_to_foxpro(c.text).view(), c.expected) << c.text;
}

}  // namespace
}  // namespace tessel::strlib
