// A table's production index attached through the table's hooks, and moves in tag order.
#include "xbase/index_table.hpp"

#include "xbase/engine.hpp"

namespace tessel::xb {

// Lets every call into the index part be wrapped in XB_TRY: ok becomes an empty Status, and a
// value that matches no case falls through to kIndex.
Status index_status(IndexStatus s) {
  switch (s) {
    case IndexStatus::ok: return {};
    case IndexStatus::io_error: return Code::kReadFailed;
    case IndexStatus::corrupt: return Status::from_int(kIndexCorruptCode);
    case IndexStatus::bad_expression: return Status::from_int(kIndexExpressionCode);
    case IndexStatus::bad_argument: return Code::kBadArgument;
    case IndexStatus::not_found: return Status::from_int(kIndexNoTagCode);
    case IndexStatus::duplicate_tag: return Status::from_int(kIndexDuplicateTagCode);
    case IndexStatus::key_too_long: return Status::from_int(kIndexKeyTooLongCode);
    case IndexStatus::read_only: return Status::from_int(kIndexTagUnusableCode);
  }
  return Code::kIndex;
}

std::vector<TagSpec> tag_specs(const TesselTagInfo* tags) {
  std::vector<TagSpec> out;
  // The list ends at the first entry with a null name; a null list gives no specs at all.
  for (const TesselTagInfo* t = tags; t && t->name; ++t) {
    TagSpec s;
    s.name = t->name;
    s.key_expr = t->expression ? t->expression : "";
    s.for_expr = t->filter ? t->filter : "";
    s.unique = t->unique != 0;
    s.descending = t->descending != 0;
    out.push_back(std::move(s));
  }
  return out;
}

// Takes the user fields only, in table order, and keeps each field's offset, so that a
// BufferRecordView can read the table's record bytes in place.
RecordLayout record_layout(const DbfLayout& layout) {
  RecordLayout out;
  for (int j = 0; j < static_cast<int>(layout.user.size()); ++j) {
    const DbfField& f = layout.user_field(j);
    FieldDesc d;
    d.name = f.name;
    d.type = f.type;
    d.length = f.width;
    d.decimals = f.decimals;
    d.offset = f.offset;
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

// The table's records for building tags, through Table::scan.
class TableIndex::Source final : public RecordSource {
 public:
  // Holds references only: the table and the layout must both outlive the source.
  Source(Table& t, const RecordLayout& layout) : table_(t), layout_(layout) {}
  IndexStatus scan(const Visit& visit) override {
    IndexStatus inner = IndexStatus::ok;
    Status s = table_.scan([&](const TableRecord& r) -> Status {
      BufferRecordView v(layout_, r.bytes(), r.recno());
      inner = visit(v);
      return inner == IndexStatus::ok ? Status() : Status(Code::kIndex);
    });
    // The visitor's own error is looked at first. The scan can only carry it as kIndex, so without
    // inner a key_too_long, say, would come back as io_error.
    if (inner != IndexStatus::ok) return inner;
    return s.ok() ? IndexStatus::ok : IndexStatus::io_error;
  }

 private:
  Table& table_;
  const RecordLayout& layout_;
};

// index_ is declared before source_ and so is set first; the source's layout reference is taken
// from the index already moved in.
TableIndex::TableIndex(Table& table, std::unique_ptr<CdxIndex> index)
    : table_(table), index_(std::move(index)), source_(std::make_unique<Source>(table, index_->layout())) {
  index_->set_record_source(source_.get());
}

std::string TableIndex::production_path(Table& table) {
  std::string path = with_extension(table.path(), ".cdx");
  std::string found;
  // resolve supplies the name as it exists on disk; when it finds none, the plain .cdx path serves
  // for creating the file.
  return table.env().resolve(path, &found) ? found : path;
}

TableIndex* TableIndex::of(Table& table) { return dynamic_cast<TableIndex*>(table.index()); }

Status TableIndex::open_production(Table& table) {
  std::string path = production_path(table);
  std::unique_ptr<CdxIndex> ix;
  IndexStatus s = CdxIndex::open_path(table.env(), path, record_layout(table.layout()), table.read_only(),
                                      share_of(table), ix);
  // Here not_found means the file, not a tag, so it must be caught before index_status turns it
  // into kIndexNoTagCode.
  if (s == IndexStatus::not_found) return Code::kNoFile;
  if (s != IndexStatus::ok) return index_status(s);
  table.attach_index(std::make_unique<TableIndex>(table, std::move(ix)));
  return {};
}

Status TableIndex::create_production(Table& table, const TesselTagInfo* tags) {
  if (table.read_only()) return Code::kReadOnly;
  std::vector<TagSpec> specs = tag_specs(tags);
  // The old index goes first: its file is about to be replaced.
  table.attach_index(nullptr);
  RecordLayout layout = record_layout(table.layout());
  // This source and its layout live only for the build; the TableIndex made below sets up its own
  // over the index's layout.
  Source source(table, layout);
  std::unique_ptr<CdxIndex> ix;
  IndexStatus s = CdxIndex::create_path(table.env(), production_path(table), layout, specs, source, share_of(table), ix);
  if (s != IndexStatus::ok) return index_status(s);
  // The flag is added to those already set (0x02 becomes 0x03). If this write fails, the new index
  // is not attached, and the table is left without one.
  XB_TRY(table.set_table_flags(static_cast<uint8_t>(table.layout().header.table_flags | kTableHasIndex)));
  table.attach_index(std::make_unique<TableIndex>(table, std::move(ix)));
  return {};
}

Status TableIndex::select(IndexTag* tag) {
  // An unusable tag is refused before anything changes, so the earlier order stays in force. A
  // null tag passes and returns the table to record order.
  if (tag && !tag->usable()) return index_status(tag->problem());
  selected_ = tag;
  cursor_.attach(tag);
  return {};
}

Status TableIndex::add_tags(const TesselTagInfo* tags) {
  std::vector<TagSpec> specs = tag_specs(tags);
  return index_status(index_->add_tags(specs, *source_));
}

// Moves that start from the current record need this first, because the table may have been moved
// by record number since the cursor last stood on an entry.
Status TableIndex::settle() {
  if (table_.eof()) {
    // From the end of the file: the cursor stands past the last entry too.
    XB_TRY(index_status(cursor_.bottom()));
    // bottom() stops on the last entry, so one more step passes it. An empty tag has no entry to
    // step from.
    if (cursor_.on_entry()) XB_TRY(index_status(cursor_.next()));
    return {};
  }
  XB_TRY(table_.go(table_.recno()));  // a changed record reaches the file and the tags first
  bool found = false;
  // found is deliberately left unread: a record with no entry in the tag, such as one its FOR
  // expression leaves out, is no error here.
  return index_status(cursor_.go_to(BufferRecordView(index_->layout(), table_.record_bytes(), table_.recno()), found));
}

// Brings the table to wherever the cursor stopped. On an entry the caller's code is returned;
// before the first entry the table goes to the first one and the result is kBof; otherwise the
// table goes to end of file with kEof.
Status TableIndex::land(Status code) {
  if (cursor_.on_entry()) {
    Status s = table_.go(cursor_.recno());
    // An entry for a record the table does not have: the tag is out of date.
    if (s.is(Code::kNoRecord)) return Status::from_int(kIndexCorruptCode);
    XB_TRY(s);
    return code;
  }
  if (cursor_.bof()) {
    XB_TRY(index_status(cursor_.top()));
    if (cursor_.on_entry()) {
      // Recurses once at most, since the cursor is now on an entry. An error from the inner call
      // is returned in place of kBof; an empty tag drops through to kEof.
      XB_TRY(land(Status()));
      return Code::kBof;
    }
  }
  XB_TRY(table_.go_eof());
  return Code::kEof;
}

Status TableIndex::land_seek(IndexStatus s, SeekResult r) {
  // Errors come first, because r may still hold its starting value of eof, which would pass for a
  // plain miss.
  XB_TRY(index_status(s));
  switch (r) {
    case SeekResult::found: return land(Status());
    // With keys A and C in the tag, a seek for B stops on C: the table moves to C's record and the
    // caller gets kAfter.
    case SeekResult::after: return land(Code::kAfter);
    case SeekResult::eof: break;
  }
  XB_TRY(table_.go_eof());
  return Code::kEof;
}

Status TableIndex::top() {
  if (!selected_) return Code::kNotFound;
  // Going to the current record writes back its changes, so the tag is up to date before the
  // cursor moves. At end of file there is no record to write.
  if (!table_.eof()) XB_TRY(table_.go(table_.recno()));
  XB_TRY(index_status(cursor_.top()));
  return land(Status());
}

Status TableIndex::bottom() {
  if (!selected_) return Code::kNotFound;
  if (!table_.eof()) XB_TRY(table_.go(table_.recno()));
  XB_TRY(index_status(cursor_.bottom()));
  return land(Status());
}

Status TableIndex::skip(int32_t n) {
  if (!selected_) return Code::kNotFound;
  // The count starts from the table's record, not from where the cursor was left.
  XB_TRY(settle());
  XB_TRY(index_status(cursor_.skip(n)));
  return land(Status());
}

Status TableIndex::seek(std::string_view key) {
  if (!selected_) return Code::kNotFound;
  // A seek searches the whole tag, so the cursor need not be settled; only pending changes must
  // reach the tag first.
  if (!table_.eof()) XB_TRY(table_.go(table_.recno()));
  SeekResult r = SeekResult::eof;
  IndexStatus s = cursor_.seek(key, r);
  return land_seek(s, r);
}

Status TableIndex::seek_next(std::string_view key) {
  if (!selected_) return Code::kNotFound;
  // Unlike seek, this goes on from the current record, so the cursor has to be put there first.
  XB_TRY(settle());
  SeekResult r = SeekResult::eof;
  IndexStatus s = cursor_.seek_next(key, r);
  return land_seek(s, r);
}

Status TableIndex::seek_double(double key) {
  if (!selected_) return Code::kNotFound;
  if (!table_.eof()) XB_TRY(table_.go(table_.recno()));
  SeekResult r = SeekResult::eof;
  IndexStatus s = cursor_.seek_double(key, r);
  return land_seek(s, r);
}

Status TableIndex::seek_next_double(double key) {
  if (!selected_) return Code::kNotFound;
  XB_TRY(settle());
  SeekResult r = SeekResult::eof;
  IndexStatus s = cursor_.seek_next_double(key, r);
  return land_seek(s, r);
}

Status TableIndex::record_appended(const TableRecord& rec) {
  return index_status(index_->record_appended(BufferRecordView(index_->layout(), rec.bytes(), rec.recno())));
}

// Both images are passed, so the index can compare the record's old keys with its new ones.
Status TableIndex::record_changed(const TableRecord& before, const TableRecord& after) {
  return index_status(index_->record_changed(BufferRecordView(index_->layout(), before.bytes(), before.recno()),
                                             BufferRecordView(index_->layout(), after.bytes(), after.recno())));
}

Status TableIndex::table_rebuilt(Table& table) {
  // Table::scan hands out the current record's buffer for the current record number; after a
  // pack or zap that buffer still holds the record from before. Standing at the end of the
  // file makes the scan read every record from the file.
  if (!table.eof()) XB_TRY(table.go_eof());
  // Reads the table again through source_; the table is left at end of file, not on its former
  // record.
  return index_status(index_->reindex(*source_));
}

Status TableIndex::flush() { return index_status(index_->flush()); }

// The hook returns nothing, so a failed write is dropped here; a caller that must know calls
// flush() beforehand.
void TableIndex::closing() { (void)index_->flush(); }

}  // namespace tessel::xb
