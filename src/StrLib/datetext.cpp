// Date texts: CheckDate's scanner and the two digit-group conversions.
#include "StrLib/datetext.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

#include "StrLib/convert.hpp"
#include "StrLib/slice.hpp"
#include "frame/calendar.hpp"
#include "platform/codepage.hpp"

namespace tessel::strlib {
namespace {

// ---- the current year ----------------------------------------------------------------------

std::atomic<YearSource> g_year_source{nullptr};

// ---- CheckDate -----------------------------------------------------------------------------

// Years written with this many digits or fewer are placed in the century window.
constexpr int kShortYearDigits = 2;
// The window: the hundred years that begin this many years before the current year.
constexpr int kCenturyWindow = 50;

// A cursor over the text with the three steps of the scanner. Blanks are spaces only.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  struct Number {
    int value;
    int digits;  // every digit read, leading zeros included
  };

  // Blanks, then a run of digits read while the value is below 1000: so at most four
  // significant digits, and a fifth digit is left for the next step.
  std::optional<Number> number() {
    skip_blanks();
    size_t i = pos_;
    int value = 0;
    while (i < text_.size() && is_digit(text_[i]) && value < 1000) {
      value = value * 10 + (text_[i] - '0');
      ++i;
    }
    if (i == pos_) return std::nullopt;
    Number n{value, static_cast<int>(i - pos_)};
    pos_ = i;
    return n;
  }

  // Blanks, then the character c if it is next.
  bool character(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  bool at_end() const { return pos_ == text_.size(); }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  size_t pos_ = 0;
};

// ---- the digit-group conversions --------------------------------------------------------

// The three 16-bit groups (first, second, year) of positions 1-2, 3-4 and 5-8, converted in
// this order; nothing when one of them is not a number.
struct Groups {
  uint16_t first, second, year;
};

std::optional<Groups> read_groups(std::string_view text) {
  const auto first = parse_int32(slice(text, 1, 2));
  if (!first) return std::nullopt;
  const auto second = parse_int32(slice(text, 3, 2));
  if (!second) return std::nullopt;
  const auto year = parse_int32(slice(text, 5, 4));
  if (!year) return std::nullopt;
  // Held as unsigned 16-bit numbers: a negative value is taken modulo 65536.
  return Groups{static_cast<uint16_t>(*first), static_cast<uint16_t>(*second), static_cast<uint16_t>(*year)};
}

// Appends the decimal digits of v, at least `min_digits` of them.
char* put_decimal(char* out, unsigned v, int min_digits) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < min_digits; ++i) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

Text yyyymmdd(uint16_t year, uint16_t month, uint16_t day) {
  char buf[16];  // at most 5 + 5 + 5 digits
  char* end = put_decimal(buf, year, 1);
  end = put_decimal(end, month, 2);
  end = put_decimal(end, day, 2);
  return Text::copy(std::string_view(buf, static_cast<size_t>(end - buf)));
}

constexpr std::string_view kNotANumber = "NIL";

}  // namespace

int windowed_year(int year, int current) {
  const int base = current - kCenturyWindow;
  const int century = (base >= 0 ? base / 100 : (base - 99) / 100) * 100;  // rounded down
  year += century;
  if (year < base) year += 100;
  return year;
}

YearSource replace_year_source(YearSource source) { return g_year_source.exchange(source); }

int current_year() {
  const YearSource source = g_year_source.load();
  return source ? source() : platform::local_year();
}

DateOrder date_order(std::string_view format) {
  for (char c : format) {
    switch (c) {
      case 'D':
      case 'd': return DateOrder::day_month_year;
      case 'M':
      case 'm': return DateOrder::month_day_year;
      case 'Y':
      case 'y':
      case 'E':
      case 'e': return DateOrder::year_month_day;
      default: break;
    }
  }
  return DateOrder::month_day_year;
}

bool check_date(std::string_view text, const FormatSettings& fs, int current) {
  const DateOrder order = date_order(fs.short_date_format);
  const char sep = fs.date_separator;
  DateScanner scan(text);

  const auto n1 = scan.number();
  if (!n1 || !scan.character(sep)) return false;
  const auto n2 = scan.number();
  if (!n2) return false;

  int y = 0, m = 0, d = 0;
  if (scan.character(sep)) {
    // A separator after the second number always asks for a third.
    const auto n3 = scan.number();
    if (!n3) return false;
    DateScanner::Number year{};
    switch (order) {
      case DateOrder::month_day_year:
        year = *n3;
        m = n1->value;
        d = n2->value;
        break;
      case DateOrder::day_month_year:
        year = *n3;
        m = n2->value;
        d = n1->value;
        break;
      case DateOrder::year_month_day:
        year = *n1;
        m = n2->value;
        d = n3->value;
        break;
    }
    y = year.digits <= kShortYearDigits ? windowed_year(year.value, current) : year.value;
    scan.character(sep);  // one closing separator is allowed
  } else {
    y = current;
    if (order == DateOrder::day_month_year) {
      d = n1->value;
      m = n2->value;
    } else {
      m = n1->value;
      d = n2->value;
    }
  }
  scan.skip_blanks();
  return scan.at_end() && calendar::day_number(y, m, d).has_value();
}

bool check_date(std::string_view text) { return check_date(text, settings(), current_year()); }

Text mdy_to_foxpro(std::string_view text) {
  const auto g = read_groups(text);
  if (!g) return Text::copy(kNotANumber);
  return yyyymmdd(g->year, g->first, g->second);
}

Text dmy_to_foxpro(std::string_view text) {
  const auto g = read_groups(text);
  if (!g) return Text::copy(kNotANumber);
  return yyyymmdd(g->year, g->second, g->first);
}

}  // namespace tessel::strlib
