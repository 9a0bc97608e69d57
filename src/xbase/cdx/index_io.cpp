// The index file seam: files of the engine's Env, and files held in memory.
//
// Offsets past 2 GiB are refused for writing: the CDX format's page pointers are 32-bit and
// other readers take them as signed.
#include "xbase/cdx/index_io.hpp"

#include <climits>
#include <cstring>
#include <string>

#include "xbase/cdx/cdx_format.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

bool fits_long(std::uint64_t offset, std::size_t size) {
  return offset <= static_cast<std::uint64_t>(LONG_MAX) && size <= static_cast<std::uint64_t>(LONG_MAX) - offset;
}

class EnvIndexFile final : public IndexFile {
 public:
  explicit EnvIndexFile(std::unique_ptr<File> f) : file_(std::move(f)) {
    std::uint64_t n = 0;
    if (file_ && file_->size(&n).ok()) size_ = n;
  }
  bool read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
    return file_ && file_->read_exact(offset, data, size).ok();
  }
  bool write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    if (!file_ || !fits_long(offset, size) || !file_->write_at(offset, data, size).ok()) return false;
    if (offset + size > size_) size_ = offset + size;
    return true;
  }
  // Asked of the file each time (it is asked when the index is read in): another user of a
  // shared index may have made it longer.
  std::uint64_t size() override {
    std::uint64_t n = 0;
    if (file_ && file_->size(&n).ok()) size_ = n;
    return size_;
  }
  bool clear() override {
    if (!file_ || !file_->truncate(0).ok()) return false;
    size_ = 0;
    return true;
  }
  bool sync() override { return file_ && file_->sync().ok(); }
  File* env_file() override { return file_.get(); }
  void note_old(std::uint64_t offset, const std::uint8_t* old, std::size_t size) override {
    if (file_) file_->note_old(offset, old, size);
  }
  void note_end(std::uint64_t end) override {
    if (file_) file_->note_end(end);
  }

 private:
  std::unique_ptr<File> file_;
  std::uint64_t size_ = 0;
};

bool read_vector(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (offset > bytes.size() || bytes.size() - offset < size) return false;
  if (size) std::memcpy(data, bytes.data() + offset, size);
  return true;
}

bool write_vector(std::vector<std::uint8_t>& bytes, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  // A file held in memory stays below 2 GiB like a disk file.
  if (!fits_long(offset, size)) return false;
  std::size_t end = static_cast<std::size_t>(offset) + size;
  if (end > bytes.size()) bytes.resize(end, 0);
  if (size) std::memcpy(bytes.data() + offset, data, size);
  return true;
}

}  // namespace

std::unique_ptr<IndexFile> index_file_over(std::unique_ptr<File> file) {
  return std::make_unique<EnvIndexFile>(std::move(file));
}

Status open_index_file(Env& env, const std::string& path, bool create, bool read_only, Share share,
                       std::unique_ptr<IndexFile>& out) {
  std::string name = path;
  if (!create && !env.resolve(path, &name)) return Code::kNoFile;
  std::unique_ptr<File> f;
  Status s = env.open(name, create ? OpenMode::kCreate : OpenMode::kExisting, share, read_only && !create, &f);
  if (!s.ok()) return s.is(Code::kNoFile) ? Code::kNoFile : Code::kReadFailed;
  if (!create && !read_only && !f->writable()) return Code::kReadFailed;
  out = index_file_over(std::move(f));
  return {};
}

Status mark_index_restored(File& file) {
  std::uint8_t b[4];
  size_t got = 0;
  XB_TRY(file.read_at(cdx::kHdrCounter, b, sizeof b, &got));
  if (got < sizeof b) return {};  // not an index file we could read: nothing to move on
  put_be32(b, get_be32(b) + 0x10000u);
  return file.write_at(cdx::kHdrCounter, b, sizeof b);
}

std::uint32_t stored_counter(Env& env, const std::string& path, Share share) {
  std::unique_ptr<IndexFile> f;
  if (!open_index_file(env, path, false, true, share, f).ok()) return 0;
  std::uint8_t head[cdx::kHdrCounter + 4];
  if (f->size() < sizeof head || !f->read_at(0, head, sizeof head)) return 0;
  return get_be32(head + cdx::kHdrCounter);
}

bool MemoryIndexFile::read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  return read_vector(bytes_, offset, data, size);
}

bool MemoryIndexFile::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  return write_vector(bytes_, offset, data, size);
}

bool SharedMemoryIndexFile::read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  return read_vector(*bytes_, offset, data, size);
}

bool SharedMemoryIndexFile::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  return write_vector(*bytes_, offset, data, size);
}

}  // namespace tessel::xb
