// What a table tells an index set attached to it, and the read-only view of a record that key
// expressions read. A table without an index has no hooks attached and calls nothing.
//
// The contract, for the index part:
//  - Attach with Table::attach_index(std::make_unique<YourIndexSet>(...)); the table owns it and
//    destroys it when the table closes (after calling closing()). Table::index() gives it back
//    (nullptr when none), which is how d4seek, d4tag and friends find it.
//  - The table calls the hooks after its own file write has succeeded, once per event:
//      record_appended  a new record was added at rec.recno() (1-based);
//      record_changed   an existing record was written back with bytes that differ from those
//                       read: before is the record as read, after as written. Delete and recall
//                       arrive here too: before.deleted() != after.deleted(), and the field bytes
//                       may be the same;
//      table_rebuilt    zap or pack renumbered the records: rebuild every tag from the table
//                       (Table::scan visits each record in order, as the file holds it);
//      refresh          when others may write: another user may have changed the index file;
//                       pick up their changes (called under the table's index lock);
//      catch_up         the same without the index lock, as readers read (index_table.hpp);
//      index_file       the file whose bytes carry the index's locks (Table::lock_index);
//      unflushed        whether changes wait for flush;
//      flush            d4flush / d4close / d4unlock, and after each change while others may
//                       write: write what the index holds back (sync: to the disk too);
//      discard          a unit of work was rolled back (or another writer's was): forget every
//                       change not yet written and read the index file afresh;
//      wants_flush      true when the changes held in memory have grown large: the table then
//                       writes what it has gathered (which flushes the index too);
//      closing          the table is closing; the object is destroyed right after.
//  - Sharing (access mode 0, the table not locked as a whole): each change is made under the
//    table's index lock (Table::lock_index) after refresh, and flushed before the lock goes: an
//    append files its keys before the count that makes the record seen, a changed record is
//    written and its keys filed under the record's lock. Reads of the index take no lock
//    (Table::others_may_change says when they must look for others' changes).
//  - Units of work (table.cpp): the index's writes happen only in flush() (and in the calls that
//    rebuild or add tags, which the table or TableIndex runs in a unit of their own); the table
//    journals them with its own. A non-ok status from a hook fails the table operation, whose
//    unit is then rolled back (table, memos and index as before) and discard() called.
//  - Views are valid only during the call. Field lookups go by name without regard to case, over
//    the user fields (never _NullFlags). raw() gives the field's bytes exactly as stored (see
//    dbf_record.cpp for each type); is_null() the NULL flag of a nullable field.
//  - Moving the table: Table::leave_record() first, then Table::go(n), Table::go_eof(),
//    Table::top(). The engine's switches are in Table::engine_settings();
//    Table::set_table_flags() writes header byte 28 (bit 0 says the table has a production
//    index).
//  - The table never opens an index itself: the engine instance does, through the index opener
//    it was handed (engine/index_opener.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/env/env.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

class Table;

class TableRecord {
 public:
  TableRecord(const DbfLayout& layout, std::span<const uint8_t> bytes, uint32_t recno)
      : layout_(&layout), bytes_(bytes), recno_(recno) {}
  uint32_t recno() const { return recno_; }
  bool deleted() const { return !bytes_.empty() && bytes_[0] == kRecordDeleted; }
  // The whole record; byte 0 is the deletion flag.
  std::span<const uint8_t> bytes() const { return bytes_; }
  // User fields, from 0.
  int field_count() const { return static_cast<int>(layout_->user.size()); }
  const DbfField& field(int j) const { return layout_->user_field(j); }
  // The user field of that name, or nullptr.
  const DbfField* find(std::string_view name) const {
    int j = layout_->find(name);
    return j < 0 ? nullptr : &layout_->user_field(j);
  }
  std::span<const uint8_t> raw(const DbfField& f) const { return bytes_.subspan(f.offset, f.width); }
  bool is_null(const DbfField& f) const;
  const DbfLayout& layout() const { return *layout_; }

 private:
  const DbfLayout* layout_;
  std::span<const uint8_t> bytes_;
  uint32_t recno_;
};

class TableHooks {
 public:
  virtual ~TableHooks() = default;
  virtual Status record_appended(const TableRecord& rec) = 0;
  virtual Status record_changed(const TableRecord& before, const TableRecord& after) = 0;
  virtual Status table_rebuilt(Table& table) = 0;
  virtual Status refresh() { return {}; }
  virtual Status catch_up() { return refresh(); }
  virtual File* index_file() { return nullptr; }
  virtual bool unflushed() { return false; }
  virtual Status flush(bool /*sync*/) { return {}; }
  virtual Status discard() { return {}; }
  virtual bool wants_flush() const { return false; }
  virtual void closing() {}
};

}  // namespace tessel::xb
