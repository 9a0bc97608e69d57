// The stand-in's own way to files and byte-range locks (family_file_posix.cpp with classic POSIX
// record locks, family_file_windows.cpp with share modes and LockFileEx), written apart from the
// engine's file layer: the stand-in plays another program of the FoxPro family and must meet the
// engine only through the bytes both lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace family {

// The bytes of the FoxPro family's lock table (docs/xbase-format.md), one byte unless a length
// is given.
inline constexpr std::uint64_t kHeaderLock = 0x7FFFFFFE;      // DBF: the header, to append
inline constexpr std::uint64_t kFileLock = 0x40000000;        // DBF: the whole table ...
inline constexpr std::uint64_t kFileLockLength = 0x3FFFFFFF;  // ... every record's byte and the header's
inline constexpr std::uint64_t kMemoLock = 0x40000000;        // FPT: while a memo is written
inline constexpr std::uint64_t kIndexLock = 0x7FFFFFFE;       // CDX: while the index changes
inline constexpr std::uint64_t kOpenLockLength = 1000000000;  // every file: the exclusive open
inline constexpr std::uint64_t record_lock(std::uint32_t n) { return kHeaderLock - n; }

class OsFile {
 public:
  // Opens for reading and writing, exclusively or shared, as the family does on this system.
  // *code: 0 opened, 70 another user's open forbids it, 1 any other failure.
  static std::unique_ptr<OsFile> open(const std::string& path, bool exclusive, int* code);
  ~OsFile();
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  bool read(std::uint64_t offset, void* buf, std::size_t n);  // exactly n bytes
  bool write(std::uint64_t offset, const void* buf, std::size_t n);
  std::uint64_t size();
  bool truncate(std::uint64_t n);
  // An exclusive lock, waiting for it or not; false when another holds one over the bytes.
  bool lock(std::uint64_t offset, std::uint64_t length, bool wait);
  void unlock(std::uint64_t offset, std::uint64_t length);
  // True when another holds a lock over any of the bytes; takes nothing (on Windows a lock
  // taken and let go at once).
  bool held_elsewhere(std::uint64_t offset, std::uint64_t length);

 private:
  explicit OsFile(std::intptr_t h) : h_(h) {}
  std::intptr_t h_;
};

// Lets other processes run for about that many milliseconds.
void nap(int ms);

}  // namespace family
