// The production index of an open table: a CdxIndex attached to the Table through its hooks
// (table_hooks.hpp), the tag the table is ordered by, and the moves in tag order that the C
// interface's d4top, d4bottom, d4skip, d4seek, d4seekNext, d4seekDouble, d4seekNextDouble make.
//
// Results are the engine's codes (status.hpp): 0 on a record; kAfter when a seek stopped on
// the next greater key; kNotFound when a seek-next found no further equal key; kEof past the
// last record in tag order (the table at end of file); kBof when a skip went back past the
// first (the table on that first record); the index errors kIndexCorrupt .. kTagUnusable.
//
// The cursor and the table. After a move the tag cursor and the table stand on the same
// record; the next skip goes on from the cursor as it is, so a tag that is out of date with
// its table (an entry under an old key) still walks in its stored order. When the table has
// moved by itself (d4go, record order) or its record was changed, the cursor is put back on
// the record by its present key first.
//
// Sharing. When others may write the table (access mode 0 without the table lock), every
// move reads under the table's index lock (shared) after picking up other writers' changes
// (CdxIndex::refresh); the table makes its changes under the same lock, exclusive.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "xbase/index/index_cdx.hpp"
#include "xbase/util/status.hpp"
#include "xbase/table/table.hpp"
#include "xbase/table/table_hooks.hpp"

namespace tessel::xb {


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

  // When others may write: picks up their changes to the index (new tags among them).
  Status catch_up();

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

 private:
  class Source;
  // Runs a move: the current record written back first, then (when others may write) under
  // the shared index lock after picking up their changes.
  template <class F>
  Status move(F&& body);
  // Puts the cursor on the table's record, or past the end with the table; *own is false when
  // the record has no entry of its own (FOR filter): the cursor then stands where its key
  // would be, on the next entry in tag order.
  Status settle(bool* own);
  Status land(Status code);  // moves the table to the cursor's record
  Status land_seek(Status s, SeekResult r, bool next);

  Table& table_;
  std::unique_ptr<CdxIndex> index_;
  std::unique_ptr<Source> source_;
  IndexTag* selected_ = nullptr;
  TagCursor cursor_;
  uint32_t landed_ = 0;  // the record the cursor and the table both stand on (0: none)
};

// Makes the index part's layout of a table's user fields.
RecordLayout record_layout(const DbfLayout& layout);

}  // namespace tessel::xb
