// The engine's C interface in C++ (see capi.hpp): handle checks, argument checks, the last code,
// and the texts handed out from the table's result buffer.
#include "xbase/capi/capi.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "xbase/capi/capi_util.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb::capi {

namespace {

// Backs a flat set of C functions that take handles: each looks its handle up, runs one engine,
// table or field operation and turns the outcome into a code, a value or a text. An engine handle
// comes first, then a table handle from d4open or d4create, then field handles from that table.
// on_table, on_field, text_of and setting hold the paths that many functions share. Field texts
// are handed out from one buffer per table, so a caller must copy a text before the next text or
// memo read on any field of that table.
const char kEmpty[] = "";

// A switch: set to v and the previous value returned. A switch with a fixed set of values
// (valid) refuses any other: it keeps its value and the call gives TESSEL_XB_E_ARGUMENT.
int32_t setting(TesselEngine e, int32_t Settings::*member, int32_t v, bool (*valid)(int32_t) = nullptr) {
  // The member pointer lets one body serve every switch. If the access mode is 0,
  // code4accessMode(e, 2) returns 0 and stores 2, while code4accessMode(e, 3) stores nothing and
  // returns the argument code. An unknown engine gives -1.
  return guard<int32_t>(-1, [&] {
    CInstance* g = engine_of(e);
    if (!g) return -1;
    if (valid && !valid(v)) return g->instance.note(Code::kBadArgument);
    Settings& settings = g->instance.settings();
    int32_t old = settings.*member;
    settings.*member = v;
    // A successful change also clears an earlier failure, so code4errorCode then reports 0.
    g->instance.set_last_code(0);
    return old;
  });
}

template <class F>
int32_t on_table(TesselTable t, F&& body) {
  // Runs the body on the table behind the handle and passes its Status to note, whose result is
  // the return value. An unknown handle leads to no engine that could record the failure, so that
  // code is only returned.
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    return note(*p, body(p->table));
  });
}

// Field reads: the body fills the table's result buffer.
template <class F>
const char* text_of(TesselField f, F&& body) {
  // Callers get a readable string in every case: an unknown handle gives the static empty text
  // rather than null.
  return guard<const char*>(kEmpty, [&]() -> const char* {
    CField* r = field_of(f);
    if (!r) return kEmpty;
    std::string& out = r->owner->result;
    // The buffer still holds the previous read's text, perhaps of another field; clearing it keeps
    // a failed read from handing that text out again.
    out.clear();
    Status s = body(r->owner->table, r->j, out);
    note(*r->owner, s);
    // Points into the table's buffer, not to a copy. After a failure it shows whatever the body
    // left there, so an empty text alone does not tell an empty field from an error.
    return out.c_str();
  });
}

template <class F>
int32_t on_field(TesselField f, F&& body) {
  // The writing counterpart of text_of: the body gets the owning table and the zero-based field
  // index kept in the handle's record, and the result buffer is left alone.
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CField* r = field_of(f);
    if (!r) return TESSEL_XB_E_HANDLE;
    return note(*r->owner, body(r->owner->table, r->j));
  });
}

// Limits a wider value to the 32-bit range instead of letting it wrap: 3000000000 gives
// 2147483647, where a plain cast would give -1294967296.
int32_t clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- instances ----

TesselEngine code4initEnv(Env* env) {
  return guard<TesselEngine>(0, [&]() -> TesselEngine {
    auto* e = new CInstance(env);
    e->handle = handle_new(HandleKind::kEngine, e);
    // Without a handle no caller could reach or release the instance, so it is deleted here and 0
    // is returned.
    if (!e->handle) {
      delete e;
      return 0;
    }
    return e->handle;
  });
}

TesselEngine code4initP() { return code4initEnv(nullptr); }

int32_t code4close(TesselEngine e) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CInstance* g = engine_of(e);
    if (!g) return TESSEL_XB_E_HANDLE;
    // Only the tables are closed. The instance and its handle remain, so the outcome can be noted
    // in it and more tables can be opened; code4initUndoP is what ends the engine.
    return g->instance.note(g->instance.close_all());
  });
}

int32_t code4initUndoP(TesselEngine e) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CInstance* g = engine_of(e);
    if (!g) return TESSEL_XB_E_HANDLE;
    // The status is kept in a local because the instance is deleted whether or not the close
    // succeeded. With no engine left to note it in, the return value is the sole report of a
    // failure.
    Status s = g->instance.close_all();
    delete g;
    return s.code();
  });
}

int32_t code4singleOpen(TesselEngine e, int32_t v) { return setting(e, &Settings::single_open, v); }
int32_t code4errOpen(TesselEngine e, int32_t v) { return setting(e, &Settings::err_open, v); }
int32_t code4safety(TesselEngine e, int32_t v) { return setting(e, &Settings::safety, v); }
int32_t code4accessMode(TesselEngine e, int32_t v) {
  // Modes 0, 1 and 2 are accepted; switches given no such test take any 32-bit value.
  return setting(e, &Settings::access_mode, v, [](int32_t m) { return m >= 0 && m <= 2; });
}
int32_t code4autoOpen(TesselEngine e, int32_t v) { return setting(e, &Settings::auto_open, v); }
int32_t code4errTagName(TesselEngine e, int32_t v) { return setting(e, &Settings::err_tag_name, v); }
int32_t code4compatibility(TesselEngine e, int32_t v) {
  return setting(e, &Settings::compatibility, v, [](int32_t c) {
    return c == static_cast<int32_t>(Compat::kFox) || c == static_cast<int32_t>(Compat::kDbase3) ||
           c == static_cast<int32_t>(Compat::kDbase4) || c == static_cast<int32_t>(Compat::kVfp);
  });
}

int32_t code4errorCode(TesselEngine e, int32_t v) {
  CInstance* g = engine_of(e);
  if (!g) return TESSEL_XB_E_HANDLE;
  int32_t old = g->instance.last_code();
  // The value -5 asks for the code without changing it. Any other value replaces it, so
  // code4errorCode(e, 0) returns the last code and clears it.
  if (v != -5) g->instance.set_last_code(v);
  return old;
}

// ---- tables ----

TesselTable d4open(TesselEngine e, const char* name) {
  return guard<TesselTable>(0, [&]() -> TesselTable {
    CInstance* g = engine_of(e);
    if (!g) return 0;
    Table* t = nullptr;
    Status s = g->instance.open(name ? name : "", &t);
    g->instance.note(s);
    // The table gets a handle only after a successful open. On failure the caller sees 0 and finds
    // the reason through code4errorCode.
    return s.ok() ? g->add(t) : 0;
  });
}

int32_t d4close(TesselTable t) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    // Taken before the close because p is gone afterwards, while note still needs the engine.
    Instance& g = p->owner.instance;
    return g.note(g.close(&p->table));  // p goes with the table
  });
}

TesselTable d4create(TesselEngine e, const char* name, const TesselFieldInfo* fields, const TesselTagInfo* tags) {
  return guard<TesselTable>(0, [&]() -> TesselTable {
    CInstance* g = engine_of(e);
    if (!g) return 0;
    if (!fields) {
      g->instance.note(Code::kBadFieldDesc);
      return 0;
    }
    std::vector<FieldDef> defs;
    // The list ends at the first entry whose name is null, so the caller must supply that closing
    // entry; an empty list reaches create with no definitions.
    for (const TesselFieldInfo* f = fields; f->name; ++f) {
      // Tested before each entry is added: with 256 definitions held, one more entry is refused
      // and nothing is created.
      if (defs.size() > 255) {
        g->instance.note(Code::kBadFieldDesc);
        return 0;
      }
      FieldDef s;
      s.name = f->name;
      s.type = static_cast<char>(f->type);
      s.length = f->length;
      s.decimals = f->decimals;
      // The nulls member is a set of bits, so one field can be both nullable and binary.
      s.nullable = (f->nulls & TESSEL_XB_FIELD_NULLABLE) != 0;
      s.binary = (f->nulls & TESSEL_XB_FIELD_BINARY) != 0;
      defs.push_back(std::move(s));
    }
    Table* t = nullptr;
    Status s = g->instance.create(name ? name : "", defs, tag_defs(tags), &t);
    g->instance.note(s);
    return s.ok() ? g->add(t) : 0;
  });
}

TesselFieldInfo* d4fieldInfo(TesselTable t) {
  return guard<TesselFieldInfo*>(nullptr, [&]() -> TesselFieldInfo* {
    CTable* c = table_of(t);
    if (!c) return nullptr;
    Table* p = &c->table;
    size_t n = static_cast<size_t>(p->field_count());
    size_t names = 0;
    // Counts the bytes for all names, each with its closing zero: ID and NAME need 3 + 5 = 8.
    for (int j = 0; j < p->field_count(); ++j) names += p->field(j).name.size() + 1;
    auto* info = record_list<TesselFieldInfo>(n, names, [&](size_t j, TesselFieldInfo& o, auto& text) {
      const DbfField& f = p->field(static_cast<int>(j));
      o.name = text(f.name);
      // Passing through unsigned char keeps a type byte above 127 positive in the 16-bit member.
      o.type = static_cast<int16_t>(static_cast<unsigned char>(f.type));
      o.length = f.width;
      o.decimals = f.decimals;
      // The binary bit is reported for types C and M alone; on any other type a set flag is
      // dropped from the description.
      o.nulls = static_cast<uint16_t>(
          (f.nullable() ? TESSEL_XB_FIELD_NULLABLE : 0) |
          ((f.flags & kFieldBinary) && (f.type == 'C' || f.type == 'M') ? TESSEL_XB_FIELD_BINARY : 0));
    });
    if (!info) {
      note(*c, Code::kNoMemory);
      return nullptr;
    }
    note(*c, Status());
    return info;
  });
}

// The pointer must come from the malloc family, as free requires; null is accepted and does
// nothing.
void u4freeDefault(void* p) { std::free(p); }

int16_t d4numFields(TesselTable t) {
  CTable* p = table_of(t);
  // A table's count is never mixed up with a bad handle, which gives -1. The count is also the
  // highest position d4fieldJ accepts.
  if (!p) return -1;
  note(*p, Status());
  return static_cast<int16_t>(p->table.field_count());
}

int32_t d4recCountDo(TesselTable t) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    uint32_t n = 0;
    Status s = p->table.record_count(&n);
    note(*p, s);
    // One return value carries both outcomes: the count when the read succeeded, otherwise the
    // status code. The clamp keeps a count above 2147483647 from turning negative.
    return s.ok() ? clamp32(n) : s.code();
  });
}

int32_t d4zap(TesselTable t, int32_t first, int32_t last) {
  return on_table(t, [&](Table& p) -> Status {
    // Checked while the numbers are still signed: cast to unsigned, a first of -1 would become
    // record 4294967295.
    if (first < 1 || last < first) return Code::kBadArgument;
    return p.zap(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
  });
}

const char* d4fileName(TesselTable t) {
  CTable* p = table_of(t);
  // This text is the table's own path, not the result buffer, so later field reads leave it
  // intact; it must not be used after the table is closed.
  return p ? p->table.path().c_str() : kEmpty;
}

int32_t d4recNo(TesselTable t) {
  CTable* p = table_of(t);
  return p ? clamp32(p->table.recno()) : 0;
}

// With a tag selected, top, bottom and skip move in its order (index_table.hpp).
namespace {
// Null means the table has no index or no tag is selected, and the callers then move in the
// table's own order. It is asked anew on each move, so a change of tag takes effect at the next
// one.
TableIndex* ordered(Table& p) {
  TableIndex* ix = TableIndex::of(p);
  return ix && ix->selected() ? ix : nullptr;
}
}  // namespace

int32_t d4top(TesselTable t) {
  return on_table(t, [](Table& p) {
    TableIndex* ix = ordered(p);
    return ix ? ix->top() : p.top();
  });
}
int32_t d4bottom(TesselTable t) {
  return on_table(t, [](Table& p) {
    TableIndex* ix = ordered(p);
    return ix ? ix->bottom() : p.bottom();
  });
}
int32_t d4skip(TesselTable t, int32_t n) {
  return on_table(t, [&](Table& p) {
    TableIndex* ix = ordered(p);
    return ix ? ix->skip(n) : p.skip(n);
  });
}
int32_t d4go(TesselTable t, int32_t rec) {
  // Zero and negative numbers are answered here, since the cast would turn -1 into 4294967295.
  return on_table(
      t, [&](Table& p) -> Status { return rec < 1 ? Status(Code::kNoRecord) : p.go(static_cast<uint32_t>(rec)); });
}
int32_t d4eof(TesselTable t) {
  CTable* p = table_of(t);
  // There are three outcomes: 1, 0 or the handle code. A caller should compare with 1, as a plain
  // nonzero test would take a bad handle for the end of the table.
  return p ? (p->table.eof() ? 1 : 0) : TESSEL_XB_E_HANDLE;
}
int32_t d4bof(TesselTable t) {
  CTable* p = table_of(t);
  return p ? (p->table.bof() ? 1 : 0) : TESSEL_XB_E_HANDLE;
}
int32_t d4deleted(TesselTable t) {
  CTable* p = table_of(t);
  // Unlike d4eof and d4bof, an unknown handle gives 0 here, the same as a record that is not
  // deleted.
  return p ? (p->table.deleted() ? 1 : 0) : 0;
}
int32_t d4delete(TesselTable t) {
  return on_table(t, [](Table& p) { return p.set_deleted(true); });
}
int32_t d4recall(TesselTable t) {
  return on_table(t, [](Table& p) { return p.set_deleted(false); });
}
int32_t d4pack(TesselTable t) {
  return on_table(t, [](Table& p) { return p.pack(); });
}
int32_t d4flush(TesselTable t) {
  return on_table(t, [](Table& p) { return p.flush(true); });
}
int32_t d4lock(TesselTable t) {
  return on_table(t, [](Table& p) { return p.lock_record(); });
}
int32_t d4lockAll(TesselTable t) {
  return on_table(t, [](Table& p) { return p.lock_all(); });
}
int32_t d4unlock(TesselTable t) {
  return on_table(t, [](Table& p) { return p.unlock(); });
}
int32_t d4appendStart(TesselTable t, int32_t use_memo) {
  return on_table(t, [&](Table& p) { return p.append_start(use_memo != 0); });
}
int32_t d4append(TesselTable t) {
  return on_table(t, [](Table& p) { return p.append(); });
}

// ---- fields ----

TesselField d4field(TesselTable t, const char* name) {
  return guard<TesselField>(0, [&]() -> TesselField {
    CTable* p = table_of(t);
    if (!p) return 0;
    // A null name is treated like a name the layout does not hold: both give index -1, the code
    // kNoField and handle 0.
    int j = name ? p->table.layout().find(name) : -1;
    if (j < 0) {
      note(*p, Code::kNoField);
      return 0;
    }
    note(*p, Status());
    return p->field_handle(j);
  });
}

TesselField d4fieldJ(TesselTable t, int16_t j) {
  return guard<TesselField>(0, [&]() -> TesselField {
    CTable* p = table_of(t);
    if (!p) return 0;
    // Positions count from 1 here and from 0 inside the engine. In a table of 3 fields, 1 to 3
    // become indexes 0 to 2, and 0 and 4 are refused.
    if (j < 1 || j > p->table.field_count()) {
      note(*p, Code::kNoField);
      return 0;
    }
    note(*p, Status());
    return p->field_handle(j - 1);
  });
}

const char* f4str(TesselField f) {
  return text_of(f, [](Table& t, int j, std::string& out) { return t.text(j, out); });
}
const char* f4memoStr(TesselField f) {
  return text_of(f, [](Table& t, int j, std::string& out) { return t.memo(j, out); });
}
const char* f4memoBytes(TesselField f, int32_t* length) {
  // Set first so that the length is 0 even when the handle is unknown and the body below does not
  // run.
  if (length) *length = 0;
  return text_of(f, [&](Table& t, int j, std::string& out) {
    Status s = t.memo(j, out);
    // Memo data may hold zero bytes, where a C string would seem to end, so the caller needs the
    // length taken from the buffer itself.
    if (length) *length = clamp32(static_cast<int64_t>(out.size()));
    return s;
  });
}
int32_t f4memoLen(TesselField f) {
  return guard<int32_t>(0, [&] {
    CField* r = field_of(f);
    if (!r) return 0;
    // Measuring reads the whole memo into the shared result buffer, so a text obtained earlier
    // from this table is no longer valid after this call.
    std::string& out = r->owner->result;
    note(*r->owner, r->owner->table.memo(r->j, out));
    return clamp32(static_cast<int64_t>(out.size()));
  });
}
const char* f4dateTime(TesselField f) {
  return text_of(f, [](Table& t, int j, std::string& out) { return t.datetime(j, out); });
}
const char* f4name(TesselField f) {
  CField* r = field_of(f);
  // The name comes from the field's description, so unlike f4str it leaves the result buffer
  // alone.
  return r ? r->owner->table.field(r->j).name.c_str() : kEmpty;
}
int32_t f4long(TesselField f) {
  return guard<int32_t>(0, [&] {
    CField* r = field_of(f);
    if (!r) return 0;
    note(*r->owner, Status());
    return clamp32(r->owner->table.integer(r->j));
  });
}
int32_t f4int(TesselField f) { return f4long(f); }
int32_t f4double2(TesselField f, double* out) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&] {
    double v = 0;
    CField* r = field_of(f);
    if (r) r->owner->table.number(r->j, &v);
    // Stored before the handle is judged, so an unknown handle leaves 0 in the caller's variable
    // and not an old value.
    if (out) *out = v;
    if (!r) return TESSEL_XB_E_HANDLE;
    return note(*r->owner, Status());
  });
}
int32_t f4true(TesselField f) {
  CField* r = field_of(f);
  return r && r->owner->table.truth(r->j) ? 1 : 0;
}
int32_t f4type(TesselField f) {
  CField* r = field_of(f);
  // The type letter is returned as its unsigned byte value, so C gives 67; 0 stands for an unknown
  // handle.
  return r ? static_cast<unsigned char>(r->owner->table.field(r->j).type) : 0;
}
int32_t f4len(TesselField f) {
  CField* r = field_of(f);
  return r ? r->owner->table.field(r->j).width : 0;
}
int32_t f4decimals(TesselField f) {
  CField* r = field_of(f);
  return r ? r->owner->table.field(r->j).decimals : 0;
}
int32_t f4null(TesselField f) {
  CField* r = field_of(f);
  // An unknown handle gives 0, the same as a field that is not null.
  return r && r->owner->table.null(r->j) ? 1 : 0;
}

int32_t f4assign(TesselField f, const char* text) {
  // A null pointer assigns an empty text; marking a field as null is the separate call
  // f4assignNull.
  return on_field(f, [&](Table& t, int j) { return t.assign_text(j, text ? text : ""); });
}
int32_t f4memoAssign(TesselField f, const char* text) {
  return on_field(f, [&](Table& t, int j) { return t.assign_memo(j, text ? text : ""); });
}
int32_t f4memoAssignN(TesselField f, const char* bytes, uint32_t length) {
  return on_field(f, [&](Table& t, int j) -> Status {
    // Null bytes are accepted with length 0 and assign an empty memo. The explicit length lets the
    // data hold zero bytes, which f4memoAssign would stop at.
    if (!bytes && length) return Code::kBadArgument;
    return t.assign_memo(j, std::string_view(bytes ? bytes : "", length));
  });
}
int32_t f4assignChar(TesselField f, char c) {
  // The view is one byte long whatever c is, so a zero character is passed on as a byte and not as
  // an empty text.
  return on_field(f, [&](Table& t, int j) { return t.assign_text(j, std::string_view(&c, 1)); });
}
int32_t f4assignDouble(TesselField f, double v) {
  return on_field(f, [&](Table& t, int j) { return t.assign_double(j, v); });
}
int32_t f4assignLong(TesselField f, int32_t v) {
  return on_field(f, [&](Table& t, int j) { return t.assign_long(j, v); });
}
int32_t f4assignDateTime(TesselField f, const char* text) {
  return on_field(f, [&](Table& t, int j) { return t.assign_datetime(j, text ? text : ""); });
}
int32_t f4assignNull(TesselField f) {
  return on_field(f, [&](Table& t, int j) { return t.assign_null(j); });
}

// ---- dates ----

int32_t date4long(const char* date) {
  if (!date) return 0;
  // Reads at most 8 characters and stops at a zero byte, so a field of exactly 8 digits needs no
  // terminator and a shorter text is not read past its end.
  size_t n = 0;
  while (n < 8 && date[n]) ++n;
  return parse_date8(std::string_view(date, n));
}

void date4assign(char* buffer, int32_t day) {
  // No size is passed along, so the buffer must have room for all that format_date8 writes, at
  // least the 8 date characters.
  if (buffer) format_date8(day, buffer);
}

}  // namespace tessel::xb::capi
