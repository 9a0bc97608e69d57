// The index layer's file seam: random access to the bytes of one index file. A file of the
// engine's Env (env.hpp: the system's, in memory, fault-injecting), a byte vector held here
// (fuzzing, page-level tests) and, in tests, wrappers that fail on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/env/env.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

class IndexFile {
 public:
  virtual ~IndexFile() = default;
  // Reads exactly size bytes at offset; false when the file is shorter or the read fails.
  virtual bool read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
  // Writes size bytes at offset, growing the file when offset + size passes its end.
  virtual bool write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) = 0;
  virtual std::uint64_t size() = 0;
  // Cuts the file to zero bytes (a rebuild writes it anew).
  virtual bool clear() = 0;
  // Hands written data to the operating system.
  virtual bool sync() = 0;
  // The engine's File beneath, which carries the index's lock bytes (nullptr for other files).
  virtual File* env_file() { return nullptr; }
  // Hints for a rollback journal beneath (env/journal.hpp); only files of an Env pass them on:
  // the file holds these bytes at offset now; nothing from end on is data anyone reads.
  virtual void note_old(std::uint64_t /*offset*/, const std::uint8_t* /*old*/, std::size_t /*size*/) {}
  virtual void note_end(std::uint64_t /*end*/) {}
};

// An index file over a File of the engine's Env (which it owns).
std::unique_ptr<IndexFile> index_file_over(std::unique_ptr<File> file);

// After a rollback put an index file back as it was before an undone change: its change counter
// moves on by 0x10000, past any value the undone change wrote, so that every other user who
// read pages of that change reads the index afresh.
Status mark_index_restored(File& file);
// The change counter of the index file at path, 0 when there is none or it cannot be read: a new
// file made in its place counts on from it, so that a reader who kept the old one open sees the
// counter move.
std::uint32_t stored_counter(Env& env, const std::string& path, Share share);

// Opens an existing file through env for reading and writing (reading only when read_only),
// or with create makes it empty, replacing any file of that name. `share` is the table's.
// A missing file gives kNoFile; any other refusal (another user's share mode among them)
// kReadFailed.
Status open_index_file(Env& env, const std::string& path, bool create, bool read_only, Share share,
                       std::unique_ptr<IndexFile>& out);

// A file held in memory, starting with the given bytes. bytes() shows its content.
class MemoryIndexFile final : public IndexFile {
 public:
  explicit MemoryIndexFile(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  bool read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
  bool write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
  std::uint64_t size() override { return bytes_.size(); }
  bool clear() override {
    bytes_.clear();
    return true;
  }
  bool sync() override { return true; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A shared memory file: several IndexFile objects over one byte vector (a test "reopens" it).
class SharedMemoryIndexFile final : public IndexFile {
 public:
  explicit SharedMemoryIndexFile(std::shared_ptr<std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  bool read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
  bool write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
  std::uint64_t size() override { return bytes_->size(); }
  bool clear() override {
    bytes_->clear();
    return true;
  }
  bool sync() override { return true; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

}  // namespace tessel::xb
