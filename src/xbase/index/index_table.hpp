// The production index of an open table: a CdxIndex attached to the Table through its hooks
// (table_hooks.hpp), the tag the table is ordered by, and the moves in tag order that the C
// interface's d4top, d4bottom, d4skip, d4seek, d4seekNext, d4seekDouble, d4seekNextDouble make.
//
// Results are the engine's codes (status.hpp): 0 on a record; kAfter when a seek stopped on
// the next greater key; kNotFound when a seek-next found no further equal key; kEof past the
// last record in tag order (the table at end of file); kBof when a skip went back past the
// first (the table on that first record); the index errors kIndexCorrupt .. kIndexStale.
//
// Every move that reaches a record checks the entry it came by against the record: the
// record's key for the tag, computed now, must be the entry's key, and its FOR filter must
// take it. An entry that fails is out of date (a change that never reached the index): the
// move gives kIndexStale and leaves the table at end of file, never on that record as a match.
//
// The cursor and the table. After a move the tag cursor and the table stand on the same
// record; the next skip goes on from the cursor as it is, so a tag that is out of date with
// its table (an entry under an old key) still walks in its stored order. When the table has
// moved by itself (d4go, record order) or its record was changed, the cursor is put back on
// the record by its present key first.
//
// Sharing. When others may write the table (access mode 0 without the table lock), the table
// makes its changes under the index lock (Table::lock_index) and every move reads without a
// lock, as the other programs of the FoxPro family read: it first picks up other writers'
// changes (the index's change counter, CdxIndex::refresh), and a move that had to read pages
// from the file is checked afterwards (read_unlocked, index_table.cpp), and made again when a
// writer may have been at work meanwhile, so that it never answers from a torn page or from
// pages of two states of the index. The record is read after the index: one whose key another
// writer changed in between disagrees with the entry that led to it, so such a move is made
// again while the index shows a writer at work or has changed since; only an entry that still
// disagrees under a quiet index is out of date.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "xbase/index/index_cdx.hpp"
#include "xbase/table/table.hpp"
#include "xbase/table/table_hooks.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

// A table's records for building and checking tags, through Table::scan (the records as the file
// holds them: a changed current record reaches the tags when it is written back). A failed pass
// of the table is a failed read to the index; a visit's own failure is handed on as it is.
class TableRecords final : public RecordSource {
 public:
  TableRecords(Table& t, const RecordLayout& layout) : table_(t), layout_(layout) {}
  Status scan(const Visit& visit) override;

 private:
  Table& table_;
  const RecordLayout& layout_;
};

class TableIndex final : public TableHooks {
 public:
  // The production index of a table: its name with the extension .cdx, in any case.
  static std::string production_path(Table& table);
  // Opens the table's production index and attaches it (a missing file is kNoFile).
  static Status open_production(Table& table);
  // Makes the production index from a tag list, replacing any old one (attached or on disk),
  // attaches it and marks the table as having one (header byte 28, bit 0). A failure leaves
  // either the old index attached as it was (the list refused, a read-only table, the current
  // record not written) or none at all.
  static Status create_production(Table& table, std::span<const TagDef> defs);
  // The checks create_production makes of a tag list against a table layout.
  static Status check_tags(const DbfLayout& layout, std::span<const TagDef> tags);
  // The index attached to a table, or nullptr.
  static TableIndex* of(Table& table);

  TableIndex(Table& table, std::unique_ptr<CdxIndex> index);
  ~TableIndex() override;
  CdxIndex& index() { return *index_; }
  Table& table() { return table_; }

  // Tags by name (nullptr when none) and the tag the table is ordered by (nullptr: record order).
  IndexTag* tag(std::string_view name) { return index_->find_tag(name); }
  Status select(IndexTag* tag);
  IndexTag* selected() const { return selected_; }
  // Tags the index lacks from the list are added (existing names are kept as they are).
  Status add_tags(std::span<const TagDef> defs);
  // The index's name (its file's name without folder and extension).
  std::string name() const;

  // When others may write: picks up their changes to the index (new tags among them), without
  // the index lock.
  Status catch_up() override;

  // Moves of the table in the selected tag's order (kNotFound without a selected tag).
  Status top();
  Status bottom();
  Status skip(int32_t n);
  Status seek(std::string_view key);
  Status seek_next(std::string_view key);
  Status seek_double(double key);
  Status seek_next_double(double key);

  // TableHooks
  Status record_appended(const TableRecord& rec) override;
  Status record_changed(const TableRecord& before, const TableRecord& after) override;
  Status table_rebuilt(Table& table) override;
  Status refresh() override;
  Status flush(bool sync) override;
  Status discard() override;
  bool wants_flush() const override;
  void closing() override;
  File* index_file() override;
  bool unflushed() override { return index_->file().changed(); }

 private:
  // Where a move leaves the table; moved there only once what the index said is known to
  // hold together.
  struct Landing {
    enum class Kind : std::uint8_t { none, record, eof } kind = Kind::none;
    std::uint32_t recno = 0;
    bool bof = false;  // on the first record after going back past it
    bool operator==(const Landing&) const = default;
  };
  // Runs a move: the current record written back first, then the body (which moves the cursor
  // and says where the table goes), without a lock when others may write, then the table moved.
  template <class F>
  Status move(F&& body);
  // Runs body (reads of the index only) without the index lock; see index_table.cpp.
  template <class F>
  Status read_unlocked(F&& body);
  enum class Quiet : std::uint8_t { yes, counter_moved, being_written, index_locked };
  // After a read from the file: whether a writer may have been at work meanwhile.
  Status quiet(std::uint32_t counter, Quiet* out);
  Status reload(bool force);
  Status arrive(Status code);
  // Puts the cursor on the table's record, or past the end with the table; *own is false when
  // the record has no entry of its own (FOR filter): the cursor then stands where its key
  // would be, on the next entry in tag order.
  Status settle(bool* own);
  Status land(Status code);  // the table is to go to the cursor's record (pending_)
  // Whether the cursor's entry is the current record's own: its key now, FOR filter passed.
  bool entry_is_current();
  Status land_seek(Status s, SeekResult r, bool next);

  Table& table_;
  std::unique_ptr<CdxIndex> index_;
  std::unique_ptr<TableRecords> source_;
  IndexTag* selected_ = nullptr;
  TagCursor cursor_;
  TagCursor saved_cursor_;  // read_unlocked's copy of cursor_ from before its read
  Landing pending_;
  uint32_t landed_ = 0;                    // the record the cursor and the table both stand on (0: none)
  std::vector<std::uint8_t> landing_key_;  // scratch for entry_is_current
};

// Makes the index part's layout of a table's user fields.
RecordLayout record_layout(const DbfLayout& layout);

}  // namespace tessel::xb
