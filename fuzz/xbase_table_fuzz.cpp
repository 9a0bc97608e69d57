// Fuzz target: a table and its memo file from one input, opened through the in-memory Env; every
// field and memo of every record is read, then a record with a memo is appended and a field
// changed, and the table closed. Input: a 32-bit little-endian length n, n bytes of the table
// file, then the memo file (given to the table as both f.fpt and f.dbt).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/engine/instance.hpp"

using namespace tessel::xb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t n = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8) | (static_cast<size_t>(data[2]) << 16) |
             (static_cast<size_t>(data[3]) << 24);
  if (n > size - 4) n = size - 4;
  MemEnv env;
  env.set_file("f.dbf", std::vector<uint8_t>(data + 4, data + 4 + n));
  std::vector<uint8_t> memo(data + 4 + n, data + size);
  env.set_file("f.fpt", memo);
  env.set_file("f.dbt", memo);
  Instance e(&env);
  e.settings().access_mode = 2;
  Table* t = nullptr;
  if (!e.open("f.dbf", &t).ok()) return 0;
  std::string s;
  double d;
  int records = 0;
  for (Status st = t->top(); st.ok() && records < 10000; st = t->skip(1), ++records) {
    for (int j = 0; j < t->field_count(); ++j) {
      (void)t->text(j, s);
      (void)t->memo(j, s);
      (void)t->datetime(j, s);
      (void)t->number(j, &d);
      (void)t->integer(j);
      (void)t->truth(j);
      (void)t->null(j);
    }
    (void)t->deleted();
  }
  if (t->append_start(true).ok()) {
    for (int j = 0; j < t->field_count(); ++j) (void)t->assign_text(j, "12");
    (void)t->append();
  }
  if (t->go(1).ok() && t->field_count() > 0) (void)t->assign_memo(0, "fuzz");
  (void)t->close();
  return 0;
}
