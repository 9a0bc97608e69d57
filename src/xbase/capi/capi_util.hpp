// Helpers the C interface's functions share (capi.cpp, and the index operations): turning
// handles into objects, recording the last code, and the catch-all guard.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "xbase/capi/handle_objects.hpp"
#include "xbase/capi/handles.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::xb::capi {

inline CInstance* engine_of(uint32_t e) { return handle_cast<CInstance>(HandleKind::kEngine, e); }
inline CTable* table_of(uint32_t t) {
  CTable* p = handle_cast<CTable>(HandleKind::kTable, t);
  return p && !p->table.closed() ? p : nullptr;
}
inline CField* field_of(uint32_t f) {
  auto* r = handle_cast<CField>(HandleKind::kField, f);
  return r && !r->owner->table.closed() ? r : nullptr;
}
// The table of an index handle, while that index is attached to it.
inline CTable* index_of(uint32_t i) {
  CTable* p = handle_cast<CTable>(HandleKind::kIndex, i);
  return p && !p->table.closed() && TableIndex::of(p->table) ? p : nullptr;
}

// A C list of `count` records and the texts they point at, in one block from calloc (the caller
// frees it with u4free); the zero record after the last ends the list. fill(k, record, text)
// fills record k, placing each of its texts (`text_bytes` in all, each with its zero byte) with
// text(string), which returns where it put it. Null when the memory cannot be had.
template <class Record, class Fill>
Record* record_list(std::size_t count, std::size_t text_bytes, Fill&& fill) {
  const std::size_t head = (count + 1) * sizeof(Record);
  auto* out = static_cast<Record*>(std::calloc(1, head + text_bytes));
  if (!out) return nullptr;
  char* at = reinterpret_cast<char*>(out) + head;
  auto text = [&](const std::string& v) -> const char* {
    std::memcpy(at, v.c_str(), v.size() + 1);
    const char* placed = at;
    at += v.size() + 1;
    return placed;
  };
  for (std::size_t k = 0; k < count; ++k) fill(k, out[k], text);
  return out;
}

// Records s as the table's instance's last code and returns it.
inline int32_t note(CTable& t, Status s) { return t.owner.instance.note(s); }

// Runs body; any exception becomes the neutral answer (out of memory is the only one expected).
template <class R, class F>
R guard(R neutral, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

}  // namespace tessel::xb::capi
