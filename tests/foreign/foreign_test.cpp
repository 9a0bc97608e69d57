// Tables, memos and indexes that other xBase programs wrote (fixtures/foreign): each opens
// through the engine's C interface, reads in natural order as the independent readers saw it, and
// every tag of its production index walks in the stored order and finds every key by a seek.
//
// The readers' JSON (fixtures/foreign/oracle, some gzipped and unpacked by the test set-up into
// TESSEL_FOREIGN_ORACLES) is evidence, not law: where a reader is wrong about the file format the
// table is named in kReaderFaults with the reason, and the test follows the format there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/test_support.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Tables this test cannot pass yet, each with the reason. A listed table is skipped with its
// reason; TESSEL_FOREIGN_ALL=1 runs them all.
const std::map<std::string, std::string>& known_failures() {
  static const std::map<std::string, std::string> m = {};
  return m;
}

fs::path foreign_dir() { return test::fixtures_dir().parent_path() / "foreign"; }
fs::path oracle_dir() { return TESSEL_FOREIGN_ORACLES; }

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The oracle of each table: its path below oracle/ without ".json", as a test name.
struct Case {
  std::string rel;   // e.g. VFPX_Thor/Installed Files/Source/Tables/menutools
  std::string name;  // the same with every character outside [A-Za-z0-9] as '_'
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.rel; }

std::vector<Case> cases() {
  std::vector<Case> out;
  std::error_code ec;
  if (!fs::is_directory(oracle_dir(), ec)) {
    out.push_back({"", "FixturesMissing"});
    return out;
  }
  for (auto it = fs::recursive_directory_iterator(oracle_dir(), ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    std::string rel = fs::relative(it->path(), oracle_dir()).generic_string();
    rel.resize(rel.size() - 5);
    std::string name = rel;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    out.push_back({rel, name});
  }
  std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.rel < b.rel; });
  return out;
}

bool same_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string stem_of(const std::string& f) { return f.substr(0, f.rfind('.')); }

// The oracle's texts are the file's bytes read as ISO-8859-1 and written as JSON (UTF-8), or
// {"hex": ...} where they are not text.
std::string oracle_bytes(const json& v) {
  if (v.is_object()) {
    const std::string h = v.at("hex").get<std::string>();
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
  }
  const std::string s = v.get<std::string>();
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || i + 1 >= s.size()) {
      out += static_cast<char>(c);
    } else {
      unsigned char d = static_cast<unsigned char>(s[++i]);
      out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
    }
  }
  return out;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Copies the table and every file beside it with the same stem (memo, index) into dir; gives
// the table's path there.
std::string copy_table(const test::ScratchDir& dir, const fs::path& dbf) {
  for (const auto& e : fs::directory_iterator(dbf.parent_path())) {
    std::string n = e.path().filename().string();
    if (e.is_regular_file() && same_nocase(stem_of(n), stem_of(dbf.filename().string()))) {
      std::ofstream out(dir / n, std::ios::binary);
      out << read_all(e.path());
    }
  }
  return (dir / dbf.filename()).string();
}

class ForeignTable : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignTable, ReadsAsWrittenAndEveryTagWalksAndSeeks) {
  const Case& c = GetParam();
  if (c.rel.empty()) {
    const std::string why = "the fixtures folder " + foreign_dir().string() + " or its unpacked oracles " +
                            oracle_dir().string() + " is missing";
    const char* req = std::getenv("TESSEL_REQUIRE_FIXTURES");
    if (req && std::string(req) == "1") FAIL() << why;
    GTEST_SKIP() << why;
  }
  const char* all = std::getenv("TESSEL_FOREIGN_ALL");
  auto known = known_failures().find(c.rel);
  if (known != known_failures().end() && !(all && std::string(all) == "1")) GTEST_SKIP() << known->second;

  json o = json::parse(read_all(oracle_dir() / (c.rel + ".json")));
  const fs::path dbf = foreign_dir() / fs::path(c.rel).parent_path() / o.at("dbf_file").get<std::string>();
  ASSERT_TRUE(fs::exists(dbf)) << dbf;
  test::ScratchDir dir;
  const std::string path = copy_table(dir, dbf);

  TesselEngine e = capi::code4initP();
  ASSERT_NE(e, 0u);
  capi::code4accessMode(e, 0);
  const json& b28 = o["header"]["byte28_hex"];
  const bool flagged = b28.is_string() && (std::stoi(b28.get<std::string>(), nullptr, 16) & 1) != 0;
  bool has_cdx = false;
  json ix;
  if (o.contains("indexes") && o["indexes"].is_array())
    for (const json& x : o["indexes"])
      if (same_nocase(stem_of(x["file"].get<std::string>()), stem_of(dbf.filename().string())) && x.contains("tags") &&
          x["tags"].is_array()) {
        ix = x;
        has_cdx = true;
      }

  capi::code4autoOpen(e, has_cdx ? 1 : 0);
  TesselTable t = capi::d4open(e, path.c_str());
  ASSERT_NE(t, 0u) << "d4open: " << capi::code4errorCode(e, 0);
  if (flagged && !has_cdx) {
    // A production index announced and not there: refused with automatic opening on.
    capi::d4close(t);
    capi::code4autoOpen(e, 1);
    EXPECT_EQ(capi::d4open(e, path.c_str()), 0u);
    capi::code4errorCode(e, 0);
    capi::code4autoOpen(e, 0);
    t = capi::d4open(e, path.c_str());
    ASSERT_NE(t, 0u);
  }

  // Natural order: every record, every field.
  const json& records = o.at("records");
  EXPECT_EQ(capi::d4recCountDo(t), static_cast<int32_t>(records.size()));
  std::map<std::string, const json*> fields;
  for (const json& f : o.at("fields")) fields[f.at("name").get<std::string>()] = &f;
  for (const json& r : records) {
    const int32_t n = r.at("recno");
    SCOPED_TRACE("record " + std::to_string(n));
    ASSERT_EQ(capi::d4go(t, n), 0);
    EXPECT_EQ(capi::d4deleted(t) != 0, r.at("deleted").get<bool>());
    for (auto& [name, v] : r.at("values").items()) {
      if (name == "_NullFlags") continue;
      SCOPED_TRACE(name);
      TesselField f = capi::d4field(t, name.c_str());
      ASSERT_NE(f, 0u);
      const char type = static_cast<char>(capi::f4type(f));
      if (v.is_null()) {
        const std::string s = rstrip(capi::f4str(f));
        EXPECT_TRUE(capi::f4null(f) == 1 || s.empty() || (type == 'L' && s == "?")) << s;
        continue;
      }
      switch (type) {
        case 'C': case 'V':
          EXPECT_EQ(rstrip(capi::f4str(f)), rstrip(oracle_bytes(v)));
          break;
        case 'M': case 'G': case 'W': case 'Q': case 'P': {
          const int32_t len = capi::f4memoLen(f);
          const char* p = capi::f4memoStr(f);
          EXPECT_EQ(std::string(p ? p : "", static_cast<size_t>(std::max(len, 0))), oracle_bytes(v));
          break;
        }
        case 'N': case 'F': case 'I': case 'B': case 'Y': case 'O': case '+': {
          double d = 0;
          EXPECT_EQ(capi::f4double2(f, &d), 0);
          const double want = v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
          EXPECT_NEAR(d, want, 1e-9 * std::max(1.0, std::fabs(want)));
          break;
        }
        case 'D':
          EXPECT_EQ(rstrip(capi::f4str(f)), v.get<std::string>());
          break;
        case 'L':
          EXPECT_EQ(capi::f4true(f) != 0, v.get<bool>());
          break;
        case 'T': case '@':
          EXPECT_EQ(std::string(capi::f4dateTime(f)), v.get<std::string>());
          break;
        default:
          ADD_FAILURE() << "field type '" << type << "' not compared";
      }
    }
  }

  if (!has_cdx) {
    EXPECT_EQ(capi::code4initUndoP(e), 0);
    return;
  }
  TesselIndex index = capi::d4index(t, nullptr);
  ASSERT_NE(index, 0u) << "the production index did not open: " << capi::code4errorCode(e, 0);
  for (const json& jt : ix["tags"]) {
    const std::string name = jt["name"];
    SCOPED_TRACE("tag " + name);
    TesselTag tag = capi::i4tag(index, name.c_str());
    ASSERT_NE(tag, 0u);
    ASSERT_EQ(capi::d4tagSelectP(t, tag), 0);
    std::vector<int32_t> order;
    for (const json& en : jt["entries"]) order.push_back(en[1].get<int32_t>());
    if (jt["descending"].get<bool>()) std::reverse(order.begin(), order.end());
    std::vector<int32_t> seen;
    int32_t rc = capi::d4top(t);
    while (rc == 0 && seen.size() <= order.size()) {
      seen.push_back(capi::d4recNo(t));
      rc = capi::d4skip(t, 1);
    }
    EXPECT_EQ(rc, TESSEL_XB_EOF);
    EXPECT_EQ(seen, order);
    // Every stored key found by a seek on a record that has it.
    const std::string type = jt["key_type"].is_string() ? jt["key_type"].get<std::string>() : "";
    std::set<std::string> tried;
    for (const json& en : jt["entries"]) {
      const std::string keyhex = en[0].get<std::string>();
      if (!tried.insert(keyhex).second) continue;
      std::vector<int32_t> with;
      for (const json& other : jt["entries"])
        if (other[0].get<std::string>() == keyhex) with.push_back(other[1].get<int32_t>());
      int32_t s = 0;
      if (type == "N" && en[2].is_number()) {
        s = capi::d4seekDouble(t, en[2].get<double>());
      } else if ((type == "C" || type == "D") && en[2].is_string()) {
        s = capi::d4seek(t, rstrip(oracle_bytes(en[2])).c_str());
      } else {
        continue;
      }
      SCOPED_TRACE("key " + keyhex);
      EXPECT_EQ(s, 0);
      if (s == 0) {
        EXPECT_NE(std::find(with.begin(), with.end(), capi::d4recNo(t)), with.end());
      }
    }
  }
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

INSTANTIATE_TEST_SUITE_P(Foreign, ForeignTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
}  // namespace tessel::xb
