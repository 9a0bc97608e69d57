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
#define TESSEL_CLI_VERSION "0"
#endif

namespace tessel_cli {
namespace {

constexpr const char* kHelp =
    "usage: tessel COMMAND [ARG...]\n"
    "\n"
    "Tables (TABLE is a .dbf file; the extension may be left out):\n"
    "  info TABLE                         header, fields, memo file, index tags\n"
    "  dump TABLE [--tag NAME] [--deleted] [--format table|csv|json] [--limit N]\n"
    "                                     the records, in natural or tag order\n"
    "  seek TABLE TAG KEY [--format table|csv|json]\n"
    "                                     the first record whose key is KEY (exit 1: not found)\n"
    "  copy SRC DST [--structure] [--force]\n"
    "                                     copy a table (or only its fields and tags)\n"
    "  zap TABLE                          remove every record\n"
    "  tag TABLE NAME EXPR [--for EXPR] [--unique] [--descending]\n"
    "                                     add a missing index tag\n"
    "  repair TABLE [--index|--no-index] [--check]\n"
    "                                     mend the header's record count and index flag\n"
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

int print_version() {
  tessel::TextVar library;
  DLLVersion(library.out());
  std::printf("tessel %s (library %s)\n", TESSEL_CLI_VERSION, library.str().c_str());
  return kOk;
}

int dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return kUsage;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kOk;
  }
  if (command == "--version" || command == "version") return print_version();
  if (command == "call") return run_call(rest);
  if (command == "info") return run_info(rest);
  if (command == "dump") return run_dump(rest);
  if (command == "seek") return run_seek(rest);
  if (command == "copy") return run_copy(rest);
  if (command == "zap") return run_zap(rest);
  if (command == "tag") return run_tag(rest);
  if (command == "repair") return run_repair(rest);
  if (command == "pack") return run_pack(rest);
  usage_error("unknown command '" + command + "' (tessel --help lists them)");
}

}  // namespace
}  // namespace tessel_cli

int main(int argc, char** argv) {
  using namespace tessel_cli;
  prepare_output();
  int code = kFailed;
  std::string message;
  try {
    code = dispatch(utf8_arguments(argc, argv));
    flush_out();
    std::string stray;
    if (stray_library_error(stray)) fail(kRaised, utf8_from_cp1252(stray));
  } catch (const Failure& f) {
    code = f.code;
    message = f.message;
  } catch (const tessel::Error& e) {
    code = kRaised;
    message = utf8_from_cp1252(e.what());
  } catch (const std::bad_alloc&) {
    code = kFailed;
    message = "out of memory";
  } catch (const std::exception& e) {
    code = kFailed;
    message = e.what();
  }
  std::fflush(stdout);
  if (!message.empty()) std::fprintf(stderr, "tessel: %s\n", message.c_str());
  return code;
}
