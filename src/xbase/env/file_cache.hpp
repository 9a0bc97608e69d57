// A File that keeps the blocks it has read, for a file no one else may write while it is open (a
// table, or its memo file, opened denying others write access): records and memos read in any
// order (a walk in tag order, seeks, goes) come from memory once their block has been read,
// instead of one system call each.
//
// Writes go straight to the file first and then into the blocks they touch, so the file always
// holds every byte and nothing is ever lost with the cache; a write or truncation that fails
// drops the blocks it may have changed. Only whole 4 KiB blocks are kept: the last, partial block
// of the file is always read from the file, so a file that grows never shows a stale end. A miss
// reads the run of 16 blocks (64 KiB) around it in one call, and keeps the run's whole blocks.
// Reads larger than a block come from memory when every block they touch is kept, and from the
// file otherwise, without keeping anything (the table's own read-ahead serves passes in order).
// The file's size is asked of the system once and then kept up to date by our own writes.
//
// Memory. Each file may keep up to its budget, and all of them in the process together up to the
// process's budget (process_budget()): from the environment variable TESSEL_XB_CACHE_MB when it
// is set (0 keeps nothing), else a quarter of the machine's memory, at most 2 GiB (256 MiB in a
// 32-bit process). A file at its budget, or finding the process's spent, lets its oldest run go
// for the new one; one that holds none reads from the file.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "xbase/env/env.hpp"

namespace tessel::xb {

class CachedFile final : public File {
 public:
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kRunBlocks = 16;

  // budget 0: the process's budget.
  explicit CachedFile(std::unique_ptr<File> base, size_t budget = 0);
  ~CachedFile() override;

  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override;
  Status write_at(uint64_t offset, const void* buf, size_t n) override;
  Status size(uint64_t* out) override;
  Status truncate(uint64_t size) override;
  Status sync() override { return base_->sync(); }
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    return base_->lock(offset, length, kind, wait);
  }
  Status unlock(uint64_t offset, uint64_t length) override { return base_->unlock(offset, length); }
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    return base_->test_lock(offset, length, kind);
  }
  bool writable() const override { return base_->writable(); }

  size_t blocks_kept() const;
  // A hint that [offset, offset + n) is about to be read: when its block is kept, its first
  // bytes are brought toward the processor now, while other work goes on, instead of at the
  // read. A load, not the prefetch instruction: that one is dropped when the page's address is
  // not at hand, which is the case that matters here. Changes nothing.
  void prefetch(uint64_t offset, size_t n) const {
    if (const uint8_t* block = kept(offset / kBlock)) {
      const uint8_t* p = block + offset % kBlock;
      touched_ = static_cast<uint8_t>(touched_ + *reinterpret_cast<const volatile uint8_t*>(p));
      if (n > 64 && offset % kBlock + 64 < kBlock) __builtin_prefetch(p + 64);
    }
  }

  // What every CachedFile of the process may keep together, and what they keep now.
  static size_t process_budget();
  static size_t process_kept();

 private:
  // Blocks past this number (beyond any table's 4 GiB) are never kept.
  static constexpr uint64_t kMaxBlocks = (uint64_t{1} << 32) / kBlock + 64;

  uint8_t* kept(uint64_t number) const {
    return number < where_.size() ? where_[static_cast<size_t>(number)] : nullptr;
  }
  // Reads block `number` (not kept) and the rest of its run from the file, keeping the whole
  // blocks read; copies [in, in + want) of the block to out. *got: the bytes copied (fewer at
  // the end of the file).
  Status fill(uint64_t number, size_t in, size_t want, uint8_t* out, size_t* got);
  // A buffer for run r: its own, the oldest run's, a new one, or nullptr when none may be had.
  uint8_t* run_buffer(uint64_t r);
  void forget_run(uint64_t r);
  // Drops the kept blocks that [offset, offset + n) touches.
  void drop(uint64_t offset, size_t n);
  void clear();

  std::unique_ptr<File> base_;
  size_t run_blocks_;  // blocks a run holds: kRunBlocks, or fewer when the budget is smaller
  size_t max_runs_;
  std::vector<uint8_t*> where_;                    // block number -> its kept bytes, or null
  std::vector<uint8_t*> runs_;                     // run number -> its buffer (run_blocks_ blocks), or null
  std::deque<uint64_t> order_;                     // runs with a buffer, oldest first
  std::vector<std::unique_ptr<uint8_t[]>> owned_;  // every buffer, counted in the process's budget
  std::vector<uint8_t*> spare_;                    // buffers of owned_ that no run holds
  uint64_t size_ = 0;
  bool size_known_ = false;
  mutable uint8_t touched_ = 0;  // what prefetch's loads read, so that they are made
};

}  // namespace tessel::xb
