// An open table's whole-file passes: pack and zap (records rewritten under the whole-table and
// append locks, in a unit of work of their own) and the scan that builds tags.
#include "xbase/table/table.hpp"

#include <algorithm>
#include <cstring>

#include "xbase/dbf/dbf_record.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

Status Table::lock_table_for_rewrite(bool* took_append) {
  *took_append = false;
  rewrite_took_all_ = false;
  if (!shared_ || all_locked_) return {};
  XB_TRY(file_->lock(kDbfHeaderLock, 1, LockKind::kExclusive, false));
  *took_append = true;
  {
    Status s = file_->lock(kDbfFileLock, kDbfFileLockLength - 1, LockKind::kExclusive, false);
    if (!s.ok()) {
      (void)file_->unlock(kDbfHeaderLock, 1);
      *took_append = false;
      return s;
    }
    rewrite_took_all_ = true;
  }
  return refresh_count();
}

void Table::unlock_table_for_rewrite(bool took_append) {
  if (!took_append) return;
  (void)file_->unlock(kDbfHeaderLock, 1);
  if (rewrite_took_all_) (void)file_->unlock(kDbfFileLock, kDbfFileLockLength - 1);
  rewrite_took_all_ = false;
}

// Keeps the records for which keep() is true, in order, and cuts the file after them.
Status Table::rewrite_records(const std::function<bool(uint32_t, const uint8_t*)>& keep) {
  const size_t rl = layout_.header.record_length;
  const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kReadAhead / rl));
  std::vector<uint8_t> in(per * rl), out;
  out.reserve(per * rl);
  uint32_t w = 1;
  for (uint32_t r = 1; r <= count_; r += per) {
    uint32_t k = std::min(per, count_ - r + 1);
    XB_TRY(file_->read_exact(record_offset(r), in.data(), k * rl));
    out.clear();
    uint32_t first_out = w;
    for (uint32_t i = 0; i < k; ++i) {
      if (!keep(r + i, &in[i * rl])) continue;
      out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i * rl),
                 in.begin() + static_cast<ptrdiff_t>((i + 1) * rl));
      ++w;
    }
    if (!out.empty() && !(first_out == r && out.size() == k * rl))
      XB_TRY(file_->write_at(record_offset(first_out), out.data(), out.size()));
  }
  uint32_t kept = w - 1;
  uint8_t e = kDbfEndOfFile;
  XB_TRY(file_->write_at(record_offset(kept + 1), &e, 1));
  disk_count_ = count_ = kept;
  XB_TRY(write_header_count());
  XB_TRY(file_->truncate(record_offset(kept + 1) + 1));
  cache_n_ = 0;
  modified_ = true;
  return {};
}

Status Table::pack() {
  if (!file_) return Code::kBadState;
  XB_TRY(write_refusal());
  return remove_records(0, [](uint32_t, const uint8_t* r) { return r[0] != kRecordDeleted; });
}

Status Table::zap(uint32_t first, uint32_t last) {
  if (!file_) return Code::kBadState;
  if (first < 1 || last < first) return Code::kBadArgument;
  XB_TRY(write_refusal());
  return remove_records(first, [&](uint32_t r, const uint8_t*) { return r < first || r > last; });
}

Status Table::remove_records(uint32_t first, const std::function<bool(uint32_t, const uint8_t*)>& keep) {
  XB_TRY(write_back());
  drop_append();
  XB_TRY(flush_pending(false));
  bool took = false;
  XB_TRY(lock_table_for_rewrite(&took));
  // The rewrite, the memo file emptied and the tags built anew are one unit; readers of the index
  // wait while the records move under it and it is built again (a long change).
  Status s = run_index_unit([&]() -> Status {
    if (first > count_) return {};  // the count is known only under the lock
    note_table_end();
    XB_TRY(rewrite_records(keep));
    if (count_ == 0 && memo_) XB_TRY(zap_memo());
    return hooks_ ? hooks_->table_rebuilt(*this) : Status();
  });
  unlock_table_for_rewrite(took);
  XB_TRY(s);
  Status t = top();
  return t.is(Code::kEof) ? Status() : t;
}

Status Table::scan(const std::function<Status(const TableRecord&)>& visit) {
  if (!file_) return Code::kBadState;
  const size_t rl = layout_.header.record_length;
  std::vector<uint8_t> buf(rl);
  XB_TRY(refresh_count());  // others may have appended, packed or zapped since we looked
  // Every record as the file (or what was gathered) holds it. The current record's buffer is
  // not used: it may hold changes the tags hear of only when it is written back, and after a
  // pack or zap it holds a record from before.
  for (uint32_t n = 1; n <= count_; ++n) {
    XB_TRY(read_record(n, buf.data(), true));
    XB_TRY(visit(TableRecord(layout_, buf, n)));
  }
  return {};
}

}  // namespace tessel::xb
