// The engine's file seam: every byte the engine reads or writes goes through an Env and the Files
// it opens. Implementations: the system's (env_posix.cpp, env_windows.cpp), one held in memory
// (MemEnv, for tests and fuzzing) and one that fails an operation on demand (FaultEnv).
//
// Sharing. An open names how it shares the file with other openers: kDenyNone (others may read
// and write), kDenyWrite (others may only read), kDenyAll (nobody else may open it). An open that
// an existing opener's share forbids, or whose own share forbids what an existing opener does,
// fails with Code::kExclusive. Windows does this with its share modes. The POSIX Env does it with
// locks that the other programs of the FoxPro family take too: an exclusive (kDenyAll) opener
// write-locks bytes 0 to 999,999,999 of the file for as long as it has it open, and every other
// opener holds a read lock on them; kDenyWrite, which the family has no common form of, is kept
// with two lock bytes of our own at kLockBase (env_posix.cpp). Openers within one process and
// across processes see each other alike.
//
// Locks. Byte-range locks belong to the File (its open file description), never to the process,
// so that closing another File of the same file lets none of them go. The bytes are those of the
// FoxPro family (the constants below; docs/xbase-format.md has the table): they lie past the data
// of any table below 1 GiB, so that a system with mandatory locks (Windows) blocks no read or write
// of the data itself. test_lock asks whether a lock could be had now without keeping one, which is
// how a reader that takes no lock learns that a writer is at work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/util/status.hpp"

namespace tessel::xb {

enum class OpenMode { kExisting, kCreate, kCreateNew };  // kCreate replaces an existing file
enum class Share { kDenyNone, kDenyWrite, kDenyAll };
enum class LockKind { kShared, kExclusive };

// The lock bytes of the FoxPro family, offsets from the start of each file, one byte unless a
// length is given.
// DBF: the header and append lock; record n at kDbfHeaderLock - n; the whole table (d4lockAll)
// from kDbfFileLock, kDbfFileLockLength bytes: every record's byte and the header's.
inline constexpr uint64_t kDbfHeaderLock = 0x7FFFFFFE;
inline constexpr uint64_t kDbfFileLock = 0x40000000;
inline constexpr uint64_t kDbfFileLockLength = 0x3FFFFFFF;
// The highest record number whose lock byte lies inside the whole-table range.
inline constexpr uint32_t kMaxLockedRecord = static_cast<uint32_t>(kDbfHeaderLock - kDbfFileLock);
inline constexpr uint64_t record_lock_offset(uint32_t n) { return kDbfHeaderLock - n; }
// FPT and DBT: held while a memo is written, and with the whole table.
inline constexpr uint64_t kMemoLock = 0x40000000;
// CDX: held while the index changes, and with the whole table.
inline constexpr uint64_t kIndexLock = 0x7FFFFFFE;
// Every file: bytes 0 .. kOpenLockLength - 1, write-locked by an exclusive opener and read-locked
// by the others (POSIX; on Windows share modes do this, see env_windows.cpp).
inline constexpr uint64_t kOpenLockLength = 1000000000;

// Bytes of our own, far past the family's (2^38: DBF files stop at 4 GiB), conflicting with none
// of them:
//   kShareWriterLock     every opener that may write holds it shared (POSIX, for kDenyWrite);
//   kShareDenyWriteLock  every kDenyWrite opener holds it shared (POSIX);
//   kIndexWritingLock    CDX: held by our engine through a long change of the index (a pack,
//                        new tags) and, while it holds the whole table, as it writes the index;
//   kIndexHeldLock       CDX: held by our engine with the whole table, beside the family's index
//                        byte: its holder writes the index only under kIndexWritingLock.
// Our readers, who take no lock, test them to know whether to wait (index_table.cpp).
inline constexpr uint64_t kLockBase = 0x4000000000ull;
inline constexpr uint64_t kShareWriterLock = kLockBase + 1;
inline constexpr uint64_t kShareDenyWriteLock = kLockBase + 2;
inline constexpr uint64_t kIndexWritingLock = kLockBase + 16;
inline constexpr uint64_t kIndexHeldLock = kLockBase + 17;
// The rollback journal's own locks (journal.hpp), clear of every lock above and of the family's:
// on the table's file, held shared by every opener that may write and shares the table, for as
// long as it has the table open (whoever takes it exclusive knows that nobody else may use the
// journal); and on the journal file itself, held exclusive by the writer whose unit of work it
// holds.
inline constexpr uint64_t kJournalUsersOffset = kLockBase + (uint64_t{1} << 36);
inline constexpr uint64_t kJournalOwnerOffset = kLockBase + 32;

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got < n only at the end of the file.
  virtual Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset (the file grows as needed) or fails.
  virtual Status write_at(uint64_t offset, const void* buf, size_t n) = 0;
  virtual Status size(uint64_t* out) = 0;
  virtual Status truncate(uint64_t size) = 0;
  virtual Status sync() = 0;
  // wait false: Code::kLocked at once when another File holds a conflicting lock.
  virtual Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) = 0;
  virtual Status unlock(uint64_t offset, uint64_t length) = 0;
  // Whether a lock of that kind could be had now: Code::kLocked when another File holds a
  // conflicting one. Keeps nothing.
  virtual Status test_lock(uint64_t offset, uint64_t length, LockKind kind) = 0;
  virtual bool writable() const = 0;
  // Hints for a rollback journal beneath (journal.hpp); other Files ignore them. note_old: the
  // file holds these n bytes at offset now (the journal need not read them); note_end: nothing
  // from end on is data anyone reads (writes there need no old bytes kept).
  virtual void note_old(uint64_t /*offset*/, const void* /*old*/, size_t /*n*/) {}
  virtual void note_end(uint64_t /*end*/) {}

  // Reads exactly n bytes or fails (Code::kReadFailed, also for a short file).
  Status read_exact(uint64_t offset, void* buf, size_t n);
};

class Env {
 public:
  virtual ~Env() = default;
  // Opens for reading and writing; with allow_read_only, a file the system lets us only read
  // opens read-only (writable() false). kCreateNew fails with Code::kExists.
  virtual Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
                      std::unique_ptr<File>* out) = 0;
  // The name of the existing file that path names: "\" separates folders, and on a system whose
  // names are case-sensitive each part is matched without regard to case when the exact name is
  // missing. False when there is no such file.
  virtual bool resolve(const std::string& path, std::string* out) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Puts the file from in the place of the file to (made when there is none) in one step: an
  // opener of to finds the old file or the new one, never a mix. Fails with kExclusive while
  // a system that forbids it (Windows; MemEnv keeps its rule) has either file open. An Env that
  // cannot (a wrapper of a test's) answers kUnsupported.
  virtual Status rename(const std::string& /*from*/, const std::string& /*to*/) { return Code::kUnsupported; }

  // The system's Env (POSIX or Windows), alive for the whole process.
  static Env* system();
};

// The local date (the system's clock and time zone).
void local_date_today(int* year, int* month, int* day);
// Lets other processes run for about that long (at least the rest of the time slice), for a
// reader that waits for a writer to finish.
void pause_for(uint32_t microseconds);
// The machine's physical memory in bytes; 0 when the system does not say.
uint64_t physical_memory();

// ---- names -------------------------------------------------------------------------------
// The position just past the last folder separator ("\" or "/"; ":" too on Windows-style names).
size_t name_start(std::string_view path);
// True when the last part of the path has a "." in it.
bool has_extension(std::string_view path);
// The path with its extension (if any) replaced by ext (".fpt"), matching the case of the
// present extension's first letter, or of the name when it has none.
std::string with_extension(std::string_view path, std::string_view ext);
bool equal_nocase(std::string_view a, std::string_view b);

// ---- in memory ------------------------------------------------------------------------------
// Files held in memory under case-insensitive names ("\" and "/" alike); sharing and locks follow
// the same rules as the system Envs, between the Files this Env opens. Blocking locks wait on a
// condition variable, so threads can play the parts of processes.
class MemEnv : public Env {
 public:
  MemEnv();
  ~MemEnv() override;
  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override;
  bool resolve(const std::string& path, std::string* out) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;

  void set_file(const std::string& path, std::vector<uint8_t> bytes);
  bool get_file(const std::string& path, std::vector<uint8_t>* out) const;
  void set_read_only(const std::string& path, bool read_only);
  std::vector<std::string> names() const;
  // Limits, as a full disk and a file-size limit give them: a write or truncation that would
  // make all files together larger than `total` bytes, or one file larger than `per_file`,
  // fails with kWriteFailed (a write first writes what fits, as a system does). 0: no limit.
  void set_limits(uint64_t total, uint64_t per_file);

  struct Node;

 private:
  friend class MemFile;
  // How large the node may become, up to want, under the limits (mu_ held).
  uint64_t room_for(const Node& node, uint64_t want) const;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<Node>> files_;  // key: upper-case name, "/" separated
  uint64_t limit_total_ = 0, limit_file_ = 0;
};

// ---- fault injection ---------------------------------------------------------------------------
// Passes every call to a base Env and fails the n-th operation of the chosen kinds (counted from
// 1 after arm()). A failed write writes nothing, or with torn, the first half of its bytes.
// crash_after(k) plays a process that dies after its k-th change of a file (a write, a
// truncation or a removal; with torn, during it: the write gives only the first half of its
// bytes): from then on every operation fails and nothing more reaches the files.
class FaultEnv : public Env {
 public:
  enum Kind : unsigned {
    kRead = 1,
    kWrite = 2,
    kSync = 4,
    kTruncate = 8,
    kLock = 16,
    kSize = 32,
    kOpen = 64,
    kRename = 128,
    kAll = 255
  };
  explicit FaultEnv(Env& base) : base_(base) {}
  void arm(uint64_t n, unsigned kinds = kAll, bool torn = false) {
    fail_at_ = n;
    kinds_ = kinds;
    torn_ = torn;
    seen_ = 0;
    fired_ = false;
    crash_ = false;
    dead_ = false;
  }
  void crash_after(uint64_t k, bool torn) {
    arm(k, kWrite | kTruncate, torn);
    crash_ = true;
  }
  void disarm() { fail_at_ = 0; }
  bool fired() const { return fired_; }
  uint64_t seen() const { return seen_; }
  bool dead() const { return dead_; }

  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override;
  bool resolve(const std::string& path, std::string* out) override { return !dead_ && base_.resolve(path, out); }
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;

  // True when this operation is the one to fail (counts it either way). In crash mode the
  // counted operation itself goes ahead (torn: half of it, see write_now) and all after it fail.
  bool should_fail(Kind k);
  bool torn() const { return torn_; }
  // For a write in crash mode: how many of its n bytes reach the file (all, half or none).
  size_t write_now(size_t n);

 private:
  Env& base_;
  uint64_t fail_at_ = 0;
  unsigned kinds_ = kAll;
  bool torn_ = false;
  uint64_t seen_ = 0;
  bool fired_ = false;
  bool crash_ = false;
  bool dead_ = false;
};

}  // namespace tessel::xb
