// The tool tells what a file holds and never damages it: files that are no table are refused
// with nothing written, output that cannot be written ends the job, damaged memos and indexes
// are told, and the header's facts are read as other readers read them.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;

TEST(CliIntegrity, AFileThatIsNoTableIsRefusedAndLeftAlone) {
  Workspace w;
  write_bytes(w / "notes.txt", "Hello, this is a text file and not a table at all.\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"repair", "customers.cdx"}, "customers.cdx"}, {{"repair", "customers.fpt", "--index"}, "customers.fpt"},
      {{"repair", "notes.txt"}, "notes.txt"},         {{"info", "customers.cdx"}, "customers.cdx"},
      {{"info", "customers.fpt"}, "customers.fpt"},   {{"dump", "customers.cdx"}, "customers.cdx"},
  };
  for (const auto& c : cases) {
    const std::string before = read_bytes(w / c.file);
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, 4) << c.args[0] << " " << c.file << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.args[0] << " " << c.file;
    EXPECT_TRUE(one_error_line(o, c.file + ": not a table: ")) << c.args[0];
    EXPECT_EQ(o.err.find("repair mends"), std::string::npos) << "no repair is suggested: " << o.err;
    EXPECT_EQ(read_bytes(w / c.file), before) << c.args[0] << " " << c.file;
  }
  // The index still serves its table afterwards.
  const Outcome tag = w.tessel({"tag", "customers", "COUNTRY", "COUNTRY"});
  EXPECT_EQ(tag.code, 0) << tag.err;
  EXPECT_EQ(w.tessel({"dump", "customers", "--tag", "COUNTRY", "--limit", "1", "--format", "csv"}).code, 0);
}

TEST(CliIntegrity, TheYearOfTheLastUpdateAsOtherReadersReadIt) {
  Workspace w;
  // Two-digit years (what FoxPro writes) and years since 1900 (what dBASE writes).
  const struct {
    uint8_t stored;
    std::string shown;
  } cases[] = {{26, "2026-12-22"}, {0, "2000-12-22"},   {79, "2079-12-22"}, {80, "1980-12-22"},
               {99, "1999-12-22"}, {126, "2026-12-22"}, {105, "2005-12-22"}};
  for (const auto& c : cases) {
    poke(w / "orders.dbf", 1, std::string{static_cast<char>(c.stored), '\x0c', '\x16'});
    const Outcome o = w.tessel({"info", "orders"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("last update:      " + c.shown + "\n"), std::string::npos) << int{c.stored} << ": " << o.out;
  }
}

#if defined(__linux__)
// A full disk: the shell sends the tool's output to /dev/full, where every write fails.
TEST(CliIntegrity, OutputThatCannotBeWrittenEndsTheJob) {
  Workspace w;
  ASSERT_EQ(run_program(samples_maker(), {w.path().string(), "--big", "3000"}, w.path()).code, 0);
  const std::vector<std::vector<std::string>> commands = {{"dump", "big", "--format", "csv"},
                                                          {"dump", "big", "--format", "json"},
                                                          {"dump", "orders"},
                                                          {"info", "customers"},
                                                          {"seek", "orders", "ORDERNO", "1006"},
                                                          {"call", "Replicate", "x", "3"},
                                                          {"--help"}};
  for (const auto& args : commands) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > /dev/full", tool().string()};
    shell.insert(shell.end(), args.begin(), args.end());
    const Outcome o = run_program("/bin/sh", shell, w.path());
    EXPECT_EQ(o.code, 7) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << o.err;
    EXPECT_TRUE(one_error_line(o, "the output could not be written: No space left on device")) << args[0];
  }
}
#endif

}  // namespace
}  // namespace tessel::clitest
