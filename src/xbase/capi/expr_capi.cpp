// The C interface's expression entries (see capi.hpp): an xBase expression, in the syntax of key
// and FOR expressions, compiled against a table's fields and evaluated on its current record.
// The last expression compiled is kept (per table handle and text), so that a caller testing
// every record of a table compiles it once.
#include <mutex>
#include <string>

#include "xbase/capi/capi.hpp"
#include "xbase/capi/capi_util.hpp"
#include "xbase/expr/expr.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::xb::capi {

namespace {

struct Compiled {
  TesselTable table = 0;
  std::string source;
  RecordLayout layout;
  expr::Expression expression;
};

std::mutex g_compiled_mutex;
Compiled g_compiled;  // guarded by g_compiled_mutex

// Compiles source for the table (or reuses the last one) and runs use on it, under the lock.
template <class F>
int32_t with_expression(TesselTable t, const char* source, F&& use) {
  return guard<int32_t>(TESSEL_XB_E_MEMORY, [&]() -> int32_t {
    CTable* p = table_of(t);
    if (!p) return TESSEL_XB_E_HANDLE;
    const std::string text = source ? source : "";
    std::lock_guard<std::mutex> lock(g_compiled_mutex);
    if (g_compiled.table != t || g_compiled.source != text || g_compiled.expression.empty()) {
      g_compiled.table = 0;
      g_compiled.layout = record_layout(p->table.layout());
      if (!expr::Expression::compile(text, g_compiled.layout, g_compiled.expression).ok())
        return note(*p, Code::kBadExpression);
      g_compiled.table = t;
      g_compiled.source = text;
    }
    return use(*p, g_compiled);
  });
}

}  // namespace

int32_t d4exprType(TesselTable t, const char* expression) {
  return with_expression(t, expression, [](CTable& p, const Compiled& c) -> int32_t {
    note(p, Status());
    switch (c.expression.type()) {
      case expr::Type::character: return 'C';
      case expr::Type::numeric: return 'N';
      case expr::Type::date: return 'D';
      case expr::Type::logical: return 'L';
    }
    return 'C';
  });
}

int32_t d4exprTrue(TesselTable t, const char* expression) {
  return with_expression(t, expression, [](CTable& p, const Compiled& c) -> int32_t {
    if (c.expression.type() != expr::Type::logical) return note(p, Code::kBadExpression);
    if (p.table.eof()) return note(p, Code::kBadState);
    const BufferRecordView record(c.layout, p.table.record_bytes(), p.table.recno());
    const bool truth = c.expression.evaluate_logical(record);
    note(p, Status());
    return truth ? 1 : 0;
  });
}

}  // namespace tessel::xb::capi
