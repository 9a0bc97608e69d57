// CachedFile: the 4 KiB blocks of a file kept as they are read, a run of 16 at a time
// (file_cache.hpp says when the table uses it). A block is kept only when read whole; the file's
// last, partial block and blocks beyond any table's size go to the file each time. Writes reach
// the file first and are then copied into the kept blocks they touch; a failed write drops those
// blocks, a truncation drops them all. At the budget the oldest run is let go for the new one.
#include "xbase/env/file_cache.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tessel::xb {

namespace {

std::atomic<size_t> g_kept{0};  // bytes of run buffers held by every CachedFile of the process

size_t budget_from_environment_or_memory() {
  if (const char* v = std::getenv("TESSEL_XB_CACHE_MB"); v && *v) {
    char* end = nullptr;
    const unsigned long long mb = std::strtoull(v, &end, 10);
    if (end && *end == 0) {
      const unsigned long long cap = static_cast<unsigned long long>(SIZE_MAX >> 21);  // half the address space
      return static_cast<size_t>(std::min(mb, cap)) << 20;
    }
  }
  const uint64_t cap = sizeof(void*) < 8 ? uint64_t{256} << 20 : uint64_t{2} << 30;
  const uint64_t memory = physical_memory();
  // A machine that does not say: the old fixed budget of one table.
  if (memory == 0) return size_t{16} << 20;
  return static_cast<size_t>(std::min(memory / 4, cap));
}

// Takes `bytes` from the process's budget; false when that would pass it.
bool reserve(size_t bytes) {
  const size_t budget = CachedFile::process_budget();
  size_t now = g_kept.load(std::memory_order_relaxed);
  do {
    if (now > budget || budget - now < bytes) return false;
  } while (!g_kept.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

}  // namespace

size_t CachedFile::process_budget() {
  static const size_t budget = budget_from_environment_or_memory();
  return budget;
}

size_t CachedFile::process_kept() { return g_kept.load(std::memory_order_relaxed); }

CachedFile::CachedFile(std::unique_ptr<File> base, size_t budget) : base_(std::move(base)) {
  if (budget == 0) budget = process_budget();
  run_blocks_ = std::clamp<size_t>(budget / kBlock, 1, kRunBlocks);
  max_runs_ = budget / (run_blocks_ * kBlock);
}

CachedFile::~CachedFile() { clear(); }

size_t CachedFile::blocks_kept() const {
  return static_cast<size_t>(
      std::count_if(where_.begin(), where_.end(), [](const uint8_t* p) { return p != nullptr; }));
}

Status CachedFile::size(uint64_t* out) {
  if (!size_known_) {
    XB_TRY(base_->size(&size_));
    size_known_ = true;
  }
  *out = size_;
  return {};
}

Status CachedFile::read_at(uint64_t offset, void* buf, size_t n, size_t* got) {
  auto* out = static_cast<uint8_t*>(buf);
  if (n > kBlock) {
    // From memory only when every block is there; otherwise from the file, keeping nothing.
    const uint64_t first = offset / kBlock, last = (offset + n - 1) / kBlock;
    for (uint64_t b = first; b <= last; ++b)
      if (!kept(b)) return base_->read_at(offset, buf, n, got);
  }
  size_t done = 0;
  while (done < n) {
    const uint64_t pos = offset + done;
    const uint64_t number = pos / kBlock;
    const size_t in = static_cast<size_t>(pos % kBlock), want = std::min(n - done, kBlock - in);
    if (const uint8_t* block = kept(number)) {
      std::memcpy(out + done, block + in, want);
      done += want;
      continue;
    }
    size_t read = 0;
    if (number >= kMaxBlocks) {
      XB_TRY(base_->read_at(pos, out + done, n - done, &read));
      *got = done + read;
      return {};
    }
    XB_TRY(fill(number, in, want, out + done, &read));
    done += read;
    if (read < want) break;  // the end of the file
  }
  *got = done;
  return {};
}

Status CachedFile::fill(uint64_t number, size_t in, size_t want, uint8_t* out, size_t* got) {
  *got = 0;
  const uint64_t r = number / run_blocks_, first = r * run_blocks_;
  uint8_t* buf = run_buffer(r);
  if (!buf) return base_->read_at(number * kBlock + in, out, want, got);
  const size_t run_bytes = run_blocks_ * kBlock;
  size_t read = 0;
  Status s = base_->read_at(first * kBlock, buf, run_bytes, &read);
  if (!s.ok()) {
    // The buffer may hold part of what was asked for: none of its blocks is good now.
    forget_run(r);
    return s;
  }
  const size_t whole = std::min(read / kBlock, static_cast<size_t>(kMaxBlocks - first));
  if (where_.size() < first + run_blocks_) where_.resize(static_cast<size_t>(first + run_blocks_), nullptr);
  for (size_t b = 0; b < run_blocks_; ++b)
    where_[static_cast<size_t>(first) + b] = b < whole ? buf + b * kBlock : nullptr;
  // The requested bytes as the file holds them now (past its end: fewer, or none).
  const size_t at = static_cast<size_t>(number - first) * kBlock + in;
  const size_t take = read > at ? std::min(want, read - at) : 0;
  std::memcpy(out, buf + at, take);
  if (whole == 0) forget_run(r);  // nothing whole to keep: the buffer goes back
  *got = take;
  return {};
}

uint8_t* CachedFile::run_buffer(uint64_t r) {
  if (r < runs_.size() && runs_[static_cast<size_t>(r)]) return runs_[static_cast<size_t>(r)];
  const size_t run_bytes = run_blocks_ * kBlock;
  uint8_t* buf = nullptr;
  // A buffer of a run let go before, a new one while the budgets allow, else the oldest run's.
  if (!spare_.empty()) {
    buf = spare_.back();
    spare_.pop_back();
  } else if (owned_.size() < max_runs_ && reserve(run_bytes)) {
    std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[run_bytes]);
    if (!fresh) {
      g_kept.fetch_sub(run_bytes, std::memory_order_relaxed);
    } else {
      buf = fresh.get();
      owned_.push_back(std::move(fresh));
    }
  }
  if (!buf && !order_.empty()) {
    forget_run(order_.front());
    buf = spare_.back();
    spare_.pop_back();
  }
  if (!buf) return nullptr;
  if (runs_.size() <= r) runs_.resize(static_cast<size_t>(r) + 1, nullptr);
  runs_[static_cast<size_t>(r)] = buf;
  order_.push_back(r);
  return buf;
}

void CachedFile::forget_run(uint64_t r) {
  if (r >= runs_.size() || !runs_[static_cast<size_t>(r)]) return;
  const uint64_t first = r * run_blocks_;
  for (uint64_t b = first; b < first + run_blocks_ && b < where_.size(); ++b) where_[static_cast<size_t>(b)] = nullptr;
  spare_.push_back(runs_[static_cast<size_t>(r)]);
  runs_[static_cast<size_t>(r)] = nullptr;
  // The run is the oldest (let go for a new one) or the newest (nothing whole in it) but for a
  // failed read.
  if (order_.front() == r) {
    order_.pop_front();
  } else if (order_.back() == r) {
    order_.pop_back();
  } else {
    auto it = std::find(order_.begin(), order_.end(), r);
    if (it != order_.end()) order_.erase(it);
  }
}

Status CachedFile::write_at(uint64_t offset, const void* buf, size_t n) {
  Status s = base_->write_at(offset, buf, n);
  if (!s.ok()) {
    // Some of the bytes may have reached the file: what it holds now is read again.
    drop(offset, n);
    size_known_ = false;
    return s;
  }
  if (size_known_) size_ = std::max<uint64_t>(size_, offset + n);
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
  Status s = base_->truncate(size);
  size_ = size;
  size_known_ = s.ok();
  return s;
}

void CachedFile::drop(uint64_t offset, size_t n) {
  if (n == 0) return;
  // Only the pointers: the run keeps its buffer, and its other blocks.
  const uint64_t last = std::min<uint64_t>((offset + n - 1) / kBlock, where_.size() ? where_.size() - 1 : 0);
  for (uint64_t b = offset / kBlock; b <= last && b < where_.size(); ++b) where_[static_cast<size_t>(b)] = nullptr;
}

void CachedFile::clear() {
  where_.clear();
  runs_.clear();
  order_.clear();
  spare_.clear();
  g_kept.fetch_sub(owned_.size() * run_blocks_ * kBlock, std::memory_order_relaxed);
  owned_.clear();
}

}  // namespace tessel::xb
