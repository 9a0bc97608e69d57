// What the C interface keeps beside the engine's objects: the objects its handles name (an
// instance, an open table, a field of one), the handles handed out for a table, its index and
// its tags, and the buffer field texts are handed out from. The engine's objects know nothing of
// any of this: an instance tells its C side when a table goes (Instance::on_table_closed), and
// the table's handles go with it, so a kept handle is stale, never dangling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/tesselxb.h"
#include "xbase/engine/instance.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/table/table.hpp"

namespace tessel::xb::capi {

struct CInstance;
struct CTable;

// What a field handle names: user field j of a table.
struct CField {
  CTable* owner;
  int j;
};

// An open table as the C interface sees it. Its handle names this object, and so does its
// index's handle (of the index kind) while that index lasts: a table has at most one.
struct CTable {
  CTable(CInstance& owner, Table& table);
  ~CTable();  // every handle below goes stale
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // The handle of user field j, made when first asked for.
  TesselField field_handle(int j);
  // The index's handle and a tag's, made when first asked for (0 for no tag).
  TesselIndex index_handle();
  TesselTag tag_handle(IndexTag* tag);
  // The index was replaced or dropped: its handle and its tags' go stale.
  void drop_index_handles();
  // The index was built anew in place: its tags' handles go stale, its own handle stays.
  void drop_tag_handles();

  CInstance& owner;
  Table& table;
  uint32_t handle = 0;
  std::string result;  // the text the last field read handed out

 private:
  std::vector<CField> fields_;           // what field handles name; never resized
  std::vector<uint32_t> field_handles_;  // per user field, 0 until asked for
  uint32_t index_handle_ = 0;
  std::unordered_map<const IndexTag*, uint32_t> tag_handles_;
};

// An instance as the C interface sees it; its handle names this object.
struct CInstance {
  explicit CInstance(Env* env);
  ~CInstance();  // closes every table, then the handle goes stale
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  // A table just opened or created under this instance: its handle (0 when every handle is
  // taken; the table stays open all the same, until the instance closes it).
  TesselTable add(Table* table);

  // Declared before the instance, which tells of each table it closes as it goes.
  std::unordered_map<const Table*, std::unique_ptr<CTable>> tables;
  Instance instance;
  uint32_t handle = 0;
};

// A tag list of the C interface (ended by a NULL name; NULL texts are "") as tag definitions.
std::vector<TagDef> tag_defs(const TesselTagInfo* tags);

}  // namespace tessel::xb::capi
