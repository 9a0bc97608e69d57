// POSIX half of the raw file: open(2) with O_RDWR, which takes no lock of any kind, and
// pread/pwrite at 64-bit offsets.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/rawfile.hpp"

namespace tessel::platform {
namespace {

// Turns single pread and pwrite calls, which may move fewer bytes than asked, into whole
// transfers: each loop adds the bytes moved to done and asks position for the next offset. One
// PosixFile owns the descriptor from open_shared_read_write until its destructor closes it. The
// transfers carry their own offsets, so the file position that size() moves does not affect them.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

class PosixFile final : public RawFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::optional<uint64_t> size() override {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return std::nullopt;
    return static_cast<uint64_t>(end);
  }

  size_t read_at(uint64_t offset, void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const auto at = position(offset, done);
      if (!at) break;
      const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, *at);
      // A signal came before any byte was moved, so the same piece is asked for again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  bool write_at(uint64_t offset, const void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const auto at = position(offset, done);
      if (!at) return false;
      const ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done, *at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  // offset + done as a system offset, nullopt past what off_t holds.
  static std::optional<off_t> position(uint64_t offset, size_t done) {
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    // Compared by subtraction because offset + done could wrap in 64 bits: with offset equal to
    // max, done 0 passes and done 1 does not.
    if (offset > max || done > max - offset) return std::nullopt;
    return static_cast<off_t>(offset + done);
  }

  int fd_;
};

}  // namespace

std::unique_ptr<RawFile> open_shared_read_write(const fs::NativePath& path) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from programs started by exec.
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

}  // namespace tessel::platform
