// Creating and completing production indexes: the switches set and put back in order, the calls
// made (a simulated index counts the tag additions exactly), and real indexes read back.
#include "DBFMaint/tags.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "CBase/nav_engine_spy.hpp"
#include "CBase/nav_tables.hpp"
#include "engine/engine.hpp"

namespace tessel::dbfmaint {
namespace {

namespace fs = std::filesystem;
using dbfutils::EngineText;
using test::caller_name;
using test::RecordingDialog;
using test::ScratchDir;
using test::TestEngine;
using Calls = std::vector<std::string>;

const std::vector<TesselFieldInfo> kFields = {{"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}};
const TesselTagInfo kEnd = {nullptr, nullptr, nullptr, 0, 0};

// The calls of `spy` reduced to their names, without the engine handle (the first argument) of
// the switch calls but with the value set.
Calls shape(const test::spy::EngineSpy& spy, std::initializer_list<const char*> names) {
  Calls out;
  for (const std::string& c : spy.only(names)) {
    const size_t comma = c.find(',');
    if (c.rfind("code4", 0) == 0 && comma != std::string::npos)
      out.push_back(c.substr(0, c.find(' ')) + " " + c.substr(comma + 1));
    else
      out.push_back(c.substr(0, c.find(' ')));
  }
  return out;
}

// Switch values unlike the ones the routines set, so that a value not put back shows.
struct CallerSwitches {
  int32_t auto_open = 1, safety = 1, access = 0, err_tag = 1;
};
void set_switches(TesselEngine e, const CallerSwitches& s) {
  code4autoOpen(e, s.auto_open);
  code4safety(e, s.safety);
  code4accessMode(e, s.access);
  code4errTagName(e, s.err_tag);
}
CallerSwitches read_switches(TesselEngine e) {
  CallerSwitches s;
  s.auto_open = code4autoOpen(e, 7);
  code4autoOpen(e, s.auto_open);
  s.safety = code4safety(e, 7);
  code4safety(e, s.safety);
  s.access = code4accessMode(e, 2);  // the switch takes only 0, 1 and 2
  code4accessMode(e, s.access);
  s.err_tag = code4errTagName(e, 7);
  code4errTagName(e, s.err_tag);
  return s;
}
bool operator==(const CallerSwitches& a, const CallerSwitches& b) {
  return a.auto_open == b.auto_open && a.safety == b.safety && a.access == b.access && a.err_tag == b.err_tag;
}

// ---- a simulated production index: tag names, and a log of the tag additions --------------------

constexpr TesselIndex kIndex = 42;
std::set<std::string> g_tags;
std::vector<const TesselTagInfo*> g_added;  // the list each addition was given

TesselIndex TESSEL_CALL fake_index(TesselTable t, const char*) { return t ? kIndex : 0; }
TesselTag TESSEL_CALL fake_tag(TesselIndex i, const char* name) {
  return i == kIndex && name && g_tags.count(name) ? 1 : 0;
}
int32_t TESSEL_CALL fake_tag_add(TesselIndex i, const TesselTagInfo* list) {
  if (i != kIndex) return TESSEL_XB_E_HANDLE;
  g_added.push_back(list);
  for (const TesselTagInfo* p = list; p->name; ++p) g_tags.insert(p->name);
  return 0;
}

class SimulatedIndex {
 public:
  explicit SimulatedIndex(std::set<std::string> tags) {
    g_tags = std::move(tags);
    g_added.clear();
    engine::Api a = engine::module_api();
    a.d4index = fake_index;
    a.i4tag = fake_tag;
    a.i4tagAdd = fake_tag_add;
    old_ = engine::install(a);
  }
  ~SimulatedIndex() { engine::install(old_); }
  SimulatedIndex(const SimulatedIndex&) = delete;
  SimulatedIndex& operator=(const SimulatedIndex&) = delete;

 private:
  engine::Api old_{};
};

struct Table {
  ScratchDir dir;
  fs::path path = dir / "TAGS.DBF";
  Table() { test::make_table(path, kFields, {{{"ann", "30"}}, {{"bob", "41"}, true}, {{"cy", "7"}}}); }
  EngineText name() const { return EngineText(name_); }
  std::string name_ = caller_name(path);
};

// ---- check_for_tag ------------------------------------------------------------------------------

TEST(CheckForTagTest, OneAdditionOfTheWholeListPerMissingTag) {
  const TesselTagInfo list[] = {
      {"T1", "NAME", nullptr, 0, 0}, {"T2", "AGE", nullptr, 0, 0}, {"T3", "NAME+STR(AGE)", nullptr, 0, 0}, kEnd};
  struct Case {
    std::set<std::string> present;
    size_t additions;
  };
  const Case cases[] = {
      {{"T1", "T2", "T3"}, 0},  // every tag exists: nothing is added
      {{"T1", "T3"}, 1},        // the second is missing
      {{"T2"}, 1},              // T1 missing: its addition brings T3 along, so T3 is found
      {{}, 1},
      {{"OTHER"}, 1},
  };
  for (const Case& c : cases) {
    Table t;
    TestEngine e;
    SimulatedIndex index(c.present);
    test::spy::EngineSpy spy;
    check_for_tag(e, t.name(), list);
    EXPECT_EQ(g_added.size(), c.additions);
    for (const TesselTagInfo* given : g_added) EXPECT_EQ(given, list) << "the complete list, from its first record";
    EXPECT_EQ(spy.count("i4tag"), 3u) << "one lookup per record of the list";
    EXPECT_EQ(spy.count("d4close"), 1u);
  }
}

int g_add_calls = 0;
int32_t TESSEL_CALL add_nothing(TesselIndex, const TesselTagInfo*) {
  ++g_add_calls;
  return 0;
}

TEST(CheckForTagTest, EachMissingTagAsksAgainWhenAnAdditionDidNotBringIt) {
  // An index whose tag addition adds nothing: every missing tag of the list makes its own call.
  const TesselTagInfo list[] = {
      {"T1", "NAME", nullptr, 0, 0}, {"T2", "AGE", nullptr, 0, 0}, {"T3", "NAME", nullptr, 0, 0}, kEnd};
  Table t;
  TestEngine e;
  SimulatedIndex index({"T2"});
  engine::Api a = engine::api();
  a.i4tagAdd = add_nothing;
  const engine::Api old = engine::install(a);
  g_add_calls = 0;
  check_for_tag(e, t.name(), list);
  engine::install(old);
  EXPECT_EQ(g_add_calls, 2);
}

TEST(CheckForTagTest, SwitchesSetAndPutBackInOrder) {
  Table t;
  TestEngine e;
  const CallerSwitches before;
  set_switches(e, before);
  const TesselTagInfo list[] = {{"T1", "NAME", nullptr, 0, 0}, kEnd};
  SimulatedIndex index({});
  test::spy::EngineSpy spy;
  check_for_tag(e, t.name(), list);
  EXPECT_EQ(shape(spy, {"code4safety", "code4accessMode", "code4errTagName", "d4open", "i4tagAdd", "d4close"}),
            (Calls{"code4safety 0", "code4accessMode 1", "code4errTagName 0", "d4open", "i4tagAdd", "d4close",
                   "code4safety 1", "code4accessMode 0", "code4errTagName 1"}));
  EXPECT_TRUE(read_switches(e) == before);
}

TEST(CheckForTagTest, EmptyOrNoListOpensAndClosesOnly) {
  const TesselTagInfo empty[] = {kEnd};
  for (const TesselTagInfo* list : {empty, static_cast<const TesselTagInfo*>(nullptr)}) {
    Table t;
    TestEngine e;
    SimulatedIndex index({});
    test::spy::EngineSpy spy;
    check_for_tag(e, t.name(), list);
    EXPECT_EQ(spy.count("d4open"), 1u);
    EXPECT_EQ(spy.count("d4close"), 1u);
    EXPECT_EQ(spy.count("d4index") + spy.count("i4tag") + spy.count("i4tagAdd"), 0u);
  }
}

// A missing table, for either routine: the message, none of the engine calls on the table, and
// the caller's switches as they were.
TEST(TagRoutinesTest, MissingTableShowsTheMessageAndPutsTheSwitchesBack) {
  struct Case {
    const char* routine;
    // Runs the routine; gives false when its result says it failed (check_for_tag gives none).
    std::function<bool(TesselEngine, const EngineText&, const TesselTagInfo*)> run;
    bool has_result;
    std::vector<const char*> not_called;
  };
  const Case cases[] = {
      {"check_for_tag",
       [](TesselEngine e, const EngineText& n, const TesselTagInfo* l) {
         check_for_tag(e, n, l);
         return false;
       },
       false,
       {"d4open", "d4index", "i4tagAdd"}},
      {"create_index",
       [](TesselEngine e, const EngineText& n, const TesselTagInfo* l) { return create_index(e, n, l); },
       true,
       {"i4create"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    ScratchDir dir;
    TestEngine e;
    const CallerSwitches before;
    set_switches(e, before);
    const TesselTagInfo list[] = {{"T1", "NAME", nullptr, 0, 0}, kEnd};
    RecordingDialog dialog;
    test::spy::EngineSpy spy;
    const std::string name = caller_name(dir / "NOSUCH.DBF");
    const bool result = c.run(e, EngineText(name), list);
    if (c.has_result) {
      EXPECT_FALSE(result);
    }
    EXPECT_EQ(dialog.shown, Calls{"Table called " + name + " does not exists"});
    size_t calls = 0;
    for (const char* routine : c.not_called) calls += spy.count(routine);
    EXPECT_EQ(calls, 0u);
    EXPECT_TRUE(read_switches(e) == before);
  }
}

// ---- create_index --------------------------------------------------------------------------------

TEST(CreateIndexTest, SwitchesSetAndPutBackInOrder) {
  Table t;
  TestEngine e;
  const CallerSwitches before;
  set_switches(e, before);
  const TesselTagInfo list[] = {{"T1", "NAME", nullptr, 0, 0}, {"T2", "AGE", nullptr, 0, 0}, kEnd};
  test::spy::EngineSpy spy;
  EXPECT_TRUE(create_index(e, t.name(), list));
  EXPECT_EQ(shape(spy, {"code4autoOpen", "code4safety", "code4accessMode", "d4open", "i4create", "d4close"}),
            (Calls{"code4autoOpen 0", "code4safety 0", "code4accessMode 1", "d4open", "i4create", "d4close",
                   "code4autoOpen 1", "code4safety 1", "code4accessMode 0"}));
  const std::string create = spy.only({"i4create"}).at(0);
  EXPECT_EQ(create.substr(create.find(',')), ",null,ptr") << "no index name, the caller's list";
  EXPECT_TRUE(read_switches(e) == before);
}

// ---- real indexes --------------------------------------------------------------------------------

std::vector<std::string> tag_names(const fs::path& p) {
  TestEngine e;
  const TesselTable t = d4open(e, caller_name(p).c_str());
  std::vector<std::string> out;
  TesselTagInfo* info = i4tagInfo(d4index(t, nullptr));
  for (const TesselTagInfo* g = info; g && g->name; ++g) out.emplace_back(g->name);
  u4freeDefault(info);
  return out;
}

TEST(RealIndexTest, CreateIndexMakesTheProductionIndexWithBothTags) {
  TESSEL_NEEDS_INDEX();
  Table t;
  TestEngine e;
  const TesselTagInfo list[] = {{"BYNAME", "NAME", nullptr, 0, 0}, {"BYAGE", "AGE", ".NOT.DELETED()", 0, 1}, kEnd};
  EXPECT_TRUE(create_index(e, t.name(), list));
  EXPECT_EQ(tag_names(t.path), (std::vector<std::string>{"BYAGE", "BYNAME"}));
  // A later open finds the index by itself and its tags order the records.
  TestEngine r;
  const TesselTable tt = d4open(r, t.name_.c_str());
  ASSERT_EQ(d4tagSelectP(tt, d4tag(tt, "BYNAME")), 0);
  EXPECT_EQ(d4seek(tt, "cy"), 0);
  EXPECT_EQ(d4recNo(tt), 3);
}

TEST(RealIndexTest, CreateIndexReplacesAnExistingIndex) {
  TESSEL_NEED_FIXTURES();
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const fs::path path = test::copy_fixture_table(dir, "STUDENT");  // STU_AGE STU_ID STU_NAME
  TestEngine e;
  const TesselTagInfo list[] = {{"BYFIRST", "F_NAME", nullptr, 0, 0}, {"BYAGE", "AGE", nullptr, 0, 1}, kEnd};
  EXPECT_TRUE(create_index(e, EngineText(caller_name(path)), list));
  EXPECT_EQ(tag_names(path), (std::vector<std::string>{"BYAGE", "BYFIRST"}));
  // No list at all: the engine's answer, no crash; the table opened, so the result is true.
  EXPECT_TRUE(create_index(e, EngineText(caller_name(path)), nullptr));
}

TEST(RealIndexTest, CheckForTagAddsExactlyTheMissingTags) {
  TESSEL_NEED_FIXTURES();
  TESSEL_NEEDS_INDEX();
  ScratchDir dir;
  const fs::path path = test::copy_fixture_table(dir, "STUDENT");  // STU_AGE STU_ID STU_NAME
  const TesselTagInfo list[] = {{"STU_AGE", "AGE", nullptr, 0, 0},
                                {"STU_FIRST", "F_NAME", nullptr, 0, 0},
                                {"STU_NAME", "L_NAME", nullptr, 0, 0},
                                kEnd};
  TestEngine e;
  {
    test::spy::EngineSpy spy;
    check_for_tag(e, EngineText(caller_name(path)), list);
    EXPECT_EQ(spy.count("i4tagAdd"), 1u);
  }
  const auto names = tag_names(path);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"STU_AGE", "STU_FIRST", "STU_ID", "STU_NAME"}));
  {
    test::spy::EngineSpy spy;  // complete now: nothing more is added
    check_for_tag(e, EngineText(caller_name(path)), list);
    EXPECT_EQ(spy.count("i4tagAdd"), 0u);
  }
}

}  // namespace
}  // namespace tessel::dbfmaint
