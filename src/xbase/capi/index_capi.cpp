// The C interface's index operations (see capi.hpp): production indexes opened and made with
// their tables, tags by name, the selected order, seeks, tag addition and tag descriptions.
// Index handles name the table's side (handle_objects.hpp) while its index lasts, tag handles
// an IndexTag of that index; both are released when the table closes or i4create replaces or
// drops its index, so a kept handle is stale, never dangling.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/capi/capi.hpp"
#include "xbase/capi/capi_util.hpp"
#include "xbase/index/index_maintenance.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::xb::capi {

namespace {

template <class F>
int32_t on_index_table(TesselTable t, F&& body) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    return note(*p, body(p->table, TableIndex::of(p->table)));
  });
}

// True when name names the production index of a table whose file is table_path: blanks
// around it dropped, the folder and a ".cdx" extension optional, any case.
bool names_production(std::string_view name, std::string_view table_path) {
  size_t a = 0, b = name.size();
  while (a < b && static_cast<unsigned char>(name[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(name[b - 1]) <= ' ') --b;
  name = name.substr(a, b - a);
  if (name.empty()) return true;
  name = name.substr(name_start(name));
  if (name.size() > 4 && equal_nocase(name.substr(name.size() - 4), ".cdx")) name.remove_suffix(4);
  std::string_view stem = table_path.substr(name_start(table_path));
  size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos) stem = stem.substr(0, dot);
  return equal_nocase(name, stem);
}

// d4tag and i4tag: the tag's handle, or 0 with the code tag-name reporting asks for.
TesselTag tag_by_name(CTable& p, TableIndex* ix, const char* name) {
  IndexTag* tag = nullptr;
  if (ix && name && *name) {
    Status s = ix->catch_up();
    if (!s.ok()) {
      note(p, s);
      return 0;
    }
    tag = ix->tag(name);
  }
  if (!tag) {
    note(p, p.owner.instance.settings().err_tag_name ? Status(Code::kNoTag) : Status());
    return 0;
  }
  note(p, Status());
  return p.tag_handle(tag);
}

// The kinds of finding keep their numbers across the interface.
using Kind = IndexFinding::Kind;
static_assert(static_cast<int32_t>(Kind::missing) == TESSEL_XB_FINDING_MISSING);
static_assert(static_cast<int32_t>(Kind::extra) == TESSEL_XB_FINDING_EXTRA);
static_assert(static_cast<int32_t>(Kind::wrong_key) == TESSEL_XB_FINDING_KEY);
static_assert(static_cast<int32_t>(Kind::twice) == TESSEL_XB_FINDING_TWICE);
static_assert(static_cast<int32_t>(Kind::past_end) == TESSEL_XB_FINDING_PAST_END);
static_assert(static_cast<int32_t>(Kind::count) == TESSEL_XB_FINDING_COUNT);
static_assert(static_cast<int32_t>(Kind::damaged) == TESSEL_XB_FINDING_DAMAGED);
static_assert(static_cast<int32_t>(Kind::unusable) == TESSEL_XB_FINDING_UNUSABLE);
static_assert(static_cast<int32_t>(Kind::more) == TESSEL_XB_FINDING_MORE);

// The findings in one allocation: the records (and the end record), then their texts.
TesselIndexFinding* finding_list(const std::vector<IndexFinding>& findings) {
  size_t texts = 0;
  for (const IndexFinding& f : findings) texts += f.tag.size() + f.text.size() + 2;
  return record_list<TesselIndexFinding>(findings.size(), texts, [&](size_t k, TesselIndexFinding& out, auto& text) {
    const IndexFinding& f = findings[k];
    out.tag = text(f.tag);
    out.text = text(f.text);
    out.kind = static_cast<int32_t>(f.kind);
    out.record = f.recno > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(f.recno);
  });
}

}  // namespace

int32_t d4seek(TesselTable t, const char* key) {
  return on_index_table(
      t, [&](Table&, TableIndex* ix) -> Status { return ix ? ix->seek(key ? key : "") : Status(Code::kNotFound); });
}

int32_t d4seekNext(TesselTable t, const char* key) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    return ix ? ix->seek_next(key ? key : "") : Status(Code::kNotFound);
  });
}

int32_t d4seekDouble(TesselTable t, double key) {
  return on_index_table(
      t, [&](Table&, TableIndex* ix) -> Status { return ix ? ix->seek_double(key) : Status(Code::kNotFound); });
}

int32_t d4seekNextDouble(TesselTable t, double key) {
  return on_index_table(
      t, [&](Table&, TableIndex* ix) -> Status { return ix ? ix->seek_next_double(key) : Status(Code::kNotFound); });
}

TesselTag d4tag(TesselTable t, const char* name) {
  return guard<TesselTag>(0, [&]() -> TesselTag {
    CTable* p = table_of(t);
    if (!p) return 0;
    return tag_by_name(*p, TableIndex::of(p->table), name);
  });
}

int32_t d4tagSelectP(TesselTable t, TesselTag tag) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    if (tag == 0) return ix ? ix->select(nullptr) : Status();
    IndexTag* chosen = handle_cast<IndexTag>(HandleKind::kTag, tag);
    if (!ix || !chosen || &chosen->owner() != &ix->index()) return Code::kBadHandle;
    if (chosen->removed()) {
      // The index was read again since (another user changed its tag list): the tag of
      // that name now, if it is still there.
      chosen = ix->tag(chosen->name());
      if (!chosen) return Code::kNoTag;
    }
    return ix->select(chosen);
  });
}

TesselIndex d4index(TesselTable t, const char* name) {
  return guard<TesselIndex>(0, [&]() -> TesselIndex {
    CTable* p = table_of(t);
    if (!p) return 0;
    note(*p, Status());
    TableIndex* ix = TableIndex::of(p->table);
    if (!ix || (name && !names_production(name, p->table.path()))) return 0;
    return p->index_handle();
  });
}

TesselTag i4tag(TesselIndex i, const char* name) {
  return guard<TesselTag>(0, [&]() -> TesselTag {
    CTable* p = index_of(i);
    if (!p) return 0;
    return tag_by_name(*p, TableIndex::of(p->table), name);
  });
}

int32_t i4tagAdd(TesselIndex i, const TesselTagInfo* tags) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = index_of(i);
    if (!p) return TESSEL_XB_E_HANDLE;
    return note(*p, TableIndex::of(p->table)->add_tags(tag_defs(tags)));
  });
}

TesselIndex i4create(TesselTable t, const char* name, const TesselTagInfo* tags) {
  return guard<TesselIndex>(0, [&]() -> TesselIndex {
    CTable* p = table_of(t);
    if (!p) return 0;
    Status s;
    if (name && !names_production(name, p->table.path()))
      s = Code::kUnsupported;  // only production indexes
    else if (!tags)
      s = Code::kBadArgument;
    else {
      std::vector<TagDef> defs = tag_defs(tags);
      // Unless the list was refused with the old index left as it was, that index is gone, and
      // its handles with it (a failure leaves the old index or none: index_table.hpp).
      TableIndex* before = TableIndex::of(p->table);
      try {
        s = TableIndex::create_production(p->table, defs);
      } catch (...) {
        if (TableIndex::of(p->table) != before) p->drop_index_handles();
        throw;
      }
      if (s.ok() || TableIndex::of(p->table) != before) p->drop_index_handles();
    }
    note(*p, s);
    TableIndex* ix = s.ok() ? TableIndex::of(p->table) : nullptr;
    return ix ? p->index_handle() : 0;
  });
}

TesselTagInfo* i4tagInfo(TesselIndex i) {
  return guard<TesselTagInfo*>(nullptr, [&]() -> TesselTagInfo* {
    CTable* c = index_of(i);
    if (!c) return nullptr;
    CTable& p = *c;
    TableIndex* ix = TableIndex::of(p.table);
    Status s = ix->catch_up();
    if (!s.ok()) {
      note(p, s);
      return nullptr;
    }
    std::vector<TagState> info = ix->index().tag_states();
    size_t texts = 0;
    for (const TagState& t : info) texts += t.def.name.size() + t.def.key_expr.size() + t.def.for_expr.size() + 3;
    auto* out = record_list<TesselTagInfo>(info.size(), texts, [&](size_t k, TesselTagInfo& o, auto& text) {
      const TagDef& def = info[k].def;
      o.name = text(def.name);
      o.expression = text(def.key_expr);
      o.filter = text(def.for_expr);
      o.unique = def.unique ? 1 : 0;
      o.descending = def.descending ? 1 : 0;
    });
    if (!out) {
      note(p, Code::kNoMemory);
      return nullptr;
    }
    note(p, Status());
    return out;
  });
}

int32_t d4check(TesselTable t, TesselIndexFinding** findings) {
  if (findings) *findings = nullptr;
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    std::vector<IndexFinding> found;
    Status s = check_production_index(p->table, found);
    // The check was made when it answered for the index (agreeing or not), or found something.
    const bool made = s.ok() || s.is(Code::kIndexStale) || !found.empty();
    if (made && findings) {
      *findings = finding_list(found);
      if (!*findings) s = Code::kNoMemory;
    }
    return note(*p, s);
  });
}

int32_t d4reindex(TesselTable t) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    // The tags' objects go with the old index: their handles go stale, whatever the outcome.
    bool replaced = false;
    Status s;
    try {
      s = rebuild_production_index(p->table, &replaced);
    } catch (...) {
      if (replaced) p->drop_tag_handles();
      throw;
    }
    if (replaced) p->drop_tag_handles();
    // An index that did not come back takes its handle with it.
    if (!TableIndex::of(p->table)) p->drop_index_handles();
    return note(*p, s);
  });
}

}  // namespace tessel::xb::capi
