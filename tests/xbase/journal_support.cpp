// The crash-safety suites' shared helpers (journal_support.hpp).
#include "journal_support.hpp"

#include <gtest/gtest.h>

#include "xbase/index/index_table.hpp"

namespace tessel::xb::journal_test {

// Files that only `to` holds stay there, so an exact copy needs a fresh MemEnv as the target.
void copy_files(MemEnv& from, MemEnv& to) {
  for (const auto& n : from.names()) {
    std::vector<uint8_t> b;
    from.get_file(n, &b);
    to.set_file(n, b);
  }
}

uint64_t total_size(MemEnv& env) {
  uint64_t n = 0;
  for (const auto& name : env.names()) {
    std::vector<uint8_t> b;
    env.get_file(name, &b);
    n += b.size();
  }
  return n;
}

State read_state(Env& env) {
  // Opening can itself roll back a unit left in the journal, so reading the state may change the
  // files in env.
  Instance e(&env);
  Table* t = nullptr;
  Status s = e.open("T.DBF", &t);
  if (!s.ok()) return {"open failed " + std::to_string(s.code())};
  State out;
  uint32_t n = 0;
  if (!t->record_count(&n).ok()) return {"count failed"};
  std::string v;
  for (uint32_t r = 1; r <= n; ++r) {
    if (!t->go(r).ok()) return {"go failed " + std::to_string(r)};
    std::string row = std::to_string(r) + (t->deleted() ? "*" : " ");
    for (int j = 0; j < t->field_count(); ++j) {
      // A field that cannot be read puts its code into the row instead of ending the walk, so the
      // other fields still get compared.
      Status rs = t->text(j, v);
      row += "|" + (rs.ok() ? v : "error " + std::to_string(rs.code()));
    }
    out.push_back(row);
  }
  TableIndex* ix = TableIndex::of(*t);
  if (!ix) return {"no index"};
  for (size_t i = 0; i < ix->index().tag_count(); ++i) {
    IndexTag& tag = ix->index().tag(i);
    TagCursor c(tag);
    std::string line = tag.name() + ":";
    Status cs = c.top();
    // The guard ends the walk after 100000 entries, so a damaged tag whose entries run in a circle
    // cannot hang the test.
    for (int guard = 0; cs.ok() && c.on_entry() && guard < 100000; ++guard) {
      line += " " + test::hex(c.key().data(), c.key().size()) + "@" + std::to_string(c.recno());
      cs = c.next();
    }
    if (!cs.ok()) line += " error " + std::to_string(cs.code());
    out.push_back(line);
  }
  return out;
}

std::string memo_text(int id) {
  // The length varies with id from 40 to 677 letters: id 7 gives 40 + 7 * 13 = 131, id 50 gives 40
  // again.
  return "memo of " + std::to_string(id) + " " + std::string(static_cast<size_t>(40 + (id % 50) * 13), 'm');
}

namespace {

// append_record assigns by position, so the order here must match its indexes 0 to 3.
const std::vector<FieldDef> kFields = {
    {"ID", 'N', 6, 0}, {"NAME", 'C', 12, 0}, {"AMT", 'N', 9, 2}, {"NOTE", 'M', 10, 0}};
const std::vector<TagDef> kTags = {{"ID", "ID", "", false, false},
                                   {"NAME", "UPPER(NAME)", "", false, false},
                                   {"AMTD", "AMT", "!DELETED()", false, true}};
// Mixed case makes UPPER(NAME) sort differently from the raw bytes, where "Bob" comes before
// "ada".
const char* const kNames[] = {"ada", "Bob", "cyd", "Dee", "eve", "Fay", "gil", "Hal"};

}  // namespace

Status append_record(Table& t, int id) {
  XB_TRY(t.append_start(false));
  XB_TRY(t.assign_long(0, id));
  // Names repeat every eight ids: 8 gives "ada" again, 9 "Bob".
  XB_TRY(t.assign_text(1, kNames[id % 8]));
  XB_TRY(t.assign_double(2, 10.25 * id));
  XB_TRY(t.assign_memo(3, memo_text(id)));
  return t.append();
}

void make_base(MemEnv& env, int count) {
  Instance e(&env);
  e.settings().access_mode = 2;
  Table* t = nullptr;
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(e.create("T", kFields, kTags, &t).ok());
  for (int i = 1; i <= count; ++i) ASSERT_EQ(append_record(*t, i), Code::kOk);
  ASSERT_TRUE(e.close(t).ok());
}

}  // namespace tessel::xb::journal_test
