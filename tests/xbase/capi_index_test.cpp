// Indexes through the C interface, as hosts and the library's table routines use them: the
// fixtures' production indexes opened with their tables, tag order and seeks against what an
// independent reader recorded; tables made with tags kept right through appends, changes,
// deletions, recalls, packs and zaps (checked against a model); tag addition, tag
// descriptions, replacing an index, the codes, and stale or foreign handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb {
namespace {

using nlohmann::json;

// ---- walking and seeking through the C interface ---------------------------------------------

struct Walk {
  std::vector<int32_t> records;
  int32_t end = 0;  // the code that ended the walk
};

// Every record in the selected order from d4top on, and the code that ended it.
Walk walk(TesselTable t) {
  Walk w;
  int32_t c = capi::d4top(t);
  while (c == 0 && w.records.size() < 100000) {
    w.records.push_back(capi::d4recNo(t));
    c = capi::d4skip(t, 1);
  }
  w.end = c;
  return w;
}

// The same from d4bottom backwards, given back in forward order.
Walk walk_back(TesselTable t) {
  Walk w;
  int32_t c = capi::d4bottom(t);
  while (c == 0 && w.records.size() < 100000) {
    w.records.push_back(capi::d4recNo(t));
    c = capi::d4skip(t, -1);
  }
  w.end = c;
  std::reverse(w.records.begin(), w.records.end());
  return w;
}

int32_t select_tag(TesselTable t, const std::string& name) {
  TesselTag tag = capi::d4tag(t, name.c_str());
  if (!tag) return TESSEL_XB_E_NO_TAG;
  return capi::d4tagSelectP(t, tag);
}

// ---- the fixtures' production indexes ------------------------------------------------------

json load_oracle(const std::string& name) {
  std::ifstream in(tessel::test::fixtures_dir() / "oracle" / (name + ".json"));
  return json::parse(in);
}

std::string stem_of(const std::string& file) { return file.substr(0, file.rfind('.')); }

bool same_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Tables whose oracle records an index file of the table's own name.
std::vector<std::string> tables_with_own_index() {
  std::vector<std::string> out;
  for (const auto& f : tessel::test::oracle_files()) {
    json j = json::parse(std::ifstream(f));
    if (!j.contains("indexes") || !j["indexes"].is_array()) continue;
    for (const json& ix : j["indexes"])
      if (same_nocase(stem_of(ix["file"].get<std::string>()), stem_of(j["dbf_file"].get<std::string>())))
        out.push_back(f.stem().string());
  }
  std::sort(out.begin(), out.end());
  return tessel::test::fixture_params(out, "oracle");
}

// Copies the table's files (table, memo, own index) from the fixtures into dir.
std::string copy_fixture(const tessel::test::ScratchDir& dir, const std::string& dbf) {
  for (const auto& e : std::filesystem::directory_iterator(tessel::test::fixtures_dir())) {
    std::string n = e.path().filename().string();
    if (same_nocase(stem_of(n), stem_of(dbf)) && n.size() == dbf.size())
      test::write_file(dir / n, test::read_file(e.path()));
  }
  return (dir / dbf).string();
}

// Records whose entry in a tag the oracle found not to match the record now (a tag left out of
// date): "EXAMPLE.CDX tag ID: key c1033280 of record 4 does not match the record".
std::set<int32_t> stale_entries(const json& oracle, const std::string& tag) {
  std::set<int32_t> out;
  if (!oracle.contains("disagreements")) return out;
  const std::string head = "tag " + tag + ": key ";
  for (const json& d : oracle["disagreements"]["first"]) {
    const std::string text = d.get<std::string>();
    const size_t at = text.find(head);
    const size_t of = text.find(" of record ", at == std::string::npos ? 0 : at);
    if (at == std::string::npos || of == std::string::npos ||
        text.find("does not match the record") == std::string::npos)
      continue;
    out.insert(std::stoi(text.substr(of + 11)));
  }
  return out;
}

class FixtureIndexesThroughCapi : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureIndexesThroughCapi, TagsWalkAndSeekAsTheOracleRecords) {
  TESSEL_NEED_FIXTURES("oracle");
  json oracle = load_oracle(GetParam());
  const std::string dbf = oracle["dbf_file"];
  tessel::test::ScratchDir dir;
  std::string path = copy_fixture(dir, dbf);
  TesselEngine e = capi::code4initP();
  ASSERT_EQ(capi::code4autoOpen(e, 1), 1);
  TesselTable t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  const bool flagged = (std::stoi(oracle["header"]["byte28_hex"].get<std::string>(), nullptr, 16) & 1) != 0;
  const int32_t count = capi::d4recCountDo(t);
  TesselIndex index = capi::d4index(t, nullptr);
  json ix;
  for (const json& x : oracle["indexes"])
    if (same_nocase(stem_of(x["file"].get<std::string>()), stem_of(dbf))) ix = x;

  if (!flagged) {
    // Byte 28 says the table has no production index: the CDX beside it is not opened.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(capi::d4tag(t, ix["tags"][0]["name"].get<std::string>().c_str()), 0u);
    EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_TAG);
    EXPECT_EQ(capi::d4seek(t, "x"), TESSEL_XB_NOT_FOUND);
    EXPECT_EQ(capi::code4initUndoP(e), 0);
    return;
  }
  ASSERT_NE(index, 0u);
  EXPECT_EQ(capi::d4index(t, ""), index);
  EXPECT_EQ(capi::d4index(t, (stem_of(dbf) + ".cdx").c_str()), index);
  EXPECT_EQ(capi::d4index(t, "OTHER"), 0u);

  // The tag descriptions as stored.
  TesselTagInfo* info = capi::i4tagInfo(index);
  ASSERT_NE(info, nullptr);
  size_t n = 0;
  for (; info[n].name; ++n) {
    ASSERT_LT(n, ix["tags"].size());
    const json& jt = ix["tags"][n];
    EXPECT_EQ(info[n].name, jt["name"].get<std::string>());
    EXPECT_EQ(info[n].expression, jt["key_expr"].get<std::string>());
    EXPECT_EQ(info[n].filter, jt["for_expr"].get<std::string>());
    EXPECT_EQ(info[n].unique != 0, jt["unique"].get<bool>());
    EXPECT_EQ(info[n].descending != 0, jt["descending"].get<bool>());
  }
  EXPECT_EQ(n, ix["tags"].size());
  capi::u4freeDefault(info);

  for (const json& jt : ix["tags"]) {
    const std::string name = jt["name"];
    SCOPED_TRACE(name);
    const std::string type = jt["key_type"].get<std::string>();
    TesselTag tag = capi::i4tag(index, name.c_str());
    ASSERT_NE(tag, 0u);
    EXPECT_EQ(capi::d4tag(t, name.c_str()), tag);
    ASSERT_EQ(capi::d4tagSelectP(t, tag), 0);

    // Tag order: the stored order, backwards for a descending tag.
    std::vector<int32_t> order;
    std::vector<std::string> keys;  // the oracle's decoded key of each, in tag order
    for (const json& en : jt["entries"]) {
      order.push_back(en[1].get<int32_t>());
      keys.push_back(type == "N" ? std::to_string(en[2].get<double>()) : en[2].get<std::string>());
    }
    if (jt["descending"].get<bool>()) {
      std::reverse(order.begin(), order.end());
      std::reverse(keys.begin(), keys.end());
    }
    // An entry out of date stops a walk that reaches it: -57, at end of file.
    const std::set<int32_t> stale = stale_entries(oracle, name);
    auto first_stale = std::find_if(order.begin(), order.end(), [&](int32_t r) { return stale.count(r) > 0; });
    auto last_stale = std::find_if(order.rbegin(), order.rend(), [&](int32_t r) { return stale.count(r) > 0; });
    Walk fw = walk(t);
    EXPECT_EQ(fw.records, std::vector<int32_t>(order.begin(), first_stale));
    EXPECT_EQ(fw.end, stale.empty() ? TESSEL_XB_EOF : TESSEL_XB_E_INDEX_STALE);
    EXPECT_EQ(capi::d4eof(t), 1);
    EXPECT_EQ(capi::d4recNo(t), count + 1);
    Walk bw = walk_back(t);
    EXPECT_EQ(bw.records, std::vector<int32_t>(last_stale.base(), order.end()));
    EXPECT_EQ(bw.end, !stale.empty() ? TESSEL_XB_E_INDEX_STALE : order.empty() ? TESSEL_XB_EOF : TESSEL_XB_BOF);
    if (!order.empty() && stale.empty()) {
      EXPECT_EQ(capi::d4recNo(t), order.front());  // back past the first: on the first
      EXPECT_EQ(capi::d4bof(t), 1);
    }

    // A seek for every key lands on the first record in tag order with that key; seek-next
    // then visits the others with it and ends with TESSEL_XB_NOT_FOUND.
    for (size_t k = 0; k < order.size(); ++k) {
      const json& en = jt["entries"][jt["descending"].get<bool>() ? order.size() - 1 - k : k];
      std::vector<int32_t> matching;
      for (size_t m = 0; m < order.size(); ++m) {
        bool match = type == "C" ? keys[m].compare(0, keys[k].size(), keys[k]) == 0 : keys[m] == keys[k];
        if (match) matching.push_back(order[m]);
      }
      SCOPED_TRACE(keys[k]);
      // The seeks stop at an entry out of date as the walks do: that record is no match.
      matching.erase(std::find_if(matching.begin(), matching.end(), [&](int32_t r) { return stale.count(r) > 0; }),
                     matching.end());
      int32_t c;
      if (type == "N") {
        c = capi::d4seekDouble(t, en[2].get<double>());
      } else {
        c = capi::d4seek(t, keys[k].c_str());
      }
      if (matching.empty()) {
        EXPECT_EQ(c, TESSEL_XB_E_INDEX_STALE);
        EXPECT_EQ(capi::d4eof(t), 1);
        continue;
      }
      ASSERT_EQ(c, 0);
      EXPECT_EQ(capi::d4recNo(t), matching.front());
      std::vector<int32_t> seen = {capi::d4recNo(t)};
      for (;;) {
        c = type == "N" ? capi::d4seekNextDouble(t, en[2].get<double>()) : capi::d4seekNext(t, keys[k].c_str());
        if (c != 0 || seen.size() > order.size()) break;
        seen.push_back(capi::d4recNo(t));
      }
      // Past the last match the table goes to the next record in tag order, which is checked too.
      const auto last = std::find(order.begin(), order.end(), matching.back());
      const bool next_stale = last + 1 < order.end() && stale.count(*(last + 1)) > 0;
      EXPECT_EQ(c, next_stale ? TESSEL_XB_E_INDEX_STALE : TESSEL_XB_NOT_FOUND);
      EXPECT_EQ(seen, matching);
      if (type == "D") {
        // A date tag takes the day number too.
        ASSERT_EQ(capi::d4seekDouble(t, capi::date4long(keys[k].c_str())), 0);
        EXPECT_EQ(capi::d4recNo(t), matching.front());
      }
    }
  }
  // Record order again.
  ASSERT_EQ(capi::d4tagSelectP(t, 0), 0);
  Walk natural = walk(t);
  std::vector<int32_t> all(static_cast<size_t>(count));
  for (int32_t r = 0; r < count; ++r) all[static_cast<size_t>(r)] = r + 1;
  EXPECT_EQ(natural.records, all);
  EXPECT_EQ(capi::d4seek(t, "A"), TESSEL_XB_NOT_FOUND);
  EXPECT_EQ(capi::code4initUndoP(e), 0);
  // Walking and seeking changed nothing on disk.
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(test::read_file(f.path()), test::read_file(tessel::test::fixtures_dir() / f.path().filename()))
        << f.path();
}

INSTANTIATE_TEST_SUITE_P(Oracle, FixtureIndexesThroughCapi, ::testing::ValuesIn(tables_with_own_index()),
                         [](const auto& p) { return p.param; });

// ---- tables made with tags, against a model ------------------------------------------------

TesselFieldInfo kFields[] = {
    {"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}, {"BORN", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
TesselTagInfo kTags[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0},
                         {"AGE", "AGE", nullptr, 0, 1},
                         {"BORN", "BORN", "", 0, 0},
                         {"ADULT", "NAME", "AGE >= 18 .AND. .NOT. DELETED()", 0, 0},
                         {"UAGE", "AGE", nullptr, 1, 0},
                         {nullptr, nullptr, nullptr, 0, 0}};

struct Person {
  std::string name;  // as stored: blank-padded to 10
  int age = 0;
  std::string born;  // "YYYYMMDD" or 8 blanks
  bool deleted = false;
};

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What each tag's key is for a person (as bytes that sort as the tag sorts), and its filter.
struct TagModel {
  std::string name;
  bool descending, unique;
  std::string (*key)(const Person&);
  bool (*keep)(const Person&);
};

std::string number_key(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08d", v + 1000000);
  return b;
}

const TagModel kModels[] = {
    {"NAME", false, false, [](const Person& p) { return upper(p.name); }, [](const Person&) { return true; }},
    {"AGE", true, false, [](const Person& p) { return number_key(p.age); }, [](const Person&) { return true; }},
    {"BORN", false, false, [](const Person& p) { return p.born; }, [](const Person&) { return true; }},
    {"ADULT", false, false, [](const Person& p) { return p.name; },
     [](const Person& p) { return p.age >= 18 && !p.deleted; }},
    {"UAGE", false, true, [](const Person& p) { return number_key(p.age); }, [](const Person&) { return true; }},
};

std::vector<int32_t> expected_order(const std::vector<Person>& people, const TagModel& m) {
  std::vector<std::pair<std::string, int32_t>> entries;
  for (size_t i = 0; i < people.size(); ++i)
    if (m.keep(people[i])) entries.push_back({m.key(people[i]), static_cast<int32_t>(i + 1)});
  std::sort(entries.begin(), entries.end());
  if (m.unique)
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        entries.end());
  std::vector<int32_t> out;
  for (const auto& e : entries) out.push_back(e.second);
  if (m.descending) std::reverse(out.begin(), out.end());
  return out;
}

void expect_tags_match(TesselTable t, const std::vector<Person>& people, const std::string& when) {
  SCOPED_TRACE(when);
  for (const TagModel& m : kModels) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(select_tag(t, m.name), 0);
    Walk w = walk(t);
    EXPECT_EQ(w.records, expected_order(people, m));
    EXPECT_EQ(w.end, TESSEL_XB_EOF);
  }
  ASSERT_EQ(capi::d4tagSelectP(t, 0), 0);
}

Person random_person(std::mt19937& rng) {
  static const char* names[] = {"adam", "Bea", "carl", "Dora", "eve", "ADAM", "bea", "Zoe", "al", "Al"};
  Person p;
  p.name = pad(names[rng() % 10], 10);
  p.age = static_cast<int>(rng() % 40);
  if (rng() % 8 == 0) {
    p.born = "        ";
  } else {
    char b[9];
    std::snprintf(b, sizeof b, "%04u%02u%02u", 1950 + static_cast<unsigned>(rng() % 60),
                  1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
    p.born = b;
  }
  return p;
}

void store(TesselTable t, const Person& p) {
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "NAME"), p.name.c_str()), 0);
  ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "AGE"), p.age), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "BORN"), p.born.c_str()), 0);
}

class ModelTable : public ::testing::TestWithParam<int> {};  // the access mode

TEST_P(ModelTable, TagsStayRightThroughEveryChange) {
  tessel::test::ScratchDir dir;
  std::string path = (dir / "people").string();
  TesselEngine e = capi::code4initP();
  capi::code4accessMode(e, GetParam());
  TesselTable t = capi::d4create(e, path.c_str(), kFields, kTags);
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  std::vector<Person> people;
  std::mt19937 rng(7);
  expect_tags_match(t, people, "empty");
  EXPECT_EQ(select_tag(t, "NAME"), 0);
  EXPECT_EQ(capi::d4top(t), TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4bottom(t), TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4seek(t, "A"), TESSEL_XB_EOF);
  ASSERT_EQ(capi::d4tagSelectP(t, 0), 0);

  for (int step = 0; step < 240; ++step) {
    std::string what;
    unsigned op = people.size() < 5 ? 0 : static_cast<unsigned>(rng() % 20);
    if (op < 9) {
      what = "append";
      Person p = random_person(rng);
      ASSERT_EQ(capi::d4appendStart(t, 0), 0);
      store(t, p);
      ASSERT_EQ(capi::d4append(t), 0);
      people.push_back(p);
    } else if (op < 14) {
      what = "change";
      int32_t r = 1 + static_cast<int32_t>(rng() % people.size());
      Person p = random_person(rng);
      p.deleted = people[static_cast<size_t>(r - 1)].deleted;
      ASSERT_EQ(capi::d4go(t, r), 0);
      store(t, p);
      people[static_cast<size_t>(r - 1)] = p;
    } else if (op < 17) {
      int32_t r = 1 + static_cast<int32_t>(rng() % people.size());
      ASSERT_EQ(capi::d4go(t, r), 0);
      bool del = !people[static_cast<size_t>(r - 1)].deleted;
      what = del ? "delete" : "recall";
      ASSERT_EQ(del ? capi::d4delete(t) : capi::d4recall(t), 0);
      people[static_cast<size_t>(r - 1)].deleted = del;
    } else if (op < 19) {
      what = "pack";
      // Standing on a record whose number stays, so that a stale current-record buffer would
      // be filed under that number.
      int32_t kept =
          static_cast<int32_t>(std::count_if(people.begin(), people.end(), [](const Person& p) { return !p.deleted; }));
      ASSERT_EQ(capi::d4go(t, std::max(kept, 1)), 0);
      ASSERT_EQ(capi::d4pack(t), 0);
      people.erase(std::remove_if(people.begin(), people.end(), [](const Person& p) { return p.deleted; }),
                   people.end());
    } else {
      what = "zap";
      int32_t first = 1 + static_cast<int32_t>(rng() % people.size());
      int32_t last = first + static_cast<int32_t>(rng() % 4);
      ASSERT_EQ(capi::d4go(t, 1), 0);
      ASSERT_EQ(capi::d4zap(t, first, last), 0);
      people.erase(people.begin() + (first - 1),
                   people.begin() + std::min<int32_t>(last, static_cast<int32_t>(people.size())));
    }
    expect_tags_match(t, people, "step " + std::to_string(step) + " " + what);
    if (HasFailure()) return;  // one step's report, not every later one
  }
  ASSERT_GT(people.size(), 20u);

  // Seeks against the model: character prefixes, numbers on a descending tag, dates.
  ASSERT_EQ(select_tag(t, "NAME"), 0);
  std::vector<int32_t> by_name = expected_order(people, kModels[0]);
  for (std::string key : {"A", "AL", "ADAM", "B", "BEA ", "C", "CARLOS", "D", "E", "Q", "ZOE", "ZZ", ""}) {
    SCOPED_TRACE("seek " + key);
    auto it = std::find_if(by_name.begin(), by_name.end(), [&](int32_t r) {
      return upper(people[static_cast<size_t>(r - 1)].name).compare(0, key.size(), key) >= 0;
    });
    int32_t c = capi::d4seek(t, key.c_str());
    if (it == by_name.end()) {
      EXPECT_EQ(c, TESSEL_XB_EOF);
      EXPECT_EQ(capi::d4eof(t), 1);
      continue;
    }
    bool equal = upper(people[static_cast<size_t>(*it - 1)].name).compare(0, key.size(), key) == 0;
    EXPECT_EQ(c, equal ? 0 : TESSEL_XB_AFTER);
    EXPECT_EQ(capi::d4recNo(t), *it);
  }
  ASSERT_EQ(select_tag(t, "AGE"), 0);  // descending: equal ages in falling record order
  std::vector<int32_t> by_age = expected_order(people, kModels[1]);
  for (int age = -1; age <= 41; ++age) {
    SCOPED_TRACE("age " + std::to_string(age));
    auto it = std::find_if(by_age.begin(), by_age.end(),
                           [&](int32_t r) { return people[static_cast<size_t>(r - 1)].age <= age; });
    int32_t c = capi::d4seekDouble(t, age);
    if (it == by_age.end()) {
      EXPECT_EQ(c, TESSEL_XB_EOF);
      continue;
    }
    EXPECT_EQ(c, people[static_cast<size_t>(*it - 1)].age == age ? 0 : TESSEL_XB_AFTER);
    EXPECT_EQ(capi::d4recNo(t), *it);
  }
  ASSERT_EQ(select_tag(t, "BORN"), 0);
  for (const Person& p : people) {
    if (p.born == "        ") continue;
    std::vector<int32_t> order = expected_order(people, kModels[2]);
    auto it = std::find_if(order.begin(), order.end(),
                           [&](int32_t r) { return people[static_cast<size_t>(r - 1)].born == p.born; });
    ASSERT_EQ(capi::d4seek(t, p.born.c_str()), 0);
    EXPECT_EQ(capi::d4recNo(t), *it);
    ASSERT_EQ(capi::d4seekDouble(t, capi::date4long(p.born.c_str())), 0);
    EXPECT_EQ(capi::d4recNo(t), *it);
  }
  EXPECT_EQ(capi::d4seek(t, "2005-3-1"), TESSEL_XB_E_ARGUMENT);
  EXPECT_EQ(capi::d4seek(t, "20050230"), TESSEL_XB_E_ARGUMENT);

  // What reached the disk: the table opened again has the same tags in the same order.
  ASSERT_EQ(capi::d4close(t), 0);
  t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  expect_tags_match(t, people, "reopened");
  capi::code4initUndoP(e);
}

INSTANTIATE_TEST_SUITE_P(AccessModes, ModelTable, ::testing::Values(0, 1),
                         [](const auto& p) { return p.param == 0 ? std::string("Shared") : std::string("DenyWrite"); });

// ---- codes, handles, tag addition, replacing an index ---------------------------------------

// A small table of five people made through the C interface: (name, age) in record order.
TesselTable five(TesselEngine e, const std::string& path, const TesselTagInfo* tags) {
  TesselTable t = capi::d4create(e, path.c_str(), kFields, tags);
  if (!t) return 0;
  const std::pair<const char*, int> rows[] = {{"eve", 30}, {"Adam", 17}, {"carl", 30}, {"bea", 5}, {"Adam", 40}};
  for (const auto& [name, age] : rows) {
    capi::d4appendStart(t, 0);
    capi::f4assign(capi::d4field(t, "NAME"), name);
    capi::f4assignLong(capi::d4field(t, "AGE"), age);
    capi::f4assign(capi::d4field(t, "BORN"), "20050315");
    capi::d4append(t);
  }
  return t;
}

TEST(IndexCapi, SeekCodesAndPositions) {
  tessel::test::ScratchDir dir;
  TesselEngine e = capi::code4initP();
  TesselTable t = five(e, (dir / "five").string(), kTags);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(capi::d4seek(t, "Adam"), TESSEL_XB_NOT_FOUND);  // no tag selected: not moved
  EXPECT_EQ(capi::d4recNo(t), 5);
  ASSERT_EQ(select_tag(t, "NAME"), 0);  // UPPER(NAME): ADAM ADAM BEA CARL EVE
  EXPECT_EQ(capi::d4recNo(t), 5);       // selecting does not move
  EXPECT_EQ(capi::d4seek(t, "ADAM"), 0);
  EXPECT_EQ(capi::d4recNo(t), 2);
  EXPECT_EQ(capi::d4seekNext(t, "ADAM"), 0);
  EXPECT_EQ(capi::d4recNo(t), 5);
  EXPECT_EQ(capi::d4seekNext(t, "ADAM"), TESSEL_XB_NOT_FOUND);  // past the last: on BEA
  EXPECT_EQ(capi::d4recNo(t), 4);
  EXPECT_EQ(capi::d4seekNext(t, "CARL"), 0);  // not on a CARL: a seek
  EXPECT_EQ(capi::d4recNo(t), 3);
  EXPECT_EQ(capi::d4seekNext(t, "EVE"), 0);
  EXPECT_EQ(capi::d4seekNext(t, "EVE"), TESSEL_XB_NOT_FOUND);  // nothing after: at end of file
  EXPECT_EQ(capi::d4eof(t), 1);
  EXPECT_EQ(capi::d4seek(t, "adam"), TESSEL_XB_EOF);    // no change of case: "a" sorts after "EVE"
  EXPECT_EQ(capi::d4seek(t, "Adam"), TESSEL_XB_AFTER);  // "Ad" > "AD": on BEA
  EXPECT_EQ(capi::d4recNo(t), 4);
  EXPECT_EQ(capi::d4seek(t, "D"), TESSEL_XB_AFTER);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4seek(t, "F"), TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4eof(t), 1);
  EXPECT_EQ(capi::d4recNo(t), 6);
  EXPECT_EQ(capi::d4skip(t, -1), 0);  // back from the end: the last in tag order
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4seekDouble(t, 1), TESSEL_XB_E_ARGUMENT);  // a character tag
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_ARGUMENT);

  ASSERT_EQ(select_tag(t, "AGE"), 0);  // descending: 40 30(3) 30(1) 17 5
  EXPECT_EQ(capi::d4seekDouble(t, 30), 0);
  EXPECT_EQ(capi::d4recNo(t), 3);
  EXPECT_EQ(capi::d4seekNextDouble(t, 30), 0);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4seekNextDouble(t, 30), TESSEL_XB_NOT_FOUND);
  EXPECT_EQ(capi::d4recNo(t), 2);
  EXPECT_EQ(capi::d4seek(t, "17"), 0);  // a numeric tag takes a number in text too
  EXPECT_EQ(capi::d4recNo(t), 2);
  EXPECT_EQ(capi::d4seekDouble(t, 20), TESSEL_XB_AFTER);  // the next in this order is 17
  EXPECT_EQ(capi::d4recNo(t), 2);
  EXPECT_EQ(capi::d4seekDouble(t, 1), TESSEL_XB_EOF);

  ASSERT_EQ(select_tag(t, "BORN"), 0);
  EXPECT_EQ(capi::d4seek(t, "20050315"), 0);
  EXPECT_EQ(capi::d4recNo(t), 1);
  EXPECT_EQ(capi::d4seekDouble(t, capi::date4long("20050315")), 0);
  EXPECT_EQ(capi::d4seekDouble(t, capi::date4long("20050315") + 0.5), TESSEL_XB_EOF);  // a fraction: no such day
  EXPECT_EQ(capi::d4seek(t, "20050314"), TESSEL_XB_AFTER);
  EXPECT_EQ(capi::d4seek(t, "        "), TESSEL_XB_AFTER);  // the blank date sorts first

  // A FOR filter leaves records out; skipping from one of them goes to the next in tag order.
  ASSERT_EQ(select_tag(t, "ADULT"), 0);  // NAME FOR AGE >= 18: Adam(5) carl(3) eve(1)
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{5, 3, 1}));
  ASSERT_EQ(capi::d4go(t, 4), 0);  // bea, 5: not in the tag, would sort between Adam and carl
  EXPECT_EQ(capi::d4skip(t, 1), 0);
  EXPECT_EQ(capi::d4recNo(t), 3);
  ASSERT_EQ(capi::d4go(t, 4), 0);
  EXPECT_EQ(capi::d4skip(t, -1), 0);
  EXPECT_EQ(capi::d4recNo(t), 5);
  EXPECT_EQ(capi::d4skip(t, 0), 0);
  EXPECT_EQ(capi::d4recNo(t), 5);
  EXPECT_EQ(capi::d4skip(t, 5), TESSEL_XB_EOF);
  EXPECT_EQ(capi::d4skip(t, -5), TESSEL_XB_BOF);
  EXPECT_EQ(capi::d4recNo(t), 5);

  // A changed record moves in the tag when it is written, and the next skip goes on from
  // where it now is.
  ASSERT_EQ(select_tag(t, "NAME"), 0);
  ASSERT_EQ(capi::d4seek(t, "BEA"), 0);
  ASSERT_EQ(capi::f4assign(capi::d4field(t, "NAME"), "Zed"), 0);
  EXPECT_EQ(capi::d4skip(t, -1), 0);
  EXPECT_EQ(capi::d4recNo(t), 1);  // ZED is last now: back from it is EVE
  EXPECT_EQ(capi::d4skip(t, 1), 0);
  EXPECT_EQ(capi::d4recNo(t), 4);
  EXPECT_EQ(capi::d4skip(t, 1), TESSEL_XB_EOF);
  capi::code4initUndoP(e);
}

TEST(IndexCapi, TagsByNameHandlesAndCodes) {
  tessel::test::ScratchDir dir;
  TesselEngine e = capi::code4initP();
  TesselTable t = five(e, (dir / "five").string(), kTags);
  ASSERT_NE(t, 0u);
  TesselIndex ix = capi::d4index(t, nullptr);
  ASSERT_NE(ix, 0u);
  TesselTag name = capi::d4tag(t, "name");  // any case
  ASSERT_NE(name, 0u);
  EXPECT_EQ(capi::i4tag(ix, "NAME"), name);
  // A missing tag: an error with tag-name reporting on, silence with it off.
  EXPECT_EQ(capi::d4tag(t, "NOSUCH"), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_TAG);
  EXPECT_EQ(capi::i4tag(ix, "NOSUCH"), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_TAG);
  EXPECT_EQ(capi::code4errTagName(e, 0), 1);
  EXPECT_EQ(capi::d4tag(t, "NOSUCH"), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), 0);
  EXPECT_EQ(capi::i4tag(ix, nullptr), 0u);
  EXPECT_EQ(capi::d4tag(t, ""), 0u);
  // A missing tag passed on untested selects record order.
  ASSERT_EQ(select_tag(t, "AGE"), 0);
  EXPECT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, "NOSUCH")), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // A tag of another table, and handles that went stale with their table.
  TesselTable other = five(e, (dir / "other").string(), kTags);
  ASSERT_NE(other, 0u);
  TesselTag foreign = capi::d4tag(other, "NAME");
  ASSERT_NE(foreign, 0u);
  EXPECT_NE(foreign, name);
  EXPECT_EQ(capi::d4tagSelectP(t, foreign), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4tagSelectP(t, ix), TESSEL_XB_E_HANDLE);  // an index is not a tag
  TesselIndex other_ix = capi::d4index(other, "");
  ASSERT_EQ(capi::d4close(other), 0);
  EXPECT_EQ(capi::i4tag(other_ix, "NAME"), 0u);
  EXPECT_EQ(capi::i4tagAdd(other_ix, kTags), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::i4tagInfo(other_ix), nullptr);
  EXPECT_EQ(capi::d4tagSelectP(t, foreign), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::i4tag(0, "NAME"), 0u);
  EXPECT_EQ(capi::d4seek(0, "x"), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4index(0, nullptr), 0u);

  // A table without an index.
  TesselTable plain = five(e, (dir / "plain").string(), nullptr);
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(capi::d4index(plain, nullptr), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), 0);
  EXPECT_EQ(capi::d4tagSelectP(plain, 0), 0);
  EXPECT_EQ(capi::d4tagSelectP(plain, name), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4seekDouble(plain, 1), TESSEL_XB_NOT_FOUND);
  capi::code4initUndoP(e);
  EXPECT_EQ(capi::d4tagSelectP(t, name), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::i4tag(ix, "NAME"), 0u);
}

TEST(IndexCapi, TagAdditionAndDescriptions) {
  tessel::test::ScratchDir dir;
  TesselEngine e = capi::code4initP();
  TesselTagInfo first[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  std::string path = (dir / "five").string();
  TesselTable t = five(e, path, first);
  ASSERT_NE(t, 0u);
  TesselIndex ix = capi::d4index(t, nullptr);
  TesselTag name = capi::d4tag(t, "NAME");
  // A change not yet written when a tag is added reaches the new tag once it is.
  ASSERT_EQ(capi::d4go(t, 4), 0);
  ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "AGE"), 99), 0);
  // A list the index refuses adds nothing.
  TesselTagInfo bad[] = {
      {"AGE", "AGE", nullptr, 0, 0}, {"BAD", "NOSUCH+1", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::i4tagAdd(ix, bad), TESSEL_XB_E_EXPRESSION);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_EXPRESSION);
  TesselTagInfo twice[] = {
      {"AGE", "AGE", nullptr, 0, 0}, {"age", "AGE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::i4tagAdd(ix, twice), TESSEL_XB_E_DUPLICATE_TAG);
  TesselTagInfo wide[] = {{"WIDE",
                           "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+"
                           "NAME+NAME+NAME+NAME+NAME+NAME+NAME",
                           nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::i4tagAdd(ix, wide), TESSEL_XB_E_KEY_TOO_LONG);
  TesselTagInfo badname[] = {{"9LIVES", "AGE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::i4tagAdd(ix, badname), TESSEL_XB_E_ARGUMENT);
  EXPECT_EQ(capi::d4tag(t, "AGE"), 0u);
  // The whole list as the library hands it: NAME (kept as it is, though described otherwise
  // here) and two new tags.
  TesselTagInfo all[] = {{"NAME", "NAME", nullptr, 1, 1},
                         {"AGE", "AGE", "AGE > 10", 0, 1},
                         {"NAMEAGE", "UPPER(NAME)+STR(AGE,3)", nullptr, 1, 0},
                         {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_EQ(capi::i4tagAdd(ix, all), 0);
  EXPECT_EQ(capi::d4tag(t, "NAME"), name);  // the old tag's handle still holds
  EXPECT_EQ(capi::i4tagAdd(ix, all), 0);    // nothing missing: nothing done
  ASSERT_EQ(select_tag(t, "AGE"), 0);       // AGE > 10, descending: 99(4) 40(5) 30(3) 30(1) 17(2)
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{4, 5, 3, 1, 2}));
  ASSERT_EQ(select_tag(t, "NAMEAGE"), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{2, 5, 4, 3, 1}));

  TesselTagInfo* info = capi::i4tagInfo(ix);
  ASSERT_NE(info, nullptr);
  struct Want {
    const char *name, *expr, *filter;
    int unique, descending;
  } want[] = {{"AGE", "AGE", "AGE > 10", 0, 1},
              {"NAME", "UPPER(NAME)", "", 0, 0},
              {"NAMEAGE", "UPPER(NAME)+STR(AGE,3)", "", 1, 0}};
  size_t n = 0;
  for (; info[n].name && n < 3; ++n) {
    EXPECT_STREQ(info[n].name, want[n].name);
    EXPECT_STREQ(info[n].expression, want[n].expr);
    EXPECT_STREQ(info[n].filter, want[n].filter);
    EXPECT_EQ(info[n].unique, want[n].unique);
    EXPECT_EQ(info[n].descending, want[n].descending);
  }
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(info[3].name, nullptr);
  // The descriptions make the same index for a copy (as the library's table copy does).
  TesselTable copy = five(e, (dir / "copy").string(), info);
  capi::u4freeDefault(info);
  ASSERT_NE(copy, 0u);
  ASSERT_EQ(select_tag(copy, "AGE"), 0);
  EXPECT_EQ(walk(copy).records, (std::vector<int32_t>{5, 3, 1, 2}));

  // Added tags are in the file: they open with the table.
  ASSERT_EQ(capi::d4close(t), 0);
  t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u);
  ASSERT_EQ(select_tag(t, "NAMEAGE"), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{2, 5, 4, 3, 1}));
  capi::code4initUndoP(e);
}

TEST(IndexCapi, CreatingAndReplacingTheProductionIndex) {
  tessel::test::ScratchDir dir;
  TesselEngine e = capi::code4initP();
  std::string path = (dir / "five").string();
  // A tag list the index would refuse makes no table at all.
  TesselTagInfo bad[] = {{"BAD", "NAME+", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  EXPECT_EQ(capi::d4create(e, path.c_str(), kFields, bad), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_EXPRESSION);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  TesselTable t = five(e, path, nullptr);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(capi::i4create(t, "ELSEWHERE", kTags), 0u);  // only the table's own index
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_UNSUPPORTED);
  EXPECT_EQ(capi::i4create(t, nullptr, nullptr), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_ARGUMENT);
  ASSERT_EQ(capi::d4go(t, 3), 0);
  TesselIndex ix = capi::i4create(t, nullptr, kTags);
  ASSERT_NE(ix, 0u) << capi::code4errorCode(e, -5);
  EXPECT_EQ(capi::d4recNo(t), 3);  // not moved
  EXPECT_EQ(capi::d4index(t, nullptr), ix);
  TesselTag age = capi::d4tag(t, "AGE");
  ASSERT_NE(age, 0u);
  ASSERT_EQ(capi::d4tagSelectP(t, age), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{5, 3, 1, 2, 4}));
  // A refused list leaves the index as it was.
  EXPECT_EQ(capi::i4create(t, "", bad), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_EXPRESSION);
  EXPECT_EQ(capi::d4index(t, nullptr), ix);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{5, 3, 1, 2, 4}));
  // Replacing it: the old tags and their handles are gone, the table is in record order.
  TesselTagInfo other[] = {{"BYNAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  TesselIndex ix2 = capi::i4create(t, "five.cdx", other);
  ASSERT_NE(ix2, 0u);
  EXPECT_EQ(capi::i4tag(ix, "AGE"), 0u);
  EXPECT_EQ(capi::d4tagSelectP(t, age), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4tag(t, "AGE"), 0u);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(select_tag(t, "BYNAME"), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{2, 5, 4, 3, 1}));
  ASSERT_EQ(capi::d4close(t), 0);
  // Header byte 28 now says the table has an index: it opens with the table when automatic
  // opening is on, not when it is off.
  auto bytes = test::read_file(dir / "five.dbf");
  EXPECT_EQ(bytes[28] & 1, 1);
  capi::code4autoOpen(e, 0);
  t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u);
  EXPECT_EQ(capi::d4index(t, nullptr), 0u);
  ASSERT_EQ(capi::d4close(t), 0);
  capi::code4autoOpen(e, 1);
  t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u);
  ASSERT_EQ(select_tag(t, "BYNAME"), 0);
  EXPECT_EQ(walk(t).records, (std::vector<int32_t>{2, 5, 4, 3, 1}));
  ASSERT_EQ(capi::d4close(t), 0);
  // A flagged table whose index file is missing or damaged does not open.
  std::filesystem::path cdx = dir / "five.cdx";
  auto good = test::read_file(cdx);
  std::filesystem::remove(cdx);
  EXPECT_EQ(capi::d4open(e, path.c_str()), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_NO_FILE);
  auto damaged = good;
  damaged[0] = 0x01;  // the directory's root off its page boundary
  test::write_file(cdx, damaged);
  EXPECT_EQ(capi::d4open(e, path.c_str()), 0u);
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_INDEX_CORRUPT);
  capi::code4initUndoP(e);
}

// The handles of a table, its fields, its index and its tags go stale with what they name, also
// when the engine lets that go on its own: a create that replaces an open table of that name,
// code4close, and an index replacement that fails part way (every failure point tried: the old
// index is then either kept with its handles or gone with them, never half of each).
TEST(IndexCapi, HandlesGoWithWhatTheyName) {
  MemEnv mem;
  FaultEnv faults(mem);
  TesselEngine e = capi::code4initEnv(&faults);
  ASSERT_NE(e, 0u);
  capi::code4safety(e, 0);
  TesselTagInfo other[] = {{"BYNAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

  TesselTable t = five(e, "five", kTags);
  ASSERT_NE(t, 0u);
  TesselField name = capi::d4field(t, "NAME");
  TesselIndex ix = capi::d4index(t, nullptr);
  TesselTag age = capi::d4tag(t, "AGE");
  ASSERT_TRUE(name && ix && age);
  TesselTable again = capi::d4create(e, "five", kFields, other);  // replaces the open table
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, t);
  EXPECT_EQ(capi::d4recNo(t), 0);
  EXPECT_EQ(capi::d4close(t), TESSEL_XB_E_HANDLE);
  EXPECT_STREQ(capi::f4str(name), "");
  EXPECT_EQ(capi::f4assign(name, "x"), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::i4tag(ix, "BYNAME"), 0u);
  EXPECT_EQ(capi::i4tagInfo(ix), nullptr);
  EXPECT_EQ(capi::d4tagSelectP(again, age), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4recCountDo(again), 0);
  EXPECT_NE(capi::d4field(again, "NAME"), name);
  EXPECT_NE(capi::d4index(again, nullptr), ix);
  ASSERT_EQ(select_tag(again, "BYNAME"), 0);

  // code4close: every table's handles go, the instance's stays.
  TesselField again_name = capi::d4field(again, "NAME");
  TesselIndex again_ix = capi::d4index(again, nullptr);
  ASSERT_EQ(capi::code4close(e), 0);
  EXPECT_EQ(capi::d4recCountDo(again), TESSEL_XB_E_HANDLE);
  EXPECT_STREQ(capi::f4str(again_name), "");
  EXPECT_EQ(capi::i4tagAdd(again_ix, kTags), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::code4errorCode(e, -5), 0);

  bool completed = false;
  for (uint64_t n = 1; !completed && n < 500; ++n) {
    t = five(e, "five", kTags);
    ASSERT_NE(t, 0u);
    ix = capi::d4index(t, nullptr);
    age = capi::d4tag(t, "AGE");
    ASSERT_TRUE(ix && age);
    // A change not yet written: it is written before the old index goes, and may fail there.
    ASSERT_EQ(capi::f4assignLong(capi::d4field(t, "AGE"), 41), 0);
    faults.arm(n);
    TesselIndex made = capi::i4create(t, nullptr, other);
    faults.disarm();
    completed = !faults.fired();
    if (made) {
      EXPECT_NE(made, ix) << n;
      EXPECT_EQ(capi::d4index(t, nullptr), made) << n;
    }
    if (made || !capi::d4index(t, nullptr)) {
      EXPECT_EQ(capi::i4tag(ix, "AGE"), 0u) << n;
      EXPECT_EQ(capi::i4tagInfo(ix), nullptr) << n;
      EXPECT_EQ(capi::i4tagAdd(ix, kTags), TESSEL_XB_E_HANDLE) << n;
      EXPECT_EQ(capi::d4tagSelectP(t, age), TESSEL_XB_E_HANDLE) << n;
    } else {
      EXPECT_EQ(capi::d4index(t, nullptr), ix) << n;
      EXPECT_EQ(capi::i4tag(ix, "AGE"), age) << n;
      EXPECT_EQ(capi::d4tagSelectP(t, age), 0) << n;
    }
    ASSERT_EQ(capi::d4close(t), 0) << n;
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}
// A tag that lists records the table does not have (here: the table's count cut to 10 while
// its index lists 18) ends a walk or a seek with a code, never a crash.
TEST(IndexCapi, EntriesForMissingRecordsGiveACode) {
  TESSEL_NEED_FIXTURES();
  tessel::test::ScratchDir dir;
  std::string path = copy_fixture(dir, "STUDENT.DBF");
  auto bytes = test::read_file(path);
  bytes[4] = 10;
  bytes[5] = bytes[6] = bytes[7] = 0;
  test::write_file(path, bytes);
  TesselEngine e = capi::code4initP();
  capi::code4accessMode(e, 1);
  TesselTable t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);
  ASSERT_EQ(select_tag(t, "STU_NAME"), 0);
  Walk w = walk(t);
  EXPECT_EQ(w.end, TESSEL_XB_E_INDEX_CORRUPT);
  for (int32_t r : w.records) EXPECT_LE(r, 10);
  EXPECT_EQ(capi::d4seek(t, "Calvert"), TESSEL_XB_E_INDEX_CORRUPT);  // record 15
  EXPECT_EQ(capi::code4errorCode(e, -5), TESSEL_XB_E_INDEX_CORRUPT);
  EXPECT_EQ(capi::d4seek(t, "Dean"), 0);  // record 10 is there
  EXPECT_EQ(capi::d4recNo(t), 10);
  capi::code4initUndoP(e);
}

// Two users of one shared table (two instances, each with its own files and locks, as two
// processes have): what one changes in the index, the other finds.
TEST(IndexCapi, SharedIndexSeesTheOtherUsersChanges) {
  tessel::test::ScratchDir dir;
  std::string path = (dir / "five").string();
  TesselEngine a = capi::code4initP(), b = capi::code4initP();
  TesselTable ta = five(a, path, kTags);
  ASSERT_NE(ta, 0u);
  TesselTable tb = capi::d4open(b, path.c_str());
  ASSERT_NE(tb, 0u) << capi::code4errorCode(b, -5);
  ASSERT_EQ(select_tag(tb, "NAME"), 0);
  EXPECT_EQ(capi::d4seek(tb, "ZOE"), TESSEL_XB_EOF);
  // A appends and changes; B sees both at once.
  ASSERT_EQ(capi::d4appendStart(ta, 0), 0);
  capi::f4assign(capi::d4field(ta, "NAME"), "Zoe");
  capi::f4assignLong(capi::d4field(ta, "AGE"), 22);
  ASSERT_EQ(capi::d4append(ta), 0);
  ASSERT_EQ(capi::d4go(ta, 1), 0);
  capi::f4assign(capi::d4field(ta, "NAME"), "Abe");
  ASSERT_EQ(capi::d4go(ta, 2), 0);  // written when left
  EXPECT_EQ(capi::d4seek(tb, "ZOE"), 0);
  EXPECT_EQ(capi::d4recNo(tb), 6);
  EXPECT_EQ(capi::d4seek(tb, "ABE"), 0);
  EXPECT_EQ(capi::d4recNo(tb), 1);
  EXPECT_EQ(walk(tb).records, (std::vector<int32_t>{1, 2, 5, 4, 3, 6}));
  // B adds a tag; A finds it.
  TesselTagInfo more[] = {{"AGEONLY", "AGE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_EQ(capi::i4tagAdd(capi::d4index(tb, nullptr), more), 0);
  ASSERT_EQ(select_tag(ta, "AGEONLY"), 0);
  EXPECT_EQ(walk(ta).records, (std::vector<int32_t>{4, 2, 6, 1, 3, 5}));
  // With the table locked, A's changes reach B when A lets the lock go.
  ASSERT_EQ(capi::d4lockAll(ta), 0);
  ASSERT_EQ(capi::d4appendStart(ta, 0), 0);
  capi::f4assign(capi::d4field(ta, "NAME"), "Yan");
  ASSERT_EQ(capi::d4append(ta), 0);
  ASSERT_EQ(capi::d4unlock(ta), 0);
  EXPECT_EQ(capi::d4seek(tb, "YAN"), 0);
  EXPECT_EQ(capi::d4recNo(tb), 7);
  // B packs; A's tags follow.
  ASSERT_EQ(capi::d4go(tb, 1), 0);
  ASSERT_EQ(capi::d4delete(tb), 0);
  ASSERT_EQ(capi::d4pack(tb), 0);
  ASSERT_EQ(select_tag(ta, "NAME"), 0);
  EXPECT_EQ(walk(ta).records, (std::vector<int32_t>{1, 4, 3, 2, 6, 5}));
  // A makes the index anew (a tag of the same name, now with a filter): B, ordered by NAME,
  // reads the new one at its next move.
  TesselTagInfo anew[] = {{"NAME", "UPPER(NAME)", "AGE > 10", 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_NE(capi::i4create(ta, nullptr, anew), 0u) << capi::code4errorCode(a, -5);
  EXPECT_EQ(walk(tb).records, (std::vector<int32_t>{1, 4, 2, 5}));
  EXPECT_EQ(capi::d4tag(tb, "AGEONLY"), 0u);
  capi::code4initUndoP(a);
  capi::code4initUndoP(b);
}

}  // namespace
}  // namespace tessel::xb
