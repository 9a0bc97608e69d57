// The production index as an instance's index opener.
#include "xbase/engine/index_opener.hpp"

#include "xbase/cdx/index_io.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::xb {

namespace {

// Holds no state and only forwards to the index functions, so one object can serve several
// instances at once.
class ProductionIndexes final : public IndexOpener {
 public:
  Status open(Table& table) override { return TableIndex::open_production(table); }
  Status check(const DbfLayout& layout, std::span<const TagDef> tags) override {
    return TableIndex::check_tags(layout, tags);
  }
  Status make(Table& table, std::span<const TagDef> tags) override {
    return TableIndex::create_production(table, tags);
  }
  Status restored(File& index_file) override { return mark_index_restored(index_file); }
};

}  // namespace

// Built on the first call and kept until static destruction, so the reference an Instance stores
// by default stays valid after this returns.
IndexOpener& production_indexes() {
  static ProductionIndexes indexes;
  return indexes;
}

}  // namespace tessel::xb
