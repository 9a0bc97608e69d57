// An open table: its DBF file, its memo file, the current record's buffer and the rules by which
// changes reach the files. table.cpp explains the order of writes and the sharing rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <map>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/env/env.hpp"
#include "xbase/env/journal.hpp"
#include "xbase/memo/memo.hpp"
#include "xbase/table/table_hooks.hpp"

namespace tessel::xb {

// Records are read this many bytes at a time by sequential passes (forward or backward).
inline constexpr size_t kReadAhead = 64 * 1024;

class CachedFile;

// The switches of an engine instance; the C interface's setters return the previous value.
struct Settings {
  int32_t single_open = 1;    // a table may be open once per instance
  int32_t err_open = 1;       // kept for callers; the engine shows nothing either way
  int32_t safety = 1;         // create refuses to replace an existing file
  int32_t access_mode = 0;    // 0 share, 1 deny others writing, 2 deny others everything
  int32_t auto_open = 1;      // open the production index with the table
  int32_t err_tag_name = 1;   // an unknown tag name is an error (0: silently none)
  int32_t compatibility = 0;  // the family of tables create makes (Compat)
  uint32_t memo_block = kDefaultFptBlock;
  // Crash safety (table.cpp): the rollback journal (0 only to measure what it costs), fsync at
  // each commit (for power loss; the environment variable TESSEL_XB_SYNC=1 sets it), and, while
  // changes are gathered, how many bytes of new records wait before they are written (past the
  // end, not yet counted) and how many bytes of new and changed records make a unit written with
  // its keys and count.
  int32_t journal = 1;
  int32_t sync_commits = 0;
  uint32_t gather_bytes = 256 * 1024;
  uint32_t unit_bytes = 16 * 1024 * 1024;
};

// How the files of a table are shared under the access mode (kDenyNone without settings).
inline Share access_share(const Settings* s) {
  if (!s) return Share::kDenyNone;
  switch (s->access_mode) {
    case 1: return Share::kDenyWrite;
    case 2: return Share::kDenyAll;
    default: return Share::kDenyNone;
  }
}

// How a table is opened: its share with other users (the engine's access mode) and, for a new
// table, the memo block size.
struct TableOptions {
  Share share = Share::kDenyNone;
  uint32_t memo_block = kDefaultFptBlock;
  const Settings* settings = nullptr;  // the engine's switches, for the index part
  // What the index part does to its file after a rollback put it back (TableOptions of the
  // engine's instances: the production index's change counter moves on).
  std::function<Status(File&)> index_restored;
};

// A table's alias, which its key and FOR expressions may name: the file's name without folder
// and extension, as it is written (C:\DATA\Orders.dbf gives Orders).
std::string alias_of(std::string_view path);

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens an existing table file (path names the file as it exists).
  static Status open(Env& env, const std::string& path, const TableOptions& opt, std::unique_ptr<Table>* out);
  // Creates a table file (and its memo file) from a layout, replacing a file of that name when
  // replace is true, and opens it.
  static Status create(Env& env, const std::string& path, const DbfLayout& layout, bool replace,
                       const TableOptions& opt, std::unique_ptr<Table>* out);
  // Writes what is pending and closes the files; afterwards the table only answers kBadState.
  Status close();

  const std::string& path() const { return path_; }
  // The Env the table's companion files are opened through (their writes are journaled).
  Env& env() { return jenv_ ? *jenv_ : env_; }
  const DbfLayout& layout() const { return layout_; }
  const Settings* engine_settings() const { return opt_.settings; }
  // The instance's switches, or their defaults for a table opened without them.
  const Settings& settings() const;
  // Changes are refused: the system let us only read the file (kReadOnly), or the table is one
  // this engine only reads (kReadOnlyFormat: dBASE 7, a production MDX). write_refusal() is
  // the code every change gets, ok when changes are allowed.
  bool read_only() const { return !write_refusal().ok(); }
  Status write_refusal() const;
  // Header byte 28 names a production index, and it is an MDX (dBASE IV and later), which this
  // engine does not keep: the table is then read only, and no CDX is looked for.
  bool production_index_is_mdx() const { return mdx_; }
  bool others_may_write() const { return shared_; }
  bool closed() const { return !file_; }

  // ---- position ----
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  Status top();
  Status bottom();
  Status skip(int32_t n);
  Status go(uint32_t n);
  Status go_eof();
  Status record_count(uint32_t* out);

  // ---- the current record (the one being appended between append_start and append) ----
  bool deleted() const { return !eof_ && rec_[0] == kRecordDeleted; }
  Status set_deleted(bool deleted);
  TableRecord current() const { return TableRecord(layout_, rec_, recno_); }
  const std::vector<uint8_t>& record_bytes() const { return rec_; }

  // Fields by user-field position j (0-based). text: the f4str form (memo fields: the memo).
  int field_count() const { return static_cast<int>(layout_.user.size()); }
  const DbfField& field(int j) const { return layout_.user_field(j); }
  Status text(int j, std::string& out);
  Status memo(int j, std::string& out);
  bool number(int j, double* out);
  int64_t integer(int j);
  bool truth(int j);
  bool null(int j);
  Status datetime(int j, std::string& out);
  Status assign_text(int j, std::string_view text);
  Status assign_memo(int j, std::string_view bytes);
  Status assign_double(int j, double v);
  Status assign_long(int j, int64_t v);
  Status assign_datetime(int j, std::string_view text);
  Status assign_null(int j);

  // ---- appending ----
  Status append_start(bool copy_current);
  Status append();
  bool appending() const { return appending_; }

  // ---- the whole table ----
  Status flush(bool sync);
  Status pack();
  Status zap(uint32_t first, uint32_t last);
  Status lock_record();
  Status lock_all();
  Status unlock();

  // ---- for the index part ----
  void attach_index(std::unique_ptr<TableHooks> hooks);
  TableHooks* index() const { return hooks_.get(); }
  Status set_table_flags(uint8_t flags);
  // Visits records 1..count in order, as the file holds them (a changed current record not yet
  // written counts as it was read), without moving the table; stops at the first non-ok.
  Status scan(const std::function<Status(const TableRecord&)>& visit);
  // What every move does first: a changed current record is written back (the hooks hear of
  // it) and an append in progress is dropped (the table then stands at end of file).
  Status leave_record();
  // A hint that record n is read next (a walk in tag order): with others denied writing, its
  // bytes are fetched toward the processor meanwhile. Moves and reads nothing.
  void prefetch_record(uint32_t n) const;
  // After a move in tag order that went back past the first record: d4bof reports it.
  void mark_bof() {
    if (!eof_) bof_ = true;
  }
  // True when other users may change the table and its index right now (access mode 0
  // without the whole table locked): the index is then changed under lock_index(), the index
  // file's own lock, never held for long, and read without a lock (index_table.hpp).
  bool others_may_change() const { return shared_ && !all_locked_; }
  // long_write: a change that may take long (a pack, new tags); see table.cpp.
  Status lock_index(bool long_write = false);
  void unlock_index(bool long_write = false);
  // True when another user holds the header's lock: an append of theirs may be between its
  // keys and its count.
  bool appender_at_work();
  // The file whose bytes carry the index's locks (the CDX), or nullptr without an index.
  File* index_lock_file() const;
  // Runs a change of the index as a whole (tags added) as one unit of work: what the table has
  // gathered is written first; under the index lock (a long change), after picking up other
  // writers' changes, when others may change the index. A failure rolls it back and the index is
  // read afresh.
  Status run_index_unit(const std::function<Status()>& body);
  // True while changes are gathered in memory and written together (table.cpp).
  bool gathering() const { return !shared_ || all_locked_; }

 private:
  // Lets go what lock_all took: the index file's bytes (ix, when there is one), the memo byte, the
  // header byte and the records' range.
  void release_whole_table(File* ix);
  Table(Env& env, std::string path, const TableOptions& opt);
  Status init_after_open(bool fresh);
  Status read_header();
  void keep_blocks();  // with others denied writing, reads are kept (CachedFile)
  Status read_record(uint32_t n, uint8_t* out, bool use_cache);
  Status load(uint32_t n, bool use_cache);
  void set_eof();
  Status begin_change();
  Status write_back();
  Status gather_change();
  Status write_change();
  Status write_pending_memos();
  Status commit_gathered(bool sync);
  void drop_gathered();
  Status write_gathered_appends();
  Status after_gathering();
  Status write_header_count();
  Status refresh_count();
  Status reread_count();
  Status write_eof_marker();
  Status lock_record_byte(uint32_t n);
  Status hold_writing();
  void release_writing();
  Status zap_memo();
  // Units of work (the journal's; no-ops without one).
  Status start_journal(bool fresh);
  JournalFiles journal_files();
  Status unit_begin();
  Status reload_views();
  Status settle_journal();
  Status unit_commit();
  void unit_abort();
  // Ends a unit begun (unit true; nothing otherwise) after work that ended with s: commits it
  // when s is ok (a failed commit drops the index's gathered changes too), undoes it when not.
  Status unit_end(bool unit, Status s);
  void note_table_end();
  Status close_journal();
  Status lock_table_for_rewrite(bool* took_append);
  void unlock_table_for_rewrite(bool took_append);
  Status rewrite_records(const std::function<bool(uint32_t, const uint8_t*)>& keep);
  // pack and zap: rewrites the table with the records `keep` accepts (nothing when the table has
  // fewer than `first` records; 0 always), empties the memo file when none is left, builds the
  // tags anew, and goes to the top.
  Status remove_records(uint32_t first, const std::function<bool(uint32_t, const uint8_t*)>& keep);
  void drop_append();
  Status go_end(bool last);
  Status index_begin(bool* took);
  void index_end(bool took);
  Status flush_pending(bool sync);
  Status refresh_index();
  uint64_t record_offset(uint32_t n) const {
    return layout_.header.header_length + uint64_t{n - 1} * layout_.header.record_length;
  }

  Env& env_;
  std::string path_;
  TableOptions opt_;
  // Declared before the files: they are wrapped by it and go first.
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<Env> jenv_;
  std::string journal_path_;
  bool journal_users_ = false;  // holds kJournalUsersOffset shared
  std::unique_ptr<File> file_;
  CachedFile* blocks_ = nullptr;  // file_ when it keeps blocks (keep_blocks)
  std::unique_ptr<MemoFile> memo_;
  DbfLayout layout_;
  bool read_only_ = false;
  bool mdx_ = false;
  bool shared_ = false;  // others may write: re-read the count, lock to write

  uint32_t count_ = 0;       // records, pending appends included
  uint32_t disk_count_ = 0;  // the count the header holds as far as we know
  uint32_t recno_ = 1;
  bool eof_ = true, bof_ = false;
  std::vector<uint8_t> rec_, orig_;
  std::vector<uint8_t> disk_record_;  // a changed record as the file holds it, read under its lock
  bool changed_ = false;
  bool appending_ = false;
  struct PendingMemo {
    int j;
    std::string bytes;
  };
  std::vector<PendingMemo> memos_;
  // The record and its pending memos as they were before write_pending_memos pointed the record
  // at the memos' new blocks (the only change it makes to the record), kept only while a memo
  // waits: a write that fails puts them back, to be written again.
  struct MemoUndo {
    std::vector<uint8_t> rec;
    std::vector<PendingMemo> memos;
  };
  MemoUndo memo_undo() const { return memos_.empty() ? MemoUndo{} : MemoUndo{rec_, memos_}; }
  void undo_memos(MemoUndo& u) {
    if (u.memos.empty()) return;
    rec_ = std::move(u.rec);
    memos_ = std::move(u.memos);
    u.memos.clear();
  }
  bool modified_ = false;

  // Read-ahead of records (cache_first_ .. +cache_n_ - 1).
  std::vector<uint8_t> cache_;
  uint32_t cache_first_ = 0, cache_n_ = 0, cache_cap_ = 1;
  // Appends not yet written (records wb_first_ .. count_), while gathering.
  std::vector<uint8_t> wb_;
  uint32_t wb_first_ = 0;
  // Changed records not yet written, while gathering: as the file holds them (when known) and
  // as changed.
  struct Changed {
    std::vector<uint8_t> disk, now;
  };
  std::map<uint32_t, Changed> changed_records_;
  size_t changed_bytes_ = 0;
  uint8_t header_bytes_[7] = {};  // header bytes 1..7 (date, count) as the file holds them

  std::vector<uint32_t> record_locks_;
  bool all_locked_ = false;
  int index_locks_ = 0;  // depth of lock_index calls holding the index byte
  int writing_ = 0;      // holds of kIndexWritingLock
  bool rewrite_took_all_ = false;

  std::unique_ptr<TableHooks> hooks_;
  std::vector<uint8_t> append_buf_;
  uint8_t date_[3] = {0, 1, 1};
  int64_t date_taken_ = 0;
};

}  // namespace tessel::xb
