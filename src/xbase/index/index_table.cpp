// A table's production index attached through the table's hooks, and moves in tag order.
#include "xbase/index/index_table.hpp"

#include "xbase/dbf/dbf_record.hpp"

namespace tessel::xb {

RecordLayout record_layout(const DbfLayout& layout) {
  RecordLayout out;
  for (int j = 0; j < static_cast<int>(layout.user.size()); ++j) {
    const DbfField& f = layout.user_field(j);
    FieldDef d;
    d.name = f.name;
    d.type = f.type;
    d.length = f.width;
    d.decimals = f.decimals;
    d.offset = f.offset;
    d.memo = f.kind == FieldKind::kMemo;
    uint32_t null_byte;
    if (null_bit_at(layout, f, &null_byte, &d.null_mask)) d.null_byte = static_cast<int32_t>(null_byte);
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

Share share_of(const Table& t) {
  const Settings* s = t.engine_settings();
  if (!s) return Share::kDenyNone;
  switch (s->access_mode) {
    case 1: return Share::kDenyWrite;
    case 2: return Share::kDenyAll;
    default: return Share::kDenyNone;
  }
}

}  // namespace

// The table's records for building tags, through Table::scan (the records as the file holds
// them: a changed current record reaches the tags when it is written back).
class TableIndex::Source final : public RecordSource {
 public:
  Source(Table& t, const RecordLayout& layout) : table_(t), layout_(layout) {}
  Status scan(const Visit& visit) override {
    Status inner;
    Status s = table_.scan([&](const TableRecord& r) -> Status {
      BufferRecordView v(layout_, r.bytes(), r.recno());
      inner = visit(v);
      return inner.ok() ? Status() : Status(Code::kIndex);  // stops the pass; inner says why
    });
    if (!inner.ok()) return inner;
    // Whatever stopped the table's own pass, the index reports a failed read.
    return s.ok() ? Status() : Status(Code::kReadFailed);
  }

 private:
  Table& table_;
  const RecordLayout& layout_;
};

TableIndex::TableIndex(Table& table, std::unique_ptr<CdxIndex> index)
    : table_(table), index_(std::move(index)), source_(std::make_unique<Source>(table, index_->layout())) {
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

TableIndex* TableIndex::of(Table& table) { return dynamic_cast<TableIndex*>(table.index()); }

std::string TableIndex::name() const {
  std::string_view p = table_.path();
  p = p.substr(name_start(p));
  size_t dot = p.rfind('.');
  return std::string(dot == std::string_view::npos ? p : p.substr(0, dot));
}

Status TableIndex::open_production(Table& table) {
  std::string path = production_path(table);
  std::unique_ptr<CdxIndex> ix;
  XB_TRY(CdxIndex::open_path(table.env(), path, record_layout(table.layout()), table.read_only(), share_of(table),
                             ix));
  table.attach_index(std::make_unique<TableIndex>(table, std::move(ix)));
  return {};
}

Status TableIndex::check_tags(const DbfLayout& layout, std::span<const TagDef> tags) {
  return CdxIndex::check_tags(tags, record_layout(layout));
}

Status TableIndex::create_production(Table& table, std::span<const TagDef> defs) {
  if (table.read_only()) return Code::kReadOnly;
  RecordLayout layout = record_layout(table.layout());
  // A list that would be refused leaves the old index as it is.
  XB_TRY(CdxIndex::check_tags(defs, layout));
  // The current record and what the table gathered reach the files (and the old tags) before
  // the build reads the table.
  XB_TRY(table.leave_record());
  XB_TRY(table.flush(false));
  // The old index goes first: its file is about to be replaced. Other users of a shared table
  // wait for the new one under the index lock (and read it afresh: its change counter moved).
  table.attach_index(nullptr);
  const bool lock = table.others_may_change();
  if (lock) XB_TRY(table.lock_index(LockKind::kExclusive));
  Source source(table, layout);
  std::unique_ptr<CdxIndex> ix;
  Status s = CdxIndex::create_path(table.env(), production_path(table), layout, defs, source, share_of(table), ix);
  if (lock) table.unlock_index();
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
  // One unit of work: the new tags whole or not at all.
  return table_.run_index_unit([&] { return index_->add_tags(defs, *source_); });
}

Status TableIndex::refresh() {
  XB_TRY(index_->refresh());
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
  XB_TRY(table_.lock_index(LockKind::kShared));
  Status s = refresh();
  table_.unlock_index();
  return s;
}

template <class F>
Status TableIndex::move(F&& body) {
  if (!selected_) return Code::kNotFound;
  XB_TRY(table_.leave_record());
  if (!table_.others_may_change()) return body();
  XB_TRY(table_.lock_index(LockKind::kShared));
  Status s = refresh();
  if (s.ok()) s = selected_ ? body() : Status(Code::kNotFound);
  table_.unlock_index();
  return s;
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

Status TableIndex::land(Status code) {
  landed_ = 0;
  if (cursor_.on_entry()) {
    uint32_t n = cursor_.recno();
    Status s = table_.go(n);
    // An entry for a record the table does not have: the tag is out of date.
    if (s.is(Code::kNoRecord)) return Code::kIndexCorrupt;
    XB_TRY(s);
    landed_ = n;
    return code;
  }
  if (cursor_.bof()) {
    XB_TRY(cursor_.top());
    if (cursor_.on_entry()) {
      XB_TRY(land(Status()));
      table_.mark_bof();
      return Code::kBof;
    }
  }
  XB_TRY(table_.go_eof());
  return Code::kEof;
}

Status TableIndex::land_seek(Status s, SeekResult r, bool next) {
  XB_TRY(s);
  switch (r) {
    case SeekResult::found: return land(Status());
    case SeekResult::after: return land(next ? Code::kNotFound : Code::kAfter);
    case SeekResult::eof: break;
  }
  landed_ = 0;
  XB_TRY(table_.go_eof());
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
  XB_TRY(index_->discard());
  // The rebound tags are new objects: find the selected one again (as refresh does).
  return refresh();
}

bool TableIndex::wants_flush() const { return index_->file().dirty_pressure(); }

void TableIndex::closing() { (void)index_->flush(); }

}  // namespace tessel::xb
