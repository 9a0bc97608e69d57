// tessel: the command-line tool over the Tessel library and its xBase engine. It parses the
// command, calls the library's routines and prints what they give; errors end it with one line
// on standard error and the exit code that names the problem (docs/cli.md).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli.hpp"
#include "codec.hpp"
#include "platform.hpp"
#include "tessel/tessel.hpp"

#ifndef TESSEL_CLI_VERSION
// Fallback for a build that does not set the macro. The value has to be a string literal, because
// print_version passes it to a %s.
#define TESSEL_CLI_VERSION "0"
#endif

namespace tessel_cli {
namespace {

// The general help, one string joined from adjacent literals. The command list and the exit codes
// are written out by hand here, so a new command has to be added in three places (this text,
// kCommandHelp and the chain in dispatch), and a changed exit code has to be carried over into the
// last lines.
constexpr const char* kHelp =
    "usage: tessel COMMAND [ARG...]   (tessel COMMAND --help tells more of one)\n"
    "\n"
    "Tables (TABLE is a .dbf file; the extension may be left out):\n"
    "  info TABLE [--encoding NAME]       header, fields, memo file, index tags\n"
    "  dump TABLE [--tag NAME] [--deleted] [--fields A,B,...] [--for EXPR]\n"
    "       [--format table|csv|json] [--limit N] [--encoding NAME]\n"
    "                                     the records, in natural or tag order\n"
    "  seek TABLE TAG KEY [--format table|csv|json] [--encoding NAME]\n"
    "                                     the first record whose key is KEY (exit 1: not found)\n"
    "  copy SRC DST [--structure] [--live] [--force]\n"
    "                                     copy a table (or only its fields and tags)\n"
    "  pack TABLE                         remove the records marked deleted, rebuild the tags\n"
    "  zap TABLE                          remove every record\n"
    "  tag TABLE NAME EXPR [--for EXPR] [--unique] [--descending] [--encoding NAME]\n"
    "                                     add a missing index tag\n"
    "  repair TABLE [--index|--no-index] [--check]\n"
    "                                     mend the header's record count and index flag\n"
    "  check TABLE                        does the index agree with the table? (exit 4: no)\n"
    "  reindex TABLE                      rebuild every index tag from the table\n"
    "  export TABLE --to sqlite FILE [--table NAME] [--force] [--deleted] [--encoding NAME]\n"
    "                                     the records as a table of an SQLite database\n"
    "  export TABLE --format sql [--table NAME] [--force] [--deleted] [--encoding NAME]\n"
    "                                     the records as PostgreSQL's SQL (CREATE TABLE, COPY)\n"
    "  import TABLE FILE.csv [--encoding NAME]\n"
    "                                     append the rows of a CSV file, all or none\n"
    "\n"
    "Routines:\n"
    "  call ROUTINE ARG...                call a text, number, date, file or system routine\n"
    "  call --list                        the routines and their arguments\n"
    "\n"
    "  --version                          the tool's and the library's versions\n"
    "  --help                             this text\n"
    "\n"
    "Exit codes: 0 done, 1 not found, 2 bad command or argument, 3 table or file missing,\n"
    "4 damaged table, 5 unknown tag, 6 the routine raised an error, 7 the job failed.\n";

// Pairs a command word with its help. Both members point at string literals, so the table can be
// constexpr and nothing has to be freed. A command without an entry still runs, but asking for its
// help finds nothing.
struct CommandHelp {
  // Matched whole and case-sensitively against what the user typed, so it must be spelled exactly
  // as in dispatch.
  const char* command;
  const char* text;
};

// One command's help: its usage, what it does, its options.
constexpr CommandHelp kCommandHelp[] = {
    {"info",
     "usage: tessel info TABLE [--encoding NAME]\n"
     "The table's header (format, last update, record counts, lengths, code page, index flag), its\n"
     "memo and index files, its fields and its index tags. A table whose index file is missing or\n"
     "damaged is shown with a warning, and with the tags the damaged file still names.\n"
     "  --encoding NAME   read the texts in code page NAME (437, cp850, windows-1251, utf-8)\n"},
    {"dump",
     "usage: tessel dump TABLE [--tag NAME] [--deleted] [--fields A,B,...] [--for EXPR]\n"
     "                   [--format table|csv|json] [--limit N] [--encoding NAME]\n"
     "The records as stored, in record order or in a tag's order.\n"
     "  --tag NAME        in the order of tag NAME\n"
     "  --deleted         records marked deleted too, marked *\n"
     "  --fields A,B,...  only these fields, in this order\n"
     "  --for EXPR        only the records for which the xBase expression EXPR is true\n"
     "  --format F        table (the default), csv (RFC 4180) or json (RFC 8259)\n"
     "  --limit N         at most N records\n"
     "  --encoding NAME   read the texts in code page NAME\n"},
    {"seek",
     "usage: tessel seek TABLE TAG KEY [--format table|csv|json] [--encoding NAME]\n"
     "The first record whose key in tag TAG is KEY (a character key matches from the left; a date\n"
     "tag takes YYYYMMDD or YYYY-MM-DD, a numeric one a number). Exit 1 when no record has it.\n"},
    {"copy",
     "usage: tessel copy SRC DST [--structure] [--live] [--force]\n"
     "Copies a table with its memos and tags.\n"
     "  --structure       only the fields and tags, no records\n"
     "  --live            leave out the records marked deleted\n"
     "  --force           replace DST when it exists\n"},
    {"pack",
     "usage: tessel pack TABLE\n"
     "Removes the records marked deleted and rebuilds the tags: a packed copy is written beside the\n"
     "table and replaces it only when it is complete.\n"},
    {"zap", "usage: tessel zap TABLE\nRemoves every record; the memo and index files stay.\n"},
    {"tag",
     "usage: tessel tag TABLE NAME EXPR [--for EXPR] [--unique] [--descending] [--encoding NAME]\n"
     "Adds tag NAME with key expression EXPR to the table's production index (made when missing).\n"
     "  --for EXPR        only records for which EXPR is true\n"
     "  --unique          one record per key\n"
     "  --descending      keys from the greatest down\n"
     "  --encoding NAME   the table's code page, for texts in the expressions\n"},
    {"repair",
     "usage: tessel repair TABLE [--index|--no-index] [--check]\n"
     "Mends the header's record count (from the file's size) and production-index flag, and rebuilds\n"
     "the index when the count changes or the index disagrees with the table.\n"
     "  --index           set the flag\n"
     "  --no-index        clear the flag\n"
     "  --check           tell what would change (the index's findings too), write nothing\n"},
    {"check",
     "usage: tessel check TABLE\n"
     "Checks the index against the table: every record has its entry, under its key as computed now,\n"
     "in every tag it belongs in, and no entry names a record the table lacks. Lists what differs,\n"
     "tag by tag; exit 4 when the index disagrees with the table or is damaged.\n"},
    {"reindex",
     "usage: tessel reindex TABLE\n"
     "Rebuilds every tag of the index from the table (names, FOR filters, unique and descending kept)\n"
     "into a new file that replaces the old one only when complete. Needs the table for itself alone.\n"},
    {"export",
     "usage: tessel export TABLE --to sqlite FILE [--table NAME] [--force] [--deleted] [--encoding NAME]\n"
     "       tessel export TABLE --format sql [--table NAME] [--force] [--deleted] [--encoding NAME]\n"
     "The records as a new table of an SQLite database (made when FILE is not there), or as\n"
     "PostgreSQL's SQL on standard output (CREATE TABLE, COPY, CREATE INDEX in one transaction).\n"
     "Tags whose key is one field become indexes.\n"
     "  --to sqlite FILE  into the SQLite database FILE\n"
     "  --format sql      PostgreSQL's SQL text\n"
     "  --table NAME      the new table's name (the table file's name in lower case)\n"
     "  --force           replace a table of that name (SQL: DROP TABLE IF EXISTS first)\n"
     "  --deleted         records marked deleted too, with a column _deleted\n"
     "  --encoding NAME   read the texts in code page NAME\n"},
    {"import",
     "usage: tessel import TABLE FILE.csv [--encoding NAME]\n"
     "Appends the rows of a CSV file whose header line names fields of the table (in any order;\n"
     "fields it leaves out stay blank). Every row is checked first: when one cannot be taken,\n"
     "its line is named and nothing is imported.\n"
     "  --encoding NAME   the table's code page, for the texts\n"},
    {"call",
     "usage: tessel call ROUTINE ARG...\n"
     "       tessel call --list\n"
     "Calls one of the library's text, number, date, file or system routines and prints its result.\n"},
};

// The command's help when its arguments ask for it (--help before any --); nullptr otherwise.
const char* command_help(const std::string& command, const std::vector<std::string>& rest) {
  // The scan only notes the request, and the command's own argument checks have not run yet. So
  // "tessel dump --help" works although no table is given.
  bool asked = false;
  for (const std::string& a : rest) {
    // What follows -- belongs to the command: in "call ROUTINE -- --help" the last word is an
    // argument for the routine, not a request for help.
    if (a == "--") break;
    if (a == "--help" || a == "-h") asked = true;
  }
  // nullptr has two meanings, help not asked for here and no entry for the command below. The
  // callers do not tell them apart and simply go on.
  if (!asked) return nullptr;
  for (const CommandHelp& h : kCommandHelp)
    if (command == h.command) return h.text;
  // Reached for words without an entry. "tessel nosuch --help" therefore falls through dispatch to
  // the unknown-command error, and "tessel version --help" prints the version.
  return nullptr;
}

// Prints the tool's own version beside the one the library reports at run time, so the two can
// differ when the tool runs with another build of the library.
int print_version() {
  tessel::TextVar library;
  // The library writes its version through the pointer that out() gives, so str() may be read only
  // after this call.
  DLLVersion(library.out());
  std::printf("tessel %s (library %s)\n", TESSEL_CLI_VERSION, library.str().c_str());
  return kOk;
}

// Chooses the command and returns its exit code. Problems may also leave as exceptions, which main
// turns into a message and a code. The order of the tests matters: the empty list first, then
// help, then the commands themselves.
int dispatch(const std::vector<std::string>& args) {
  // The list starts with the command, without the program's name. Calling the tool with nothing is
  // a usage error, so the help goes to standard error, while help that was asked for goes to the
  // normal output with kOk.
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return kUsage;
  }
  const std::string& command = args[0];
  // Relies on the check for an empty list above: with no arguments, begin() + 1 would be past the
  // end.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    // "tessel help dump" is answered like "tessel dump --help" by passing a made-up --help. With
    // no further word, or with one that has no entry, the general help is printed instead, still
    // with kOk.
    const char* one = rest.empty() ? nullptr : command_help(rest[0], {"--help"});
    put_out(one ? one : kHelp);
    return kOk;
  }
  // Must come before the run_ calls below, otherwise a command would receive --help as one of its
  // own arguments.
  if (const char* help = command_help(command, rest)) {
    put_out(help);
    return kOk;
  }
  if (command == "--version" || command == "version") return print_version();
  // From here on each command gets only the arguments after its name, and its return value becomes
  // the exit code unless main finds an error afterwards.
  if (command == "call") return run_call(rest);
  if (command == "info") return run_info(rest);
  if (command == "dump") return run_dump(rest);
  if (command == "seek") return run_seek(rest);
  if (command == "copy") return run_copy(rest);
  if (command == "zap") return run_zap(rest);
  if (command == "tag") return run_tag(rest);
  if (command == "repair") return run_repair(rest);
  if (command == "pack") return run_pack(rest);
  if (command == "check") return run_check(rest);
  if (command == "reindex") return run_reindex(rest);
  if (command == "export") return run_export(rest);
  if (command == "import") return run_import(rest);
  // No return follows, so the function depends on usage_error leaving by an exception. If it ever
  // returned, control would run off the end of a function that must give an int.
  usage_error("unknown command '" + command + "' (tessel --help lists them)");
}

}  // namespace
}  // namespace tessel_cli

// The one place where errors become output: whatever a command throws is reduced to a code and a
// message, and both are used after the try block.
int main(int argc, char** argv) {
  using namespace tessel_cli;
  // Done before dispatch, since every command may print.
  prepare_output();
  int code = kFailed;
  // Stays empty when nothing was thrown, and then no error line is printed. A command can thus
  // return a code other than kOk without a message, as dispatch does after printing the help for
  // an empty command line.
  std::string message;
  try {
    // The arguments are converted inside the try as well, so an exception from the conversion is
    // reported like one from a command.
    code = dispatch(utf8_arguments(argc, argv));
    // Flushed while the handlers still apply: if this throws, the code returned by dispatch is
    // replaced by the failure's.
    flush_out();
    std::string stray;
    // A command can finish normally although the library has noted an error. Failing here throws
    // into the handler below, so a kOk from dispatch becomes kRaised, even though the command's
    // output has already been written.
    if (stray_library_error(stray)) fail(kRaised, utf8_from_cp1252(stray));
  } catch (const Failure& f) {
    code = f.code;
    message = f.message;
  } catch (const tessel::Error& e) {
    // The library's texts are in code page 1252 and are converted to UTF-8 before printing; a
    // Failure's message is used as it is.
    code = kRaised;
    message = utf8_from_cp1252(e.what());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler has to stay above the general
    // one, or its fixed text would never be used.
    code = kFailed;
    message = "out of memory";
  } catch (const std::exception& e) {
    code = kFailed;
    message = e.what();
  }
  // Standard output is buffered and also holds what was written with printf. Emptying it first
  // keeps the error line after the results when both streams go to the same place.
  std::fflush(stdout);
  // The message is an argument and not the format string, so a % in a file name or expression is
  // printed unchanged.
  if (!message.empty()) std::fprintf(stderr, "tessel: %s\n", message.c_str());
  return code;
}
