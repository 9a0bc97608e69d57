// Memo files: the FPT of FoxPro and Visual FoxPro and the DBT of dBASE III and IV. One reader and
// writer per format (memo_fpt.cpp, memo_dbt.cpp, each opening with its byte layout) behind one
// interface the table uses.
//
// Writes never reuse blocks: a changed memo goes to new blocks at the end and the record then
// points there, so a write that fails half-way leaves the old memo in place (the record still
// points at it). The next-free pointer in the header is written with every memo write, under the
// memo lock (kMemoLock, the FoxPro family's byte) when others may write too; while the table
// gathers its changes (set_gathering), it is written by write_header() instead, in the table's unit
// of work, and new blocks then always go past the end of the file, so nothing the file holds
// changes outside a unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/env/env.hpp"

namespace tessel::xb {

inline constexpr uint32_t kMemoHeaderSize = 512;
inline constexpr uint32_t kDefaultFptBlock = 64;
inline constexpr uint32_t kDbtBlock = 512;
// A memo longer than this is taken for damage: no table of ours holds one, and reading it would
// take that much memory.
inline constexpr uint32_t kMaxMemoLength = 256u << 20;

class MemoFile {
 public:
  virtual ~MemoFile() = default;
  // The memo's bytes; block 0 gives "". kBadMemoBlock when the block or its length runs outside
  // the file.
  virtual Status read(uint32_t block, std::string* out) = 0;
  // Writes data to new blocks; *block receives the first. Empty data takes no block (0).
  Status write(std::string_view data, uint32_t* block);
  // Leaves only the header, the next-free pointer just past it.
  virtual Status zap() = 0;
  virtual uint32_t block_size() const = 0;
  File& file() { return *file_; }
  // While the table holds the memo lock itself (the whole table locked), writes take and let go
  // of nothing.
  void set_lock_held(bool held) { held_ = held; }

  // See above. Gathering starts from the header as it is now (others may have written before).
  Status set_gathering(bool on);
  bool gathering() const { return gathering_; }
  // Writes the next-free pointer when gathered writes moved it (a no-op otherwise).
  virtual Status write_header() { return {}; }
  // Reads the header again (after a rollback put the file back).
  virtual Status reload() { return {}; }

 protected:
  // What the format cannot hold (kBadValue), before anything is locked or written.
  virtual Status accepts(std::string_view) const { return {}; }
  // The write itself, under the memo lock when others may write.
  virtual Status write_locked(std::string_view data, uint32_t* block) = 0;

  std::unique_ptr<File> file_;
  bool shared_ = false;  // others may write: take the memo lock and re-read the header to write
  bool held_ = false;
  bool gathering_ = false;
};

// Opens the memo file of an open table (shared: others may write to it too).
Status open_memo(Env& env, const std::string& path, MemoKind kind, Share share, bool shared,
                 std::unique_ptr<MemoFile>* out);
// Creates an empty memo file (replacing one of that name); block_size applies to FPT only.
Status create_memo(Env& env, const std::string& path, MemoKind kind, Share share, uint32_t block_size,
                   std::unique_ptr<MemoFile>* out);

// The format makers (memo_fpt.cpp, memo_dbt.cpp).
Status make_fpt(std::unique_ptr<File> file, bool create, uint32_t block_size, bool shared,
                std::unique_ptr<MemoFile>* out);
Status make_dbt(std::unique_ptr<File> file, bool create, bool dbase4, bool shared, std::unique_ptr<MemoFile>* out);

}  // namespace tessel::xb
