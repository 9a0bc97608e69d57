// DBT memo files of dBASE III and dBASE IV. All numbers little-endian; blocks of 512 bytes
// (dBASE IV may say otherwise in its header).
//
// Header, the first 512 bytes:
//   off size meaning
//     0  4   next free block
//     4 12   reserved; dBASE IV keeps the table's name (8 bytes) at 8
//    16  1   3 in dBASE III files, 0 in dBASE IV ones
//    20  2   dBASE IV: block size (0 or missing: 512)
// dBASE III memo: the text from its first block on, ended by 0x1A 0x1A and padded to the block.
//   Readers stop at the first 0x1A, so a memo holding that byte cannot be written.
// dBASE IV memo: FF FF 08 00, the length of the memo plus these 8 bytes (4 bytes), the data.
//
// We never follow dBASE IV's list of freed blocks: new memos go at the end of the file (the
// next-free pointer is written, never trusted), so a damaged list cannot send us round in a loop. A dBASE
// III memo without its end marker ends at the end of the file (tolerated: older writers cut the
// file after the last memo).
#include <cstring>
#include <vector>

#include "xbase/memo/memo.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

namespace {

constexpr size_t kDbtNextFree = 0, kDbtVersion = 16, kDbtBlockSize = 20;
constexpr uint8_t kDbt4Marker[4] = {0xFF, 0xFF, 0x08, 0x00};

class DbtMemo final : public MemoFile {
 public:
  Status init(std::unique_ptr<File> f, bool create, bool dbase4, bool shared) {
    file_ = std::move(f);
    dbase4_ = dbase4;
    shared_ = shared;
    if (create) {
      std::vector<uint8_t> h(kMemoHeaderSize, 0);
      put_le32(&h[kDbtNextFree], 1);
      h[kDbtVersion] = dbase4 ? 0 : 3;
      put_le16(&h[kDbtBlockSize], kDbtBlock);
      XB_TRY(file_->truncate(0));
      return file_->write_at(0, h.data(), h.size());
    }
    uint8_t h[24] = {};
    size_t got = 0;
    XB_TRY(file_->read_at(0, h, sizeof h, &got));
    if (got < 4) return Code::kBadMemoHeader;
    if (dbase4_ && got >= 22) {
      block_size_ = get_le16(h + kDbtBlockSize);
      if (block_size_ == 0) block_size_ = kDbtBlock;
      if (block_size_ < 16) return Code::kBadMemoHeader;
    }
    return {};
  }
  uint32_t block_size() const override { return block_size_; }

  Status read(uint32_t block, std::string* out) override {
    out->clear();
    if (block == 0) return {};
    uint64_t off = uint64_t{block} * block_size_, size = 0;
    XB_TRY(file_->size(&size));
    if (off < kMemoHeaderSize || off >= size) return Code::kBadMemoBlock;
    if (dbase4_) {
      uint8_t h[8];
      if (off + 8 > size) return Code::kBadMemoBlock;
      XB_TRY(file_->read_exact(off, h, 8));
      uint32_t len = get_le32(h + 4);
      if (std::memcmp(h, kDbt4Marker, 4) != 0 || len < 8 || len - 8 > size - off - 8 || len - 8 > kMaxMemoLength)
        return Code::kBadMemoBlock;
      out->resize(len - 8);
      if (len > 8) XB_TRY(file_->read_exact(off + 8, out->data(), len - 8));
      return {};
    }
    // dBASE III: up to the first 0x1A, a block at a time, never past the end of the file.
    char buf[kDbtBlock];
    while (off < size) {
      size_t got = 0;
      XB_TRY(file_->read_at(off, buf, sizeof buf, &got));
      if (got == 0) break;
      const void* end = std::memchr(buf, 0x1A, got);
      if (end) {
        out->append(buf, static_cast<size_t>(static_cast<const char*>(end) - buf));
        return {};
      }
      out->append(buf, got);
      if (out->size() > kMaxMemoLength) return Code::kBadMemoBlock;
      off += got;
    }
    return {};
  }

  Status accepts(std::string_view data) const override {
    // dBASE III ends a memo at its first 0x1A.
    if (!dbase4_ && std::memchr(data.data(), 0x1A, data.size())) return Code::kBadValue;
    return {};
  }

  Status zap() override {
    XB_TRY(file_->truncate(kMemoHeaderSize));
    uint8_t b[4];
    put_le32(b, kMemoHeaderSize / block_size_ > 0 ? (kMemoHeaderSize + block_size_ - 1) / block_size_ : 1);
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return file_->write_at(kDbtNextFree, b, 4);
  }

  Status write_header() override {
    if (!header_dirty_) return {};
    if (gather_end_ != UINT64_MAX) file_->note_end(gather_end_);
    uint8_t nb[4];
    put_le32(nb, next_free_);
    XB_TRY(file_->write_at(kDbtNextFree, nb, 4));
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return {};
  }

  Status reload() override {
    header_dirty_ = false;
    gather_end_ = UINT64_MAX;
    return {};
  }

 private:
  Status write_locked(std::string_view data, uint32_t* block) override {
    uint64_t size = 0;
    XB_TRY(file_->size(&size));
    // New memos go at the end of the file: the header's pointer may lead into dBASE IV's list of
    // freed blocks (which we do not follow) or, damaged, far past the end.
    uint64_t first = (kMemoHeaderSize + block_size_ - 1) / block_size_;
    uint64_t next = (size + block_size_ - 1) / block_size_;
    if (next < first) next = first;
    std::vector<uint8_t> buf;
    if (dbase4_) {
      buf.resize(8 + data.size());
      std::memcpy(&buf[0], kDbt4Marker, 4);
      put_le32(&buf[4], static_cast<uint32_t>(data.size() + 8));
      std::memcpy(&buf[8], data.data(), data.size());
    } else {
      buf.assign(data.begin(), data.end());
      buf.push_back(0x1A);
      buf.push_back(0x1A);
    }
    uint64_t blocks = (buf.size() + block_size_ - 1) / block_size_;
    if ((next + blocks) * block_size_ > 0xFFFFFFFFull) return Code::kOverflow;
    buf.resize(static_cast<size_t>(blocks * block_size_), dbase4_ ? 0 : 0x1A);
    if (gathering_ && gather_end_ == UINT64_MAX) gather_end_ = size;
    XB_TRY(file_->write_at(next * block_size_, buf.data(), buf.size()));
    next_free_ = static_cast<uint32_t>(next + blocks);
    if (gathering_) {
      header_dirty_ = true;
    } else {
      uint8_t nb[4];
      put_le32(nb, next_free_);
      XB_TRY(file_->write_at(kDbtNextFree, nb, 4));
    }
    *block = static_cast<uint32_t>(next);
    return {};
  }

  bool dbase4_ = false;
  uint32_t block_size_ = kDbtBlock;
  uint32_t next_free_ = 0;
  bool header_dirty_ = false;
  uint64_t gather_end_ = UINT64_MAX;
};

}  // namespace

Status make_dbt(std::unique_ptr<File> file, bool create, bool dbase4, bool shared, std::unique_ptr<MemoFile>* out) {
  auto m = std::make_unique<DbtMemo>();
  XB_TRY(m->init(std::move(file), create, dbase4, shared));
  *out = std::move(m);
  return {};
}

}  // namespace tessel::xb
