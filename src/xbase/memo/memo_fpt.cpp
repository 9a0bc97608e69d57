// FPT memo files (FoxPro 2, Visual FoxPro). All numbers big-endian.
//
// Header, the first 512 bytes:
//   off size meaning
//     0  4   next free block: the first block past the used ones
//     4  2   reserved (zero)
//     6  2   block size in bytes (the fixtures use 512 and 64; 64 is what we make). FoxPro's
//            "block size 0" means 1-byte blocks and is written as 1; a 0 here is damage.
//     8 504  reserved (zero)
// Block n starts at byte n * block size; the blocks that overlap the header are never used.
// A memo is one run of blocks:
//     0  4   type: 0 picture/binary, 1 text, 2 object (the fixtures' writer uses 1 for all; so do we)
//     4  4   length of the data
//     8  ..  the data, then zero bytes up to the end of the last block
// A record points at the memo's first block (see dbf_record.cpp); 0 means no memo.
//
// Tolerated: a next-free pointer that points into the header (some writers leave 0 in new
// files): the first block past the header is taken instead; one past the end of the file (a
// damaged header): the end of the file is, so a write never leaves a hole of gigabytes; a file
// cut inside its header gets new memos past the header all the same. A file cut inside its last
// memo's padding is fine: only the data must lie inside the file.
#include <cstring>
#include <vector>

#include "xbase/env/file_cache.hpp"
#include "xbase/memo/memo.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

namespace {

constexpr size_t kFptNextFree = 0, kFptBlockSize = 6, kFptBlockHeader = 8;
constexpr uint32_t kFptTypeText = 1;
// The bytes a memo read asks for first: the header and a short memo's data.
constexpr size_t kShortRead = 512;

class FptMemo final : public MemoFile {
 public:
  Status init(std::unique_ptr<File> f, bool create, uint32_t block_size, bool shared) {
    file_ = std::move(f);
    shared_ = shared;
    if (create) {
      if (block_size == 0 || block_size > 0xFFFF) return Code::kBadArgument;
      block_size_ = block_size;
      std::vector<uint8_t> h(kMemoHeaderSize, 0);
      next_ = first_block();
      put_be32(&h[kFptNextFree], next_);
      put_be16(&h[kFptBlockSize], static_cast<uint16_t>(block_size_));
      std::memcpy(disk_next_, &h[kFptNextFree], 4);
      XB_TRY(file_->truncate(0));
      return file_->write_at(0, h.data(), h.size());
    }
    uint8_t h[8];
    Status s = file_->read_exact(0, h, sizeof h);
    if (!s.ok()) return Code::kBadMemoHeader;
    block_size_ = get_be16(h + kFptBlockSize);
    if (block_size_ == 0) return Code::kBadMemoHeader;
    next_ = get_be32(h + kFptNextFree);
    std::memcpy(disk_next_, h + kFptNextFree, 4);
    return {};
  }
  uint32_t block_size() const override { return block_size_; }

  Status read(uint32_t block, std::string* out) override {
    out->clear();
    if (block == 0) return {};
    uint64_t off = uint64_t{block} * block_size_;
    if (off < kMemoHeaderSize) return Code::kBadMemoBlock;
    // The memo's header and, in the same read, the data of a short memo: what the read brings
    // lies inside the file. Only a longer memo needs the file's size, to check its length
    // before it is read.
    uint8_t head[kShortRead];
    size_t got = 0;
    XB_TRY(file_->read_at(off, head, sizeof head, &got));
    if (got < kFptBlockHeader) return Code::kBadMemoBlock;
    uint32_t len = get_be32(head + 4);
    if (len > kMaxMemoLength) return Code::kBadMemoBlock;
    const size_t here = got - kFptBlockHeader;
    if (len <= here) {
      out->assign(reinterpret_cast<const char*>(head) + kFptBlockHeader, len);
      return {};
    }
    uint64_t size = 0;
    XB_TRY(file_->size(&size));
    if (off + kFptBlockHeader > size || len > size - off - kFptBlockHeader) return Code::kBadMemoBlock;
    out->resize(len);
    std::memcpy(out->data(), head + kFptBlockHeader, here);
    return file_->read_exact(off + kFptBlockHeader + here, out->data() + here, len - here);
  }

  Status zap() override {
    XB_TRY(file_->truncate(kMemoHeaderSize));
    next_ = first_block();
    XB_TRY(store_next(next_));
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return {};
  }

  Status write_header() override {
    if (!header_dirty_) return {};
    // The blocks gathered since the last header lie past where the file ended then.
    if (gather_end_ != UINT64_MAX) file_->note_end(gather_end_);
    XB_TRY(store_next(next_));
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return {};
  }

  Status reload() override {
    XB_TRY(load_next());
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return {};
  }

 private:
  uint32_t first_block() const { return (kMemoHeaderSize + block_size_ - 1) / block_size_; }

  // The header's next-free pointer: read into next_, or written (its old bytes told to the
  // journal first); disk_next_ follows what the file holds.
  Status load_next() {
    uint8_t h[4];
    XB_TRY(file_->read_exact(kFptNextFree, h, 4));
    next_ = get_be32(h);
    std::memcpy(disk_next_, h, 4);
    return {};
  }
  Status store_next(uint32_t next) {
    uint8_t b[4];
    put_be32(b, next);
    file_->note_old(kFptNextFree, disk_next_, 4);
    XB_TRY(file_->write_at(kFptNextFree, b, 4));
    std::memcpy(disk_next_, b, 4);
    return {};
  }

  Status write_locked(std::string_view data, uint32_t* block) override {
    if (shared_ && !gathering_) XB_TRY(load_next());
    uint64_t size = 0;
    XB_TRY(file_->size(&size));
    uint64_t at_end = (size + block_size_ - 1) / block_size_;
    if (next_ > at_end) next_ = static_cast<uint32_t>(at_end);  // never leave a hole past the end
    // Gathered memos go past everything the file holds (nothing in it changes outside a unit).
    if (gathering_) {
      if (next_ < at_end) next_ = static_cast<uint32_t>(at_end);
      if (gather_end_ == UINT64_MAX) gather_end_ = size;
    }
    // nor write over the header, not even in a file cut inside it (its end lies in the header)
    if (next_ < first_block()) next_ = first_block();
    uint64_t total = kFptBlockHeader + data.size();
    uint64_t blocks = (total + block_size_ - 1) / block_size_;
    if (uint64_t{next_} + blocks > 0xFFFFFFFFull || (uint64_t{next_} + blocks) * block_size_ > 0xFFFFFFFFull)
      return Code::kOverflow;
    std::vector<uint8_t> buf(static_cast<size_t>(blocks * block_size_), 0);
    put_be32(&buf[0], kFptTypeText);
    put_be32(&buf[4], static_cast<uint32_t>(data.size()));
    std::memcpy(&buf[kFptBlockHeader], data.data(), data.size());
    XB_TRY(file_->write_at(uint64_t{next_} * block_size_, buf.data(), buf.size()));
    uint32_t start = next_;
    if (gathering_) {
      header_dirty_ = true;
    } else {
      XB_TRY(store_next(static_cast<uint32_t>(next_ + blocks)));
    }
    next_ = static_cast<uint32_t>(next_ + blocks);
    *block = start;
    return {};
  }

  uint32_t block_size_ = kDefaultFptBlock;
  uint32_t next_ = 0;
  uint8_t disk_next_[4] = {};         // the next-free pointer's bytes as the file holds them
  bool header_dirty_ = false;         // gathered writes moved next_ past the file's pointer
  uint64_t gather_end_ = UINT64_MAX;  // the file's length before the first gathered write
};

}  // namespace

Status make_fpt(std::unique_ptr<File> file, bool create, uint32_t block_size, bool shared,
                std::unique_ptr<MemoFile>* out) {
  auto m = std::make_unique<FptMemo>();
  XB_TRY(m->init(std::move(file), create, block_size, shared));
  *out = std::move(m);
  return {};
}

Status MemoFile::write(std::string_view data, uint32_t* block) {
  *block = 0;
  if (data.empty()) return {};
  if (data.size() > kMaxMemoLength) return Code::kOverflow;
  XB_TRY(accepts(data));
  // While the table holds the memo lock itself (the whole table), or gathers its changes (then
  // nobody else writes memos), nothing is taken here.
  const bool lock = shared_ && !held_ && !gathering_;
  if (lock) XB_TRY(file_->lock(kMemoLock, 1, LockKind::kExclusive, true));
  Status s = write_locked(data, block);
  if (lock) (void)file_->unlock(kMemoLock, 1);
  return s;
}

Status MemoFile::set_gathering(bool on) {
  if (on == gathering_) return {};
  if (!on) XB_TRY(write_header());
  gathering_ = on;
  return on && shared_ ? reload() : Status();
}

Status open_memo(Env& env, const std::string& path, MemoKind kind, Share share, bool shared,
                 std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> f;
  Status s = env.open(path, OpenMode::kExisting, share, true, &f);
  if (s.is(Code::kNoFile)) return Code::kMemoMissing;
  XB_TRY(s);
  // Nobody else writes the memos while others are denied writing: what was read stays true.
  if (!shared) f = std::make_unique<CachedFile>(std::move(f));
  if (kind == MemoKind::kFpt) return make_fpt(std::move(f), false, 0, shared, out);
  return make_dbt(std::move(f), false, kind == MemoKind::kDbt4, shared, out);
}

Status create_memo(Env& env, const std::string& path, MemoKind kind, Share share, uint32_t block_size,
                   std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> f;
  XB_TRY(env.open(path, OpenMode::kCreate, share, false, &f));
  if (share != Share::kDenyNone) f = std::make_unique<CachedFile>(std::move(f));
  if (kind == MemoKind::kFpt) return make_fpt(std::move(f), true, block_size, share == Share::kDenyNone, out);
  return make_dbt(std::move(f), true, kind == MemoKind::kDbt4, share == Share::kDenyNone, out);
}

}  // namespace tessel::xb
