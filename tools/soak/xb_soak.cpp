// The writer and the checker of the kill-9 soak (tools/kill-soak.sh).
//   xb_soak init  TABLE                     makes the table: ID N8, NAME C16, AMT N10.2, NOTE M and
//                                           tags ID, NAME (UPPER(NAME)), AMT (AMT, descending,
//                                           FOR !DELETED())
//   xb_soak write TABLE MODE SEED [--no-journal] [--ops=N]
//                                           appends (with memos), changes in place, deletes and
//                                           recalls at random until it is killed (or N of them,
//                                           then closes the table); MODE shared
//                                           (access mode 0, each call a unit), one (mode 1,
//                                           changes gathered, a flush every 50), lockall (mode 0
//                                           under d4lockAll, unlocked every 100)
//   xb_soak check TABLE                     opens the table as the next user would and prints one
//                                           line: "ok N", "wrong: WHAT" (the table opened but an
//                                           answer is wrong) or "error CODE" (it did not open)
// Exit code 0 for ok, 1 for wrong, 2 for error, 3 for bad arguments.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "xbase/engine/instance.hpp"
#include "xbase/index/index_table.hpp"

namespace {

using namespace tessel::xb;

const std::vector<FieldDef> kFields = {
    {"ID", 'N', 8, 0}, {"NAME", 'C', 16, 0}, {"AMT", 'N', 10, 2}, {"NOTE", 'M', 10, 0}};
const std::vector<TagDef> kTags = {{"ID", "ID", "", false, false},
                                   {"NAME", "UPPER(NAME)", "", false, false},
                                   {"AMT", "AMT", "!DELETED()", false, true}};

std::string word(std::minstd_rand& rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26));
  return s;
}

int init(const char* table) {
  Instance e;
  e.settings().safety = 0;
  Table* t = nullptr;
  Status s = e.create(table, kFields, kTags, &t);
  if (!s.ok()) {
    std::printf("error %d\n", s.code());
    return 2;
  }
  return e.close(t).ok() ? 0 : 2;
}

Status one_change(Table& t, std::minstd_rand& rng, int64_t* next_id) {
  const auto what = static_cast<unsigned>(rng() % 10);
  uint32_t n = 0;
  XB_TRY(t.record_count(&n));
  // Appends until the table holds 20,000 records; then it is changed in place (the checks stay
  // short however long the soak runs).
  if (n == 0 || (what < 6 && n < 20000)) {
    XB_TRY(t.append_start(false));
    XB_TRY(t.assign_long(0, (*next_id)++));
    XB_TRY(t.assign_text(1, word(rng, 3 + rng() % 12)));
    XB_TRY(t.assign_double(2, static_cast<double>(rng() % 1000000) / 100.0));
    XB_TRY(t.assign_memo(3, word(rng, 20 + rng() % 400)));
    return t.append();
  }
  XB_TRY(t.go(1 + static_cast<uint32_t>(rng() % n)));
  if (what < 8) {
    XB_TRY(t.assign_text(1, word(rng, 3 + rng() % 12)));
    XB_TRY(t.assign_double(2, static_cast<double>(rng() % 1000000) / 100.0));
    if (rng() % 2) XB_TRY(t.assign_memo(3, word(rng, 20 + rng() % 400)));
  } else {
    XB_TRY(t.set_deleted(what == 8));
  }
  return t.leave_record();
}

int write(const char* table, const std::string& mode, unsigned seed, bool journal, uint64_t ops) {
  Instance e;
  e.settings().access_mode = mode == "one" ? 1 : 0;
  e.settings().journal = journal ? 1 : 0;
  Table* t = nullptr;
  // Another writer of the table may be opening it too (shared), or still going (one user).
  Status s;
  for (int i = 0; i < 2000; ++i) {
    s = e.open(table, &t);
    if (!s.is(Code::kExclusive) && !s.is(Code::kLocked)) break;
  }
  if (!s.ok()) {
    std::printf("error %d\n", s.code());
    return 2;
  }
  std::minstd_rand rng(seed);
  uint32_t n = 0;
  (void)t->record_count(&n);
  int64_t next_id = int64_t{seed} * 1000000 + n + 1;
  for (uint64_t op = 1; ops == 0 || op <= ops; ++op) {
    if (mode == "lockall" && op % 100 == 1) {
      while (t->lock_all().is(Code::kLocked)) {
      }
    }
    (void)one_change(*t, rng, &next_id);
    if (mode == "one" && op % 50 == 0) (void)t->flush(false);
    if (mode == "lockall" && op % 100 == 0) (void)t->unlock();
  }
  (void)t->unlock();
  return e.close(t).ok() ? 0 : 2;
}

// The findings of a check, the first few.
struct Findings {
  std::vector<std::string> lines;
  void add(const std::string& s) {
    if (lines.size() < 5) lines.push_back(s);
  }
};

// The table as the next user opens it, checked by walks of our own rather than the engine's index
// check: the soak judges the engine, so it does not take the engine's word for the index.
int check(const char* table) {
  Instance e;
  Table* t = nullptr;
  Status s = e.open(table, &t);
  if (!s.ok()) {
    std::printf("error %d\n", s.code());
    return 2;
  }
  Findings f;
  uint32_t count = 0;
  if (!t->record_count(&count).ok()) f.add("the count cannot be read");
  TableIndex* ix = TableIndex::of(*t);
  if (!ix) f.add("the index is not there");
  // Records and memos, and each record's key in each tag, as computed now.
  std::vector<std::vector<std::vector<uint8_t>>> keys(ix ? ix->index().tag_count() : 0);
  std::vector<std::vector<bool>> belongs(keys.size());
  std::vector<std::string> names(count + 1);
  for (uint32_t r = 1; r <= count && ix; ++r) {
    if (!t->go(r).ok()) {
      f.add("record " + std::to_string(r) + " cannot be read");
      continue;
    }
    std::string memo;
    if (!t->memo(3, memo).ok()) f.add("the memo of record " + std::to_string(r) + " cannot be read");
    (void)t->text(1, names[r]);
    BufferRecordView view(ix->index().layout(), t->record_bytes(), r);
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i].emplace_back();
      belongs[i].push_back(ix->index().tag(i).record_key(view, keys[i].back()));
    }
  }
  // Every tag: its entries in order, each the key of its record now, every record that belongs
  // there exactly once, nothing past the count.
  for (size_t i = 0; ix && i < keys.size(); ++i) {
    IndexTag& tag = ix->index().tag(i);
    TagCursor c(tag);
    std::set<uint32_t> seen;
    std::vector<uint8_t> last;
    Status cs = c.top();
    for (; cs.ok() && c.on_entry(); cs = c.next()) {
      const uint32_t r = c.recno();
      std::vector<uint8_t> k(c.key().begin(), c.key().end());
      const std::string where = "tag " + tag.name() + ", record " + std::to_string(r);
      if (r < 1 || r > count) {
        f.add(where + ": past the end of the table (" + std::to_string(count) + " records)");
      } else if (!belongs[i][r - 1]) {
        f.add(where + ": listed, but its record does not belong in the tag");
      } else if (k != keys[i][r - 1]) {
        f.add(where + ": listed under another key than its record's");
      }
      if (!seen.insert(r).second) f.add(where + ": listed twice");
      if (!last.empty() && (tag.descending() ? k > last : k < last)) f.add(where + ": out of order");
      last = k;
    }
    if (!cs.ok()) f.add("tag " + tag.name() + ": its walk failed with " + std::to_string(cs.code()));
    for (uint32_t r = 1; r <= count; ++r)
      if (belongs[i][r - 1] && !seen.count(r))
        f.add("tag " + tag.name() + ", record " + std::to_string(r) + ": missing");
  }
  // Seeks land on records with the key sought.
  if (ix && count && ix->select(ix->tag("NAME")).ok()) {
    std::minstd_rand rng(count);
    for (int k = 0; k < 40; ++k) {
      const uint32_t r = 1 + static_cast<uint32_t>(rng() % count);
      // The tag's key is UPPER(NAME).
      std::string got, key = names[r];
      for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      Status ss = ix->seek(key);
      if (!ss.ok() || !t->text(1, got).ok()) {
        f.add("a seek of record " + std::to_string(r) + "'s name failed");
        continue;
      }
      for (char& ch : got) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (got != key) f.add("a seek of record " + std::to_string(r) + "'s name landed on another name");
    }
  }
  if (!e.close(t).ok()) f.add("the close failed");
  if (f.lines.empty()) {
    std::printf("ok %u\n", count);
    return 0;
  }
  std::printf("wrong:");
  for (const auto& l : f.lines) std::printf(" %s;", l.c_str());
  std::printf("\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "init" && argc == 3) return init(argv[2]);
  if (cmd == "check" && argc == 3) return check(argv[2]);
  if (cmd == "write" && argc >= 5) {
    const std::string mode = argv[3];
    if (mode != "shared" && mode != "one" && mode != "lockall") return 3;
    bool journal = true;
    uint64_t ops = 0;
    for (int i = 5; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--no-journal")
        journal = false;
      else if (a.rfind("--ops=", 0) == 0)
        ops = std::strtoull(a.c_str() + 6, nullptr, 10);
      else
        return 3;
    }
    return write(argv[2], mode, static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)), journal, ops);
  }
  std::fprintf(
      stderr,
      "usage: xb_soak init TABLE | write TABLE shared|one|lockall SEED [--no-journal] [--ops=N] | check TABLE\n");
  return 3;
}
