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
  write_table(dir / "values.dbf", 0xF5, 0x03, {{"A", 'C', 5}, {"B", 'C', 6}, {"NOTES", 'M', 10}},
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
    EXPECT_TRUE(one_error_line(o, "customers: record 1, field NOTES: a memo lies outside the memo file (engine code -37)"));
  }
  const Outcome seek = w.tessel({"seek", "customers", "CUSTID", "C002"});
  EXPECT_EQ(seek.code, 4);
  EXPECT_TRUE(one_error_line(seek, "record 2, field NOTES: a memo lies outside the memo file"));
  EXPECT_EQ(read_bytes(w / "customers.fpt"), before);
}

}  // namespace
}  // namespace tessel::clitest
