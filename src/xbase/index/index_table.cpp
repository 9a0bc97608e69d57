// A table's production index attached through the table's hooks, and moves in tag order.
#include "xbase/index/index_table.hpp"

#include <algorithm>
#include <typeinfo>

#include "xbase/dbf/dbf_record.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

RecordLayout record_layout(const DbfLayout& layout) {
  RecordLayout out;
  out.alias = layout.alias;
  out.cases = &expr::case_map_of_mark(layout.header.code_page);
  for (int j = 0; j < static_cast<int>(layout.user.size()); ++j) {
    const DbfField& f = layout.user_field(j);
    FieldDef d;
    d.name = f.name;
    d.type = f.type;
    d.length = f.width;
    d.decimals = f.decimals;
    d.offset = f.offset;
    d.memo = f.kind == FieldKind::kMemo;
    d.kind = f.kind;
    uint32_t null_byte;
    if (null_bit_at(layout, f, &null_byte, &d.null_mask)) d.null_byte = static_cast<int32_t>(null_byte);
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

// Takes the index file's lock and our writing byte through a file of its own (the table has no
// index attached while its index is made anew). A missing file needs none: nobody reads it.
Status hold_index_locks(Table& table, std::unique_ptr<File>* out) {
  std::string path;
  if (!table.env().resolve(TableIndex::production_path(table), &path)) return {};
  std::unique_ptr<File> f;
  XB_TRY(table.env().open(path, OpenMode::kExisting, Share::kDenyNone, true, &f));
  XB_TRY(f->lock(kIndexLock, 1, LockKind::kExclusive, true));
  XB_TRY(f->lock(kIndexWritingLock, 1, LockKind::kExclusive, true));
  *out = std::move(f);
  return {};
}

// How long a reader waits between tries: longer each time, up to 5 ms.
void pause_before_try(int attempt) { pause_for(attempt < 8 ? 20u << attempt : 5000u); }

// Tries in which a reader finds the index locked by another before it takes that holder for one
// who holds the whole table rather than one at work on the index (about 250 ms).
constexpr int kPatience = 60;
constexpr int kAppendPatience = 2000;

}  // namespace

Status TableRecords::scan(const Visit& visit) {
  Status inner;
  Status s = table_.scan([&](const TableRecord& r) -> Status {
    inner = visit(BufferRecordView(layout_, r.bytes(), r.recno()));
    return inner.ok() ? Status() : Status(Code::kIndex);  // stops the pass; inner says why
  });
  if (!inner.ok()) return inner;
  return s.ok() ? Status() : Status(Code::kReadFailed);
}

TableIndex::TableIndex(Table& table, std::unique_ptr<CdxIndex> index)
    : table_(table), index_(std::move(index)), source_(std::make_unique<TableRecords>(table, index_->layout())) {
  index_->set_record_source(source_.get());
  // The table writes the index's pages in its units of work (flush), never in between.
  index_->file().hold_dirty_pages(true);
}

TableIndex::~TableIndex() = default;

std::string TableIndex::production_path(Table& table) {
  std::string path = with_extension(table.path(), ".cdx");
  std::string found;
  return table.env().resolve(path, &found) ? found : path;
}

TableIndex* TableIndex::of(Table& table) {
  // Asked at every move: the type's own identity first, which is all a table of the engine
  // has attached (the class is final), before the general cast.
  TableHooks* h = table.index();
  if (!h) return nullptr;
  if (typeid(*h) == typeid(TableIndex)) return static_cast<TableIndex*>(h);
  return dynamic_cast<TableIndex*>(h);
}

std::string TableIndex::name() const {
  std::string_view p = table_.path();
  p = p.substr(name_start(p));
  size_t dot = p.rfind('.');
  return std::string(dot == std::string_view::npos ? p : p.substr(0, dot));
}

Status TableIndex::open_production(Table& table) {
  std::string path = production_path(table);
  std::unique_ptr<CdxIndex> ix;
  XB_TRY(CdxIndex::open_path(table.env(), path, record_layout(table.layout()), table.read_only(),
                             access_share(table.engine_settings()), ix));
  table.attach_index(std::make_unique<TableIndex>(table, std::move(ix)));
  return {};
}

Status TableIndex::check_tags(const DbfLayout& layout, std::span<const TagDef> tags) {
  return CdxIndex::check_tags(tags, record_layout(layout));
}

Status TableIndex::create_production(Table& table, std::span<const TagDef> defs) {
  XB_TRY(table.write_refusal());
  RecordLayout layout = record_layout(table.layout());
  // A list that would be refused leaves the old index as it is.
  XB_TRY(CdxIndex::check_tags(defs, layout));
  // The current record and what the table gathered reach the files (and the old tags) before
  // the build reads the table.
  XB_TRY(table.leave_record());
  XB_TRY(table.flush(false));
  // The old index goes first: its file is about to be replaced. Other users of a shared table
  // wait for the new one under the index file's locks, held meanwhile through a file of our own
  // over it, and read it afresh (its change counter moved).
  table.attach_index(nullptr);
  std::unique_ptr<File> held;
  if (table.others_may_write()) XB_TRY(hold_index_locks(table, &held));
  TableRecords source(table, layout);
  std::unique_ptr<CdxIndex> ix;
  Status s = CdxIndex::create_path(table.env(), production_path(table), layout, defs, source,
                                   access_share(table.engine_settings()), ix);
  held.reset();  // lets the locks go
  XB_TRY(s);
  XB_TRY(table.set_table_flags(static_cast<uint8_t>(table.layout().header.table_flags | kTableHasIndex)));
  table.attach_index(std::make_unique<TableIndex>(table, std::move(ix)));
  return {};
}

Status TableIndex::select(IndexTag* tag) {
  if (tag && !tag->usable()) return tag->problem();
  if (tag != selected_) {
    selected_ = tag;
    cursor_.attach(tag);
    landed_ = 0;
  }
  return {};
}

Status TableIndex::add_tags(std::span<const TagDef> defs) {
  XB_TRY(table_.leave_record());
  // New tags are built from the whole table: a long change, and one unit of work (the new tags
  // whole or not at all).
  return table_.run_index_unit([&] { return index_->add_tags(defs, *source_); });
}

Status TableIndex::refresh() { return reload(false); }

Status TableIndex::reload(bool force) {
  XB_TRY(index_->refresh(force));
  // Another writer's new tag directory makes new tag objects: find the selected one again.
  if (selected_ && selected_->removed()) {
    IndexTag* again = index_->find_tag(selected_->name());
    selected_ = again && again->usable() ? again : nullptr;
    cursor_.attach(selected_);
    landed_ = 0;
  }
  return {};
}

Status TableIndex::catch_up() {
  if (!table_.others_may_change()) return {};
  return read_unlocked([] { return Status(); });
}

File* TableIndex::index_file() { return index_->file().io().env_file(); }

// Reading without a lock. Writers change the index under its lock (the family's byte of the
// index file) and move its change counter once their pages are written. A read first picks up
// what changed (the counter); when it then needs nothing but pages it had read and found sound
// before, its answer stands. When it read from the file, it asks afterwards (quiet): is one of
// ours at a long change or writing with the whole table held (kIndexWritingLock), is the index
// locked by another (the family's byte, unless our kIndexHeldLock beside it says its holder holds
// the table and is not writing), has the counter moved? The tests come before the counter: a
// writer who let go before them had moved the counter first. Any yes, and the read is made again
// from where it started, the file read afresh, after a pause while a writer is at work. Another
// program's lock on the index byte that outlasts kPatience tries is taken for someone holding
// the whole table (who writes the index as they flush, the counter moving then): the answer then
// stands when two reads in a row, with a pause between them, agree under an unchanged counter.
template <class F>
Status TableIndex::read_unlocked(F&& body) {
  IndexTag* const tag0 = selected_;
  // A copy kept by the object, so that its buffers are reused move after move.
  TagCursor& cursor0 = saved_cursor_;
  cursor0 = cursor_;
  const uint32_t landed0 = landed_;
  struct Outcome {
    int32_t code;
    Landing landing;
    uint32_t recno;
    uint32_t counter;
    bool operator==(const Outcome&) const = default;
  };
  Outcome previous{};
  bool have_previous = false;
  int locked_tries = 0;
  for (int attempt = 0;; ++attempt) {
    cdx::CdxFile& f = index_->file();
    const uint64_t reads = f.page_reads();
    const uint32_t known = f.counter();
    pending_ = {};
    Status s = reload(attempt > 0);
    if (s.ok()) s = body();
    if (attempt == 0 && f.page_reads() == reads && f.counter() == known) return s;
    Quiet q = Quiet::yes;
    XB_TRY(quiet(f.counter(), &q));
    if (q == Quiet::yes) return s;
    const Outcome now{s.code(), pending_, cursor_.recno(), f.counter()};
    if (q == Quiet::index_locked) {
      if (++locked_tries > kPatience && have_previous && now == previous) return s;
      previous = now;
      have_previous = true;
    } else {
      have_previous = false;
    }
    // Back to where the read started (the cursor of a tag another user's new directory
    // replaced starts afresh, as refresh leaves it).
    landed_ = landed0;
    if (selected_ == tag0 && !(tag0 && tag0->removed()))
      cursor_ = cursor0;
    else
      cursor_.attach(selected_);
    pending_ = {};
    if (q != Quiet::counter_moved) pause_before_try(attempt);
  }
}

Status TableIndex::quiet(uint32_t counter, Quiet* out) {
  *out = Quiet::yes;
  File* f = index_file();
  if (!f) return {};
  Status s = f->test_lock(kIndexWritingLock, 1, LockKind::kShared);
  if (s.is(Code::kLocked)) {
    *out = Quiet::being_written;
    return {};
  }
  XB_TRY(s);
  s = f->test_lock(kIndexLock, 1, LockKind::kShared);
  if (s.is(Code::kLocked)) {
    s = f->test_lock(kIndexHeldLock, 1, LockKind::kShared);
    if (s.ok()) {
      *out = Quiet::index_locked;
      return {};
    }
    if (!s.is(Code::kLocked)) return s;
  } else {
    XB_TRY(s);
  }
  uint8_t b[4];
  XB_TRY(f->read_exact(cdx::kHdrCounter, b, sizeof b));
  if (get_be32(b) != counter) *out = Quiet::counter_moved;
  return {};
}

template <class F>
Status TableIndex::move(F&& body) {
  if (!selected_) return Code::kNotFound;
  XB_TRY(table_.leave_record());
  pending_ = {};
  if (!table_.others_may_change()) return arrive(body());
  // The record is read after the index: a writer may have changed both in between, and the
  // entry then looks out of date against the record's new key. Such a move is made again from
  // where it started, while a writer is at work or the index changed since it was read; an
  // entry that still disagrees with its record under a quiet index is out of date.
  const bool from_eof = table_.eof();
  const uint32_t from = table_.recno();
  for (int attempt = 0;; ++attempt) {
    Status s = arrive(read_unlocked([&] { return selected_ ? body() : Status(Code::kNotFound); }));
    if (!s.is(Code::kIndexStale) || attempt >= kPatience) return s;
    Quiet q = Quiet::yes;
    XB_TRY(quiet(index_->file().counter(), &q));
    if (q == Quiet::yes) return s;
    if (q != Quiet::counter_moved) pause_before_try(attempt);
    landed_ = 0;
    XB_TRY(from_eof ? table_.go_eof() : table_.go(from));
  }
}

// Moves the table where the move's body said (pending_). A record the index lists past the
// table's count may be one another user is appending: its keys are filed before its count, so
// the count is read again for a while before the index is called out of date.
Status TableIndex::arrive(Status code) {
  const Landing p = pending_;
  pending_ = {};
  if (code.code() < 0 || p.kind == Landing::Kind::none) return code;
  landed_ = 0;
  if (p.kind == Landing::Kind::eof) {
    XB_TRY(table_.go_eof());
    return code;
  }
  Status s = table_.go(p.recno);
  // While another user holds the header's lock their append may be under way: that waiting is
  // bounded more loosely (about 10 s) than the rest.
  int tries = 0, waits = 0;
  while (s.is(Code::kNoRecord) && table_.others_may_change()) {
    if (table_.appender_at_work() ? ++waits > kAppendPatience : ++tries > kPatience) break;
    pause_before_try(tries + waits);
    s = table_.go(p.recno);
  }
  if (s.is(Code::kNoRecord)) return Code::kIndexCorrupt;
  XB_TRY(s);
  // An entry whose key is not its record's key now (or whose record its FOR filter leaves out)
  // was left by a change that never reached the index: a crash, or a program that wrote the
  // table without its tags. Its record is no match for anything: the move ends at end of file
  // with kIndexStale, so that neither the code nor d4eof passes it off as one, and a loop over
  // the tag stops.
  if (!entry_is_current()) {
    XB_TRY(table_.go_eof());
    return Code::kIndexStale;
  }
  landed_ = p.recno;
  if (p.bof) table_.mark_bof();
  return code;
}

Status TableIndex::settle(bool* own) {
  *own = true;
  if (table_.eof()) {
    // From the end of the file: the cursor stands past the last entry too.
    landed_ = 0;
    XB_TRY(cursor_.bottom());
    if (cursor_.on_entry()) XB_TRY(cursor_.next());
    return {};
  }
  if (landed_ && landed_ == table_.recno() && cursor_.on_entry() && cursor_.recno() == landed_) return {};
  landed_ = 0;
  XB_TRY(cursor_.go_to(BufferRecordView(index_->layout(), table_.record_bytes(), table_.recno()), *own));
  return {};
}

bool TableIndex::entry_is_current() {
  const BufferRecordView record(index_->layout(), table_.record_bytes(), table_.recno());
  return selected_->record_key(record, landing_key_) && selected_->holds_key(record, landing_key_, cursor_.key());
}

// An entry for a record the table does not have (arrive) means the tag is out of date.
Status TableIndex::land(Status code) {
  if (cursor_.on_entry()) {
    pending_ = {Landing::Kind::record, cursor_.recno(), false};
    return code;
  }
  if (cursor_.bof()) {
    XB_TRY(cursor_.top());
    if (cursor_.on_entry()) {
      pending_ = {Landing::Kind::record, cursor_.recno(), true};
      return Code::kBof;
    }
  }
  pending_ = {Landing::Kind::eof, 0, false};
  return Code::kEof;
}

Status TableIndex::land_seek(Status s, SeekResult r, bool next) {
  XB_TRY(s);
  switch (r) {
    case SeekResult::found: return land(Status());
    case SeekResult::after: return land(next ? Code::kNotFound : Code::kAfter);
    case SeekResult::eof: break;
  }
  pending_ = {Landing::Kind::eof, 0, false};
  return next ? Code::kNotFound : Code::kEof;
}

Status TableIndex::top() {
  return move([&] {
    XB_TRY(cursor_.top());
    return land(Status());
  });
}

Status TableIndex::bottom() {
  return move([&] {
    XB_TRY(cursor_.bottom());
    return land(Status());
  });
}

Status TableIndex::skip(int32_t n) {
  if (n == 0) return table_.skip(0);  // stays, as in record order
  return move([&] {
    bool own = true;
    XB_TRY(settle(&own));
    int64_t steps = n;
    // From a record the tag leaves out, the entry after it is the first step forward.
    if (!own && steps > 0 && cursor_.on_entry()) --steps;
    XB_TRY(cursor_.skip(steps));
    // A walk goes on to the entries beside this one: their records are fetched toward the
    // processor while this one loads, the next sixteen at a time (their fetches overlap).
    if (!table_.others_may_change()) {
      std::uint32_t ahead[16];
      const std::size_t k = cursor_.records_ahead(n > 0, ahead, std::size(ahead));
      for (std::size_t i = 0; i < k; ++i) table_.prefetch_record(ahead[i]);
      if (k == 0) table_.prefetch_record(cursor_.recno_ahead(n > 0));
    }
    return land(Status());
  });
}

Status TableIndex::seek(std::string_view key) {
  return move([&] {
    SeekResult r = SeekResult::eof;
    Status s = cursor_.seek(key, r);
    return land_seek(s, r, false);
  });
}

Status TableIndex::seek_double(double key) {
  return move([&] {
    SeekResult r = SeekResult::eof;
    Status s = cursor_.seek_double(key, r);
    return land_seek(s, r, false);
  });
}

// From a record whose key matches: the next match, or kNotFound past the last one. From
// anywhere else: a seek.
Status TableIndex::seek_next(std::string_view key) {
  return move([&] {
    bool own = true;
    XB_TRY(settle(&own));
    SeekResult r = SeekResult::eof;
    bool continuing = false;
    Status s = own ? cursor_.seek_next(key, r, &continuing) : cursor_.seek(key, r);
    return land_seek(s, r, continuing);
  });
}

Status TableIndex::seek_next_double(double key) {
  return move([&] {
    bool own = true;
    XB_TRY(settle(&own));
    SeekResult r = SeekResult::eof;
    bool continuing = false;
    Status s = own ? cursor_.seek_next_double(key, r, &continuing) : cursor_.seek_double(key, r);
    return land_seek(s, r, continuing);
  });
}

Status TableIndex::record_appended(const TableRecord& rec) {
  return index_->record_appended(BufferRecordView(index_->layout(), rec.bytes(), rec.recno()));
}

Status TableIndex::record_changed(const TableRecord& before, const TableRecord& after) {
  if (after.recno() == landed_) landed_ = 0;  // its key may have moved: find it again
  return index_->record_changed(BufferRecordView(index_->layout(), before.bytes(), before.recno()),
                                BufferRecordView(index_->layout(), after.bytes(), after.recno()));
}

Status TableIndex::table_rebuilt(Table&) {
  landed_ = 0;
  return index_->reindex(*source_);
}

Status TableIndex::flush(bool sync) { return index_->flush(sync); }

Status TableIndex::discard() {
  landed_ = 0;
  // The changes not yet written are forgotten and the file read afresh (after a rollback); the
  // rebound tags are new objects, and refresh finds the selected one again.
  index_->file().discard();
  return refresh();
}

bool TableIndex::wants_flush() const { return index_->file().dirty_pressure(); }

// What the close wrote went to the disk with it when commits go there; nothing more is asked.
void TableIndex::closing() { (void)index_->flush(false); }

}  // namespace tessel::xb
