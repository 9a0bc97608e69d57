// Fuzz target: a CDX file from arbitrary bytes. Opens it for a table with the fields the shared
// fixtures' tags use, walks every tag both ways at page level and in tag order, seeks, and
// files and removes a few keys. Every outcome must be a status; a crash, a leak, undefined
// behaviour or a walk that does not end is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xbase/index/index_cdx.hpp"

namespace {

using namespace tessel::xb;

const RecordLayout& layout() {
  static const RecordLayout l = [] {
    RecordLayout out;
    struct F {
      const char* name;
      char type;
      std::uint16_t length;
      std::uint8_t decimals;
    };
    const F fields[] = {{"NAME", 'C', 20, 0},      {"L_NAME", 'C', 17, 0},  {"F_NAME", 'C', 17, 0},
                        {"AGE", 'N', 3, 0},        {"ID", 'N', 8, 0},       {"GRADE", 'N', 5, 2},
                        {"BIRTH_DATE", 'D', 8, 0}, {"BORN", 'D', 8, 0},     {"ACCT_NO", 'N', 5, 0},
                        {"CODE", 'C', 8, 0},       {"ADDRESS", 'C', 15, 0}, {"AMOUNT", 'N', 12, 2},
                        {"FRM", 'C', 2, 0},        {"ITEM", 'C', 20, 0},    {"WILL_PASS", 'L', 1, 0}};
    std::uint32_t offset = 1;
    for (const F& f : fields) {
      FieldDef d;
      d.name = f.name;
      d.type = f.type;
      d.length = f.length;
      d.decimals = f.decimals;
      d.offset = offset;
      offset += f.length;
      out.push_back(d);
    }
    return out;
  }();
  return l;
}

std::vector<std::uint8_t> record(std::uint8_t fill) {
  std::uint32_t len = 1;
  for (const FieldDef& f : layout()) len += f.length;
  std::vector<std::uint8_t> r(len, fill);
  r[0] = ' ';
  return r;
}

// Steps cap a walk: a walk longer than the file could hold is a finding in itself.
constexpr int kMaxSteps = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  std::unique_ptr<CdxIndex> ix;
  if (!CdxIndex::open(std::make_unique<MemoryIndexFile>(std::move(bytes)), "FUZZ", layout(), false, ix).ok()) return 0;
  ix->file().set_cache_limit(32);
  for (std::size_t i = 0; i < ix->tag_count(); ++i) {
    IndexTag& tag = ix->tag(i);
    // Page level, for every tag.
    cdx::Tree* tree = nullptr;
    for (const auto& ref : ix->file().tags())
      if (ref.name == tag.name()) (void)ix->file().tree(ref.header, tree);
    if (tree) {
      cdx::Cursor c;
      int steps = 0;
      Status s = ix->file().first(*tree, c);
      while (s.ok() && c.on_entry() && ++steps < kMaxSteps) s = ix->file().next(*tree, c);
      if (steps >= kMaxSteps) __builtin_trap();
      steps = 0;
      s = ix->file().last(*tree, c);
      while (s.ok() && c.on_entry() && ++steps < kMaxSteps) s = ix->file().prev(*tree, c);
      if (steps >= kMaxSteps) __builtin_trap();
      std::uint64_t n = 0;
      (void)ix->file().verify(*tree, n);
    }
    // Tag order, seeks.
    TagCursor cur(tag);
    int steps = 0;
    Status s = cur.top();
    while (s.ok() && cur.on_entry() && ++steps < kMaxSteps) s = cur.next();
    if (steps >= kMaxSteps) __builtin_trap();
    SeekResult r;
    for (const char* key : {"", "A", "Smith", "19610523", "42", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
      (void)cur.seek(key, r);
      (void)cur.seek_next(key, r);
    }
    (void)cur.seek_double(42, r);
    (void)cur.seek_next_double(42, r);
    (void)cur.skip(-3);
  }
  // Upkeep on the damaged file.
  std::vector<std::uint8_t> a = record('a'), b = record('Z');
  for (std::uint32_t recno = 1; recno <= 40; ++recno) {
    BufferRecordView va(layout(), a, recno), vb(layout(), b, recno);
    (void)ix->record_appended(va);
    (void)ix->record_changed(va, vb);
    a[1 + recno % 10] = static_cast<std::uint8_t>('a' + recno % 26);
  }
  (void)ix->flush();
  return 0;
}
