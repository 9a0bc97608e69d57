// Helpers the C interface's functions share (capi.cpp, and the index operations): turning
// handles into objects, recording the last code, and the catch-all guard.
#pragma once

#include <new>

#include "xbase/engine/engine.hpp"
#include "xbase/capi/handles.hpp"
#include "xbase/table/table.hpp"

namespace tessel::xb::capi {

inline Engine* engine_of(uint32_t e) { return handle_cast<Engine>(HandleKind::kEngine, e); }
inline Table* table_of(uint32_t t) {
  Table* p = handle_cast<Table>(HandleKind::kTable, t);
  return p && !p->closed() ? p : nullptr;
}
inline Table::FieldRef* field_of(uint32_t f) {
  auto* r = handle_cast<Table::FieldRef>(HandleKind::kField, f);
  return r && !r->table->closed() ? r : nullptr;
}
inline Engine& engine_of(Table& t) { return *static_cast<Engine*>(t.engine); }

// Records s as the table's instance's last code and returns it.
inline int32_t note(Table& t, Status s) {
  engine_of(t).set_last_code(s.code());
  return s.code();
}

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
