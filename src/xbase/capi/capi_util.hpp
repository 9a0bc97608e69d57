// Helpers the C interface's functions share (capi.cpp, and the index operations): turning
// handles into objects, recording the last code, and the catch-all guard.
#pragma once

#include <new>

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
