// The production index of an open table: a CdxIndex attached to the Table through its hooks
// (table_hooks.hpp), the tag the table is ordered by, and the moves in tag order that the C
// interface's d4top, d4bottom, d4skip, d4seek, d4seekNext, d4seekDouble, d4seekNextDouble make.
//
// Results are the engine's codes (status.hpp): 0 on a record; kAfter when a seek stopped on
// the next greater key; kEof past the last record in tag order (the table at end of file);
// kBof when a skip went back past the first (the table on that first record); the index part's
// errors are listed below.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "tessel/tessel.h"
#include "xbase/index_cdx.hpp"
#include "xbase/status.hpp"
#include "xbase/table.hpp"
#include "xbase/table_hooks.hpp"

namespace tessel::xb {

// The index part's error codes (-50 to -69); TESSEL_XB_E_INDEX (-50) is any other failure.
inline constexpr int32_t kIndexCorruptCode = -51;     // the CDX file breaks a rule of the format
inline constexpr int32_t kIndexExpressionCode = -52;  // a key or FOR expression this table cannot evaluate
inline constexpr int32_t kIndexNoTagCode = -53;       // no tag of that name
inline constexpr int32_t kIndexDuplicateTagCode = -54;  // a tag list names a tag twice
inline constexpr int32_t kIndexKeyTooLongCode = -55;  // a key wider than 240 bytes
inline constexpr int32_t kIndexTagUnusableCode = -56; // a tag that cannot be kept with this table

Status index_status(IndexStatus s);

// Tag descriptions as the engine takes them (ended by a NULL name) as TagSpecs; NULL texts are "".
std::vector<TagSpec> tag_specs(const TesselTagInfo* tags);

class TableIndex final : public TableHooks {
 public:
  // The production index of a table: its name with the extension .cdx, in any case.
  static std::string production_path(Table& table);
  // Opens the table's production index and attaches it (a missing file is kNoFile).
  static Status open_production(Table& table);
  // Makes the production index from a tag list, replacing any old one (attached or on disk),
  // attaches it and marks the table as having one (header byte 28, bit 0).
  static Status create_production(Table& table, const TesselTagInfo* tags);
  // The index attached to a table, or nullptr.
  static TableIndex* of(Table& table);

  TableIndex(Table& table, std::unique_ptr<CdxIndex> index);
  CdxIndex& index() { return *index_; }

  // Tags by name (nullptr when none) and the tag the table is ordered by (nullptr: record order).
  IndexTag* tag(std::string_view name) { return index_->find_tag(name); }
  Status select(IndexTag* tag);
  IndexTag* selected() const { return selected_; }
  // Tags the index lacks from the list are added (existing names are kept as they are).
  Status add_tags(const TesselTagInfo* tags);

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
  Status flush() override;
  void closing() override;

 private:
  class Source;
  Status settle();  // writes back the current record and puts the cursor on it
  Status land(Status code);  // moves the table to the cursor's record
  Status land_seek(IndexStatus s, SeekResult r);

  Table& table_;
  std::unique_ptr<CdxIndex> index_;
  std::unique_ptr<Source> source_;
  IndexTag* selected_ = nullptr;
  TagCursor cursor_;
};

// Makes the index part's layout of a table's user fields.
RecordLayout record_layout(const DbfLayout& layout);

}  // namespace tessel::xb
