// The Windows Env: files through CreateFileA with the system's share modes (which give the
// kDenyNone / kDenyWrite / kDenyAll rules directly), positional ReadFile/WriteFile, and
// byte-range locks with LockFileEx at the FoxPro family's offsets (env.hpp). Names need no
// matching: the file system ignores case and takes "\" and "/" alike.
//
// Of the family's open locks (env.hpp) only the test: an open tests bytes 0 .. kOpenLockLength - 1
// with a read lock taken and let go at once, so that an exclusive holder that locks them (another
// program, through a file server's lock mapping) keeps it out. None is kept: a read lock kept
// there would stop every writer of the data, its own handle's too, and an exclusive opener's write
// lock, which the share mode makes needless, makes Wine keep every descriptor that another
// program's refused open leaves until the lock goes (a program that retries at once runs out).
#include <windows.h>

#include "xbase/env/env.hpp"

namespace tessel::xb {

namespace {

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov;
  ZeroMemory(&ov, sizeof ov);
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

class WinFile final : public File {
 public:
  WinFile(HANDLE h, bool write) : h_(h), write_(write) {}
  ~WinFile() override { CloseHandle(h_); }
  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      DWORD chunk = static_cast<DWORD>(n - done > 0x40000000 ? 0x40000000 : n - done);
      DWORD r = 0;
      if (!ReadFile(h_, static_cast<char*>(buf) + done, chunk, &r, &ov)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        *got = done;
        return Code::kReadFailed;
      }
      if (r == 0) break;
      done += r;
    }
    *got = done;
    return {};
  }
  Status write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!write_) return Code::kReadOnly;
    size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      DWORD chunk = static_cast<DWORD>(n - done > 0x40000000 ? 0x40000000 : n - done);
      DWORD w = 0;
      if (!WriteFile(h_, static_cast<const char*>(buf) + done, chunk, &w, &ov) || w == 0) return Code::kWriteFailed;
      done += w;
    }
    return {};
  }
  Status size(uint64_t* out) override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) return Code::kReadFailed;
    *out = static_cast<uint64_t>(s.QuadPart);
    return {};
  }
  Status truncate(uint64_t size) override {
    if (!write_) return Code::kReadOnly;
    LARGE_INTEGER p;
    p.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(h_, p, nullptr, FILE_BEGIN) || !SetEndOfFile(h_)) return Code::kWriteFailed;
    return {};
  }
  Status sync() override { return FlushFileBuffers(h_) ? Status() : Status(Code::kWriteFailed); }
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    OVERLAPPED ov = at(offset);
    DWORD flags = (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    // Windows does not convert a lock in place: drop ours over the same bytes first.
    UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
    ov = at(offset);
    if (LockFileEx(h_, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov)) return {};
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING || e == ERROR_SHARING_VIOLATION) return Code::kLocked;
    return Code::kLockFailed;
  }
  Status unlock(uint64_t offset, uint64_t length) override {
    OVERLAPPED ov = at(offset);
    UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
    return {};
  }
  // Windows cannot ask who holds a lock: the lock is taken without waiting and let go at once.
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    OVERLAPPED ov = at(offset);
    DWORD flags = (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(h_, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov)) {
      ov = at(offset);
      UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
      return {};
    }
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING || e == ERROR_SHARING_VIOLATION) return Code::kLocked;
    return Code::kLockFailed;
  }
  bool writable() const override { return write_; }

  // The family's open lock tested (see the top of this file), after the share mode let us in.
  Status claim_share() {
    Status s = test_lock(0, kOpenLockLength, LockKind::kShared);
    return s.is(Code::kLocked) ? Status(Code::kExclusive) : s;
  }

 private:
  HANDLE h_;
  bool write_;
};

Status error_status(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return Code::kNoFile;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Code::kExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Code::kExclusive;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return Code::kAccessDenied;
    default: return Code::kOpenFailed;
  }
}

bool is_file(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

class WinEnv final : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override {
    DWORD sh = share == Share::kDenyNone    ? (FILE_SHARE_READ | FILE_SHARE_WRITE)
               : share == Share::kDenyWrite ? FILE_SHARE_READ
                                            : 0;
    DWORD disp = mode == OpenMode::kExisting ? OPEN_EXISTING : mode == OpenMode::kCreate ? OPEN_ALWAYS : CREATE_NEW;
    bool write = true;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, sh, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && allow_read_only && mode == OpenMode::kExisting &&
        GetLastError() == ERROR_ACCESS_DENIED) {
      h = CreateFileA(path.c_str(), GENERIC_READ, sh, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      write = false;
    }
    if (h == INVALID_HANDLE_VALUE) return error_status(GetLastError());
    auto f = std::make_unique<WinFile>(h, write);
    XB_TRY(f->claim_share());
    if (mode == OpenMode::kCreate) XB_TRY(f->truncate(0));
    *out = std::move(f);
    return {};
  }
  bool resolve(const std::string& path, std::string* out) override {
    if (path.empty() || !is_file(path)) return false;
    *out = path;
    return true;
  }
  Status remove(const std::string& path) override {
    return DeleteFileA(path.c_str()) ? Status() : error_status(GetLastError());
  }
  Status rename(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? Status()
               : error_status(GetLastError());
  }
};

}  // namespace

void local_date_today(int* year, int* month, int* day) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  *year = st.wYear;
  *month = st.wMonth;
  *day = st.wDay;
}

void pause_for(uint32_t microseconds) { Sleep(microseconds / 1000); }

uint64_t physical_memory() {
  MEMORYSTATUSEX m;
  ZeroMemory(&m, sizeof m);
  m.dwLength = sizeof m;
  return GlobalMemoryStatusEx(&m) ? static_cast<uint64_t>(m.ullTotalPhys) : 0;
}

Env* Env::system() {
  static WinEnv env;
  return &env;
}

}  // namespace tessel::xb
