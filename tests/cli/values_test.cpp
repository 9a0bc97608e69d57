// Values as the table stores them: dump keeps leading blanks, memos whole and zero bytes, shows
// binary fields as hex, decodes texts by the table's code page, and the table view keeps its
// columns whatever a value holds.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A FoxPro table with an FPT memo: a number kept in a C field with its leading blanks, a text
// with a zero byte inside, a memo with blanks and line ends at both of its ends.
void write_values_table(const fs::path& dir) {
  std::vector<uint32_t> blocks;
  write_fpt(dir / "values.fpt", {"  two lines\r\n  ", std::string("\0x\0", 3)}, &blocks);
  auto pointer = [](uint32_t block) {
    std::string s = std::to_string(block);
    return std::string(10 - s.size(), ' ') + s;
  };
  write_table(
      dir / "values.dbf", 0xF5, 0x03, {{"A", 'C', 5}, {"B", 'C', 6}, {"NOTES", 'M', 10}},
      {"   42" + std::string("ab\0cd ", 6) + pointer(blocks[0]), "x    " + std::string(6, ' ') + pointer(blocks[1])});
}

TEST(CliValues, DumpShowsValuesAsStored) {
  Workspace w;
  write_values_table(w.path());
  Outcome o = w.tessel({"dump", "values", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "A,B,NOTES\r\n\"   42\",ab\0cd,\"  two lines\r\n  \"\r\nx,,\0x\0\r\n"s);
  o = w.tessel({"dump", "values", "--format", "json"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "[\n{\"A\":\"   42\",\"B\":\"ab\\u0000cd\",\"NOTES\":\"  two lines\\r\\n  \"},\n"
            "{\"A\":\"x\",\"B\":\"\",\"NOTES\":\"\\u0000x\\u0000\"}\n]\n");
  o = w.tessel({"dump", "values"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "#  A      B         NOTES\n"
            "-  -----  --------  -----------------\n"
            "1     42  ab\\x00cd    two lines\\r\\n\n"
            "2  x                \\x00x\\x00\n"
            "(2 records)\n");
}

TEST(CliValues, BinaryFieldsAreShownAsHex) {
  Workspace w;
  std::vector<uint32_t> blocks;
  write_fpt(w / "bytes.fpt", {std::string("\0\x10 ", 3)}, &blocks);
  std::string pointer(4, '\0');
  pointer[0] = static_cast<char>(blocks[0]);
  // Visual FoxPro: a C field and a memo marked binary, beside a text field.
  write_table(w / "bytes.dbf", 0x30, 0x03, {{"RAW", 'C', 4, 0, 0x04}, {"BLOB", 'M', 4, 0, 0x04}, {"NAME", 'C', 3}},
              {std::string("\0\x01\xFF ", 4) + pointer + "abc"});
  Outcome o = w.tessel({"dump", "bytes", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "RAW,BLOB,NAME\r\n0001FF20,001020,abc\r\n");
  o = w.tessel({"dump", "bytes", "--format", "json"});
  EXPECT_EQ(o.out, "[\n{\"RAW\":{\"hex\":\"0001FF20\"},\"BLOB\":{\"hex\":\"001020\"},\"NAME\":\"abc\"}\n]\n");
  o = w.tessel({"dump", "bytes"});
  EXPECT_NE(o.out.find("1  0001FF20  001020  abc\n"), std::string::npos) << o.out;
}

TEST(CliValues, AMemoOutsideItsFileIsDamage) {
  Workspace w;
  // Cut inside its header: every memo of the table lies past its end.
  fs::resize_file(w / "customers.fpt", 300);
  const std::string before = read_bytes(w / "customers.fpt");
  for (const std::string format : {"csv", "json", "table"}) {
    const Outcome o = w.tessel({"dump", "customers", "--format", format});
    EXPECT_EQ(o.code, 4) << format;
    EXPECT_TRUE(
        one_error_line(o, "customers: record 1, field NOTES: a memo lies outside the memo file (engine code -37)"));
  }
  const Outcome seek = w.tessel({"seek", "customers", "CUSTID", "C002"});
  EXPECT_EQ(seek.code, 4);
  EXPECT_TRUE(one_error_line(seek, "record 2, field NOTES: a memo lies outside the memo file"));
  EXPECT_EQ(read_bytes(w / "customers.fpt"), before);
}

// Each table's texts are decoded by its code-page mark, and arguments encoded the same way.
TEST(CliCodePages, TextsAreDecodedByTheTablesMark) {
  const struct {
    uint8_t mark;
    std::string bytes, text;
  } cases[] = {
      {0x01,
       "M\x81ller Stra\xE1"
       "e",
       "Müller Straße"},  // DOS 437
      {0x02,
       "M\x81ller Stra\xE1"
       "e",
       "Müller Straße"},  // DOS 850
      {0x64,
       "\x9D\xA2"
       "d\xAB",
       "Łódź"},                                      // DOS 852
      {0x65, "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},  // DOS 866
      {0xC8,
       "\xA3\xF3"
       "d\x9F",
       "Łódź"},                                      // Windows-1250
      {0xC9, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},  // Windows-1251
      {0xCB, "\xC1\xE8\xDE\xED\xE1", "Αθήνα"},       // Windows-1253
      {0xCA,
       "\xDD"
       "stanbul \xFD\xF0",
       "İstanbul ığ"},                   // Windows-1254
      {0x03, "Caf\xE9 \x80", "Café €"},  // Windows-1252
      {0x00, "Caf\xE9", "Café"},         // unmarked: the library's Windows-1252
  };
  Workspace w;
  for (const auto& c : cases) {
    write_table(w / "cp.dbf", 0x03, c.mark, {{"NAME", 'C', 20}}, {c.bytes});
    const Outcome o = w.tessel({"dump", "cp", "--format", "csv"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "NAME\r\n" + c.text + "\r\n") << int{c.mark};
    // The key is encoded the same way: the tag finds the record by its decoded text.
    ASSERT_EQ(w.tessel({"tag", "cp", "NAME", "NAME"}).code, 0);
    const Outcome s = w.tessel({"seek", "cp", "NAME", c.text, "--format", "csv"});
    EXPECT_EQ(s.code, 0) << int{c.mark} << ": " << s.err;
    EXPECT_EQ(s.out, o.out);
    fs::remove(w / "cp.cdx");
  }
}

TEST(CliCodePages, EncodingOverridesTheMarkAndArgumentsFollowIt) {
  Workspace w;
  // Marked Windows-1252 but written in DOS 850 (0x9B is ø there, › in Windows-1252).
  write_table(w / "cp.dbf", 0x03, 0x03, {{"NAME", 'C', 10}, {"CITY", 'C', 10}},
              {"S\x9Bren     \x9Drhus", "M\x81ller    M\x81nchen"});
  Outcome o = w.tessel({"dump", "cp", "--format", "csv", "--encoding", "cp850"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "NAME,CITY\r\nSøren,Ørhus\r\nMüller,München\r\n");
  o = w.tessel({"dump", "cp", "--format", "csv"});
  EXPECT_EQ(o.out, "NAME,CITY\r\nS›ren,\xC2\x9Drhus\r\nM\xC2\x81ller,M\xC2\x81nchen\r\n");
  // A FOR expression's text is encoded too: only the record of München is in the tag.
  o = w.tessel({"tag", "cp", "MUE", "NAME", "--for", "CITY = 'München'", "--encoding", "850"});
  EXPECT_EQ(o.code, 0) << o.err;
  o = w.tessel({"dump", "cp", "--tag", "MUE", "--format", "csv", "--encoding", "IBM850"});
  EXPECT_EQ(o.out, "NAME,CITY\r\nMüller,München\r\n");
  o = w.tessel({"info", "cp", "--encoding", "850"});
  EXPECT_NE(o.out.find("code page:        0x03 Windows-1252; texts read as code page 850\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("MUE   NAME  CITY = 'München'"), std::string::npos) << o.out;

  // A character the code page cannot hold, and a name that is no code page.
  o = w.tessel({"seek", "cp", "MUE", "Привет", "--encoding", "850"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(one_error_line(o, "bad key: 'Привет' holds a character that the table's code page 850 cannot hold"));
  o = w.tessel({"dump", "cp", "--encoding", "klingon"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(one_error_line(o, "bad encoding 'klingon'"));
  o = w.tessel({"dump", "cp", "--encoding", "99999"});
  EXPECT_EQ(o.code, 7);
  EXPECT_TRUE(one_error_line(o, "this system has no converter for code page 99999"));
}

// Whatever a value holds, the table view keeps its columns: controls and invisible characters
// are escaped, wide characters take two columns, combining marks none.
TEST(CliValues, TheTableViewKeepsItsColumns) {
  Workspace w;
  write_table(w / "odd.dbf", 0x03, 0x03, {{"NAME", 'C', 12}, {"N", 'N', 3}},
              {"\x1B[31mred\x1B[0m  1", "tab\there\b   2", "M\x81ller\x9D     3", "plain        4"});
  Outcome o = w.tessel({"dump", "odd"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "#  NAME                N\n"
            "-  ------------------  -\n"
            "1  \\x1B[31mred\\x1B[0m  1\n"
            "2  tab\\there\\x08       2\n"
            "3  M\\u0081ller\\u009D   3\n"
            "4  plain               4\n"
            "(4 records)\n");
  // UTF-8 texts: wide characters, a combining accent, a zero-width space and a line separator.
  write_table(w / "wide.dbf", 0x03, 0x03, {{"NAME", 'C', 12}, {"N", 'N', 3}},
              {"\xE4\xB8\xAD\xE6\x96\x87      1", "e\xCC\x81t\xC3\xA9      2",
               "a\xE2\x80\x8B"
               "b\xE2\x80\xA8"
               "c   3"});
  o = w.tessel({"dump", "wide", "--encoding", "utf-8"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "#  NAME             N\n"
            "-  ---------------  -\n"
            "1  中文             1\n"
            "2  e\xCC\x81té              2\n"
            "3  a\\u200Bb\\u2028c  3\n"
            "(3 records)\n");
  // info's columns too: a field name with a control character in it.
  poke(w / "odd.dbf", 32 + 1, "\x07");
  o = w.tessel({"info", "odd"});
  EXPECT_NE(o.out.find("  N\\x07ME  C      12"), std::string::npos) << o.out;
}

// A key the tag cannot take is a wrong command line (code 2), told apart from a key no record has.
TEST(CliSeek, KeysAreCheckedAgainstTheTagsType) {
  Workspace w;
  ASSERT_EQ(w.tessel({"tag", "orders", "SHIPPED", "SHIPPED"}).code, 0);
  write_table(w / "flags.dbf", 0x03, 0x03, {{"NAME", 'C', 4}, {"DONE", 'L', 1}}, {"ab  T", "cd  F"});
  ASSERT_EQ(w.tessel({"tag", "flags", "DONE", "DONE"}).code, 0);
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out_or_error;
  } cases[] = {
      {{"seek", "orders", "ORDERNO", "abc"}, 2, "bad key 'abc' for tag ORDERNO (its keys are numbers)"},
      {{"seek", "orders", "ORDERNO", "1006x"}, 2, "(its keys are numbers)"},
      {{"seek", "orders", "ORDERNO", ""}, 2, "(its keys are numbers)"},
      {{"seek", "orders", "ORDERNO", "1006"}, 0, "1006,C006,2024-02-11"},
      {{"seek", "orders", "ORDERNO", "9999"}, 1, "not found"},
      {{"seek", "orders", "SHIPPED", "2024-13-01"}, 2, "bad key '2024-13-01' for tag SHIPPED (its keys are dates"},
      {{"seek", "orders", "SHIPPED", "soon"}, 2, "(its keys are dates"},
      {{"seek", "orders", "SHIPPED", "2024-02-19"}, 0, "1006,C006,2024-02-11"},
      {{"seek", "orders", "SHIPPED", "20240219"}, 0, "1006,C006,2024-02-11"},
      {{"seek", "flags", "DONE", "maybe"}, 2, "bad key 'maybe' for tag DONE (its keys are logicals: T or F)"},
      {{"seek", "flags", "DONE", "F"}, 0, "cd,F"},
      {{"seek", "customers", "CUSTID", "C0"}, 0, "C001,"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "csv"});
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, c.code) << c.args[3] << ": " << o.err;
    if (c.code == 0) {
      EXPECT_NE(o.out.find("\r\n" + c.out_or_error), std::string::npos) << c.args[3] << ": " << o.out;
    } else {
      EXPECT_TRUE(one_error_line(o, c.out_or_error)) << c.args[3];
    }
  }
}

}  // namespace
}  // namespace tessel::clitest
