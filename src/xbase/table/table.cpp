// An open table: the current record's buffer and the order in which changes reach the files.
//
// Longer than the engine's other files on purpose: the write order (units of work and their
// journal, batching, the lock protocol, what reaches the file before the count) is one set of
// rules that is read and changed together. Field reads and writes are in table_fields.cpp, the
// whole-file passes (pack, zap, scan) in table_rewrite.cpp.
//
// The current record. Reads fill rec_ from the file; field writes change rec_ only (and keep the
// bytes as read in orig_, for the index hooks). The record is written back when it is left: by
// top, bottom, skip, go, append_start, flush, unlock and close. Memo writes go to the memo file
// first (new blocks), then the record with its new pointers.
//
// Units of work. Every change reaches the files in a unit of the rollback journal
// (env/journal.hpp): the old bytes of what it changes in place go to the journal first, and the
// unit either reaches the table, its memos and its index whole, or is undone (a failed write, a
// killed process, found by the next writer or opener). In a unit, in this order:
//   memo blocks (past the memo file's end) and the memo header; the record (an append past the
//   last record, with the 0x1A after it; a change in place); the index's pages (keys before the
//   count: no reader finds a record without its keys); the header's count and date last; then
//   the journal is emptied (the commit).
// A call that fails leaves the files as before it; one that succeeds has its record stored with
// its keys. A record written without its count (a unit cut short) lies past the end, unseen.
//
// Sharing. When others may write (access mode 0), each change is a unit of its own, made under
// the table's locks: an append takes the header's lock (waiting for other appenders), reads the
// count, takes the index lock, then the journal's; a change takes its record lock (unless the
// caller holds it or the whole table), then the index lock, then the journal's. The count is read
// again whenever it matters (the end of the table, appends, d4recCountDo). Zap and pack lock
// every record and the header, and are one unit. The bytes are the FoxPro family's (env.hpp), so
// the other programs of the family and we keep each other out; the index's lock is a byte of its
// own file (lock_index), taken only to change the index: readers take none (index_table.hpp).
// The journal's own locks are bytes of our own that none of those programs lock (env.hpp).
// Gathering. When nobody else may write (modes 1 and 2), and under d4lockAll, appends and changed
// records are gathered in memory (memos go to new blocks past the end of their file at once) and
// written in one unit when they reach 256 KiB (Settings::gather_bytes), when the index holds
// many changed pages, and whenever the table is flushed, unlocked or closed; under d4lockAll the
// unit holds the index lock, so readers see none or all of it. A unit of gathered changes that
// fails is undone whole: the files are as at the last one written, and what was gathered since
// is dropped (the call that wrote it says it failed).
//
// Reading ahead: records are read 64 KiB at a time for sequential passes (forward or backward);
// a record reached any other way is read alone. When others may write,
// only skip uses what was read ahead (a snapshot of those records, as a slower reader would have
// seen them a moment later); top, bottom, go and lock always read the file again.
#include "xbase/table/table.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "xbase/dbf/dbf_record.hpp"
#include "xbase/env/file_cache.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

namespace {
constexpr uint64_t kMaxDbfSize = 0xFFFFFFFFull;
}  // namespace

const Settings& Table::settings() const {
  static const Settings kDefaults;  // a table opened without an instance's switches
  return opt_.settings ? *opt_.settings : kDefaults;
}

bool TableRecord::is_null(const DbfField& f) const { return tessel::xb::is_null(*layout_, f, bytes_.data()); }

std::string alias_of(std::string_view path) {
  path = path.substr(name_start(path));
  const size_t dot = path.rfind('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

Status Table::write_refusal() const {
  if (read_only_) return Code::kReadOnly;
  // We cannot keep what dBASE 7 and an MDX hold beside the records (an MDX left behind by a
  // change would give its owner wrong answers): read, never written.
  if (layout_.dbase7 || mdx_) return Code::kReadOnlyFormat;
  return {};
}

Table::Table(Env& env, std::string path, const TableOptions& opt) : env_(env), path_(std::move(path)), opt_(opt) {}

Table::~Table() {
  if (file_) (void)close();
}

// ---- opening ----------------------------------------------------------------------------------

Status Table::open(Env& env, const std::string& path, const TableOptions& opt, std::unique_ptr<Table>* out) {
  std::unique_ptr<Table> t(new Table(env, path, opt));
  XB_TRY(env.open(path, OpenMode::kExisting, opt.share, true, &t->file_));
  t->shared_ = opt.share == Share::kDenyNone;
  // A unit of work that a stopped writer left is rolled back before anything is read.
  XB_TRY(t->start_journal(false));
  // The header is read before the file's size: another user's append writes its record before
  // the count that covers it, so a count read first never counts records past a size read
  // after it. A pack or zap elsewhere writes its smaller count and then cuts the file: a count
  // read just before and a size just after look like a cut table, and are read again.
  for (int attempt = 1;; ++attempt) {
    Status s = t->read_header();
    if (s.is(Code::kTruncated) && t->shared_ && attempt < 4) continue;
    XB_TRY(s);
    break;
  }
  const auto& h = t->layout_.header;
  t->read_only_ = !t->file_->writable();
  t->layout_.alias = alias_of(path);
  if (h.table_flags & kTableHasIndex) {
    // dBASE IV and later keep an MDX; a dBASE IV table without memo fields has the version byte
    // of dBASE III and FoxPro (0x03), and its MDX beside it, with no CDX, says which it is.
    std::string found;
    t->mdx_ = t->layout_.production_index_is_mdx() ||
              (h.version == 0x03 && !env.resolve(with_extension(path, ".cdx"), &found) &&
               env.resolve(with_extension(path, ".mdx"), &found));
  }

  if (t->layout_.has_memo_fields) {
    std::vector<std::pair<const char*, MemoKind>> tries;
    switch (t->layout_.memo) {
      case MemoKind::kDbt3: tries = {{".dbt", MemoKind::kDbt3}}; break;
      case MemoKind::kDbt4: tries = {{".dbt", MemoKind::kDbt4}}; break;
      default:
        tries = {{".fpt", MemoKind::kFpt}};
        // A dBASE-style version byte with memo fields: either file may be there.
        if (!is_vfp_version(h.version) && h.version != 0xF5 && h.version != 0xFB)
          tries.push_back({".dbt", MemoKind::kDbt3});
        break;
    }
    Status found = Code::kMemoMissing;
    for (auto& [ext, kind] : tries) {
      std::string mp;
      if (!env.resolve(with_extension(path, ext), &mp)) continue;
      found = open_memo(t->env(), mp, kind, opt.share, t->shared_, &t->memo_);
      if (found.ok()) t->layout_.memo = kind;
      break;
    }
    XB_TRY(found);
    if (!t->shared_) XB_TRY(t->memo_->set_gathering(true));
  }
  XB_TRY(t->init_after_open(false));
  *out = std::move(t);
  return {};
}

void Table::keep_blocks() {
  // Only what we write can change the file while others are denied writing: what was read
  // stays true.
  if (shared_) return;
  auto cached = std::make_unique<CachedFile>(std::move(file_));
  blocks_ = cached.get();
  file_ = std::move(cached);
}

void Table::prefetch_record(uint32_t n) const {
  if (!blocks_ || n < 1 || n > count_ || (!wb_.empty() && n >= wb_first_)) return;
  blocks_->prefetch(record_offset(n), layout_.header.record_length);
}

JournalFiles Table::journal_files() {
  JournalFiles files;
  // The memo and index files as a rollback finds them: named like the table, with the extension
  // the journal recorded, opened for the moment with the table's share.
  files.open = [this](JournalRole, std::string_view ext) -> std::unique_ptr<File> {
    std::string p;
    if (!env_.resolve(with_extension(path_, ext), &p)) return nullptr;
    std::unique_ptr<File> f;
    if (!env_.open(p, OpenMode::kExisting, opt_.share, false, &f).ok()) return nullptr;
    return f;
  };
  files.restored = [this](JournalRole role, File& f) -> Status {
    return role == JournalRole::kIndex && opt_.index_restored ? opt_.index_restored(f) : Status();
  };
  return files;
}

Status Table::start_journal(bool fresh) {
  journal_path_ = Journal::path_for(env_, path_);
  const bool writable = file_->writable();
  if (writable && shared_) {
    // Every writer that shares the table holds this while it has it open: a closer who takes it
    // alone knows that nobody else may use the journal (and removes it). A table opened for one
    // user needs no lock for that: nobody else may write it.
    XB_TRY(file_->lock(kJournalUsersOffset, 1, LockKind::kShared, true));
    journal_users_ = true;
  }
  uint64_t rollbacks = 0;
  if (fresh) {
    // A journal of an older table of this name belongs to files that are gone.
    Journal::discard(env_, journal_path_);
  } else {
    JournalFiles files = journal_files();
    files.table = file_.get();
    bool rolled_back = false;
    XB_TRY(
        Journal::recover(env_, journal_path_, writable, files, settings().sync_commits != 0, &rollbacks, &rolled_back));
  }
  keep_blocks();
  if (!writable || settings().journal == 0) return {};
  journal_ = std::make_unique<Journal>(env_, journal_path_, settings().sync_commits != 0);
  journal_->seen_rollbacks(rollbacks);
  journal_->set_files(journal_files());
  jenv_ = journal_env(env_, *journal_, path_);
  const size_t dot = path_.rfind('.');
  file_ = journal_->wrap(std::move(file_), JournalRole::kTable,
                         dot != std::string::npos && dot >= name_start(path_) ? path_.substr(dot) : std::string());
  return {};
}

Status Table::close_journal() {
  if (read_only_) return {};
  if (journal_) journal_->close();
  // Alone with the table: nobody else may use the journal, and it goes when it holds no unit.
  const bool alone = !journal_users_ || file_->lock(kJournalUsersOffset, 1, LockKind::kExclusive, false).ok();
  journal_users_ = false;
  if (alone) Journal::remove_if_idle(env_, journal_path_, *file_);
  return {};
}

Status Table::read_header() {
  uint8_t fixed[kDbfFixedHeader];
  size_t got = 0;
  XB_TRY(file_->read_at(0, fixed, sizeof fixed, &got));
  if (got < kDbfFixedHeader) return Code::kBadHeader;
  size_t hl = get_le16(fixed + kHdrHeaderLength);
  std::vector<uint8_t> head(std::max<size_t>(hl, kDbfFixedHeader));
  XB_TRY(file_->read_at(0, head.data(), head.size(), &got));
  head.resize(got);
  if (head.size() >= kHdrDate + sizeof header_bytes_)
    std::memcpy(header_bytes_, head.data() + kHdrDate, sizeof header_bytes_);
  uint64_t size = 0;
  XB_TRY(file_->size(&size));
  layout_ = DbfLayout{};
  XB_TRY(parse_dbf_header(head, size, &layout_));
  const auto& h = layout_.header;
  // The records the header counts must lie inside the file (a 0x1A or nothing may follow).
  if (h.header_length + uint64_t{h.record_count} * h.record_length > size) return Code::kTruncated;
  return {};
}

Status Table::create(Env& env, const std::string& path, const DbfLayout& layout, bool replace, const TableOptions& opt,
                     std::unique_ptr<Table>* out) {
  std::unique_ptr<Table> t(new Table(env, path, opt));
  t->layout_ = layout;
  t->layout_.header.record_count = 0;
  t->layout_.alias = alias_of(path);
  XB_TRY(env.open(path, replace ? OpenMode::kCreate : OpenMode::kCreateNew, opt.share, false, &t->file_));
  std::vector<uint8_t> head = build_dbf_header(t->layout_);
  head.push_back(kDbfEndOfFile);
  t->shared_ = opt.share == Share::kDenyNone;
  XB_TRY(t->file_->write_at(0, head.data(), head.size()));
  std::memcpy(t->header_bytes_, head.data() + kHdrDate, sizeof t->header_bytes_);
  XB_TRY(t->start_journal(true));
  if (t->layout_.has_memo_fields) {
    const char* ext = t->layout_.memo == MemoKind::kFpt ? ".fpt" : ".dbt";
    std::string mp = with_extension(path, ext);
    std::string existing;
    if (env.resolve(mp, &existing)) mp = existing;  // replace the old memo under its own name
    XB_TRY(create_memo(t->env(), mp, t->layout_.memo, opt.share, opt.memo_block, &t->memo_));
    if (!t->shared_) XB_TRY(t->memo_->set_gathering(true));
  }
  XB_TRY(t->init_after_open(true));
  *out = std::move(t);
  return {};
}

Status Table::init_after_open(bool) {
  const auto& h = layout_.header;
  count_ = disk_count_ = h.record_count;
  rec_.assign(h.record_length, ' ');
  orig_.assign(h.record_length, ' ');
  disk_record_.assign(h.record_length, ' ');
  cache_cap_ = static_cast<uint32_t>(std::max<size_t>(1, kReadAhead / h.record_length));
  if (count_ > 0) return load(1, false);
  set_eof();
  return {};
}

Status Table::close() {
  if (!file_) return Code::kBadState;
  Status s;
  drop_append();
  Status w = write_back();
  if (s.ok()) s = w;
  // Handed to the system, as every unit is; to the disk as well only when commits go there
  // (d4flush asks for that itself).
  w = flush_pending(settings().sync_commits != 0);
  if (s.ok()) s = w;
  // What could not be written goes: the index must not write its part of it on its own.
  if (!w.ok()) drop_gathered();
  if (modified_ && !read_only_) {
    w = write_eof_marker();
    if (s.ok()) s = w;
  }
  if (hooks_) {
    hooks_->closing();
    hooks_.reset();
  }
  memo_.reset();
  (void)close_journal();
  blocks_ = nullptr;
  file_.reset();  // lets every lock go
  jenv_.reset();
  journal_.reset();
  return s;
}

// ---- reading records --------------------------------------------------------------------------

Status Table::read_record(uint32_t n, uint8_t* out, bool use_cache) {
  const size_t rl = layout_.header.record_length;
  if (!wb_.empty() && n >= wb_first_) {
    std::memcpy(out, &wb_[(n - wb_first_) * rl], rl);
    return {};
  }
  if (!changed_records_.empty()) {
    auto it = changed_records_.find(n);
    if (it != changed_records_.end()) {
      std::memcpy(out, it->second.now.data(), rl);
      return {};
    }
  }
  if (use_cache && cache_n_ && n >= cache_first_ && n < cache_first_ + cache_n_) {
    std::memcpy(out, &cache_[(n - cache_first_) * rl], rl);
    return {};
  }
  // A pass forward (the record just after what was read) reads ahead from n; a pass backward
  // (the record just before) reads the run that ends at n; any other record (a go, a move in
  // tag order) is read alone.
  uint32_t on_disk = wb_.empty() ? count_ : wb_first_ - 1;
  uint32_t first = n, k = 1;
  if (cache_n_ && n == cache_first_ + cache_n_) {
    k = std::min<uint32_t>(cache_cap_, on_disk >= n ? on_disk - n + 1 : 1);
  } else if (cache_n_ && n + 1 == cache_first_) {
    first = n >= cache_cap_ ? n - cache_cap_ + 1 : 1;
    k = n - first + 1;
  }
  cache_.resize(size_t{k} * rl);
  size_t got = 0;
  cache_n_ = 0;
  XB_TRY(file_->read_at(record_offset(first), cache_.data(), cache_.size(), &got));
  const size_t at = size_t{n - first} * rl;
  if (got < at + rl) return shared_ ? Status(Code::kEof) : Status(Code::kTruncated);
  cache_first_ = first;
  cache_n_ = static_cast<uint32_t>(got / rl);
  // Records changed since, not yet written, are given as changed.
  for (auto it = changed_records_.lower_bound(first); it != changed_records_.end() && it->first < first + cache_n_;
       ++it)
    std::memcpy(&cache_[size_t{it->first - first} * rl], it->second.now.data(), rl);
  std::memcpy(out, cache_.data() + at, rl);
  return {};
}

Status Table::load(uint32_t n, bool use_cache) {
  Status s = read_record(n, rec_.data(), use_cache);
  if (s.is(Code::kEof)) {
    set_eof();
    return s;
  }
  XB_TRY(s);
  recno_ = n;
  eof_ = bof_ = false;
  changed_ = false;
  memos_.clear();
  return {};
}

void Table::set_eof() {
  blank_record(layout_, rec_.data());
  recno_ = count_ + 1;
  eof_ = true;
  bof_ = false;
  changed_ = false;
  memos_.clear();
}

Status Table::refresh_count() {
  if (!shared_ || all_locked_) return {};  // with the whole table ours, nobody else appends
  return reread_count();
}

Status Table::reread_count() {
  // The date with the count: the bytes a commit overwrites, as the file holds them.
  uint8_t b[sizeof header_bytes_];
  XB_TRY(file_->read_exact(kHdrDate, b, sizeof b));
  std::memcpy(header_bytes_, b, sizeof b);
  uint32_t c = get_le32(b + (kHdrCount - kHdrDate));
  if (c != disk_count_) cache_n_ = 0;
  disk_count_ = count_ = c;
  return {};
}

Status Table::refresh_index() {
  // Another user may have changed the index before we took our lock. With the whole table ours
  // the index's byte is ours too and nobody changes it meanwhile; otherwise it is read as
  // readers read it, without a lock.
  if (!hooks_ || !shared_) return {};
  return all_locked_ ? hooks_->refresh() : hooks_->catch_up();
}

Status Table::zap_memo() {
  const bool lock = shared_ && !all_locked_;
  if (lock) XB_TRY(memo_->file().lock(kMemoLock, 1, LockKind::kExclusive, true));
  Status s = memo_->zap();
  if (lock) (void)memo_->file().unlock(kMemoLock, 1);
  return s;
}

Status Table::record_count(uint32_t* out) {
  if (!file_) return Code::kBadState;
  XB_TRY(refresh_count());
  *out = count_;
  return {};
}

// ---- moving -----------------------------------------------------------------------------------

void Table::drop_append() {
  if (!appending_) return;
  appending_ = false;
  changed_ = false;
  memos_.clear();
  set_eof();
}

// Top and bottom: the pending record written, the count read again, then the first or last.
Status Table::go_end(bool last) {
  if (!file_) return Code::kBadState;
  XB_TRY(settle_journal());
  XB_TRY(write_back());
  drop_append();
  XB_TRY(refresh_count());
  if (shared_) cache_n_ = 0;
  if (count_ == 0) {
    set_eof();
    return Code::kEof;
  }
  return load(last ? count_ : 1, !shared_);
}

Status Table::top() { return go_end(false); }

Status Table::bottom() { return go_end(true); }

Status Table::go(uint32_t n) {
  if (!file_) return Code::kBadState;
  XB_TRY(settle_journal());
  XB_TRY(write_back());
  drop_append();
  if (n > count_) XB_TRY(refresh_count());
  if (n < 1 || n > count_) return Code::kNoRecord;
  if (shared_) cache_n_ = 0;
  return load(n, !shared_);
}

Status Table::go_eof() {
  if (!file_) return Code::kBadState;
  XB_TRY(write_back());
  drop_append();
  set_eof();
  return {};
}

Status Table::skip(int32_t n) {
  if (!file_) return Code::kBadState;
  XB_TRY(settle_journal());
  XB_TRY(write_back());
  bool was_appending = appending_;
  drop_append();
  if (n == 0) return was_appending ? Status(Code::kEof) : Status();
  int64_t from = eof_ ? int64_t{count_} + 1 : recno_;
  int64_t target = from + n;
  if (target < 1) {
    if (count_ == 0) {
      set_eof();
      return Code::kEof;
    }
    XB_TRY(load(1, !shared_));
    bof_ = true;
    return Code::kBof;
  }
  if (target > count_) XB_TRY(refresh_count());
  if (target > count_) {
    set_eof();
    return Code::kEof;
  }
  return load(static_cast<uint32_t>(target), true);
}

// ---- fields -----------------------------------------------------------------------------------

Status Table::write_pending_memos() {
  // Each memo to new blocks, and the record to point there; the caller keeps what to restore
  // when its unit fails (the memos are then written again).
  for (const PendingMemo& m : memos_) {
    uint32_t block = 0;
    XB_TRY(memo_->write(m.bytes, &block));
    set_memo_block(field(m.j), rec_.data(), block);
  }
  memos_.clear();
  return {};
}

Status Table::write_back() {
  if (!changed_ || appending_) return {};
  XB_TRY(write_refusal());
  return gathering() ? gather_change() : write_change();
}

// A changed record while gathering: its memos go to new blocks now, the record waits with the
// others (its keys are filed in memory).
Status Table::gather_change() {
  const size_t rl = layout_.header.record_length;
  const uint32_t n = recno_;
  MemoUndo undo = memo_undo();
  Status s = write_pending_memos();
  if (!s.ok()) {
    undo_memos(undo);
    return s;
  }
  const bool keys = hooks_ && orig_ != rec_;
  if (!wb_.empty() && n >= wb_first_) {
    std::memcpy(&wb_[(n - wb_first_) * rl], rec_.data(), rl);
  } else {
    auto [it, fresh] = changed_records_.try_emplace(n);
    if (fresh) {
      // With others denied writing, the record as read is the record as the file holds it.
      if (!shared_) it->second.disk = orig_;
      changed_bytes_ += rl;
    }
    it->second.now = rec_;
  }
  if (cache_n_ && n >= cache_first_ && n < cache_first_ + cache_n_)
    std::memcpy(&cache_[(n - cache_first_) * rl], rec_.data(), rl);
  changed_ = false;
  modified_ = true;
  if (keys) {
    s = hooks_->record_changed(TableRecord(layout_, orig_, n), TableRecord(layout_, rec_, n));
    if (!s.ok()) {
      // The index's gathered changes cannot be trusted now: what was gathered goes.
      drop_gathered();
      return s;
    }
  }
  return after_gathering();
}

// A changed record when others may write: one unit, under the record's lock (taken for the
// write unless the caller holds it or the whole table) and the index lock.
Status Table::write_change() {
  const size_t rl = layout_.header.record_length;
  const uint32_t n = recno_;
  bool took = false;
  if (std::find(record_locks_.begin(), record_locks_.end(), n) == record_locks_.end()) {
    XB_TRY(lock_record_byte(n));
    took = true;
  }
  MemoUndo undo = memo_undo();
  // The record and its keys change together under the record's lock and the index lock, so that
  // another writer of the same record cannot file its keys between our write and ours. (Even a
  // change back to the bytes we read: another user may have changed the record since.)
  const bool keys = hooks_ != nullptr;
  bool ix = false, unit = false;
  Status s = keys ? index_begin(&ix) : Status();
  if (s.ok()) {
    s = unit_begin();
    unit = s.ok();
  }
  // The record as the file holds it now, under its lock: another user may have changed it since
  // we read it (without the lock), and the index must lose the keys it has now, not the ones we
  // read. The journal keeps these bytes, too.
  if (s.ok()) s = file_->read_exact(record_offset(n), disk_record_.data(), rl);
  if (s.ok()) {
    file_->note_old(record_offset(n), disk_record_.data(), rl);
    s = write_pending_memos();
  }
  if (s.ok()) s = file_->write_at(record_offset(n), rec_.data(), rl);
  if (s.ok() && keys && disk_record_ != rec_) {
    s = hooks_->record_changed(TableRecord(layout_, disk_record_, n), TableRecord(layout_, rec_, n));
    if (s.ok()) s = hooks_->flush(false);
  }
  s = unit_end(unit, s);
  index_end(ix);
  if (took) (void)file_->unlock(record_lock_offset(n), 1);
  if (!s.ok()) {
    // As before the call: the change waits in the buffer, to be written again.
    undo_memos(undo);
    return s;
  }
  if (cache_n_ && n >= cache_first_ && n < cache_first_ + cache_n_)
    std::memcpy(&cache_[(n - cache_first_) * rl], rec_.data(), rl);
  changed_ = false;
  modified_ = true;
  return {};
}

Status Table::lock_record_byte(uint32_t n) {
  // Past this number a record's byte would leave the whole-table range (and meet the data).
  if (n > kMaxLockedRecord) return Code::kOverflow;
  return file_->lock(record_lock_offset(n), 1, LockKind::kExclusive, false);
}

bool Table::appender_at_work() {
  return file_ && shared_ && file_->test_lock(kDbfHeaderLock, 1, LockKind::kShared).is(Code::kLocked);
}

File* Table::index_lock_file() const { return hooks_ ? hooks_->index_file() : nullptr; }

// The family's byte of the index file, unless the whole table (and with it that byte) is ours
// already. Beside it our own kIndexWritingLock, which our readers wait for without a bound: for
// a long change (long_write), and whenever the table is locked as a whole, since readers then
// see the family's byte held for long and take its holder for one who is not writing (our
// kIndexHeldLock says so). With the whole table ours the index's changes stay in its page cache
// until they are flushed (flush_pending, under this lock), so readers meanwhile read the index as
// it was. Calls may nest.
Status Table::lock_index(bool long_write) {
  if (!file_) return Code::kBadState;
  if (!shared_) return {};
  File* f = index_lock_file();
  if (!f) return {};
  if (!all_locked_ && index_locks_++ == 0) {
    Status s = f->lock(kIndexLock, 1, LockKind::kExclusive, true);
    if (!s.ok()) {
      index_locks_ = 0;
      return s;
    }
  }
  Status s = long_write || all_locked_ ? hold_writing() : Status();
  if (!s.ok() && !all_locked_ && --index_locks_ == 0) (void)f->unlock(kIndexLock, 1);
  return s;
}

void Table::unlock_index(bool long_write) {
  if (!file_ || !shared_) return;
  File* f = index_lock_file();
  if (!f) return;
  if (long_write || all_locked_) release_writing();
  if (!all_locked_ && index_locks_ > 0 && --index_locks_ == 0) (void)f->unlock(kIndexLock, 1);
}

Status Table::hold_writing() {
  File* f = index_lock_file();
  if (!f || writing_++ > 0) return {};
  Status s = f->lock(kIndexWritingLock, 1, LockKind::kExclusive, true);
  if (!s.ok()) writing_ = 0;
  return s;
}

void Table::release_writing() {
  if (writing_ == 0 || --writing_ > 0) return;
  if (File* f = index_lock_file()) (void)f->unlock(kIndexWritingLock, 1);
}

void Table::attach_index(std::unique_ptr<TableHooks> hooks) {
  // The old index's locks go with its file.
  index_locks_ = writing_ = 0;
  hooks_ = std::move(hooks);
  // With the whole table ours, the new index file's bytes are ours too.
  if (shared_ && all_locked_)
    if (File* f = index_lock_file()) {
      (void)f->lock(kIndexLock, 1, LockKind::kExclusive, true);
      (void)f->lock(kIndexHeldLock, 1, LockKind::kExclusive, true);
    }
}

Status Table::index_begin(bool* took) {
  *took = false;
  if (!hooks_ || !others_may_change()) return {};
  XB_TRY(lock_index());
  Status s = hooks_->refresh();
  if (!s.ok()) {
    unlock_index();
    return s;
  }
  *took = true;
  return {};
}

void Table::index_end(bool took) {
  if (took) unlock_index();
}

// ---- units of work ----------------------------------------------------------------------------

Status Table::unit_begin() {
  if (!journal_) return {};
  bool stale = false;
  XB_TRY(journal_->begin(&stale));
  if (!stale) return {};
  // A unit was rolled back since we looked (another writer's, left by a stopped process, or
  // our own that could not be undone at once): what we read of the files may be out of date.
  // Read it again; what was gathered over it cannot be written.
  const bool had = !wb_.empty() || !changed_records_.empty();
  Status s = reload_views();
  if (s.ok() && had) s = Code::kWriteFailed;
  if (!s.ok()) {
    (void)journal_->abort();
    return s;
  }
  return {};
}

Status Table::reload_views() {
  wb_.clear();
  changed_records_.clear();
  changed_bytes_ = 0;
  cache_n_ = 0;
  Status s = reread_count();
  if (s.ok() && hooks_) s = hooks_->discard();
  if (s.ok() && memo_) s = memo_->reload();
  return s;
}

Status Table::settle_journal() {
  // A rollback of ours that could not be written (a full disk) is tried again before anything
  // builds on the files it left half undone.
  if (!journal_ || !journal_->pending_rollback() || journal_->active()) return {};
  bool stale = false;
  XB_TRY(journal_->begin(&stale));
  XB_TRY(journal_->commit());
  XB_TRY(reload_views());
  if (!appending_ && !changed_) {
    if (eof_ || recno_ > count_) {
      set_eof();
    } else {
      XB_TRY(load(recno_, false));
    }
  }
  return {};
}

Status Table::unit_commit() {
  if (!journal_) return {};
  Status s = journal_->commit();  // a commit that fails has rolled the unit back
  if (!s.ok()) (void)reread_count();
  return s;
}

Status Table::unit_end(bool unit, Status s) {
  if (!unit) return s;
  if (!s.ok()) {
    unit_abort();
    return s;
  }
  s = unit_commit();
  if (!s.ok() && hooks_) (void)hooks_->discard();
  return s;
}

void Table::unit_abort() {
  if (journal_) (void)journal_->abort();
  (void)reread_count();
  if (hooks_) (void)hooks_->discard();
  if (memo_) (void)memo_->reload();
  cache_n_ = 0;
}

void Table::note_table_end() {
  if (!journal_) return;
  // Past the last record there is nothing to keep: a new record there is unseen until the count.
  file_->note_end(record_offset(disk_count_ + 1));
  // The date and count the unit ends with, as the file holds them (just read, or ours), go to
  // the journal with the unit's first other bytes.
  file_->note_old(kHdrDate, header_bytes_, sizeof header_bytes_);
}

// What was gathered becomes a unit at unit_bytes of new and changed records, or when the index
// holds many changed pages. (New records go to the file past its end, uncounted and unseen, as
// they reach gather_bytes: append does that before it adds one.)
Status Table::after_gathering() {
  const size_t rl = layout_.header.record_length;
  const size_t unit = settings().unit_bytes;
  const size_t gathered = size_t{count_ - disk_count_} * rl + changed_bytes_;
  if (gathered >= unit || (hooks_ && hooks_->wants_flush())) return commit_gathered(false);
  return {};
}

Status Table::write_gathered_appends() {
  // Past the last record counted: no unit is needed, nothing there is seen until the count.
  if (wb_.empty()) return {};
  wb_.push_back(kDbfEndOfFile);
  Status s = file_->write_at(record_offset(wb_first_), wb_.data(), wb_.size());
  wb_.pop_back();
  XB_TRY(s);
  wb_.clear();
  wb_first_ = count_ + 1;
  return {};
}

// Writes what was gathered as one unit: memo header, new records past the end, changed records
// in place, the index's pages, the count. Under d4lockAll it holds the index lock throughout.
Status Table::commit_gathered(bool sync) {
  const bool any = count_ != disk_count_ || !changed_records_.empty();
  if (!any) return hooks_ ? hooks_->flush(sync) : Status();
  const size_t rl = layout_.header.record_length;
  const bool lock = shared_ && hooks_;
  if (lock) XB_TRY(lock_index());
  Status s = unit_begin();
  const bool unit = s.ok();
  if (s.ok()) note_table_end();
  if (s.ok() && memo_) s = memo_->write_header();
  if (s.ok()) s = write_gathered_appends();
  for (auto it = changed_records_.begin(); s.ok() && it != changed_records_.end(); ++it) {
    const uint64_t at = record_offset(it->first);
    if (!it->second.disk.empty()) file_->note_old(at, it->second.disk.data(), rl);
    s = file_->write_at(at, it->second.now.data(), rl);
  }
  if (s.ok() && hooks_) s = hooks_->flush(sync);
  const uint32_t before = disk_count_;
  if (s.ok()) {
    disk_count_ = count_;
    s = write_header_count();
  }
  if (s.ok() && unit) {
    s = unit_commit();
  } else if (unit && journal_) {
    (void)journal_->abort();
  }
  if (!s.ok()) {
    disk_count_ = before;
    // A unit that began and failed is undone: what was gathered goes with it. One that could
    // not begin wrote nothing, and what was gathered waits.
    if (unit) drop_gathered();
  }
  if (lock) unlock_index();
  if (!s.ok()) return s;
  changed_records_.clear();
  changed_bytes_ = 0;
  return {};
}

// What was gathered is gone (its unit failed, or the index cannot file it): the table, its memos
// and its index as the files hold them, at the last unit written.
void Table::drop_gathered() {
  wb_.clear();
  changed_records_.clear();
  changed_bytes_ = 0;
  cache_n_ = 0;
  (void)reread_count();
  if (hooks_) (void)hooks_->discard();
  if (memo_) (void)memo_->reload();
  if (appending_) return;
  if (eof_ || recno_ > count_) {
    set_eof();
  } else if (!changed_) {
    (void)load(recno_, false);
  }
}

Status Table::flush_pending(bool sync) {
  if (gathering()) return commit_gathered(sync);
  // Every change was written in its own unit: the index has nothing waiting (sync hands it on).
  // With nothing to write, nothing is locked (a reader's close must not wait for another user
  // who holds the table).
  if (!hooks_) return {};
  const bool lock = hooks_->unflushed();
  if (lock) XB_TRY(lock_index());
  Status s = hooks_->flush(sync);
  if (lock) unlock_index();
  return s;
}

Status Table::run_index_unit(const std::function<Status()>& body) {
  if (!file_) return Code::kBadState;
  XB_TRY(write_refusal());
  XB_TRY(flush_pending(false));
  // A long change: our readers wait for it (also while the whole table is ours).
  const bool lock = hooks_ != nullptr;
  if (lock) XB_TRY(lock_index(true));
  Status s = lock && others_may_change() ? hooks_->refresh() : Status();
  bool unit = false;
  if (s.ok()) {
    s = unit_begin();
    unit = s.ok();
  }
  if (s.ok()) s = body();
  s = unit_end(unit, s);
  if (lock) unlock_index(true);
  return s;
}

Status Table::leave_record() {
  if (!file_) return Code::kBadState;
  XB_TRY(write_back());
  drop_append();
  return {};
}

Status Table::write_header_count() {
  // The date of last update, read from the clock once a minute at most.
  std::time_t now = std::time(nullptr);
  if (now - date_taken_ > 60 || now < date_taken_) {
    header_date_today(date_);
    date_taken_ = now;
  }
  uint8_t b[sizeof header_bytes_];
  std::memcpy(b, date_, 3);
  put_le32(b + (kHdrCount - kHdrDate), disk_count_);
  file_->note_old(kHdrDate, header_bytes_, sizeof header_bytes_);
  XB_TRY(file_->write_at(kHdrDate, b, sizeof b));
  std::memcpy(header_bytes_, b, sizeof b);
  return {};
}

Status Table::write_eof_marker() {
  uint8_t e = kDbfEndOfFile;
  if (shared_) {
    // Others may have appended since: the mark goes after the last record, under the lock, and
    // the date with it (the count is every append's to write, in its unit).
    XB_TRY(file_->lock(kDbfHeaderLock, 1, LockKind::kExclusive, true));
    Status s = reread_count();
    if (s.ok()) s = file_->write_at(record_offset(disk_count_ + 1), &e, 1);
    if (s.ok()) {
      header_date_today(date_);
      s = file_->write_at(kHdrDate, date_, 3);
    }
    (void)file_->unlock(kDbfHeaderLock, 1);
    return s;
  }
  XB_TRY(file_->write_at(record_offset(disk_count_ + 1), &e, 1));
  return write_header_count();
}

Status Table::append_start(bool copy_current) {
  if (!file_) return Code::kBadState;
  XB_TRY(write_refusal());
  XB_TRY(settle_journal());
  XB_TRY(write_back());
  bool have = !eof_ && !appending_;
  std::vector<PendingMemo> copies;
  if (copy_current && have) {
    for (int j = 0; j < field_count(); ++j) {
      if (field(j).kind != FieldKind::kMemo || null(j)) continue;
      std::string m;
      XB_TRY(memo(j, m));
      if (!m.empty()) copies.push_back({j, std::move(m)});
    }
    for (const auto& c : copies) set_memo_block(field(c.j), rec_.data(), 0);
    rec_[0] = kRecordLive;
  } else {
    blank_record(layout_, rec_.data());
  }
  memos_ = std::move(copies);
  appending_ = true;
  changed_ = true;
  eof_ = bof_ = false;
  recno_ = count_ + 1;
  return {};
}

Status Table::append() {
  if (!file_) return Code::kBadState;
  if (!appending_) return Code::kBadState;
  XB_TRY(write_refusal());
  const size_t rl = layout_.header.record_length;
  MemoUndo undo = memo_undo();
  // A failed append leaves the files as they were and the record in the buffer, to be appended
  // again.
  auto failed = [&](Status s) {
    undo_memos(undo);
    return s;
  };
  if (gathering()) {
    if (layout_.header.header_length + (uint64_t{count_} + 1) * rl + 1 > kMaxDbfSize) return Code::kOverflow;
    // The records gathered so far go to the file first when this one would pass the batch.
    Status s;
    if (wb_.size() + rl > settings().gather_bytes) s = write_gathered_appends();
    if (s.ok()) s = write_pending_memos();
    if (!s.ok()) return failed(s);
    const uint32_t n = count_ + 1;
    if (wb_.empty()) wb_first_ = n;
    wb_.insert(wb_.end(), rec_.begin(), rec_.end());
    count_ = n;
    modified_ = true;
    appending_ = false;
    changed_ = false;
    recno_ = n;
    eof_ = bof_ = false;
    if (hooks_) {
      s = hooks_->record_appended(TableRecord(layout_, rec_, n));
      if (!s.ok()) {
        drop_gathered();
        return s;
      }
    }
    s = after_gathering();
    if (!s.ok()) set_eof();  // the record went with what was gathered
    return s;
  }
  XB_TRY(file_->lock(kDbfHeaderLock, 1, LockKind::kExclusive, true));
  Status s = refresh_count();
  bool ix = false, unit = false;
  if (s.ok()) s = index_begin(&ix);
  if (s.ok()) {
    s = unit_begin();
    unit = s.ok();
  }
  const uint32_t n = disk_count_ + 1;
  if (s.ok() && layout_.header.header_length + uint64_t{n} * rl + 1 > kMaxDbfSize) s = Code::kOverflow;
  // No commit mark (the new count as the unit's commit): other programs of the family append to
  // a shared table without a journal, so the count may move on past ours before our next unit,
  // which would then take this unit for one cut short and undo it over their records. The
  // journal is emptied at the commit instead.
  if (s.ok()) {
    note_table_end();
    s = write_pending_memos();
  }
  if (s.ok()) {
    append_buf_.assign(rec_.begin(), rec_.end());
    append_buf_.push_back(kDbfEndOfFile);
    s = file_->write_at(record_offset(n), append_buf_.data(), append_buf_.size());
  }
  // The keys reach the index file before the count makes the record seen, all under the index
  // lock, so no other user finds the record without its keys or a key without its record.
  if (s.ok() && hooks_) s = hooks_->record_appended(TableRecord(layout_, rec_, n));
  if (s.ok() && hooks_) s = hooks_->flush(false);
  if (s.ok()) {
    disk_count_ = n;
    s = write_header_count();
  }
  s = unit_end(unit, s);
  index_end(ix);
  (void)file_->unlock(kDbfHeaderLock, 1);
  if (!s.ok()) {
    if (!journal_) disk_count_ = n - 1;
    return failed(s);
  }
  count_ = n;
  appending_ = false;
  changed_ = false;
  recno_ = n;
  eof_ = bof_ = false;
  return {};
}

// ---- whole table ------------------------------------------------------------------------------

Status Table::flush(bool sync) {
  if (!file_) return Code::kBadState;
  XB_TRY(write_back());
  XB_TRY(flush_pending(sync));
  if (sync && !read_only_) {
    XB_TRY(file_->sync());
    if (memo_) XB_TRY(memo_->file().sync());
  }
  return {};
}

Status Table::lock_record() {
  if (!file_) return Code::kBadState;
  if (eof_ || appending_) return Code::kBadState;
  if (!shared_ || all_locked_) return {};
  if (std::find(record_locks_.begin(), record_locks_.end(), recno_) != record_locks_.end()) return {};
  XB_TRY(lock_record_byte(recno_));
  record_locks_.push_back(recno_);
  XB_TRY(refresh_index());
  if (!changed_) {
    cache_n_ = 0;
    return load(recno_, false);
  }
  return {};
}

// The whole table as the family locks it: the DBF's range over every record byte and the header
// byte, the memo file's byte and the index file's byte.
Status Table::lock_all() {
  if (!file_) return Code::kBadState;
  if (!shared_ || all_locked_) return {};
  // The records' bytes without waiting (another user's record lock: kLocked), then the header's,
  // the last byte of the range, waiting: others' appends are short. While the table is ours,
  // appends are gathered as in exclusive use.
  XB_TRY(file_->lock(kDbfFileLock, kDbfFileLockLength - 1, LockKind::kExclusive, false));
  Status s = file_->lock(kDbfHeaderLock, 1, LockKind::kExclusive, true);
  if (s.ok() && memo_) s = memo_->file().lock(kMemoLock, 1, LockKind::kExclusive, true);
  File* ix = index_lock_file();
  if (s.ok() && ix) s = ix->lock(kIndexLock, 1, LockKind::kExclusive, true);
  // Our readers see by this byte that the index byte's holder holds the table and writes the
  // index only under kIndexWritingLock.
  if (s.ok() && ix) s = ix->lock(kIndexHeldLock, 1, LockKind::kExclusive, true);
  if (!s.ok()) {
    // Letting go of a byte not taken changes nothing.
    release_whole_table(ix);
    return s;
  }
  if (memo_) memo_->set_lock_held(true);
  // A unit that a stopped writer left is rolled back now, before changes gather over the files.
  if (!read_only_) {
    s = unit_begin();
    if (s.ok()) s = unit_commit();
    if (!s.ok()) {
      release_whole_table(ix);
      return s;
    }
  }
  s = reread_count();
  all_locked_ = true;
  cache_n_ = 0;
  XB_TRY(s);
  XB_TRY(refresh_index());
  if (memo_ && !read_only_) XB_TRY(memo_->set_gathering(true));
  if (!eof_ && !changed_ && !appending_) return load(recno_, false);
  return {};
}

void Table::release_whole_table(File* ix) {
  if (ix) {
    (void)ix->unlock(kIndexHeldLock, 1);
    (void)ix->unlock(kIndexLock, 1);
  }
  if (memo_) {
    memo_->set_lock_held(false);
    (void)memo_->file().unlock(kMemoLock, 1);
  }
  (void)file_->unlock(kDbfHeaderLock, 1);
  (void)file_->unlock(kDbfFileLock, kDbfFileLockLength - 1);
}

Status Table::unlock() {
  if (!file_) return Code::kBadState;
  Status s = write_back();
  Status w = flush_pending(false);
  if (s.ok()) s = w;
  for (uint32_t n : record_locks_) (void)file_->unlock(record_lock_offset(n), 1);
  record_locks_.clear();
  if (all_locked_) {
    // What was gathered is written (or dropped) by now.
    if (memo_ && !read_only_) (void)memo_->set_gathering(false);
    release_whole_table(index_lock_file());
  }
  all_locked_ = false;
  return s;
}

Status Table::set_table_flags(uint8_t flags) {
  if (!file_) return Code::kBadState;
  XB_TRY(write_refusal());
  XB_TRY(file_->write_at(kHdrTableFlags, &flags, 1));
  layout_.header.table_flags = flags;
  return {};
}

}  // namespace tessel::xb
