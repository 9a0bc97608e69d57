// Helpers of the tool's end-to-end tests: running the built tool in a scratch folder that holds
// copies of the sample tables, reading and damaging files, and comparing with the saved expected
// outputs of tests/cli/expected (TESSEL_CLI_UPDATE=1 writes them instead).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/process.hpp"

namespace tessel::clitest {

using tessel::test::Outcome;
using tessel::test::run_program;

std::filesystem::path tool();           // bin/tessel or bin/tessel.exe
std::filesystem::path samples_maker();  // bin/tessel_make_samples
std::filesystem::path samples_dir();    // examples/data of the source tree

// A scratch folder with copies of the sample tables.
class Workspace {
 public:
  Workspace();
  const std::filesystem::path& path() const { return dir_.path(); }
  const tessel::test::ScratchDir& scratch() const { return dir_; }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  Outcome tessel(const std::vector<std::string>& args) const;

 private:
  tessel::test::ScratchDir dir_;
};

std::string read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);
// Overwrites bytes of a file at an offset.
void poke(const std::filesystem::path& p, uint64_t offset, const std::string& bytes);
uint32_t header_count(const std::filesystem::path& table);

// A small table written byte by byte, for what the sample tables do not hold (other code pages,
// binary fields, odd values): version byte, code-page mark, fields, and records given as their
// bytes after the deletion mark (cut or padded with blanks to the record length; a record that
// begins with '*' is marked deleted and the '*' is the mark). Visual FoxPro versions (0x30-0x32)
// get their 263-byte backlink; flags is descriptor byte 18 (0x04 binary).
struct TestField {
  std::string name;
  char type = 'C';
  int length = 10;
  int decimals = 0;
  uint8_t flags = 0;
};
void write_table(const std::filesystem::path& p, uint8_t version, uint8_t code_page,
                 const std::vector<TestField>& fields, const std::vector<std::string>& records);
// An FPT memo file with block size 64 holding the memos in order (blocks 8, then on); *blocks
// receives each memo's first block.
void write_fpt(const std::filesystem::path& p, const std::vector<std::string>& memos, std::vector<uint32_t>* blocks);

// The saved expected output of that name, or, with TESSEL_CLI_UPDATE=1, saves actual as it.
std::string expected(const std::string& name, const std::string& actual);

// info's output with the line that changes from run to run (the date of the last update) made
// constant.
std::string without_update_date(std::string info);

// Checks that a failure was told as exactly one line beginning "tessel: " and holding what.
::testing::AssertionResult one_error_line(const Outcome& o, const std::string& what);

}  // namespace tessel::clitest
