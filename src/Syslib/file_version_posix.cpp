// POSIX: the version resource read from the file itself by the PE reader, through a source
// that reads with pread and only ever from a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Syslib/file_version.hpp"

namespace tessel::syslib {
namespace {

class FileSource final : public ByteSource {
 public:
  // Opening without blocking and then insisting on a regular file keeps a FIFO or a device
  // from stalling or feeding the reader.
  explicit FileSource(const char* path) : fd_(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
      size_ = static_cast<uint64_t>(st.st_size);
      ok_ = true;
    }
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return ok_; }
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* out, size_t n) const override {
    if (!ok_ || offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file shrank under us
      p += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
  bool ok_ = false;
};

}  // namespace

std::optional<FileVersion> read_file_version(const fs::NativePath& file) {
  const FileSource source(file.c_str());
  if (!source.ok()) return std::nullopt;
  return pe_file_version(source);
}

}  // namespace tessel::syslib
