// How an engine instance reaches the index part: a table it opens (with automatic opening on and
// header byte 28 bit 0 set) or creates with tags gets its index attached through the opener the
// instance was handed. The table layer knows only the hooks an attached index answers
// (table/table_hooks.hpp).
#pragma once

#include <span>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/index/index_key.hpp"
#include "xbase/table/table.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

class IndexOpener {
 public:
  virtual ~IndexOpener() = default;
  // A table has just opened and says it has an index: find it and attach it (kNoFile when it
  // is not there).
  virtual Status open(Table& table) = 0;
  // Before create makes any file: the checks make() will apply to the tags against the new
  // table's fields.
  virtual Status check(const DbfLayout& layout, std::span<const TagDef> tags) = 0;
  // A table just created with tags: make its index, attach it and mark the table as having one.
  virtual Status make(Table& table, std::span<const TagDef> tags) = 0;
  // A rollback put the table's index file back as it was (TableOptions::index_restored).
  virtual Status restored(File& /*index_file*/) { return {}; }
};

// The production index: the CDX file with the table's name (index/index_table.hpp).
IndexOpener& production_indexes();

}  // namespace tessel::xb
