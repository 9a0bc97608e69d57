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

}  // namespace

int32_t d4seek(TesselTable t, const char* key) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    return ix ? ix->seek(key ? key : "") : Status(Code::kNotFound);
  });
}

int32_t d4seekNext(TesselTable t, const char* key) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    return ix ? ix->seek_next(key ? key : "") : Status(Code::kNotFound);
  });
}

int32_t d4seekDouble(TesselTable t, double key) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    return ix ? ix->seek_double(key) : Status(Code::kNotFound);
  });
}

int32_t d4seekNextDouble(TesselTable t, double key) {
  return on_index_table(t, [&](Table&, TableIndex* ix) -> Status {
    return ix ? ix->seek_next_double(key) : Status(Code::kNotFound);
  });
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
    if (name && !names_production(name, p->table.path())) s = Code::kUnsupported;  // only production indexes
    else if (!tags) s = Code::kBadArgument;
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
    size_t head = (info.size() + 1) * sizeof(TesselTagInfo);
    auto* out = static_cast<TesselTagInfo*>(std::calloc(1, head + texts));
    if (!out) {
      note(p, Code::kNoMemory);
      return nullptr;
    }
    char* text = reinterpret_cast<char*>(out) + head;
    auto put = [&](const std::string& v) {
      std::memcpy(text, v.c_str(), v.size() + 1);
      const char* at = text;
      text += v.size() + 1;
      return at;
    };
    for (size_t k = 0; k < info.size(); ++k) {
      const TagDef& def = info[k].def;
      out[k].name = put(def.name);
      out[k].expression = put(def.key_expr);
      out[k].filter = put(def.for_expr);
      out[k].unique = def.unique ? 1 : 0;
      out[k].descending = def.descending ? 1 : 0;
    }
    out[info.size()].name = nullptr;  // calloc left the rest of the end record zero
    note(p, Status());
    return out;
  });
}

}  // namespace tessel::xb::capi
