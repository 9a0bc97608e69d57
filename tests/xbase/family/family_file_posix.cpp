// The stand-in's files on POSIX: open/pread/pwrite and classic POSIX record locks (F_SETLK), the
// kind other programs and file servers take. They belong to the process: the stand-in opens each
// file once and never closes one while it holds locks on another of the same file.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "family_file.hpp"

namespace family {

namespace {

int fd_of(std::intptr_t h) { return static_cast<int>(h); }

bool set_lock(int fd, short type, std::uint64_t offset, std::uint64_t length, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::unique_ptr<OsFile> OsFile::open(const std::string& path, bool exclusive, int* code) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *code = 1;
    return nullptr;
  }
  // No share modes here: an exclusive opener write-locks the first 1,000,000,000 bytes for as
  // long as it has the file; a shared one read-locks them.
  if (!set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, 0, kOpenLockLength, false)) {
    *code = errno == EAGAIN || errno == EACCES ? 70 : 1;
    ::close(fd);
    return nullptr;
  }
  *code = 0;
  return std::unique_ptr<OsFile>(new OsFile(fd));
}

OsFile::~OsFile() { ::close(fd_of(h_)); }

bool OsFile::read(std::uint64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_of(h_), static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool OsFile::write(std::uint64_t offset, const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_of(h_), static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::uint64_t OsFile::size() {
  struct stat st;
  return ::fstat(fd_of(h_), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool OsFile::truncate(std::uint64_t n) { return ::ftruncate(fd_of(h_), static_cast<off_t>(n)) == 0; }

bool OsFile::lock(std::uint64_t offset, std::uint64_t length, bool wait) {
  return set_lock(fd_of(h_), F_WRLCK, offset, length, wait);
}

void OsFile::unlock(std::uint64_t offset, std::uint64_t length) { set_lock(fd_of(h_), F_UNLCK, offset, length, false); }

bool OsFile::held_elsewhere(std::uint64_t offset, std::uint64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(fd_of(h_), F_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}

void nap(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace family
