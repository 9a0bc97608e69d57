// Fuzz target: a table with a production index from one input, opened through the in-memory Env
// with automatic index opening: every tag is walked both ways and sought, the index is checked
// against the table, a record is appended and one changed (so every tag is kept), the index is
// rebuilt (a rebuilt index must then agree with its table) and the table closed. Input: a 32-bit little-endian length
// n, n bytes of the table file (its header should flag a production index), a second 32-bit length m, m bytes of the
// index file, then the memo file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "xbase/engine/instance.hpp"
#include "xbase/index/index_maintenance.hpp"
#include "xbase/index/index_table.hpp"

using namespace tessel::xb;

namespace {
size_t take_length(const uint8_t*& p, size_t& left) {
  if (left < 4) return 0;
  size_t n = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8) | (static_cast<size_t>(p[2]) << 16) |
             (static_cast<size_t>(p[3]) << 24);
  p += 4;
  left -= 4;
  return n > left ? left : n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  size_t left = size;
  const size_t n = take_length(p, left);
  std::vector<uint8_t> dbf(p, p + n);
  p += n;
  left -= n;
  const size_t m = take_length(p, left);
  std::vector<uint8_t> cdx(p, p + m);
  p += m;
  left -= m;
  MemEnv env;
  env.set_file("f.dbf", dbf);
  env.set_file("f.cdx", cdx);
  env.set_file("f.fpt", std::vector<uint8_t>(p, p + left));
  Instance e(&env);
  e.settings().access_mode = 2;
  e.settings().auto_open = 1;
  Table* t = nullptr;
  if (!e.open("f.dbf", &t).ok()) return 0;
  if (TableIndex* index = TableIndex::of(*t)) {
    for (size_t i = 0; i < index->index().tag_count(); ++i) {
      IndexTag* tag = &index->index().tag(i);
      if (!index->select(tag).ok()) continue;
      int steps = 0;
      for (Status st = index->top(); st.ok() && steps < 2000; st = index->skip(1)) ++steps;
      steps = 0;
      for (Status st = index->bottom(); st.ok() && steps < 2000; st = index->skip(-1)) ++steps;
      for (std::string_view key : {"", "A", "1", "20050315", "zzzzzzzz"}) {
        (void)index->seek(key);
        (void)index->seek_next(key);
      }
      (void)index->seek_double(1.0);
      (void)index->seek_next_double(2451545.0);
    }
    (void)index->select(nullptr);
  }
  std::vector<IndexFinding> findings;
  (void)check_production_index(*t, findings);
  if (t->append_start(false).ok()) {
    for (int j = 0; j < t->field_count(); ++j) (void)t->assign_text(j, "12");
    (void)t->append();
  }
  if (t->go(1).ok() && t->field_count() > 0) (void)t->assign_text(0, "B");
  if (rebuild_production_index(*t).ok() && !check_production_index(*t, findings).ok()) std::abort();
  (void)t->close();
  return 0;
}
