// The C interface's side of instances and tables (handle_objects.hpp). Handles are released in
// the order the objects they name go: a table's tags, its index, its fields, the table.
#include "xbase/capi/handle_objects.hpp"

#include "xbase/capi/handles.hpp"

namespace tessel::xb::capi {

CTable::CTable(CInstance& o, Table& t) : owner(o), table(t) {
  // Field handles hold the addresses of these elements, so the vector must not grow once the
  // constructor is done.
  fields_.reserve(static_cast<size_t>(t.field_count()));
  for (int j = 0; j < t.field_count(); ++j) fields_.push_back({this, j});
  field_handles_.assign(fields_.size(), 0);
}

CTable::~CTable() {
  drop_index_handles();
  for (uint32_t h : field_handles_) handle_release(h);
  handle_release(handle);
}

TesselField CTable::field_handle(int j) {
  uint32_t& h = field_handles_[static_cast<size_t>(j)];
  // When the registry is full, h stays 0, so a later call tries again.
  if (!h) h = handle_new(HandleKind::kField, &fields_[static_cast<size_t>(j)]);
  return h;
}

TesselIndex CTable::index_handle() {
  if (!index_handle_) index_handle_ = handle_new(HandleKind::kIndex, this);
  return index_handle_;
}

TesselTag CTable::tag_handle(IndexTag* tag) {
  if (!tag) return 0;
  // Keyed by the tag's address: entries must go when their tags do, or a new tag at the same
  // address would be given the old handle.
  uint32_t& h = tag_handles_[tag];
  if (!h) h = handle_new(HandleKind::kTag, tag);
  return h;
}

void CTable::drop_index_handles() {
  drop_tag_handles();
  handle_release(index_handle_);
  index_handle_ = 0;
}

void CTable::drop_tag_handles() {
  for (auto& [tag, h] : tag_handles_) handle_release(h);
  tag_handles_.clear();
}

CInstance::CInstance(Env* env) : instance(env, production_indexes()) {
  // Erasing the entry destroys the CTable and so releases its handles; no pointer to it may be
  // used after its table closes.
  instance.on_table_closed([this](const Table& t) { tables.erase(&t); });
}

CInstance::~CInstance() {
  (void)instance.close_all();
  handle_release(handle);
}

TesselTable CInstance::add(Table* table) {
  auto entry = std::make_unique<CTable>(*this, *table);
  CTable* c = entry.get();
  // The map owns the object on the heap, so rehashing leaves the address its handle names
  // unchanged.
  tables[table] = std::move(entry);
  c->handle = handle_new(HandleKind::kTable, c);
  return c->handle;
}

std::vector<TagDef> tag_defs(const TesselTagInfo* tags) {
  std::vector<TagDef> out;
  // A null list gives no definitions, as does one whose first name is null.
  for (const TesselTagInfo* t = tags; t && t->name; ++t) {
    TagDef s;
    s.name = t->name;
    s.key_expr = t->expression ? t->expression : "";
    s.for_expr = t->filter ? t->filter : "";
    s.unique = t->unique != 0;
    s.descending = t->descending != 0;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tessel::xb::capi
