// An open table's field reads and writes on the current record (rec_): reads decode the record's
// bytes; writes change rec_ only and mark the change, which table.cpp writes back in order.
#include "xbase/table/table.hpp"

#include <algorithm>
#include <cstring>

#include "xbase/dbf/dbf_record.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

// Field access by number on the current record's buffer, with memo fields taking a path of their
// own. New memo bytes wait in memos_, at most one entry per field, and memo() looks there before
// it follows the block number in rec_ to the memo file. Each setter passes through begin_change()
// before it touches rec_ or memos_, so the first change to a record saves its bytes in orig_.
Status Table::text(int j, std::string& out) {
  const DbfField& f = field(j);
  if (f.kind == FieldKind::kMemo) return memo(j, out);
  read_text(layout_, f, rec_.data(), out);
  return {};
}

Status Table::memo(int j, std::string& out) {
  const DbfField& f = field(j);
  out.clear();
  if (f.kind != FieldKind::kMemo) {
    read_text(layout_, f, rec_.data(), out);
    return {};
  }
  // An assignment leaves the old block number in rec_, so the waiting bytes must win over the file
  // here.
  for (const auto& m : memos_)
    if (m.j == j) {
      out = m.bytes;
      return {};
    }
  if (is_null(layout_, f, rec_.data())) return {};
  uint32_t block = 0;
  XB_TRY(memo_block(f, rec_.data(), &block));
  // Block 0 means no memo was stored: empty text and success, even when no memo file is open.
  if (block == 0) return {};
  if (!memo_) return Code::kMemoMissing;
  Status s = memo_->read(block, &out);
  if (!s.ok()) out.clear();
  return s;
}

bool Table::number(int j, double* out) {
  const DbfField& f = field(j);
  if (f.kind == FieldKind::kMemo) {
    // A memo that cannot be read is scanned as empty text, since memo() clears its output on
    // failure.
    std::string t;
    (void)memo(j, t);
    return scan_number(t, out);
  }
  return read_double(layout_, f, rec_.data(), out);
}

int64_t Table::integer(int j) {
  const DbfField& f = field(j);
  if (f.kind == FieldKind::kMemo) {
    double v = 0;
    return number(j, &v) ? whole_part(v) : 0;
  }
  return read_long(layout_, f, rec_.data());
}

bool Table::truth(int j) { return read_true(layout_, field(j), rec_.data()); }
bool Table::null(int j) { return is_null(layout_, field(j), rec_.data()); }

Status Table::datetime(int j, std::string& out) {
  if (field(j).kind == FieldKind::kMemo) return memo(j, out);
  read_datetime(layout_, field(j), rec_.data(), out);
  return {};
}

Status Table::begin_change() {
  if (!file_) return Code::kBadState;
  // At end of file there is no record to change, unless one is being appended.
  if (eof_ && !appending_) return Code::kBadState;
  XB_TRY(write_refusal());
  // Only the first change takes the copy. If a second assignment copied rec_ again, orig_ would
  // already hold the first one's edit. When settle_journal() fails, changed_ stays false and the
  // next attempt starts over.
  if (!changed_) {
    XB_TRY(settle_journal());
    orig_ = rec_;
    changed_ = true;
  }
  return {};
}

Status Table::assign_text(int j, std::string_view text) {
  if (field(j).kind == FieldKind::kMemo) return assign_memo(j, text);
  XB_TRY(begin_change());
  return write_text(layout_, field(j), rec_.data(), text);
}

Status Table::assign_memo(int j, std::string_view bytes) {
  const DbfField& f = field(j);
  // assign_text() and assign_memo() forward to each other on opposite tests of the kind, so a call
  // is handed over once at most.
  if (f.kind != FieldKind::kMemo) return assign_text(j, bytes);
  XB_TRY(begin_change());
  if (!memo_) return Code::kMemoMissing;
  for (auto& m : memos_)
    if (m.j == j) {
      m.bytes.assign(bytes);
      set_null(layout_, f, rec_.data(), false);
      return {};
    }
  memos_.push_back({j, std::string(bytes)});
  if (f.nullable()) {
    // The block number is read before the null flag is cleared and put back after, so the field
    // still refers to its old block whatever set_null() does to its bytes.
    uint32_t keep = 0;
    (void)memo_block(f, rec_.data(), &keep);
    set_null(layout_, f, rec_.data(), false);
    set_memo_block(f, rec_.data(), keep);
  }
  return {};
}

Status Table::assign_double(int j, double v) {
  if (field(j).kind == FieldKind::kMemo) return assign_memo(j, shortest_text(v));
  XB_TRY(begin_change());
  return write_double(layout_, field(j), rec_.data(), v);
}

Status Table::assign_long(int j, int64_t v) {
  if (field(j).kind == FieldKind::kMemo) return assign_memo(j, std::to_string(v));
  XB_TRY(begin_change());
  return write_long(layout_, field(j), rec_.data(), v);
}

Status Table::assign_datetime(int j, std::string_view text) {
  if (field(j).kind == FieldKind::kMemo) return assign_memo(j, text);
  XB_TRY(begin_change());
  return write_datetime(layout_, field(j), rec_.data(), text);
}

Status Table::assign_null(int j) {
  const DbfField& f = field(j);
  // Tested before begin_change(), so a refused null does not mark the record changed.
  if (!f.nullable()) return Code::kBadValue;
  XB_TRY(begin_change());
  // A waiting memo must go, or memo() would return it before looking at the null flag.
  memos_.erase(std::remove_if(memos_.begin(), memos_.end(), [&](const PendingMemo& m) { return m.j == j; }),
               memos_.end());
  set_null(layout_, f, rec_.data(), true);
  return {};
}

Status Table::set_deleted(bool deleted) {
  XB_TRY(begin_change());
  rec_[0] = deleted ? kRecordDeleted : kRecordLive;
  return {};
}

// ---- writing records --------------------------------------------------------------------------

}  // namespace tessel::xb
