// What the tool's parts share: the exit codes, the one error type a subcommand throws, and the
// parsing of command-line values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_cli {

// Exit codes (docs/cli.md lists them).
enum Exit : int {
  kOk = 0,
  kNotFound = 1,    // seek: no record has the key
  kUsage = 2,       // unknown subcommand, routine or option; a missing or bad argument
  kMissing = 3,     // the table or file does not exist
  kDamaged = 4,     // the table, its memo or its index is damaged
  kUnknownTag = 5,  // the table has no tag of that name
  kRaised = 6,      // the routine called let an error out
  kFailed = 7,      // the job could not be done (held elsewhere, refused, not written)
};

// A subcommand's failure: main prints "tessel: " and the message on one line, exits with code.
// An empty message means the problem has been told already (by the dialog hook).
struct Failure {
  int code;
  std::string message;
};

[[noreturn]] inline void fail(int code, std::string message) { throw Failure{code, std::move(message)}; }
[[noreturn]] inline void usage_error(std::string message) { throw Failure{kUsage, std::move(message)}; }

// Writes to standard output; fails with kFailed (naming the system's reason) when the output
// cannot be written, so that a full disk or a closed pipe ends the job instead of being lost.
void put_out(std::string_view bytes);
// Flushes standard output, failing as put_out does.
void flush_out();

// Command-line values. Each names the argument in its error ("bad width: ...").
int64_t parse_integer(std::string_view what, std::string_view text, int64_t low, int64_t high);
double parse_double(std::string_view what, std::string_view text);
// A date as YYYY-MM-DD, optionally with a time (YYYY-MM-DDThh:mm[:ss], or a blank in place of
// the T), as a DateTimeValue: days since 1899-12-30, the time as the fraction.
double parse_date(std::string_view what, std::string_view text);
// A DateTimeValue as YYYY-MM-DD, with " hh:mm:ss" (and ".mmm") when it has a time of day; the
// number itself when it lies outside the years 1 to 9999.
std::string format_date(double value);
// The shortest decimal text that reads back as the same double.
std::string format_double(double value);
// UTF-8 as the library's bytes (Windows-1252).
std::string library_text(std::string_view what, std::string_view utf8);

// Options of a subcommand: "--name", "--name VALUE" or "--name=VALUE"; "--" ends the options.
class Options {
 public:
  // flags: options without a value; valued: options that take one.
  Options(const std::vector<std::string>& args, std::vector<std::string> flags, std::vector<std::string> valued);
  bool has(std::string_view name) const;
  std::optional<std::string> value(std::string_view name) const;
  const std::vector<std::string>& positional() const { return positional_; }
  // Fails unless there are between low and high positional arguments.
  void expect(size_t low, size_t high, std::string_view usage) const;

 private:
  std::vector<std::pair<std::string, std::string>> given_;
  std::vector<std::string> positional_;
};

// The subcommands (each returns its exit code or throws a Failure).
int run_call(const std::vector<std::string>& args);
int run_info(const std::vector<std::string>& args);
int run_dump(const std::vector<std::string>& args);
int run_seek(const std::vector<std::string>& args);
int run_copy(const std::vector<std::string>& args);
int run_zap(const std::vector<std::string>& args);
int run_tag(const std::vector<std::string>& args);
int run_repair(const std::vector<std::string>& args);
int run_pack(const std::vector<std::string>& args);
int run_check(const std::vector<std::string>& args);
int run_reindex(const std::vector<std::string>& args);
int run_export(const std::vector<std::string>& args);
int run_import(const std::vector<std::string>& args);

}  // namespace tessel_cli
