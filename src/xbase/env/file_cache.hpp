// A File that keeps the blocks it has read, for a table no one else may write while it is open
// (opened denying others write access): records read in any order (a walk in tag order, seeks,
// goes) come from memory once their block has been read, instead of one system call each.
//
// Writes go straight to the file first and then into the blocks they touch, so the file always
// holds every byte and nothing is ever lost with the cache; a write or truncation that fails
// drops the blocks it may have changed. Only whole blocks are kept: the last, partial block of the
// file is always read from the file, so a file that grows never shows a stale end. Reads larger
// than a block pass by the cache (the table's own read-ahead serves passes in order). When the
// blocks kept reach the budget, they are all let go and the cache fills again.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "xbase/env/env.hpp"

namespace tessel::xb {

class CachedFile final : public File {
 public:
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kDefaultBudget = size_t{16} << 20;

  explicit CachedFile(std::unique_ptr<File> base, size_t budget = kDefaultBudget);

  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override;
  Status write_at(uint64_t offset, const void* buf, size_t n) override;
  Status size(uint64_t* out) override { return base_->size(out); }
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

  size_t blocks_kept() const { return kept_.size(); }

 private:
  // Blocks past this number (beyond any table's 4 GiB) are never kept.
  static constexpr uint64_t kMaxBlocks = (uint64_t{1} << 32) / kBlock + 64;

  uint8_t* kept(uint64_t number) const {
    return number < where_.size() ? where_[static_cast<size_t>(number)] : nullptr;
  }
  // Drops the kept blocks that [offset, offset + n) touches.
  void drop(uint64_t offset, size_t n);
  void clear();

  std::unique_ptr<File> base_;
  size_t max_blocks_;
  std::vector<uint8_t*> where_;  // block number -> its kept bytes, or null
  struct Kept {
    uint64_t number;
    std::unique_ptr<uint8_t[]> bytes;  // kBlock bytes
  };
  std::vector<Kept> kept_;
  std::vector<std::unique_ptr<uint8_t[]>> spare_;  // buffers of blocks let go, for reuse
};

}  // namespace tessel::xb
