// Structure copies, appends, table copies and emptying tables, on copies of the shared fixtures
// and on tables made through the engine.
#include "DBFUtils/copy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "CBase/nav_engine_spy.hpp"
#include "CBase/nav_tables.hpp"
#include "engine/engine.hpp"

namespace tessel::dbfutils {
namespace {

namespace fs = std::filesystem;
using test::caller_name;
using test::RecordingDialog;
using test::Row;
using test::ScratchDir;
using test::TestEngine;

using FieldDesc = std::tuple<std::string, int, int, int, int>;
using TagDesc = std::tuple<std::string, std::string, std::string, int, int>;

struct Opened {
  TestEngine e;
  TesselTable t = 0;
  explicit Opened(const fs::path& p) : t(d4open(e, caller_name(p).c_str())) {
    EXPECT_NE(t, 0u) << p << ": code " << code4errorCode(e, -5);
  }
};

std::vector<FieldDesc> fields_of(const fs::path& p) {
  Opened o(p);
  std::vector<FieldDesc> out;
  TesselFieldInfo* info = d4fieldInfo(o.t);
  for (const TesselFieldInfo* f = info; f && f->name; ++f)
    out.emplace_back(f->name, f->type, f->length, f->decimals, f->nulls);
  u4freeDefault(info);
  return out;
}

std::vector<TagDesc> tags_of(const fs::path& p) {
  Opened o(p);
  std::vector<TagDesc> out;
  const TesselIndex index = d4index(o.t, nullptr);
  if (!index) return out;
  TesselTagInfo* info = i4tagInfo(index);
  for (const TesselTagInfo* g = info; g && g->name; ++g)
    out.emplace_back(g->name, g->expression ? g->expression : "", g->filter ? g->filter : "", g->unique != 0,
                     g->descending != 0);
  u4freeDefault(info);
  return out;
}

int32_t count_of(const fs::path& p) {
  Opened o(p);
  return o.t ? d4recCountDo(o.t) : -1;
}

// Every record in natural order: its deletion mark, then each field as the engine's memo text
// ("NULL" for a NULL, T or F for a set logical).
std::vector<std::vector<std::string>> records_of(const fs::path& p) {
  Opened o(p);
  std::vector<std::vector<std::string>> out;
  for (int32_t code = d4top(o.t); code == 0; code = d4skip(o.t, 1)) {
    std::vector<std::string> r{d4deleted(o.t) ? "*" : " "};
    for (int16_t j = 1; j <= d4numFields(o.t); ++j) {
      const TesselField f = d4fieldJ(o.t, j);
      const int32_t n = f4memoLen(f);
      std::string v(f4memoStr(f), static_cast<size_t>(n));
      if (f4null(f)) v = "NULL";
      // A logical is stored as T, t, Y or y for true; the engine writes T and F.
      if (f4type(f) == 'L' && v.size() == 1 && std::string("TtYyFfNn").find(v[0]) != std::string::npos)
        v = f4true(f) ? "T" : "F";
      r.push_back(std::move(v));
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same records with every deletion mark cleared: what an append makes of them.
std::vector<std::vector<std::string>> undeleted(std::vector<std::vector<std::string>> rs) {
  for (auto& r : rs) r[0] = " ";
  return rs;
}

// Copies with new names in the scratch folder, as the caller's (Windows) names.
EngineText et(const std::string& s) { return EngineText(s); }

// ---- copy_structure ----------------------------------------------------------------------------

TEST(CopyStructureTest, NewTableHasTheFieldsAndTagsAndNoRecords) {
  TESSEL_NEED_FIXTURES();
  // Memo and five tags; descending, unique and filtered tags; a deleted record and a FOR tag;
  // Visual FoxPro with every field type.
  for (const char* table : {"DATA1", "EXAMPLE", "DBF", "STUDENT", "allTypes"}) {
    ScratchDir dir;
    const fs::path src = test::copy_fixture_table(dir, table);
    const fs::path copy = dir / "NEW.DBF";
    const std::string name = caller_name(copy);
    EXPECT_TRUE(copy_structure(et(caller_name(src)), et(name))) << table;
    ASSERT_TRUE(fs::exists(copy)) << table;
    EXPECT_EQ(fields_of(copy), fields_of(src)) << table;
    EXPECT_EQ(count_of(copy), 0) << table;
    if (test::engine_has_index()) {
      EXPECT_FALSE(tags_of(src).empty()) << table;
      EXPECT_EQ(tags_of(copy), tags_of(src)) << table;
    }
  }
}

TEST(CopyStructureTest, ReplacesAnExistingTableOfTheNewName) {
  TESSEL_NEED_FIXTURES();
  ScratchDir dir;
  const fs::path src = test::copy_fixture_table(dir, "DBF");
  const fs::path old = dir / "OLD.DBF";
  test::make_table(old, {{"OTHER", 'N', 5, 0, 0}, {"MORE", 'C', 3, 0, 0}}, {{{"1", "x"}}, {{"2", "y"}}});
  copy_structure(et(caller_name(src)), et(caller_name(old)));
  EXPECT_EQ(fields_of(old), fields_of(src));
  EXPECT_EQ(count_of(old), 0);
}

TEST(CopyStructureTest, NamesUpTo128CharactersOnly) {
  TESSEL_NEED_FIXTURES();
  ScratchDir dir;
  const fs::path src = test::copy_fixture_table(dir, "DBF");
  const std::string folder = caller_name(dir.path()) + "\\";
  ASSERT_LT(folder.size() + 5, kMaxNewTableName);
  auto name_of_length = [&](size_t n) { return folder + std::string(n - folder.size() - 4, 'N') + ".DBF"; };

  const std::string longest = name_of_length(128);
  ASSERT_EQ(longest.size(), 128u);
  EXPECT_TRUE(copy_structure(et(caller_name(src)), et(longest)));
  EXPECT_EQ(count_of(dir / longest.substr(folder.size())), 0);

  // One more character: refused, not cut, and an existing table of that name is left alone.
  const std::string too_long = name_of_length(129);
  const fs::path existing = dir / too_long.substr(folder.size());
  test::make_table(existing, {{"KEEP", 'C', 4, 0, 0}}, {{{"me"}}});
  const std::string before = bytes_of(existing);
  RecordingDialog dialog;
  test::spy::EngineSpy spy;
  EXPECT_FALSE(copy_structure(et(caller_name(src)), et(too_long)));
  EXPECT_TRUE(spy.calls().empty()) << spy.calls().front();
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(bytes_of(existing), before);
  copy_table(et(caller_name(src)), et(too_long));
  EXPECT_TRUE(spy.calls().empty()) << "copy_table appends nothing to a name it refused";
  EXPECT_EQ(bytes_of(existing), before);
}

TEST(CopyStructureTest, NewNameThatIsTheSourceItselfLeavesItAlone) {
  TESSEL_NEED_FIXTURES();
  ScratchDir dir;
  const fs::path src = test::copy_fixture_table(dir, "STUDENT");
  const std::string bytes = bytes_of(src), cdx = bytes_of(dir / "STUDENT.CDX");
  const std::string folder = caller_name(dir.path()) + "\\";
  // The engine finds the same file under each spelling: so must the check.
  for (const std::string& same :
       {caller_name(src), folder + "student.dbf", folder + "STUDENT", "  " + folder + "Student "}) {
    EXPECT_FALSE(copy_structure(et(caller_name(src)), et(same))) << same;
    copy_table(et(caller_name(src)), et(same));
    EXPECT_EQ(bytes_of(src), bytes) << same;
    EXPECT_EQ(bytes_of(dir / "STUDENT.CDX"), cdx) << same;
  }
  EXPECT_EQ(count_of(src), 18);
}

TEST(CopyStructureTest, MissingSourceCreatesNothingAndEndsItsInstance) {
  ScratchDir dir;
  const fs::path copy = dir / "NEW.DBF";
  RecordingDialog dialog;
  test::spy::EngineSpy spy;
  copy_structure(et(caller_name(dir / "NOSUCH.DBF")), et(caller_name(copy)));
  EXPECT_EQ(dialog.shown,
            std::vector<std::string>{"Table called " + caller_name(dir / "NOSUCH.DBF") + " does not exists"});
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(spy.count("d4create"), 0u);
  EXPECT_EQ(spy.count("code4initP"), 1u);
  EXPECT_EQ(spy.count("code4initUndoP"), 1u);
}

TEST(CopyStructureTest, OwnInstanceWithSafetyOffAndTheDescriptionsReleasedAfterItEnds) {
  TESSEL_NEED_FIXTURES();
  ScratchDir dir;
  const fs::path src = test::copy_fixture_table(dir, "DATA1");
  TestEngine caller;  // the caller's instance keeps its switches
  ASSERT_EQ(code4safety(caller, 1), 1);
  test::spy::EngineSpy spy;
  copy_structure(et(caller_name(src)), et(caller_name(dir / "NEW.DBF")));
  EXPECT_EQ(code4safety(caller, 1), 1);
  const auto calls = spy.only({"code4initP", "code4safety", "d4open", "d4fieldInfo", "d4index", "i4tagInfo", "d4create",
                               "code4close", "code4initUndoP", "u4freeDefault"});
  std::vector<std::string> names;
  for (const std::string& c : calls) names.push_back(c.substr(0, c.find(' ')));
  std::vector<std::string> expected = {"code4initP", "code4safety", "d4open", "d4fieldInfo", "d4index"};
  if (test::engine_has_index()) expected.push_back("i4tagInfo");
  expected.insert(expected.end(), {"d4open", "d4create", "code4close", "code4initUndoP"});
  if (test::engine_has_index()) expected.push_back("u4freeDefault");  // the tags first
  expected.push_back("u4freeDefault");
  EXPECT_EQ(names, expected);
  const std::string safety = spy.only({"code4safety"}).at(0);
  EXPECT_EQ(safety.substr(safety.find(',')), ",0");
}

// ---- append_from and append_record ---------------------------------------------------------------

const std::vector<TesselFieldInfo> kNameAge = {{"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}};

TEST(AppendFromTest, EveryRecordIncludingDeletedOnesInNaturalOrder) {
  ScratchDir dir;
  const fs::path src = dir / "SRC.DBF", dst = dir / "DST.DBF";
  test::make_table(src, kNameAge, {{{"ann", "30"}}, {{"bob", "41"}, true}, {{"cy", "7"}}});
  test::make_table(dst, kNameAge, {});
  EXPECT_TRUE(append_from(et(caller_name(src)), et(caller_name(dst))));
  EXPECT_EQ(records_of(dst), undeleted(records_of(src)));
  EXPECT_EQ(count_of(dst), 3);

  // A target that already has records gets the new ones after them.
  EXPECT_TRUE(append_from(et(caller_name(src)), et(caller_name(dst))));
  EXPECT_EQ(count_of(dst), 6);
}

TEST(AppendFromTest, EmptySourceAppendsNothingAndSucceeds) {
  ScratchDir dir;
  const fs::path src = dir / "SRC.DBF", dst = dir / "DST.DBF";
  test::make_table(src, kNameAge, {});
  test::make_table(dst, kNameAge, {{{"old", "1"}}});
  EXPECT_TRUE(append_from(et(caller_name(src)), et(caller_name(dst))));
  EXPECT_EQ(count_of(dst), 1);
}

TEST(AppendFromTest, TableThatDoesNotOpenGivesFalseAndAppendsNothing) {
  ScratchDir dir;
  const fs::path src = dir / "SRC.DBF", dst = dir / "DST.DBF";
  test::make_table(src, kNameAge, {{{"ann", "30"}}});
  test::make_table(dst, kNameAge, {});
  const std::string missing = caller_name(dir / "NOSUCH.DBF");
  {
    RecordingDialog dialog;
    EXPECT_FALSE(append_from(et(missing), et(caller_name(dst))));
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(append_from(et(caller_name(src)), et(missing)));
    EXPECT_EQ(dialog.shown.size(), 2u);
  }
  EXPECT_EQ(count_of(dst), 0);
  EXPECT_FALSE(fs::exists(dir / "NOSUCH.DBF"));
  // A table appended to itself: the second open of one instance fails, so the walk, which would
  // never reach an end, does not start.
  test::spy::EngineSpy spy;
  EXPECT_FALSE(append_from(et(caller_name(src)), et(caller_name(src))));
  EXPECT_EQ(spy.count("d4append"), 0u);
  EXPECT_EQ(count_of(src), 1);
  EXPECT_EQ(spy.count("code4initP"), spy.count("code4initUndoP"));
}

int g_appends = 0;
int32_t TESSEL_CALL failing_second_append(TesselTable t) {
  return ++g_appends == 2 ? TESSEL_XB_E_WRITE : engine::module_api().d4append(t);
}

TEST(AppendFromTest, FailedAppendGivesFalseAndTheWalkGoesOn) {
  ScratchDir dir;
  const fs::path src = dir / "SRC.DBF", dst = dir / "DST.DBF";
  test::make_table(src, kNameAge, {{{"ann", "30"}}, {{"bob", "41"}}, {{"cy", "7"}}});
  test::make_table(dst, kNameAge, {});
  engine::Api a = engine::module_api();
  a.d4append = failing_second_append;
  const engine::Api old = engine::install(a);
  g_appends = 0;
  const bool ok = append_from(et(caller_name(src)), et(caller_name(dst)));
  engine::install(old);
  EXPECT_FALSE(ok);
  EXPECT_EQ(g_appends, 3);
  const auto got = records_of(dst);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][1].substr(0, 3), "ann");
  EXPECT_EQ(got[1][1].substr(0, 2), "cy");
}

TEST(AppendRecordTest, ValuesLandByPositionNotByName) {
  ScratchDir dir;
  const fs::path src = dir / "SRC.DBF", dst = dir / "DST.DBF";
  test::make_table(src, {{"A", 'C', 5, 0, 0}, {"B", 'C', 5, 0, 0}}, {{{"one", "two"}}, {{"x", "y"}}});
  test::make_table(dst, {{"B", 'C', 5, 0, 0}, {"A", 'C', 5, 0, 0}, {"C", 'C', 5, 0, 0}}, {{{"pre", "set", "here"}}});
  TestEngine e;
  const TesselTable s = d4open(e, caller_name(src).c_str());
  const TesselTable d = d4open(e, caller_name(dst).c_str());
  ASSERT_EQ(d4go(s, 2), 0);
  EXPECT_EQ(append_record(s, d), 0);
  // Target field B got the source's field A; C, beyond the source's fields, stays blank.
  EXPECT_EQ(test::text_of(d, 1), "x");
  EXPECT_EQ(test::text_of(d, 2), "y");
  EXPECT_EQ(test::text_of(d, 3), "");
  EXPECT_EQ(d4recNo(d), 2);  // on the appended record
  EXPECT_EQ(d4recNo(s), 2);  // the source has not moved
  EXPECT_EQ(d4recCountDo(d), 2);
}

TEST(AppendRecordTest, NoTargetFieldsGivesTheCountAndAppendsNothing) {
  test::spy::EngineSpy spy;
  EXPECT_EQ(append_record(0, 0), -1);  // the engine's count for no table
  EXPECT_EQ(spy.count("d4appendStart"), 0u);
  EXPECT_EQ(spy.count("d4append"), 0u);
}

TEST(AppendRecordTest, EveryFieldKindAndBinaryMemosCopyExactly) {
  TESSEL_NEED_FIXTURES();
  // allTypes: C, N, F, D, T, L, M, I, B, Y, G, binary C and M, a nullable N, a deleted record;
  // FOXUSER: binary memo data with zero bytes; DATA1 and EXAMPLE: text memos.
  for (const char* table : {"allTypes", "FOXUSER", "DATA1", "EXAMPLE"}) {
    ScratchDir dir;
    const fs::path src = test::copy_fixture_table(dir, table);
    const fs::path copy = dir / "COPY.DBF";
    copy_structure(et(caller_name(src)), et(caller_name(copy)));
    EXPECT_TRUE(append_from(et(caller_name(src)), et(caller_name(copy)))) << table;
    const auto from = records_of(src);
    ASSERT_FALSE(from.empty()) << table;
    EXPECT_EQ(records_of(copy), undeleted(from)) << table;
  }
}

// ---- copy_table ------------------------------------------------------------------------------------

TEST(CopyTableTest, StructureTagsAndRecords) {
  TESSEL_NEED_FIXTURES();
  for (const char* table : {"DATA1", "EXAMPLE", "DBF", "STUDENT"}) {
    ScratchDir dir;
    const fs::path src = test::copy_fixture_table(dir, table);
    const fs::path copy = dir / "COPY.DBF";
    copy_table(et(caller_name(src)), et(caller_name(copy)));
    EXPECT_EQ(fields_of(copy), fields_of(src)) << table;
    EXPECT_EQ(records_of(copy), undeleted(records_of(src))) << table;
    if (test::engine_has_index()) {
      EXPECT_EQ(tags_of(copy), tags_of(src)) << table;
    }
  }
}

TEST(CopyTableTest, CopiedTagsFindTheCopiedRecords) {
  TESSEL_NEED_FIXTURES();
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const fs::path src = test::copy_fixture_table(dir, "STUDENT");
  const fs::path copy = dir / "COPY.DBF";
  copy_table(et(caller_name(src)), et(caller_name(copy)));
  Opened s(src), c(copy);
  for (const char* tag : {"STU_AGE", "STU_ID", "STU_NAME"}) {
    ASSERT_EQ(d4tagSelectP(s.t, d4tag(s.t, tag)), 0);
    ASSERT_EQ(d4tagSelectP(c.t, d4tag(c.t, tag)), 0);
    std::vector<int32_t> in_src, in_copy;
    for (int32_t code = d4top(s.t); code == 0; code = d4skip(s.t, 1)) in_src.push_back(d4recNo(s.t));
    for (int32_t code = d4top(c.t); code == 0; code = d4skip(c.t, 1)) in_copy.push_back(d4recNo(c.t));
    EXPECT_EQ(in_copy, in_src) << tag;
  }
}

// Each tag's records in tag order, by record number.
std::map<std::string, std::vector<int32_t>> tag_orders(const fs::path& p) {
  std::map<std::string, std::vector<int32_t>> out;
  for (const TagDesc& d : tags_of(p)) {
    Opened o(p);
    const std::string& name = std::get<0>(d);
    EXPECT_EQ(d4tagSelectP(o.t, d4tag(o.t, name.c_str())), 0) << name;
    std::vector<int32_t>& order = out[name];
    for (int32_t code = d4top(o.t); code == 0; code = d4skip(o.t, 1)) order.push_back(d4recNo(o.t));
  }
  return out;
}

// A table with tags of every kind: plain, unique, descending, filtered (on the deletion mark,
// which the copy clears) and on an expression; equal keys, deleted records and a memo.
fs::path tagged_source(const fs::path& dir) {
  const fs::path src = dir / "SRC.DBF";
  const TesselTagInfo tags[] = {{"NAME", "NAME", nullptr, 0, 0},
                                {"ONEAGE", "AGE", nullptr, 1, 0},
                                {"DOWN", "UPPER(NAME)+STR(AGE,3)", nullptr, 0, 1},
                                {"LIVE", "AGE", ".NOT.DELETED()", 0, 0},
                                {"NOTED", "NAME", "AGE > 20", 0, 1},
                                {nullptr, nullptr, nullptr, 0, 0}};
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(
        {{i % 3 ? "ann" : "Bob" + std::to_string(i % 7), std::to_string((i * 37) % 50), "note " + std::to_string(i)},
         i % 4 == 1});
  test::make_table(src, {{"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}, {"NOTE", 'M', 10, 0, 0}}, rows, tags);
  return src;
}

// The copy's tags, built once after its records, hold what tags kept up to date record by
// record hold: CopyStru and cbAppendFrom as two calls make the reference.
TEST(CopyTableTest, TagsBuiltAfterTheRecordsEqualTagsKeptRecordByRecord) {
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const fs::path src = tagged_source(dir.path()), copy = dir / "COPY.DBF", reference = dir / "REF.DBF";
  copy_table(et(caller_name(src)), et(caller_name(copy)));
  ASSERT_TRUE(copy_structure(et(caller_name(src)), et(caller_name(reference))));
  append_from(et(caller_name(src)), et(caller_name(reference)));
  EXPECT_EQ(records_of(copy), records_of(reference));
  EXPECT_EQ(records_of(copy), undeleted(records_of(src)));
  EXPECT_EQ(tags_of(copy), tags_of(src));
  const auto orders = tag_orders(copy);
  EXPECT_EQ(orders.size(), 5u);
  EXPECT_EQ(orders, tag_orders(reference));
  // The copy is a table like any other: its tags take new records.
  Opened o(copy);
  ASSERT_EQ(d4tagSelectP(o.t, d4tag(o.t, "NAME")), 0);
  test::append_rows(o.t, {{{"zed", "99", "late"}}});
  EXPECT_EQ(d4seek(o.t, "zed"), 0);
  EXPECT_EQ(d4recNo(o.t), 41);
}

// Refuses every open for this instance alone (access mode 2), as when another user has the new
// table open.
std::map<TesselEngine, int32_t> g_modes;
int g_refused = 0;
int32_t TESSEL_CALL noting_access_mode(TesselEngine e, int32_t v) {
  g_modes[e] = v;
  return engine::module_api().code4accessMode(e, v);
}
TesselTable TESSEL_CALL refusing_exclusive_open(TesselEngine e, const char* name) {
  if (g_modes[e] == 2) {
    ++g_refused;
    engine::module_api().code4errorCode(e, TESSEL_XB_EXCLUSIVE);
    return 0;
  }
  return engine::module_api().d4open(e, name);
}

TEST(CopyTableTest, NewTableThatCannotBeHeldAloneIsFilledAsAppendFromFillsIt) {
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const fs::path src = tagged_source(dir.path()), copy = dir / "COPY.DBF";
  engine::Api a = engine::module_api();
  a.code4accessMode = noting_access_mode;
  a.d4open = refusing_exclusive_open;
  g_modes.clear();
  g_refused = 0;
  const engine::Api old = engine::install(a);
  copy_table(et(caller_name(src)), et(caller_name(copy)));
  engine::install(old);
  EXPECT_EQ(g_refused, 1);
  EXPECT_EQ(records_of(copy), undeleted(records_of(src)));
  EXPECT_EQ(tags_of(copy), tags_of(src));
  const auto orders = tag_orders(copy);
  EXPECT_EQ(orders.size(), 5u);
  for (const auto& [tag, order] : orders) EXPECT_FALSE(order.empty()) << tag;
}

// ---- zap -------------------------------------------------------------------------------------------

TEST(ZapTest, TableWithTagsIsEmptiedAndStaysUsable) {
  ScratchDir dir;
  const fs::path path = dir / "TEN.DBF";
  const TesselTagInfo tags[] = {
      {"NAME", "NAME", nullptr, 0, 0}, {"AGE", "AGE", ".NOT.DELETED()", 0, 1}, {nullptr, nullptr, nullptr, 0, 0}};
  std::vector<Row> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({{"n" + std::to_string(i), std::to_string(i)}, i % 3 == 0});
  test::make_table(path, kNameAge, rows, tags);
  const auto tags_before = tags_of(path);
  EXPECT_TRUE(zap(et(caller_name(path))));
  EXPECT_EQ(count_of(path), 0);
  EXPECT_EQ(tags_of(path), tags_before);
  {
    Opened o(path);
    EXPECT_EQ(d4top(o.t), TESSEL_XB_EOF);
    if (test::engine_has_index()) {
      ASSERT_EQ(d4tagSelectP(o.t, d4tag(o.t, "NAME")), 0);
      EXPECT_EQ(d4top(o.t), TESSEL_XB_EOF);
      EXPECT_NE(d4seek(o.t, "n1"), 0);
      test::append_rows(o.t, {{{"new", "5"}}});
      EXPECT_EQ(d4seek(o.t, "new"), 0);
      EXPECT_EQ(d4recNo(o.t), 1);
    }
  }
  // An empty table empties again.
  EXPECT_TRUE(zap(et(caller_name(path))));
  EXPECT_EQ(count_of(path), 0);
}

TEST(ZapTest, NameThatDoesNotOpenGivesFalseWithoutAMessage) {
  ScratchDir dir;
  RecordingDialog dialog;
  test::spy::EngineSpy spy;
  const std::string name = "  " + caller_name(dir / "NOSUCH") + " ";
  EXPECT_FALSE(zap(et(name)));
  EXPECT_FALSE(zap(et("")));
  EXPECT_TRUE(dialog.shown.empty());
  // The name reaches the engine exactly as passed, and the instance is ended.
  const std::string open = spy.only({"d4open"}).at(0);
  EXPECT_EQ(open.substr(open.find(',')), ",\"" + name + "\"");
  EXPECT_EQ(spy.count("code4initP"), spy.count("code4initUndoP"));
  EXPECT_EQ(spy.count("d4zap"), 0u);
}

}  // namespace
}  // namespace tessel::dbfutils
