// tessel call, --version, --help and the command line's errors, through the built tool: the
// arguments reach the routines as the library's texts, numbers and dates, the results come back
// as UTF-8, and a routine's error or a bad argument ends the tool with one line and its code.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

struct CallCase {
  std::vector<std::string> args;  // after "call"
  std::string out;                // standard output, exactly
};

// Texts cross as Windows-1252 both ways (Crème, €), padding keeps its blanks, dates are read
// and written as YYYY-MM-DD, and the exported atoi is the library's, not the C library's (which
// would read 12 from "12abc").
const CallCase kCalls[] = {
    {{"DLLVersion"}, "1.0.0\n"},
    {{"lPad", "Crème", "8", "."}, "...Crème\n"},
    {{"rPad", "ab", "5", "*"}, "ab***\n"},
    {{"IntToStrPadL", "42", "6"}, "    42\n"},
    {{"CopyLeft", "Crème", "3"}, "Crè\n"},
    {{"CopyRight", "abcdef", "2"}, "ef\n"},
    {{"Replicate", "€", "3"}, "€€€\n"},
    {{"RTrim", "  ab  "}, "  ab\n"},
    {{"LTrim", "  ab  "}, "ab  \n"},
    {{"SafeDir", "C:\\DATA\\"}, "C:\\DATA\n"},
    {{"myFormat", "0123456789", "(000) 000-0000"}, "(012) 345-6789\n"},
    {{"Wrap", "THE CAT SAT ON THE MAT", "10"}, "THE CAT\n9\n"},
    {{"PasToArray", "abc", "5"}, "abc   \n"},
    {{"LPadAlphaWithZeros", "Zoë", "5"}, "00Zoë\n"},
    {{"atod", "  3.25  "}, "3.25\n"},
    {{"atoi", "12abc"}, "0\n"},
    {{"atoi", "-42"}, "-42\n"},
    {{"NumOnly", "a1b2c3"}, "123\n"},
    {{"EngOnly", "Crème Brûlée"}, "Creme Brulee\n"},
    {{"IsAlpha", "abc"}, "true\n"},
    {{"IsInteger", "12x"}, "false\n"},
    {{"IsBetween", "m", "a", "z"}, "true\n"},
    {{"Base26", "ABCDEF1234567"}, "ABCDEF7RCDG\n"},
    {{"PDFDateToFoxPro", "15032005"}, "20050315\n"},
    {{"MDYToFoxPro", "03152005"}, "20050315\n"},
    {{"StripFileExt", "C:\\DATA\\CUST.DBF"}, "C:\\DATA\\CUST\n"},
    {{"GetTransDir", "C:\\DATA", "2005-03-15"}, "C:\\DATA\\Mar05\n"},
    {{"Floor", "-2.5"}, "-2\n"},
    {{"RoundUp", "2.5"}, "3\n"},
    {{"MathamaticalRound", "-2.5"}, "-2\n"},
    {{"Yesterday", "2000-03-01"}, "2000-02-29\n"},
    {{"Yesterday", "1900-01-01"}, "1899-12-31\n"},
    {{"VariantToStr", "i4", "-7"}, "-7\n"},
    {{"VariantToStr", "cy", "12.3456"}, "12.3456\n"},
    {{"VariantToStr", "bool", "true"}, "T\n"},
    {{"VariantToStr", "date", "2005-03-15"}, "2005/03/15\n"},
    {{"VariantToStr", "bstr", "Grüße €"}, "Grüße €\n"},
    {{"VariantToStr", "str", "Zoë"}, "Zoë\n"},
    {{"VariantToStr", "error", "5"}, "OS Error 5\n"},
    {{"VariantToStr", "8192"}, "Array\n"},
    {{"VariantToStr", "empty"}, "\n"},
};

TEST(CliCall, RoutinesGiveTheirResults) {
  Workspace w;
  for (const auto& c : kCalls) {
    std::vector<std::string> args = {"call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, 0) << c.args[0] << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.args[0];
    EXPECT_EQ(o.err, "") << c.args[0];
  }
}

struct FailCase {
  std::vector<std::string> args;
  int code;
  std::string message;  // part of the one error line
};

const FailCase kFailures[] = {
    // A routine's own error (Base26, VariantToStr) comes out as its message, code 6.
    {{"call", "Base26", "ABCDEF12345X7"}, 6, "Base26: '12345X7' is not a valid integer value"},
    {{"call", "VariantToStr", "object"}, 6, "VariantToStr: Variant method calls not supported"},
    {{"call", "VariantToStr", "257"}, 6, "Invalid variant operation"},
    // The command line's mistakes, code 2.
    {{}, 2, "usage: tessel COMMAND"},
    {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
    {{"call"}, 2, "missing routine"},
    {{"call", "NoSuchRoutine"}, 2, "unknown routine 'NoSuchRoutine'"},
    {{"call", "lpad", "x", "5", "."}, 2, "unknown routine 'lpad'"},
    {{"call", "lPad", "x"}, 2, "lPad takes 3 arguments (text integer char), 1 given"},
    {{"call", "lPad", "x", "five", "."}, 2, "bad argument 2 of lPad: 'five' is not a whole number"},
    {{"call", "lPad", "x", "99999999999", "."}, 2, "is outside -2147483648 to 2147483647"},
    {{"call", "CopyLeft", "x", "256"}, 2, "'256' is outside 0 to 255"},
    {{"call", "lPad", "x", "5", "ab"}, 2, "'ab' is not one character"},
    {{"call", "lPad", "Łódź", "5", "."}, 2, "Windows-1252 cannot hold"},
    {{"call", "Floor", "2,5"}, 2, "'2,5' is not a number"},
    {{"call", "Yesterday", "2023-02-29"}, 2, "'2023-02-29' is not a date (YYYY-MM-DD)"},
    {{"call", "Yesterday", "15.03.2005"}, 2, "is not a date"},
    {{"call", "VariantToStr", "i4"}, 2, "variant kind i4 needs a value"},
    {{"call", "VariantToStr", "empty", "1"}, 2, "variant kind empty takes no value"},
    {{"call", "VariantToStr", "cy", "1.23456"}, 2, "not a currency amount"},
    {{"dump"}, 2, "missing arguments; usage: tessel dump TABLE"},
    {{"info", "a", "b"}, 2, "too many arguments"},
    {{"dump", "customers", "--frob"}, 2, "unknown option --frob"},
    {{"dump", "customers", "--limit"}, 2, "option --limit needs a value"},
    {{"dump", "customers", "--deleted=yes"}, 2, "option --deleted takes no value"},
};

TEST(CliCall, FailuresAreOneLineWithTheirExitCode) {
  Workspace w;
  for (const auto& c : kFailures) {
    const Outcome o = w.tessel(c.args);
    const std::string shown =
        c.args.empty() ? "(no arguments)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(o.code, c.code) << shown << ": " << o.err;
    EXPECT_EQ(o.out, "") << shown;
    if (c.args.empty()) {
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;  // the usage text
    } else {
      EXPECT_TRUE(one_error_line(o, c.message)) << shown;
    }
  }
}

TEST(CliCall, VersionHelpAndTheRoutineList) {
  Workspace w;
  Outcome o = w.tessel({"--version"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "tessel 1.0.0 (library 1.0.0)\n");

  o = w.tessel({"--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, expected("help.txt", o.out));

  // Every routine the list names can be called by that name with that many arguments.
  o = w.tessel({"call", "--list"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, expected("call_list.txt", o.out));
  for (const char* name :
       {"CopyLeft", "atoi", "Base26", "GetTransDir", "WaitForFile", "GetOSName", "Yesterday", "VariantToStr"})
    EXPECT_NE(o.out.find(std::string(name) + " "), std::string::npos) << name;
}

TEST(CliCall, FileAndSystemRoutinesWorkOnRealFiles) {
  Workspace w;
  Outcome o = w.tessel({"call", "FileCopy", "orders.dbf", "copy.dbf"});
  EXPECT_EQ(o.out, "true\n");
  EXPECT_EQ(read_bytes(w / "copy.dbf"), read_bytes(w / "orders.dbf"));
  o = w.tessel({"call", "FileCopy", "missing.dbf", "other.dbf"});
  EXPECT_EQ(o.out, "false\n");
  EXPECT_FALSE(std::filesystem::exists(w / "other.dbf"));
  o = w.tessel({"call", "MakeDir", "newfolder"});
  EXPECT_EQ(o.out, "true\n");
  EXPECT_TRUE(std::filesystem::is_directory(w / "newfolder"));
  o = w.tessel({"call", "WaitForFile", "orders.dbf", "1"});
  EXPECT_EQ(o.out, "true\n");
  o = w.tessel({"call", "GetOSName"});
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(o.out.empty());
}

// Each command tells its own usage and options, asked either way; nothing else runs.
TEST(CliHelp, EachCommandHasItsOwnHelp) {
  Workspace w;
  const std::string dbf = read_bytes(w / "customers.dbf");
  for (const std::string command :
       {"info", "dump", "seek", "copy", "pack", "zap", "tag", "repair", "export", "import", "call"}) {
    const Outcome o = w.tessel({command, "customers", "--help"});
    EXPECT_EQ(o.code, 0) << command << ": " << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out.rfind("usage: tessel " + command + " ", 0), 0u) << o.out;
    EXPECT_EQ(w.tessel({"help", command}).out, o.out) << command;
  }
  const std::string dump = w.tessel({"dump", "--help"}).out;
  for (const std::string option : {"--tag", "--deleted", "--fields", "--for", "--format", "--limit", "--encoding"})
    EXPECT_NE(dump.find("  " + option + " "), std::string::npos) << option;
  // After --, --help is an argument like any other.
  EXPECT_EQ(w.tessel({"dump", "--", "--help"}).code, 3);
  EXPECT_EQ(read_bytes(w / "customers.dbf"), dbf) << "pack and zap did not run";
}

}  // namespace
}  // namespace tessel::clitest
