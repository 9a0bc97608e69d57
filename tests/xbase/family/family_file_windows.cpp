// The stand-in's files on Windows: share modes (exclusive: none; shared: read and write) and
// LockFileEx at the family's offsets. An open also tests the first 1,000,000,000 bytes with a
// read lock let go at once; none is kept there (the lock table says why).
#include <windows.h>

#include "family_file.hpp"

namespace family {

namespace {

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Splits a 64-bit offset into the two 32-bit halves Windows wants: 0x7FFFFFFE gives Offset
// 0x7FFFFFFE and OffsetHigh 0. Zeroing first leaves hEvent null, so no stray event handle is
// passed on.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED ov;
  ZeroMemory(&ov, sizeof ov);
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

bool take(HANDLE h, std::uint64_t offset, std::uint64_t length, bool exclusive, bool wait) {
  OVERLAPPED ov = at(offset);
  // Without LOCKFILE_FAIL_IMMEDIATELY the call blocks until the range is free, since open()
  // creates the handle without FILE_FLAG_OVERLAPPED.
  DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(h, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov) != 0;
}

// The range must be exactly one that take() locked; Windows does not unlock part of a locked
// range.
void release(HANDLE h, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED ov = at(offset);
  UnlockFileEx(h, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
}

}  // namespace

std::unique_ptr<OsFile> OsFile::open(const std::string& path, bool exclusive, int* code) {
  // Share mode 0 fails while anyone else has the file open, and afterwards refuses every later
  // open until this handle closes.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *code = GetLastError() == ERROR_SHARING_VIOLATION ? 70 : 1;
    return nullptr;
  }
  // A shared lock fails if another handle has any of these bytes locked exclusively. Kept, it
  // would bar writes there, even through this handle.
  const bool ok = take(h, 0, kOpenLockLength, false, false);
  if (ok) release(h, 0, kOpenLockLength);
  if (!ok) {
    *code = 70;
    CloseHandle(h);
    return nullptr;
  }
  *code = 0;
  return std::unique_ptr<OsFile>(new OsFile(reinterpret_cast<std::intptr_t>(h)));
}

OsFile::~OsFile() { CloseHandle(handle_of(h_)); }

bool OsFile::read(std::uint64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // Each pass carries its own position, so the file pointer that truncate() moves does not
    // matter here.
    OVERLAPPED ov = at(offset + done);
    DWORD got = 0;
    if (!ReadFile(handle_of(h_), static_cast<char*>(buf) + done, static_cast<DWORD>(n - done), &got, &ov) || got == 0)
      return false;
    done += got;
  }
  return true;
}

bool OsFile::write(std::uint64_t offset, const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED ov = at(offset + done);
    DWORD put = 0;
    if (!WriteFile(handle_of(h_), static_cast<const char*>(buf) + done, static_cast<DWORD>(n - done), &put, &ov) ||
        put == 0)
      return false;
    done += put;
  }
  return true;
}

std::uint64_t OsFile::size() {
  LARGE_INTEGER s;
  return GetFileSizeEx(handle_of(h_), &s) ? static_cast<std::uint64_t>(s.QuadPart) : 0;
}

bool OsFile::truncate(std::uint64_t n) {
  LARGE_INTEGER p;
  p.QuadPart = static_cast<LONGLONG>(n);
  // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first.
  return SetFilePointerEx(handle_of(h_), p, nullptr, FILE_BEGIN) && SetEndOfFile(handle_of(h_));
}

bool OsFile::lock(std::uint64_t offset, std::uint64_t length, bool wait) {
  return take(handle_of(h_), offset, length, true, wait);
}

void OsFile::unlock(std::uint64_t offset, std::uint64_t length) { release(handle_of(h_), offset, length); }

// Any failure to lock counts as held, including an overlap with a lock this handle already has.
bool OsFile::held_elsewhere(std::uint64_t offset, std::uint64_t length) {
  if (!take(handle_of(h_), offset, length, true, false)) return true;
  release(handle_of(h_), offset, length);
  return false;
}

// With 0, Sleep only gives up the rest of the time slice.
void nap(int ms) { Sleep(static_cast<DWORD>(ms)); }

}  // namespace family
