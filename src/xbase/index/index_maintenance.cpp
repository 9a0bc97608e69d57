// The production index checked against its table and rebuilt from it (index_maintenance.hpp).
#include "xbase/index/index_maintenance.hpp"

#include <string>

#include "xbase/cdx/cdx_format.hpp"
#include "xbase/cdx/index_io.hpp"
#include "xbase/index/index_table.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

// The production index file of the table as it exists (any case of its name); false when none.
bool existing_index(Table& table, std::string* path) {
  return table.env().resolve(TableIndex::production_path(table), path);
}

// The tag list of an index as stored, refused when a tag cannot be built for this table.
Status definitions(const CdxIndex& index, std::vector<TagDef>& defs) {
  defs.clear();
  for (const TagState& st : index.tag_states()) {
    XB_TRY(st.problem);
    defs.push_back(st.def);
  }
  return {};
}

}  // namespace

Status check_production_index(Table& table, std::vector<IndexFinding>& findings) {
  findings.clear();
  if (table.closed()) return Code::kBadState;
  XB_TRY(table.leave_record());
  const RecordLayout layout = record_layout(table.layout());
  TableRecords records(table, layout);
  if (TableIndex* ix = TableIndex::of(table)) {
    // Writers change records and keys under the index lock: holding it, the check sees the two
    // agree as the writers leave them.
    const bool lock = table.others_may_change();
    if (lock) XB_TRY(table.lock_index());
    Status s = lock ? ix->refresh() : Status();
    if (s.ok()) s = ix->index().check(records, findings);
    if (lock) table.unlock_index();
    XB_TRY(s);
    return findings_status(findings);
  }
  std::string path;
  if (!existing_index(table, &path)) return Code::kNoFile;
  std::unique_ptr<CdxIndex> ix;
  Status s = CdxIndex::open_path(table.env(), path, layout, true, access_share(table.engine_settings()), ix);
  if (s.is(Code::kIndexCorrupt)) {
    findings.push_back({"", IndexFinding::Kind::damaged, 0,
                        "the index file's header or tag list breaks a rule of the format: its tags cannot be read"});
    return Code::kIndexCorrupt;
  }
  XB_TRY(s);
  XB_TRY(ix->check(records, findings));
  return findings_status(findings);
}

Status rebuild_production_index(Table& table, bool* replaced) {
  bool dropped = false;
  if (!replaced) replaced = &dropped;
  *replaced = false;
  if (table.closed()) return Code::kBadState;
  if (table.read_only()) return Code::kReadOnly;
  // Others keep the old file open: it cannot be put aside under them.
  if (table.others_may_write()) return Code::kBadState;
  XB_TRY(table.leave_record());
  // What the table gathered reaches its files first, in a unit of its own with the old index's
  // keys: the new index is built from records the file counts, never from ones a crash may lose.
  XB_TRY(table.flush(false));
  Env& env = table.env();
  const RecordLayout layout = record_layout(table.layout());

  std::vector<TagDef> defs;
  std::string selected;
  TableIndex* attached = TableIndex::of(table);
  std::string path;
  if (!existing_index(table, &path)) {
    if (!attached) return Code::kNoFile;
    path = TableIndex::production_path(table);
  }
  if (attached) {
    if (attached->selected()) selected = attached->selected()->name();
    XB_TRY(definitions(attached->index(), defs));
  } else {
    std::unique_ptr<CdxIndex> old;
    XB_TRY(CdxIndex::open_path(env, path, layout, true, access_share(table.engine_settings()), old));
    XB_TRY(definitions(*old, defs));
  }
  const std::uint32_t counter = stored_counter(env, path, Share::kDenyNone);

  // The new file, complete and on the disk before it takes the old one's place.
  const std::string fresh = path + ".new";
  {
    std::unique_ptr<IndexFile> f;
    XB_TRY(open_index_file(env, fresh, true, false, Share::kDenyAll, f));
    TableRecords records(table, layout);
    std::unique_ptr<CdxIndex> built;
    Status s = CdxIndex::create(std::move(f), layout, defs, records, built, counter + 1);
    if (s.ok()) s = built->flush(true);
    built.reset();
    if (!s.ok()) {
      (void)env.remove(fresh);
      return s;
    }
  }
  // Our own handle on the old file goes first (a system with share modes keeps an open file in
  // its place).
  *replaced = attached != nullptr;
  table.attach_index(nullptr);
  Status s = env.rename(fresh, path);
  if (!s.ok()) {
    (void)env.remove(fresh);
    if (attached) (void)TableIndex::open_production(table);
    return s;
  }
  XB_TRY(TableIndex::open_production(table));
  const uint8_t flags = table.layout().header.table_flags;
  if (!(flags & kTableHasIndex)) XB_TRY(table.set_table_flags(static_cast<uint8_t>(flags | kTableHasIndex)));
  if (!selected.empty()) {
    TableIndex* ix = TableIndex::of(table);
    if (IndexTag* tag = ix ? ix->tag(selected) : nullptr) XB_TRY(ix->select(tag));
  }
  return {};
}

}  // namespace tessel::xb
