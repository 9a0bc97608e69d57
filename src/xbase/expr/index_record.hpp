// What the index layer needs to see of a table: its field list (to compile key and FOR
// expressions), one record at a time (to compute keys) and a pass over all records (to build
// tags). The table side implements these; the index never reads a DBF itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/expr/case_map.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

// The table's fields in descriptor order, with their offsets (dbf_header.hpp); expressions
// refer to fields by their position here. `alias` is the table's alias (DbfLayout::alias), which
// an expression may put before a field's name; empty: no name qualifies a field. `cases`: how
// UPPER and LOWER change the table's texts, by its code page (case_map.hpp); null: a to z only.
struct RecordLayout : std::vector<FieldDef> {
  std::string alias;
  const expr::CaseMap* cases = nullptr;
};

// One record as the expression evaluator reads it.
class RecordView {
 public:
  virtual ~RecordView() = default;
  // The raw bytes of field `index` of the layout the expression was compiled against.
  virtual std::span<const std::uint8_t> field_bytes(std::size_t index) const = 0;
  // Whether field `index` holds NULL (its bit in _NullFlags is set); false where the table
  // has no such bit.
  virtual bool is_null(std::size_t /*index*/) const { return false; }
  virtual bool deleted() const = 0;
  virtual std::uint32_t recno() const = 0;
};

// A record held in a DBF-style buffer: deletion byte ('*' = deleted) then the fields at their
// layout offsets. A field that would run past the buffer, and a NULL field, read as empty (as
// the field reads of the table give no value for them).
class BufferRecordView final : public RecordView {
 public:
  BufferRecordView(const RecordLayout& layout, std::span<const std::uint8_t> record, std::uint32_t recno)
      : layout_(&layout), record_(record), recno_(recno) {}
  void reset(std::span<const std::uint8_t> record, std::uint32_t recno) {
    record_ = record;
    recno_ = recno;
  }
  std::span<const std::uint8_t> field_bytes(std::size_t index) const override {
    if (index >= layout_->size()) return {};
    const FieldDef& f = (*layout_)[index];
    if (f.offset > record_.size() || record_.size() - f.offset < f.length) return {};
    if (is_null(index)) return {};
    return record_.subspan(f.offset, f.length);
  }
  bool is_null(std::size_t index) const override {
    if (index >= layout_->size()) return false;
    const FieldDef& f = (*layout_)[index];
    return f.null_byte >= 0 && static_cast<std::size_t>(f.null_byte) < record_.size() &&
           (record_[static_cast<std::size_t>(f.null_byte)] & f.null_mask) != 0;
  }
  bool deleted() const override { return !record_.empty() && record_[0] == '*'; }
  std::uint32_t recno() const override { return recno_; }

 private:
  const RecordLayout* layout_;
  std::span<const std::uint8_t> record_;
  std::uint32_t recno_;
};

// Every record of the table in record-number order (for building and rebuilding tags).
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  using Visit = std::function<Status(const RecordView&)>;
  // Calls visit for records 1..n in order; stops at the first status that is not ok and
  // returns it (a read failure of the table is the source's own status, kReadFailed).
  virtual Status scan(const Visit& visit) = 0;
};

}  // namespace tessel::xb
