// Fuzz target: a memo file from arbitrary bytes, in each of the three formats (FPT, the DBT of
// dBASE III and of dBASE IV), opened alone or shared. Every block a record could point at is read,
// then memos are written, read back and the file emptied and written again. Input: one byte (its
// low two bits the format: 0 FPT, 1 DBT III, 2 DBT IV, 3 FPT again; bit 2: shared), then the
// memo file.
//
// Besides crashes, leaks and undefined behaviour, these are findings (each stops the run): a memo
// written without an error that does not read back as written, a later write that changes an
// earlier memo, a memo placed over the header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/memo/memo.hpp"

namespace {

using namespace tessel::xb;

[[noreturn]] void finding() { __builtin_trap(); }

// Block numbers to read: every block of a small file, the first and last ones of a large one,
// and numbers no file holds.
std::vector<std::uint32_t> blocks_to_read(std::uint64_t size, std::uint32_t block_size) {
  std::vector<std::uint32_t> out;
  const std::uint64_t blocks = size / block_size + 2;
  for (std::uint64_t b = 0; b < blocks && b < 2048; ++b) out.push_back(static_cast<std::uint32_t>(b));
  for (std::uint64_t b = blocks > 64 ? blocks - 64 : 0; b < blocks; ++b) out.push_back(static_cast<std::uint32_t>(b));
  for (std::uint32_t b : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) out.push_back(b);
  return out;
}

// Writes each memo, checks that it reads back and that the earlier ones still do.
void write_and_check(MemoFile& m, const std::vector<std::string>& memos) {
  std::vector<std::pair<std::uint32_t, const std::string*>> written;
  for (const std::string& text : memos) {
    std::uint32_t block = 0;
    if (!m.write(text, &block).ok()) continue;
    if (text.empty()) {
      if (block != 0) finding();
      continue;
    }
    if (std::uint64_t{block} * m.block_size() < kMemoHeaderSize) finding();
    written.emplace_back(block, &text);
    std::string back;
    for (const auto& [b, t] : written)
      if (!m.read(b, &back).ok() || back != *t) finding();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int format = data[0] & 3;
  const bool shared = (data[0] & 4) != 0;
  MemEnv env;
  env.set_file("m.memo", std::vector<std::uint8_t>(data + 1, data + size));
  std::unique_ptr<File> file;
  if (!env.open("m.memo", OpenMode::kExisting, Share::kDenyNone, false, &file).ok()) return 0;
  std::unique_ptr<MemoFile> memo;
  Status s = format == 1 || format == 2 ? make_dbt(std::move(file), false, format == 2, shared, &memo)
                                        : make_fpt(std::move(file), false, 0, shared, &memo);
  if (!s.ok()) return 0;
  if (memo->block_size() == 0) finding();

  std::uint64_t file_size = 0;
  if (!memo->file().size(&file_size).ok()) return 0;
  std::string text;
  for (std::uint32_t b : blocks_to_read(file_size, memo->block_size())) (void)memo->read(b, &text);

  const std::vector<std::string> memos = {
      "one", std::string(700, 'x'), "", std::string("\x1A\x00\xFF", 3), std::string(3 * memo->block_size() + 1, 'q'),
      "last"};
  write_and_check(*memo, memos);
  if (memo->zap().ok()) {
    if (!memo->file().size(&file_size).ok() || file_size != kMemoHeaderSize) finding();
    write_and_check(*memo, memos);
  }
  return 0;
}
