// Command-line values: integers, numbers, dates and texts as the routines take them, and the
// options of the subcommands.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli.hpp"
#include "codec.hpp"
#include "tessel/tesselxb.h"

namespace tessel_cli {
namespace {

// Dates go through the engine's own day numbers (Julian day numbers): 1899-12-30, day 0 of a
// DateTimeValue, is Julian day 2415019.
constexpr int64_t kDateTimeEpochJulian = 2415019;
constexpr int64_t kMillisecondsPerDay = 86400000;

// Reads exactly n digits starting at `at`. On false, value may hold a partly read number, so
// callers use it only after true. The callers here ask for 4 digits at most, far from overflowing
// value.
bool digits(std::string_view s, size_t at, size_t n, int64_t& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

[[noreturn]] void output_failed() {
  // Copied before anything else runs, since building the strings below may change errno.
  const int error = errno;
  // Both callers clear errno before their stdio call, so 0 here means the failure came with no
  // reason of its own.
  std::string why = error != 0 ? std::strerror(error) : "write error";
  fail(kFailed, "the output could not be written: " + why);
}

}  // namespace

// Success only means that stdio took the bytes. They may still sit in its buffer, so a full disk
// can first show in flush_out.
void put_out(std::string_view bytes) {
  if (bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) output_failed();
}

void flush_out() {
  errno = 0;
  // ferror also catches an error left by an earlier write, which fflush alone would not report
  // once nothing is pending.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed();
}

int64_t parse_integer(std::string_view what, std::string_view text, int64_t low, int64_t high) {
  std::string_view s = text;
  // from_chars takes a leading minus but no plus, so one plus is dropped first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test refuses trailing characters: "12a" parses as 12 but stops short of the end.
  // Overflow is reported through ec, so v is sound when it meets the inclusive bounds below.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    usage_error("bad " + std::string(what) + ": " + quoted(text) + " is not a whole number");
  if (v < low || v > high)
    usage_error("bad " + std::string(what) + ": " + quoted(text) + " is outside " + std::to_string(low) + " to " +
                std::to_string(high));
  return v;
}

// from_chars ignores the locale, so the decimal sign is a point on every system.
double parse_double(std::string_view what, std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    usage_error("bad " + std::string(what) + ": " + quoted(text) + " is not a number");
  return v;
}

// Takes a date alone, or with HH:MM or HH:MM:SS after a T or a space, so only lengths 10, 16 and
// 19 pass. 1900-01-01 12:00 is Julian day 2415021, hence day 2, and gives 2.5.
double parse_date(std::string_view what, std::string_view text) {
  int64_t y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  // The length test must come first: it makes the reads of text[4] and text[7] valid.
  bool ok = text.size() >= 10 && digits(text, 0, 4, y) && text[4] == '-' && digits(text, 5, 2, m) && text[7] == '-' &&
            digits(text, 8, 2, d);
  int32_t julian = 0;
  if (ok) {
    const std::string date8 =
        std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
    julian = date4long(date8.c_str());  // -1 for a date that is not valid, 0 never here
    ok = julian > 0;
  }
  if (ok && text.size() > 10) {
    // The order matters here too: text[13] is read only once the length is known to be at least
    // 16.
    ok = (text[10] == 'T' || text[10] == ' ') && digits(text, 11, 2, hh) && text.size() >= 16 && text[13] == ':' &&
         digits(text, 14, 2, mm) && hh <= 23 && mm <= 59;
    if (ok && text.size() > 16) ok = text.size() == 19 && text[16] == ':' && digits(text, 17, 2, ss) && ss <= 59;
  }
  if (!ok) usage_error("bad " + std::string(what) + ": " + quoted(text) + " is not a date (YYYY-MM-DD)");
  const int64_t day = julian - kDateTimeEpochJulian;
  const double fraction = static_cast<double>(hh * 3600 + mm * 60 + ss) / 86400.0;
  // Days count toward zero from day 0 and the time of day is always added away from it, so
  // noon of 1899-12-29 is -1.5.
  return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

// The way back from parse_date: -1.5 splits into day -1 and half a day, and prints as 1899-12-29
// 12:00:00. What cannot be shown as a date is printed as a plain number.
std::string format_date(double value) {
  // The limit keeps the casts below in range, and it cuts off no printable date: 9999-12-31 is day
  // 2958465.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return format_double(value);
  int64_t day = static_cast<int64_t>(std::trunc(value));
  int64_t ms = std::llround(std::fabs(value - static_cast<double>(day)) * static_cast<double>(kMillisecondsPerDay));
  // Rounding can fill up a whole day: 1.9999999999 gives 86400000 ms, which becomes day 2 at
  // midnight. The carry goes away from zero, and it tests value because day has lost the sign when
  // value lies between -1 and 0.
  if (ms >= kMillisecondsPerDay) {
    ms -= kMillisecondsPerDay;
    day += value < 0 ? -1 : 1;
  }
  // Eight characters with no terminating null, so the formats below bound each read with a
  // precision.
  char date8[8];
  date4assign(date8, static_cast<int32_t>(day + kDateTimeEpochJulian));
  if (date8[0] == ' ') return format_double(value);  // outside the years 1 to 9999
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%.4s-%.2s-%.2s", date8, date8 + 4, date8 + 6);
  // Midnight prints the date alone, and milliseconds appear only when there are some: 45296789 ms
  // gives 12:34:56.789.
  if (ms != 0) {
    const int64_t s = ms / 1000;
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d:%02d", static_cast<int>(s / 3600),
                       static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    if (ms % 1000 != 0)
      std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", static_cast<int>(ms % 1000));
  }
  return buf;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 stays "0.1".
std::string format_double(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A text that does not convert is refused whole; no character is replaced or dropped.
std::string library_text(std::string_view what, std::string_view utf8) {
  auto bytes = cp1252_from_utf8(utf8);
  if (!bytes)
    usage_error("bad " + std::string(what) + ": " + quoted(utf8) +
                " holds a character that Windows-1252 cannot hold (or is not UTF-8)");
  return *bytes;
}

// Sorts the arguments into positional_ and given_, both in command-line order. Options may stand
// between positionals, and names are kept without their dashes. Repeated options are all kept;
// value() settles which one counts.
Options::Options(const std::vector<std::string>& args, std::vector<std::string> flags,
                 std::vector<std::string> valued) {
  auto known = [](const std::vector<std::string>& list, std::string_view name) {
    for (const auto& n : list)
      if (n == name) return true;
    return false;
  };
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The length test leaves "-" and "--" out of the options, and a single dash, as in "-5", makes
    // a positional. The first "--" is dropped and turns all that follows into positionals.
    if (options_end || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--" && !options_end) {
        options_end = true;
        continue;
      }
      positional_.push_back(a);
      continue;
    }
    // Only the first equals sign splits, so "--x=a=b" gives x the value "a=b".
    const size_t eq = a.find('=');
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (known(flags, name)) {
      if (eq != std::string::npos) usage_error("option --" + name + " takes no value");
      given_.emplace_back(name, "");
    } else if (known(valued, name)) {
      if (eq != std::string::npos) {
        given_.emplace_back(name, a.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with leading dashes, and ++i
        // keeps the loop from reading it again.
        given_.emplace_back(name, args[++i]);
      } else {
        usage_error("option --" + name + " needs a value");
      }
    } else {
      usage_error("unknown option --" + name);
    }
  }
}

bool Options::has(std::string_view name) const {
  for (const auto& [n, v] : given_)
    if (n == name) return true;
  return false;
}

// The last one given wins. A flag that was given yields an empty string, an option that was not
// yields nothing.
std::optional<std::string> Options::value(std::string_view name) const {
  std::optional<std::string> last;
  for (const auto& [n, v] : given_)
    if (n == name) last = v;
  return last;
}

// Both bounds are inclusive and count positionals only; options were already checked by the
// constructor.
void Options::expect(size_t low, size_t high, std::string_view usage) const {
  if (positional_.size() < low || positional_.size() > high)
    usage_error((positional_.size() < low ? "missing arguments" : "too many arguments") +
                std::string("; usage: tessel ") + std::string(usage));
}

}  // namespace tessel_cli
