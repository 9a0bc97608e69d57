// The rollback journal: a unit of work on a table (an append, a changed record, a batch of
// gathered changes, a pack) either reaches its files whole or is undone, whatever stops it: a
// killed process, a lost share, a full disk.
//
// Design.
//  - One journal file beside the table (ORDERS.DBF: ORDERS.TJL), shared by every writer of the
//    table. Before a unit changes bytes that its files already hold (index pages, a record or a
//    header in place), those bytes as they were go to the journal; then the changes are written;
//    the table's record count is written last; then the journal is emptied (its header zeroed),
//    which is the commit. Bytes past a file's end (new records, memo blocks and index pages)
//    need nothing kept: the old count, the old memo pointers and the old index pages do not
//    reach them.
//  - A journal whose header is valid and whose owner lock (kJournalOwnerOffset, in the journal
//    file) nobody holds was left by a writer that stopped mid-unit: the table's opener, or the
//    next writer as it starts a unit, writes the old bytes back, cuts each file to its length
//    before the unit, and empties the journal. The files are then as they were before that unit.
//  - The unit's writer holds the owner lock from begin() to commit() or abort(). Writers of one
//    table thus take turns on the journal; the lock comes after the table's other locks (append,
//    record, index), so it never waits while holding a lock someone else needs first.
//  - No fsync by default: a killed process loses nothing the system was handed. With sync, the
//    journal is flushed to the disk before the first change it covers, and the files at the
//    commit before the journal is emptied (power loss).
//  - Each record carries a check word over a salt chosen for the unit, so a record left from an
//    earlier unit or torn by the crash ends the journal there. The header keeps a count of
//    rollbacks (never zeroed): a writer that sees it move knows its view of the files is stale.
//  - Who writes what: the table wraps its own file, and the memo and index files are wrapped as
//    they are opened through the table's Env (journal_env); every write_at and truncate of a
//    wrapped file inside a unit keeps the old bytes it covers first (each byte once a unit).
//    Writers help with note_old (the bytes are known, no read) and note_end (the file's data
//    ends there: new bytes beyond need nothing kept, and a rollback cuts the file there).
//
// docs/xbase-format.md describes the file byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/env/env.hpp"

namespace tessel::xb {

// The files a table's journal covers, by the part they play.
enum class JournalRole : uint8_t { kTable = 0, kMemo = 1, kIndex = 2 };
inline constexpr size_t kJournalRoles = 3;

// What a rollback needs from its table: the file of a role (by the extension the journal names),
// and what to do after a file was restored (the index's change counter moves on, so that no
// reader keeps pages it read from the undone change).
struct JournalFiles {
  File* table = nullptr;  // the table's own file
  // Opens the file playing another role, with that extension; nullptr when there is none (its
  // records are then skipped). The rollback closes it when done.
  std::function<std::unique_ptr<File>(JournalRole role, std::string_view ext)> open;
  std::function<Status(JournalRole role, File& file)> restored;
};

class Journal {
 public:
  // The journal of the table at table_path (its name with the extension .tjl, in the case of the
  // table's name, or an existing file of that name in any case).
  static std::string path_for(Env& env, std::string_view table_path);

  Journal(Env& env, std::string path, bool sync);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }

  // Wraps a file of the table playing `role`; ext is its extension as the journal records it
  // (".FPT"). Only writable files are worth wrapping.
  std::unique_ptr<File> wrap(std::unique_ptr<File> file, JournalRole role, std::string ext);
  // The files a rollback of this journal's own units uses (roles it has no wrapped file for).
  void set_files(JournalFiles files) { files_ = std::move(files); }

  // Starts a unit: takes the owner lock (waiting for another writer's unit), and first rolls back
  // a unit that a stopped writer left. *stale is set when some rollback happened since this
  // journal last looked (then what the caller read of its files may be out of date).
  Status begin(bool* stale);
  // Ends the unit: (sync: the files to the disk,) the journal emptied, the lock let go. A commit
  // that fails rolls the unit back itself and reports the failure.
  Status commit();
  // Undoes the unit: the old bytes back, each file cut to its length before it, the lock let go.
  // When the rollback itself cannot be written the journal stays for the next writer or opener.
  Status abort();
  bool active() const { return active_; }
  // True when a rollback of this journal's own unit failed: the files are not right until the
  // journal is rolled back (the next begin tries again).
  bool pending_rollback() const { return pending_rollback_; }

  // Closes the journal file (the next unit opens it again).
  void close();

  // Used by the wrapped files (see the design note).
  Status protect(JournalRole role, File& base, uint64_t offset, uint64_t end);
  Status protect_tail(JournalRole role, File& base, uint64_t from);
  void note_old(JournalRole role, uint64_t offset, const void* old, size_t n);
  void note_end(JournalRole role, uint64_t end);
  void learned_size(JournalRole role, uint64_t size);
  void wrote(JournalRole role) { roles_[static_cast<size_t>(role)].written = true; }
  void forget(JournalRole role, File* base);

  // At a table's open, with its own file: rolls back a unit that a stopped writer left (nothing
  // when no such journal is there, or its writer is still at work). *rolled_back says whether it
  // did. A table we may only read cannot be rolled back: kReadOnly when it needs it.
  // *rollbacks receives the journal's count of rollbacks (for seen_rollbacks).
  static Status recover(Env& env, const std::string& journal_path, bool writable, const JournalFiles& files, bool sync,
                        uint64_t* rollbacks, bool* rolled_back);
  // What a table saw at its open: a later change of it means some unit was rolled back since.
  void seen_rollbacks(uint64_t n) {
    rollbacks_ = n;
    seen_rollbacks_ = true;
  }
  // Removes the journal file when it holds no unit (the caller has made sure that no other writer
  // of the table is there); a file that cannot be removed is left as it is.
  static void remove_if_idle(Env& env, const std::string& journal_path, File& table);
  // For a table just made anew: any journal of an older table of that name is let go.
  static void discard(Env& env, const std::string& journal_path);

  // Bytes of the header and of a record head (docs/xbase-format.md).
  static constexpr size_t kHeaderSize = 64;
  static constexpr size_t kRecordHead = 16;

 private:
  struct Range {
    uint64_t begin, end;
  };
  struct RoleState {
    File* base = nullptr;  // the wrapped file's own File (below the wrapper), or null
    std::string ext;
    uint64_t end = UINT64_MAX;   // data ends here for this unit (noted, or the file's size)
    uint64_t size = UINT64_MAX;  // the length a rollback cuts the file to (the smallest recorded)
    bool named = false;          // its file record is in the journal
    bool written = false;        // the unit wrote to it
    std::vector<Range> kept;     // ranges kept this unit, in order, apart
  };

  Status open_file();
  void reset_unit();
  Status unit_left(const uint8_t* header, File* table, bool* left);
  void add_record(uint8_t kind, JournalRole role, uint64_t offset, const uint8_t* data, size_t n);
  void name_role(JournalRole role);
  // The parts of [begin, end) not yet kept this unit, which are then counted as kept.
  std::vector<Range> take_missing(RoleState& r, uint64_t begin, uint64_t end);
  Status write_pending();
  // Applies the journal's records to the files (only when the header is of own_salt's unit, when
  // given).
  Status roll_back_file(bool* any, const uint32_t* own_salt = nullptr);
  Status finish_rollback();  // after the records are applied: header zeroed, count up

  Env& env_;
  std::string path_;
  bool sync_;
  std::unique_ptr<File> file_;
  JournalFiles files_;
  std::array<RoleState, kJournalRoles> roles_;
  bool active_ = false;
  bool pending_rollback_ = false;
  bool header_written_ = false;
  uint32_t salt_ = 0;
  uint64_t salt_state_ = 0;
  uint64_t end_ = kHeaderSize;  // where the next record goes in the journal file
  uint64_t rollbacks_ = 0;      // the header's count of rollbacks as last read
  bool seen_rollbacks_ = false;
  std::vector<uint8_t> pending_;  // records not yet in the journal file
  std::vector<uint8_t> scratch_;
};

// The Env through which a table opens its memo and index files: those files (named like the
// table, with the extension of a memo or index file) come wrapped by the table's journal; every
// other call passes to the base Env.
std::unique_ptr<Env> journal_env(Env& base, Journal& journal, std::string table_path);

}  // namespace tessel::xb
