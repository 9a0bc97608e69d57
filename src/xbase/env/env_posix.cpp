// The POSIX Env: files through open/pread/pwrite, byte-range locks as open-file-description
// locks (F_OFD_SETLK: they belong to the open file, so two opens in one process exclude each
// other as two processes do, and closing one lets none of the other's go). They conflict with the
// classic POSIX record locks other programs and file servers take, so both kinds see each other.
// Names are matched without regard to case.
//
// Sharing on a system without share modes, with the bytes of the FoxPro family where it has a
// form for it:
//   kDenyAll   write-locks bytes 0 .. kOpenLockLength - 1 (any other opener holds a read lock
//              there, or an exclusive opener the write lock: kExclusive);
//   otherwise  read-locks the same bytes and keeps the lock for as long as the file is open, so
//              that an exclusive open, ours or another program's, is refused meanwhile.
// kDenyWrite has no common form; two bytes of our own (env.hpp) keep it among our openers:
//   W  every opener that may write holds it shared
//   X  every kDenyWrite opener holds it shared
// A writer takes W, then tests X (a conflict means someone denies writing); a kDenyWrite opener
// takes X, then takes W exclusive for a moment (a conflict means another writer) and keeps it
// shared. Whichever of two racing openers comes second sees the first's byte, so they can both
// fail (each retries) but never both succeed. Closing the file lets all go.
// A file the system lets us only read cannot hold a write lock: a kDenyAll opener of such a file
// is a kDenyWrite reader, and its exclusive locks are read locks (PosixFile::lock).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "xbase/env/env.hpp"

namespace tessel::xb {

namespace {

// A request for the bytes [offset, offset + length) of the given lock type.
struct flock lock_request(uint64_t offset, uint64_t length, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return fl;
}

Status lock_fd(int fd, uint64_t offset, uint64_t length, short type, bool wait) {
  struct flock fl = lock_request(offset, length, type);
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Code::kLocked;
    return Code::kLockFailed;
  }
}

// Code::kLocked when another open file holds a lock on the bytes that conflicts with one of
// this type; nothing is taken.
Status test_fd(int fd, uint64_t offset, uint64_t length, short type) {
  struct flock fl = lock_request(offset, length, type);
  for (;;) {
    if (fcntl(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type == F_UNLCK ? Status() : Status(Code::kLocked);
    if (errno != EINTR) return Code::kLockFailed;
  }
}

bool held_elsewhere(int fd, uint64_t offset) { return !test_fd(fd, offset, 1, F_WRLCK).ok(); }

class PosixFile final : public File {
 public:
  PosixFile(int fd, bool write) : fd_(fd), write_(write) {}
  ~PosixFile() override { ::close(fd_); }
  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return Code::kReadFailed;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return {};
  }
  Status write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!write_) return Code::kReadOnly;
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Code::kWriteFailed;
      }
      done += static_cast<size_t>(r);
    }
    return {};
  }
  Status size(uint64_t* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Code::kReadFailed;
    *out = static_cast<uint64_t>(st.st_size);
    return {};
  }
  Status truncate(uint64_t size) override {
    if (!write_) return Code::kReadOnly;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) return Code::kWriteFailed;
    return {};
  }
  Status sync() override { return ::fdatasync(fd_) == 0 ? Status() : Status(Code::kWriteFailed); }
  // A file opened for reading only cannot hold a write lock here (the system refuses it), so
  // its exclusive locks are read locks: they keep out every writer, and a reader that never
  // writes has nothing more to guard.
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    return lock_fd(fd_, offset, length, kind == LockKind::kExclusive && write_ ? F_WRLCK : F_RDLCK, wait);
  }
  Status unlock(uint64_t offset, uint64_t length) override { return lock_fd(fd_, offset, length, F_UNLCK, false); }
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    return test_fd(fd_, offset, length, kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK);
  }
  bool writable() const override { return write_; }

  // The sharing protocol described at the top of this file.
  Status claim_share(Share share) {
    const uint64_t w = kShareWriterLock, x = kShareDenyWriteLock;
    auto busy = [](Status s) { return s.is(Code::kLocked) ? Status(Code::kExclusive) : s; };
    if (share == Share::kDenyAll) {
      if (write_) return busy(lock_fd(fd_, 0, kOpenLockLength, F_WRLCK, false));
      // A file we may only read cannot hold the write lock: such an opener keeps writers out,
      // as a kDenyWrite reader does, and lets other readers in.
      share = Share::kDenyWrite;
    }
    XB_TRY(busy(lock_fd(fd_, 0, kOpenLockLength, F_RDLCK, false)));
    if (share == Share::kDenyNone) {
      if (!write_) return {};
      XB_TRY(busy(lock_fd(fd_, w, 1, F_RDLCK, false)));
      return held_elsewhere(fd_, x) ? Status(Code::kExclusive) : Status();
    }
    XB_TRY(busy(lock_fd(fd_, x, 1, F_RDLCK, false)));
    if (!write_) return held_elsewhere(fd_, w) ? Status(Code::kExclusive) : Status();
    XB_TRY(busy(lock_fd(fd_, w, 1, F_WRLCK, false)));
    return lock_fd(fd_, w, 1, F_RDLCK, false);
  }

 private:
  int fd_;
  bool write_;
};

Status errno_status(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return Code::kNoFile;
    case EEXIST: return Code::kExists;
    case EACCES:
    case EPERM:
    case EROFS: return Code::kAccessDenied;
    default: return Code::kOpenFailed;
  }
}

std::string slashes(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Finds an entry of dir whose name equals name without regard to case.
bool find_nocase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent* e = ::readdir(d)) {
    if (equal_nocase(e->d_name, name)) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

bool is_file(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class PosixEnv final : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override {
    std::string p = slashes(path);
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == OpenMode::kCreate) flags |= O_CREAT;
    if (mode == OpenMode::kCreateNew) flags |= O_CREAT | O_EXCL;
    bool write = true;
    int fd = ::open(p.c_str(), flags, 0666);
    if (fd < 0 && allow_read_only && mode == OpenMode::kExisting &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      write = false;
    }
    if (fd < 0) return errno_status(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Code::kOpenFailed;
    }
    auto f = std::make_unique<PosixFile>(fd, write);
    XB_TRY(f->claim_share(share));
    // kCreate replaces the old content only once the share is ours.
    if (mode == OpenMode::kCreate) XB_TRY(f->truncate(0));
    *out = std::move(f);
    return {};
  }

  bool resolve(const std::string& path, std::string* out) override {
    std::string p = slashes(path);
    if (p.empty()) return false;
    if (is_file(p)) {
      *out = p;
      return true;
    }
    // Walk the parts, taking each as it is when it exists and otherwise the entry that matches
    // it without regard to case.
    std::string cur;
    size_t i = 0;
    if (p[0] == '/') {
      cur = "/";
      i = 1;
    }
    while (i <= p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      std::string part = p.substr(i, j - i);
      i = j + 1;
      if (part.empty() || part == ".") continue;
      std::string next = cur.empty() ? part : (cur.back() == '/' ? cur + part : cur + "/" + part);
      struct stat st;
      if (part != ".." && ::stat(next.c_str(), &st) != 0) {
        std::string found;
        if (!find_nocase(cur, part, &found)) return false;
        next = cur.empty() ? found : (cur.back() == '/' ? cur + found : cur + "/" + found);
      }
      cur = next;
    }
    if (!is_file(cur)) return false;
    *out = cur;
    return true;
  }

  Status remove(const std::string& path) override {
    return ::unlink(slashes(path).c_str()) == 0 ? Status() : errno_status(errno);
  }
  Status rename(const std::string& from, const std::string& to) override {
    return ::rename(slashes(from).c_str(), slashes(to).c_str()) == 0 ? Status() : errno_status(errno);
  }
};

}  // namespace

void local_date_today(int* year, int* month, int* day) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  *year = tm.tm_year + 1900;
  *month = tm.tm_mon + 1;
  *day = tm.tm_mday;
}

void pause_for(uint32_t microseconds) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(microseconds / 1000000);
  ts.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
}

Env* Env::system() {
  static PosixEnv env;
  return &env;
}

}  // namespace tessel::xb
