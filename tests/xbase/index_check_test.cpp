// A production index out of date with its table, through the C interface: moves in tag order
// that reach an entry whose record no longer has its key give -57 and never that record; d4check
// names each disagreement by tag, kind and record; d4reindex builds every tag anew (names, FOR
// filters, unique and descending kept) and replaces the old file only once the new one is
// whole; what it refuses leaves the files as they were. Also numeric search keys, read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/fixtures.hpp"
#include "support/test_table.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/cdx/cdx_format.hpp"
#include "xbase/cdx/index_io.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

using Bytes = std::vector<uint8_t>;

struct Person {
  std::string name;
  int age;
};
const std::vector<Person> kPeople = {{"Ann", 34}, {"bob", 17}, {"Cy", 52}, {"dee", 25}, {"Eve", 12}, {"Fay", 41}};

TesselFieldInfo kFields[] = {{"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}, {nullptr, 0, 0, 0, 0}};
// A character tag, a descending numeric one, one with a FOR filter and a unique one.
TesselTagInfo kTags[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0},
                         {"AGE", "AGE", nullptr, 0, 1},
                         {"ADULT", "NAME", "AGE >= 18", 0, 0},
                         {"UAGE", "AGE", nullptr, 1, 0},
                         {nullptr, nullptr, nullptr, 0, 0}};

// PEOPLE.DBF and PEOPLE.CDX, written by the engine and closed.
void make_people(MemEnv& env) {
  TesselEngine e = capi::code4initEnv(&env);
  TesselTable t = capi::d4create(e, "PEOPLE", kFields, kTags);
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  for (const Person& p : kPeople) {
    ASSERT_EQ(capi::d4appendStart(t, 0), 0);
    ASSERT_EQ(capi::f4assign(capi::d4field(t, "NAME"), p.name.c_str()), 0);
    ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "AGE"), p.age), 0);
    ASSERT_EQ(capi::d4append(t), 0);
  }
  ASSERT_EQ(capi::code4initUndoP(e), 0);
}

Bytes file(MemEnv& env, const std::string& name) {
  Bytes b;
  EXPECT_TRUE(env.get_file(name, &b)) << name;
  return b;
}

// Changes to the table's file behind its index's back (the table closed).
uint32_t record_offset(const Bytes& dbf, uint32_t recno) {
  return get_le16(&dbf[8]) + (recno - 1) * uint32_t{get_le16(&dbf[10])};
}
void set_name(MemEnv& env, uint32_t recno, const std::string& name) {
  Bytes b = file(env, "PEOPLE.DBF");
  std::string v = name;
  v.resize(10, ' ');
  std::copy(v.begin(), v.end(), b.data() + record_offset(b, recno) + 1);
  env.set_file("PEOPLE.DBF", b);
}
void set_age(MemEnv& env, uint32_t recno, int age) {
  Bytes b = file(env, "PEOPLE.DBF");
  char v[4];
  std::snprintf(v, sizeof v, "%3d", age);
  std::copy(v, v + 3, b.data() + record_offset(b, recno) + 11);
  env.set_file("PEOPLE.DBF", b);
}
void append_raw(MemEnv& env, const std::string& name, int age) {
  Bytes b = file(env, "PEOPLE.DBF");
  const uint32_t n = get_le32(&b[4]) + 1;
  b.resize(record_offset(b, n));  // drops the end-of-file mark
  std::string rec = " " + name;
  rec.resize(11, ' ');
  char v[4];
  std::snprintf(v, sizeof v, "%3d", age);
  rec += v;
  b.insert(b.end(), rec.begin(), rec.end());
  b.push_back(0x1A);
  put_le32(&b[4], n);
  env.set_file("PEOPLE.DBF", b);
}
void set_count(MemEnv& env, uint32_t n) {
  Bytes b = file(env, "PEOPLE.DBF");
  put_le32(&b[4], n);
  env.set_file("PEOPLE.DBF", b);
}
// Breaks the key count of a page: the root of a tag (by name), or of the tag list ("").
void break_root(MemEnv& env, const std::string& tag) {
  Bytes b = file(env, "PEOPLE.CDX");
  uint32_t header = 0;
  if (!tag.empty()) {
    std::unique_ptr<cdx::CdxFile> f;
    ASSERT_EQ(cdx::CdxFile::open(std::make_unique<MemoryIndexFile>(b), "PEOPLE", true, f), Code::kOk);
    for (const auto& ref : f->tags())
      if (ref.name == tag) header = ref.header;
    ASSERT_NE(header, 0u) << tag;
  }
  const uint32_t root = get_le32(&b[header + cdx::kHdrRoot]);
  put_le16(&b[root + cdx::kNodeCount], 0xFFFF);
  env.set_file("PEOPLE.CDX", b);
}

struct Found {
  std::string tag;
  int32_t kind;
  int32_t record;
  bool operator==(const Found&) const = default;
  bool operator<(const Found& o) const { return std::tie(tag, kind, record) < std::tie(o.tag, o.kind, o.record); }
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "{" << f.tag << ", " << f.kind << ", " << f.record << "}";
}

// d4check's code and findings (sorted); texts must be there.
std::pair<int32_t, std::vector<Found>> check(TesselTable t) {
  TesselIndexFinding* list = nullptr;
  const int32_t code = capi::d4check(t, &list);
  std::vector<Found> out;
  for (const TesselIndexFinding* f = list; f && f->tag; ++f) {
    EXPECT_NE(f->text, nullptr);
    EXPECT_GT(std::string(f->text).size(), 5u) << f->tag;
    out.push_back({f->tag, f->kind, f->record});
  }
  capi::u4freeDefault(list);
  std::sort(out.begin(), out.end());
  return {code, out};
}

std::vector<int32_t> walk(TesselTable t, const char* tag, int32_t* end) { return test::tag_walk(t, tag, end, 100); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Each tag's order as it must be for the table as it is: read back through the engine.
std::vector<int32_t> model_order(TesselTable t, const std::string& tag) {
  std::vector<std::tuple<std::string, int, int32_t>> rows;  // name (padded), age, recno
  const int32_t n = capi::d4recCountDo(t);
  for (int32_t r = 1; r <= n; ++r) {
    EXPECT_EQ(capi::d4go(t, r), 0);
    rows.push_back({capi::f4str(capi::d4field(t, "NAME")), capi::f4int(capi::d4field(t, "AGE")), r});
  }
  std::vector<std::pair<std::string, int32_t>> keyed;
  char k[16];
  for (const auto& [name, age, r] : rows) {
    std::snprintf(k, sizeof k, "%06d", age + 1000);
    if (tag == "NAME") keyed.push_back({upper(name), r});
    if (tag == "AGE" || tag == "UAGE") keyed.push_back({k, r});
    if (tag == "ADULT" && age >= 18) keyed.push_back({name, r});
  }
  std::sort(keyed.begin(), keyed.end());
  if (tag == "UAGE")
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                keyed.end());
  std::vector<int32_t> out;
  for (const auto& e : keyed) out.push_back(e.second);
  if (tag == "AGE") std::reverse(out.begin(), out.end());
  return out;
}

struct Damage {
  const char* name;
  std::function<void(MemEnv&)> apply;
  int32_t code;
  std::vector<Found> findings;
};

constexpr int32_t kMissing = TESSEL_XB_FINDING_MISSING, kExtra = TESSEL_XB_FINDING_EXTRA, kKey = TESSEL_XB_FINDING_KEY,
                  kPastEnd = TESSEL_XB_FINDING_PAST_END, kCount = TESSEL_XB_FINDING_COUNT,
                  kDamaged = TESSEL_XB_FINDING_DAMAGED;

const Damage kDamages[] = {
    {"a name changed behind the index",
     [](MemEnv& e) { set_name(e, 2, "Zed"); },
     TESSEL_XB_E_INDEX_STALE,
     {{"NAME", kKey, 2}}},
    {"an age changed so that the FOR filter leaves the record out",
     [](MemEnv& e) { set_age(e, 4, 15); },
     TESSEL_XB_E_INDEX_STALE,
     {{"ADULT", kExtra, 4}, {"ADULT", kCount, 0}, {"AGE", kKey, 4}, {"UAGE", kKey, 4}}},
    {"a record appended without its keys",
     [](MemEnv& e) { append_raw(e, "Gus", 60); },
     TESSEL_XB_E_INDEX_STALE,
     {{"ADULT", kMissing, 7},
      {"ADULT", kCount, 0},
      {"AGE", kMissing, 7},
      {"AGE", kCount, 0},
      {"NAME", kMissing, 7},
      {"NAME", kCount, 0},
      {"UAGE", kMissing, 7},
      {"UAGE", kCount, 0}}},
    {"the count cut back past an indexed record",
     [](MemEnv& e) { set_count(e, 5); },
     TESSEL_XB_E_INDEX_STALE,
     {{"ADULT", kPastEnd, 6},
      {"ADULT", kCount, 0},
      {"AGE", kPastEnd, 6},
      {"AGE", kCount, 0},
      {"NAME", kPastEnd, 6},
      {"NAME", kCount, 0},
      {"UAGE", kPastEnd, 6},
      {"UAGE", kCount, 0}}},
    {"a record whose age another record has, in a unique tag",
     [](MemEnv& e) { set_age(e, 6, 25); },  // Fay 41 -> 25, as dee (record 4): dee keeps the key
     TESSEL_XB_E_INDEX_STALE,
     {{"AGE", kKey, 6}, {"UAGE", kExtra, 6}, {"UAGE", kCount, 0}}},
    {"a tag's root page broken",
     [](MemEnv& e) { break_root(e, "AGE"); },
     TESSEL_XB_E_INDEX_CORRUPT,
     {{"AGE", kDamaged, 0}}},
};

TEST(IndexCheck, NamesEachDisagreementAndReindexMendsIt) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    MemEnv env;
    make_people(env);
    TesselEngine e = capi::code4initEnv(&env);
    TesselTable t = capi::d4open(e, "PEOPLE");
    ASSERT_NE(t, 0u);
    auto [code, found] = check(t);
    EXPECT_EQ(code, 0) << "the engine's own index agrees with its table";
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(capi::code4initUndoP(e), 0);

    d.apply(env);
    const Bytes damaged_cdx = file(env, "PEOPLE.CDX");
    e = capi::code4initEnv(&env);
    t = capi::d4open(e, "PEOPLE");
    ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
    std::tie(code, found) = check(t);
    EXPECT_EQ(code, d.code);
    EXPECT_EQ(capi::code4errorCode(e, -5), d.code);
    std::vector<Found> want = d.findings;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
    // Shared (access mode 0), the old file cannot be replaced under other users.
    EXPECT_EQ(capi::d4reindex(t), TESSEL_XB_E_STATE);
    ASSERT_EQ(capi::code4initUndoP(e), 0);
    EXPECT_EQ(file(env, "PEOPLE.CDX"), damaged_cdx) << "checking changed nothing";

    // For this user alone: rebuilt, and right again.
    e = capi::code4initEnv(&env);
    capi::code4accessMode(e, 1);
    t = capi::d4open(e, "PEOPLE");
    ASSERT_NE(t, 0u);
    TesselIndex index = capi::d4index(t, nullptr);
    ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "ADULT")), 0);
    TesselTag old_tag = capi::d4tag(t, "NAME");
    ASSERT_EQ(capi::d4go(t, 3), 0);
    ASSERT_EQ(capi::d4reindex(t), 0);
    EXPECT_EQ(capi::d4recNo(t), 3) << "the table does not move";
    EXPECT_EQ(capi::d4index(t, nullptr), index) << "the index handle stays";
    EXPECT_EQ(capi::d4tagSelectP(t, old_tag), TESSEL_XB_E_HANDLE) << "the old tags' handles are stale";
    std::tie(code, found) = check(t);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(found.empty()) << found.front();
    // The same tags, as they were described.
    TesselTagInfo* info = capi::i4tagInfo(index);
    ASSERT_NE(info, nullptr);
    std::vector<std::tuple<std::string, std::string, std::string, int, int>> got, given;
    for (const TesselTagInfo* g = info; g->name; ++g)
      got.push_back({g->name, g->expression, g->filter, g->unique, g->descending});
    for (const TesselTagInfo* g = kTags; g->name; ++g)
      given.push_back({g->name, g->expression, g->filter ? g->filter : "", g->unique, g->descending});
    capi::u4freeDefault(info);
    std::sort(given.begin(), given.end());
    EXPECT_EQ(got, given);
    // The order that was selected (ADULT) still is.
    const int32_t first_adult = model_order(t, "ADULT").front();
    EXPECT_EQ(capi::d4top(t), 0);
    EXPECT_EQ(capi::d4recNo(t), first_adult);
    for (const char* tag : {"NAME", "AGE", "ADULT", "UAGE"}) {
      int32_t end = 0;
      EXPECT_EQ(walk(t, tag, &end), model_order(t, tag)) << tag;
      EXPECT_EQ(end, TESSEL_XB_EOF) << tag;
    }
    ASSERT_EQ(capi::code4initUndoP(e), 0);
    std::vector<std::string> names = env.names();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".new") != std::string::npos; }),
              0)
        << "nothing is left beside the index";
  }
}

// Moves in tag order stop at an out-of-date entry: -57, at end of file, and never on its record.
TEST(IndexCheck, MovesNeverTakeAnOutOfDateEntryForItsRecord) {
  MemEnv env;
  make_people(env);
  set_name(env, 2, "Zed");  // NAME's entry BOB stays for record 2
  set_age(env, 4, 15);      // AGE's and UAGE's 25 and ADULT's dee stay for record 4
  TesselEngine e = capi::code4initEnv(&env);
  TesselTable t = capi::d4open(e, "PEOPLE");
  ASSERT_NE(t, 0u);
  const int32_t past = capi::d4recCountDo(t) + 1;
  struct Seek {
    const char* tag;
    const char* key;  // nullptr: by number
    double number;
    int32_t code;
  };
  const Seek seeks[] = {
      {"NAME", "BOB", 0, TESSEL_XB_E_INDEX_STALE},  // the old key's entry
      {"NAME", "B", 0, TESSEL_XB_E_INDEX_STALE},    // a prefix of it
      {"NAME", "ANN", 0, 0},                        // a key still right
      {"AGE", nullptr, 25, TESSEL_XB_E_INDEX_STALE},
      {"AGE", "25", 0, TESSEL_XB_E_INDEX_STALE},
      {"UAGE", nullptr, 25, TESSEL_XB_E_INDEX_STALE},
      {"ADULT", "dee", 0, TESSEL_XB_E_INDEX_STALE},  // the FOR filter leaves record 4 out now
      {"ADULT", "Cy", 0, 0},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(std::string(s.tag) + " " + (s.key ? s.key : std::to_string(s.number)));
    ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, s.tag)), 0);
    ASSERT_EQ(capi::d4go(t, 1), 0);
    const int32_t c = s.key ? capi::d4seek(t, s.key) : capi::d4seekDouble(t, s.number);
    EXPECT_EQ(c, s.code);
    EXPECT_EQ(capi::code4errorCode(e, -5), s.code);
    if (c == TESSEL_XB_E_INDEX_STALE) {
      EXPECT_EQ(capi::d4eof(t), 1);
      EXPECT_EQ(capi::d4recNo(t), past);
    }
  }
  // The record's present key finds no match either: it was never filed.
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "NAME")), 0);
  EXPECT_NE(capi::d4seek(t, "ZED"), 0);
  EXPECT_NE(capi::d4recNo(t), 2);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "AGE")), 0);
  EXPECT_NE(capi::d4seekDouble(t, 15), 0);
  EXPECT_NE(capi::d4recNo(t), 4);

  // Walks stop where they reach such an entry, both ways.
  struct Walked {
    const char* tag;
    std::vector<int32_t> forward, backward;  // records before the stop, in the order visited
  };
  const Walked walks[] = {
      {"NAME", {1}, {6, 5, 4, 3}},  // ANN | BOB(2) | CY DEE EVE FAY
      {"AGE", {3, 6, 1}, {5, 2}},   // 52 41 34 | 25(4) | 17 12
      {"ADULT", {1, 3, 6}, {}},     // Ann Cy Fay | dee(4): bytes, 'F' before 'd'
      {"UAGE", {5, 2}, {3, 6, 1}},  // 12 17 | 25(4) | 34 41 52
  };
  for (const Walked& w : walks) {
    SCOPED_TRACE(w.tag);
    int32_t end = 0;
    EXPECT_EQ(walk(t, w.tag, &end), w.forward);
    EXPECT_EQ(end, TESSEL_XB_E_INDEX_STALE);
    EXPECT_EQ(capi::d4eof(t), 1);
    std::vector<int32_t> back;
    int32_t c = capi::d4bottom(t);
    while (c == 0 && back.size() < 10) {
      back.push_back(capi::d4recNo(t));
      c = capi::d4skip(t, -1);
    }
    EXPECT_EQ(back, w.backward);
    EXPECT_EQ(c, TESSEL_XB_E_INDEX_STALE);
  }
  // Record order knows nothing of tags.
  ASSERT_EQ(capi::d4tagSelectP(t, 0), 0);
  EXPECT_EQ(capi::d4go(t, 2), 0);
  EXPECT_STREQ(capi::f4str(capi::d4field(t, "NAME")), "Zed       ");
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

// The fixture EXAMPLE.CDX, written by another program, is out of date for record 4.
TEST(IndexCheck, TheOutOfDateFixtureIsFoundAndRebuilt) {
  TESSEL_NEED_FIXTURES();
  MemEnv env;
  test::load_fixture(env, "EXAMPLE.DBF");
  TesselEngine e = capi::code4initEnv(&env);
  capi::code4accessMode(e, 2);
  TesselTable t = capi::d4open(e, "EXAMPLE.DBF");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "ID")), 0);
  EXPECT_EQ(capi::d4seekDouble(t, 157264), TESSEL_XB_E_INDEX_STALE);
  EXPECT_EQ(capi::d4seekDouble(t, 124344), TESSEL_XB_AFTER) << "record 4's key is not in the tag";
  EXPECT_EQ(capi::d4recNo(t), 3);
  TesselIndexFinding* list = nullptr;
  EXPECT_EQ(capi::d4check(t, &list), TESSEL_XB_E_INDEX_STALE);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> lines;
  for (const TesselIndexFinding* f = list; f->tag; ++f) lines.push_back(std::string(f->tag) + ": " + f->text);
  capi::u4freeDefault(list);
  EXPECT_EQ(lines, (std::vector<std::string>{"ID: record 4 is listed under the key 157264; its key is 124344",
                                             "NOTDELETED: record 4 is missing",
                                             "NOTDELETED: holds 3 entries; 4 records belong in it"}));
  ASSERT_EQ(capi::d4reindex(t), 0);
  list = nullptr;
  EXPECT_EQ(capi::d4check(t, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].tag, nullptr) << "an empty list";
  capi::u4freeDefault(list);
  EXPECT_EQ(capi::d4seekDouble(t, 124344), 0);
  EXPECT_EQ(capi::d4recNo(t), 4);
  EXPECT_EQ(capi::d4check(t, nullptr), 0) << "the list is optional";
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

// What d4check and d4reindex cannot do leaves every file as it was.
TEST(IndexCheck, RefusalsChangeNothing) {
  TESSEL_NEED_FIXTURES();
  struct Case {
    const char* name;
    std::function<void(MemEnv&)> setup;
    int32_t auto_open;
    int32_t check;  // d4check's code
    std::vector<Found> findings;
    int32_t reindex;
  };
  const Case cases[] = {
      {"the tag list broken (opened without its index)",
       [](MemEnv& e) { break_root(e, ""); },
       0,
       TESSEL_XB_E_INDEX_CORRUPT,
       {{"", kDamaged, 0}},
       TESSEL_XB_E_INDEX_CORRUPT},
      {"no index file",
       [](MemEnv& e) { (void)e.remove("PEOPLE.CDX"); },
       0,
       TESSEL_XB_E_NO_FILE,
       {},
       TESSEL_XB_E_NO_FILE},
      {"a read-only table",
       [](MemEnv& e) {
         e.set_read_only("PEOPLE.DBF", true);
         e.set_read_only("PEOPLE.CDX", true);
       },
       1,
       0,
       {},
       TESSEL_XB_E_READ_ONLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    make_people(env);
    c.setup(env);
    std::vector<std::pair<std::string, Bytes>> before;
    for (const std::string& n : env.names()) before.push_back({n, file(env, n)});
    TesselEngine e = capi::code4initEnv(&env);
    capi::code4autoOpen(e, c.auto_open);
    capi::code4accessMode(e, 2);
    TesselTable t = capi::d4open(e, "PEOPLE");
    ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
    TesselIndexFinding* list = nullptr;
    EXPECT_EQ(capi::d4check(t, &list), c.check);
    std::vector<Found> found;
    for (const TesselIndexFinding* f = list; f && f->tag; ++f) found.push_back({f->tag, f->kind, f->record});
    if (c.check == TESSEL_XB_E_NO_FILE) {
      EXPECT_EQ(list, nullptr) << "no check was made";
    }
    capi::u4freeDefault(list);
    EXPECT_EQ(found, c.findings);
    EXPECT_EQ(capi::d4reindex(t), c.reindex);
    EXPECT_EQ(capi::d4close(t), 0);
    capi::code4initUndoP(e);
    std::vector<std::pair<std::string, Bytes>> after;
    for (const std::string& n : env.names()) after.push_back({n, file(env, n)});
    EXPECT_EQ(after, before);
  }

  // Tags of another table: listed, not built.
  MemEnv env;
  test::load_fixture(env, "TEST.DBF");
  const Bytes cdx = file(env, "TEST.CDX");
  TesselEngine e = capi::code4initEnv(&env);
  capi::code4accessMode(e, 1);
  TesselTable t = capi::d4open(e, "TEST.DBF");  // header byte 28 is clear: the CDX is not opened
  ASSERT_NE(t, 0u);
  EXPECT_EQ(capi::d4index(t, nullptr), 0u);
  auto [code, found] = check(t);
  EXPECT_EQ(code, TESSEL_XB_E_EXPRESSION);
  EXPECT_EQ(found,
            (std::vector<Found>{{"CLASS_LI", TESSEL_XB_FINDING_UNUSABLE, 0}, {"NAME", TESSEL_XB_FINDING_UNUSABLE, 0}}));
  EXPECT_EQ(capi::d4reindex(t), TESSEL_XB_E_EXPRESSION);
  EXPECT_EQ(capi::d4check(0, nullptr), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4reindex(0), TESSEL_XB_E_HANDLE);
  capi::code4initUndoP(e);
  EXPECT_EQ(file(env, "TEST.CDX"), cdx);
}

// A rebuild cut off at any operation, or at any write torn, leaves the old index whole or the
// new one whole, never anything else; one that reports success has put the new one in place.
TEST(IndexCheck, AFailedRebuildLeavesTheOldIndex) {
  MemEnv base;
  make_people(base);
  set_name(base, 2, "Zed");
  const Bytes old_cdx = file(base, "PEOPLE.CDX");
  const Bytes dbf = file(base, "PEOPLE.DBF");
  for (const bool torn : {false, true}) {
    bool done = false;
    for (uint64_t k = 1; k < 500 && !done; ++k) {
      SCOPED_TRACE((torn ? "torn write " : "operation ") + std::to_string(k));
      base.set_file("PEOPLE.CDX", old_cdx);
      base.set_file("PEOPLE.DBF", dbf);
      FaultEnv faults(base);
      TesselEngine e = capi::code4initEnv(&faults);
      capi::code4accessMode(e, 1);
      TesselTable t = capi::d4open(e, "PEOPLE");
      ASSERT_NE(t, 0u);
      faults.arm(k, torn ? FaultEnv::kWrite : FaultEnv::kAll, torn);
      const int32_t code = capi::d4reindex(t);
      faults.disarm();
      done = !faults.fired();
      if (done) {
        EXPECT_EQ(code, 0);
      }
      capi::code4initUndoP(e);
      const bool old = file(base, "PEOPLE.CDX") == old_cdx;
      if (code == 0) {
        EXPECT_FALSE(old);
      }
      e = capi::code4initEnv(&base);
      t = capi::d4open(e, "PEOPLE");
      ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
      EXPECT_EQ(check(t).first, old ? TESSEL_XB_E_INDEX_STALE : 0);
      capi::code4initUndoP(e);
      std::vector<std::string> names = base.names();
      EXPECT_EQ(names.size(), 2u) << "no new file is left beside the index";
    }
    EXPECT_TRUE(done);
  }
}

// Another user changing records and their keys while we read in tag order without a lock: a
// record read just after its change, before its new keys were read, is never called out of date.
TEST(IndexCheck, AnotherUsersChangesAreNeverTakenForStaleEntries) {
  tessel::test::ScratchDir dir;
  const std::string table = (dir.path() / "PEOPLE.DBF").string();
  {
    TesselEngine e = capi::code4initP();
    TesselTable t = capi::d4create(e, table.c_str(), kFields, kTags);
    ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
    for (const Person& p : kPeople) {
      ASSERT_EQ(capi::d4appendStart(t, 0), 0);
      capi::f4assign(capi::d4field(t, "NAME"), p.name.c_str());
      capi::f4assignLong(capi::d4field(t, "AGE"), p.age);
      ASSERT_EQ(capi::d4append(t), 0);
    }
    capi::code4initUndoP(e);
  }
  std::atomic<bool> done{false};
  std::atomic<int> write_failures{0};
  std::thread writer([&] {
    TesselEngine e = capi::code4initP();
    TesselTable t = capi::d4open(e, table.c_str());
    for (int i = 0; t && i < 6000; ++i) {
      if (capi::d4go(t, 1 + i % 6) != 0) ++write_failures;
      char name[16];
      std::snprintf(name, sizeof name, "N%04d", (i * 37) % 1000);
      capi::f4assign(capi::d4field(t, "NAME"), name);
      capi::f4assignLong(capi::d4field(t, "AGE"), 10 + (i * 7) % 80);
    }
    if (!t || capi::d4close(t) != 0) ++write_failures;
    capi::code4initUndoP(e);
    done = true;
  });
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, table.c_str());
  ASSERT_NE(t, 0u);
  std::map<int32_t, int> codes;
  int walks = 0;
  while (!done || walks < 2) {
    for (const char* tag : {"NAME", "AGE", "ADULT", "UAGE"}) {
      capi::d4tagSelectP(t, capi::d4tag(t, tag));
      int32_t c = capi::d4top(t);
      for (int n = 0; c == 0 && n < 20; ++n) c = capi::d4skip(t, 1);
      ++codes[c];
      const bool by_name = std::string(tag) == "NAME" || std::string(tag) == "ADULT";
      ++codes[capi::d4seek(t, by_name ? "N0" : "45")];
    }
    ++walks;
  }
  writer.join();
  EXPECT_EQ(write_failures, 0);
  EXPECT_EQ(codes.count(TESSEL_XB_E_INDEX_STALE), 0u) << codes[TESSEL_XB_E_INDEX_STALE] << " of " << walks * 8;
  for (const auto& [code, n] : codes) EXPECT_GE(code, 0) << n << " moves gave " << code;
  EXPECT_EQ(capi::d4check(t, nullptr), 0);
  capi::code4initUndoP(e);
}

// Findings past kFindingsPerTag are counted, not listed; a record listed twice is named.
TEST(IndexCheck, ManyFindingsAreCountedAndDuplicatesNamed) {
  using tessel::test::TestTable;
  TestTable t({{"NAME", 'C', 10}});
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::unique_ptr<CdxIndex> ix;
  std::vector<TagDef> tags = {{"NAME", "NAME", "", false, false}};
  ASSERT_EQ(CdxIndex::create(std::make_unique<SharedMemoryIndexFile>(bytes), t.layout, tags, t, ix), Code::kOk);
  for (int i = 0; i < 150; ++i) t.set(t.append(), "NAME", "n" + std::to_string(i));
  std::vector<IndexFinding> findings;
  ASSERT_EQ(ix->check(t, findings), Code::kOk);
  ASSERT_EQ(findings.size(), kFindingsPerTag + 1);
  EXPECT_EQ(findings[0].kind, IndexFinding::Kind::missing);
  EXPECT_EQ(findings[0].recno, 1u);
  EXPECT_EQ(findings.back().kind, IndexFinding::Kind::more);
  EXPECT_EQ(findings.back().recno, 51u) << "150 missing and the count, 100 of them listed";
  EXPECT_EQ(findings_status(findings), Code::kIndexStale);

  ASSERT_EQ(ix->reindex(t), Code::kOk);
  ASSERT_EQ(ix->check(t, findings), Code::kOk);
  EXPECT_TRUE(findings.empty());
  // Record 7 listed a second time, under another key.
  IndexTag& tag = ix->tag(0);
  cdx::Tree* tree = nullptr;
  ASSERT_EQ(ix->file().tree(ix->file().tags()[0].header, tree), Code::kOk);
  std::vector<std::uint8_t> key(tag.key_length(), ' ');
  key[0] = 'z';
  bool added = false;
  ASSERT_EQ(ix->file().insert(*tree, key, 7, added), Code::kOk);
  ASSERT_TRUE(added);
  ASSERT_EQ(ix->check(t, findings), Code::kOk);
  std::vector<std::string> lines;
  for (const auto& f : findings) lines.push_back(f.line());
  EXPECT_EQ(lines, (std::vector<std::string>{"tag NAME: record 7 is listed 2 times",
                                             "tag NAME: holds 151 entries; 150 records belong in it"}));
}

// A numeric tag's search key is a number read whole, or refused without the table moving.
TEST(IndexSeek, ANumericSearchKeyIsReadWhole) {
  MemEnv env;
  make_people(env);
  TesselEngine e = capi::code4initEnv(&env);
  TesselTable t = capi::d4open(e, "PEOPLE");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "UAGE")), 0);
  struct Case {
    const char* key;
    int32_t code;
    int32_t record;  // where the table stands afterwards (0: where it was, record 6)
  };
  const Case cases[] = {
      {"25", 0, 4},
      {" 25 ", 0, 4},
      {"+25", 0, 4},
      {"25.0", 0, 4},
      {"25,0", 0, 4},
      {"2.5e1", 0, 4},
      {"2.5E+1", 0, 4},
      {"250e-1", 0, 4},
      {"1e5", TESSEL_XB_EOF, 7},
      {"26", TESSEL_XB_AFTER, 1},
      {"", TESSEL_XB_AFTER, 5},  // all blank: a blank field's 0
      {"abc", TESSEL_XB_E_ARGUMENT, 6},
      {"12abc", TESSEL_XB_E_ARGUMENT, 6},
      {"1e", TESSEL_XB_E_ARGUMENT, 6},
      {"--3", TESSEL_XB_E_ARGUMENT, 6},
      {"2 5", TESSEL_XB_E_ARGUMENT, 6},
      {".", TESSEL_XB_E_ARGUMENT, 6},
      {"1e999", TESSEL_XB_E_ARGUMENT, 6},
      {"0x19", TESSEL_XB_E_ARGUMENT, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.key + "'");
    ASSERT_EQ(capi::d4go(t, 6), 0);
    EXPECT_EQ(capi::d4seek(t, c.key), c.code);
    EXPECT_EQ(capi::d4recNo(t), c.record);
  }
  // Seek-next refuses the same.
  ASSERT_EQ(capi::d4seek(t, "25"), 0);
  EXPECT_EQ(capi::d4seekNext(t, "abc"), TESSEL_XB_E_ARGUMENT);
  EXPECT_EQ(capi::d4recNo(t), 4);
  capi::code4initUndoP(e);
}

}  // namespace
}  // namespace tessel::xb
