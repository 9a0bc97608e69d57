// CachedFile: the 4 KiB blocks of a file kept as they are read (file_cache.hpp says when the table
// uses it). A block is kept only when read whole; the file's last, partial block, reads larger
// than a block and blocks beyond any table's size go to the file each time. Writes reach the file
// first and are then copied into the kept blocks they touch; a failed write drops those blocks, a
// truncation drops them all, and so does reaching the budget, after which the cache fills again.
#include "xbase/env/file_cache.hpp"

#include <algorithm>
#include <cstring>

namespace tessel::xb {

CachedFile::CachedFile(std::unique_ptr<File> base, size_t budget)
    : base_(std::move(base)), max_blocks_(std::max<size_t>(1, budget / kBlock)) {}

Status CachedFile::read_at(uint64_t offset, void* buf, size_t n, size_t* got) {
  if (n > kBlock) return base_->read_at(offset, buf, n, got);
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    const uint64_t pos = offset + done;
    const uint64_t number = pos / kBlock;
    const size_t in = static_cast<size_t>(pos % kBlock), want = std::min(n - done, kBlock - in);
    uint8_t* block = kept(number);
    if (!block) {
      if (number >= kMaxBlocks) {
        size_t read = 0;
        XB_TRY(base_->read_at(pos, out + done, n - done, &read));
        *got = done + read;
        return {};
      }
      if (kept_.size() >= max_blocks_) clear();
      std::unique_ptr<uint8_t[]> bytes;
      if (spare_.empty()) {
        bytes = std::make_unique<uint8_t[]>(kBlock);
      } else {
        bytes = std::move(spare_.back());
        spare_.pop_back();
      }
      size_t read = 0;
      Status s = base_->read_at(number * kBlock, bytes.get(), kBlock, &read);
      if (!s.ok() || read < kBlock) {
        // A failed read, or the end of the file: given as the file has it now, not kept.
        const size_t take = s.ok() && read > in ? std::min(want, read - in) : 0;
        if (take) std::memcpy(out + done, bytes.get() + in, take);
        spare_.push_back(std::move(bytes));
        XB_TRY(s);
        *got = done + take;
        return {};
      }
      const size_t slot = static_cast<size_t>(number);  // below kMaxBlocks
      if (where_.size() <= slot) where_.resize(slot + 1, nullptr);
      block = where_[slot] = bytes.get();
      kept_.push_back({number, std::move(bytes)});
    }
    std::memcpy(out + done, block + in, want);
    done += want;
  }
  *got = done;
  return {};
}

Status CachedFile::write_at(uint64_t offset, const void* buf, size_t n) {
  Status s = base_->write_at(offset, buf, n);
  if (!s.ok()) {
    // Some of the bytes may have reached the file: what it holds now is read again.
    drop(offset, n);
    return s;
  }
  const auto* in = static_cast<const uint8_t*>(buf);
  for (uint64_t pos = offset, end = offset + n; pos < end;) {
    const uint64_t number = pos / kBlock;
    const size_t at = static_cast<size_t>(pos % kBlock);
    const size_t len = static_cast<size_t>(std::min<uint64_t>(end - pos, kBlock - at));
    if (uint8_t* block = kept(number)) std::memcpy(block + at, in + (pos - offset), len);
    pos += len;
  }
  return {};
}

Status CachedFile::truncate(uint64_t size) {
  // Blocks past the new end would outlive their bytes; the cut is rare (pack, zap): all go.
  clear();
  return base_->truncate(size);
}

void CachedFile::drop(uint64_t offset, size_t n) {
  if (n == 0) return;
  // Only the pointers: the buffers stay with kept_ until the next clear.
  const uint64_t last = std::min<uint64_t>((offset + n - 1) / kBlock, where_.size() ? where_.size() - 1 : 0);
  for (uint64_t b = offset / kBlock; b <= last && b < where_.size(); ++b) where_[static_cast<size_t>(b)] = nullptr;
}

void CachedFile::clear() {
  for (Kept& k : kept_) {
    if (k.number < where_.size()) where_[static_cast<size_t>(k.number)] = nullptr;
    spare_.push_back(std::move(k.bytes));
  }
  kept_.clear();
}

}  // namespace tessel::xb
