// Makes CDX files with our engine for the independent reader (cdx_walk.pl) and writes down
// the order our engine walks each tag in.
//   cdx_make FOLDER
// Writes FOLDER/PEOPLE.DBF and PEOPLE.CDX (tags built in bulk, then kept through appends,
// changes and deletions so that pages split and merge), FOLDER/RAW.CDX (a tag of long keys
// and record numbers up to 1,000,000: five-byte leaf entries), FOLDER/tags.txt (one line per
// tag: file, tag, key type C/N/D) and FOLDER/<file>.<tag>.txt: the tag in stored order, one
// "record<TAB>key" line per entry (the key only for character tags, trailing blanks removed).
// FOLDER/CAPI.DBF and CAPI.CDX are made through the engine's C interface (d4create with tags,
// then appends, changes, deletions, recalls and a pack), and their order files come from
// walking each tag with d4tagSelectP, d4top and d4skip. FOLDER/VFP.DBF and VFP.CDX likewise:
// a Visual FoxPro table with tags on an Integer field (4-byte keys) and on nullable fields
// (keys with the NULL marker byte first: the order files hold that byte, and a NULL key as
// its 0x00 bytes).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "support/test_table.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/index/index_cdx.hpp"

namespace {

using tessel::test::TestTable;
using namespace tessel::xb;

int fail(const char* what, Status s) {
  std::fprintf(stderr, "cdx_make: %s: %s\n", what, code_name(s));
  return 1;
}

void fill(TestTable& t, std::uint32_t r, std::mt19937& rng) {
  static const char* first[] = {"Anna", "bob", "Carl", "Dora", "Emil", "frida", "Gus", "Hana", "Ivo", "Jana"};
  static const char* city[] = {"Oslo", "Rome", "Paris", "Lima", "", "Bern", "Cork"};
  std::string name = first[rng() % 10];
  name += " " + std::to_string(rng() % 400);
  t.set(r, "NAME", name);
  t.set(r, "CITY", city[rng() % 7]);
  char age[16];
  std::snprintf(age, sizeof age, "%.1f", static_cast<double>(rng() % 2000) / 10.0 - 50.0);
  t.set(r, "AGE", age);
  char born[9];
  std::snprintf(born, sizeof born, "%04u%02u%02u", static_cast<unsigned>(1900 + rng() % 120),
                static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
  t.set(r, "BORN", rng() % 20 ? born : "");
}

bool write_order(cdx::CdxFile& f, cdx::Tree& tree, KeyType type, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  cdx::Cursor c;
  if (!f.first(tree, c).ok()) return false;
  while (c.on_entry()) {
    out << c.recno << '\t';
    if (type == KeyType::character) out << describe_key(type, c.key);
    out << '\n';
    if (!f.next(tree, c).ok()) return false;
  }
  return static_cast<bool>(out);
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A table made and kept through the C interface; its tags written down in the order d4skip
// walks them (in stored order: a descending tag's walk reversed).
bool make_capi_table(const std::string& dir, std::ofstream& list, std::mt19937& rng) {
  namespace capi = tessel::xb::capi;
  TesselEngine e = capi::code4initP();
  capi::code4safety(e, 0);
  TesselFieldInfo fields[] = {{"NAME", 'C', 20, 0, 0},
                              {"CITY", 'C', 12, 0, 0},
                              {"AGE", 'N', 6, 1, 0},
                              {"BORN", 'D', 8, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {
      {"NAME", "UPPER(NAME)", nullptr, 0, 0}, {"CITYNAME", "CITY+NAME", nullptr, 0, 1},
      {"AGE", "AGE", nullptr, 0, 0},          {"BORN", "BORN", nullptr, 0, 1},
      {"UCITY", "CITY", nullptr, 1, 0},       {"ADULT", "NAME", "AGE >= 18 .AND. .NOT. DELETED()", 0, 0},
      {nullptr, nullptr, nullptr, 0, 0}};
  std::string path = dir + "/CAPI.DBF";
  TesselTable t = capi::d4create(e, path.c_str(), fields, tags);
  if (!t) {
    std::fprintf(stderr, "cdx_make: d4create: %d\n", capi::code4errorCode(e, -5));
    return false;
  }
  TestTable scratch({{"NAME", 'C', 20}, {"CITY", 'C', 12}, {"AGE", 'N', 6, 1}, {"BORN", 'D', 8}});
  auto put = [&](bool fresh) {
    std::uint32_t r = scratch.append();
    fill(scratch, r, rng);
    if (fresh && capi::d4appendStart(t, 0) != 0) return false;
    for (const char* f : {"NAME", "CITY", "AGE", "BORN"})
      if (capi::f4assign(capi::d4field(t, f), scratch.get(r, f).c_str()) != 0) return false;
    return !fresh || capi::d4append(t) == 0;
  };
  for (int i = 0; i < 2500; ++i)
    if (!put(true)) return false;
  for (int i = 0; i < 3000; ++i) {
    int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<std::uint32_t>(capi::d4recCountDo(t)));
    unsigned what = rng() % 4;
    if (what == 0) {
      if (!put(true)) return false;
      continue;
    }
    if (capi::d4go(t, r) != 0) return false;
    if (what == 1 && !put(false)) return false;
    if (what == 2 && capi::d4delete(t) != 0) return false;
    if (what == 3 && capi::d4recall(t) != 0) return false;
  }
  if (capi::d4go(t, 1) != 0 || capi::d4delete(t) != 0 || capi::d4pack(t) != 0) return false;
  if (capi::d4close(t) != 0) return false;

  // Opened again, as a user would: each tag's walk.
  t = capi::d4open(e, path.c_str());
  if (!t) return false;
  TesselField name = capi::d4field(t, "NAME"), city = capi::d4field(t, "CITY");
  // The key of each tag as text (character tags), from the record the table stands on.
  const struct {
    const char* tag;
    char type;
    std::string (*key)(TesselField name, TesselField city);
  } walks[] = {
      {"NAME", 'C', [](TesselField n, TesselField) { return upper(capi::f4str(n)); }},
      {"CITYNAME", 'C',
       [](TesselField n, TesselField c) {
         std::string k = capi::f4str(c);
         return k + capi::f4str(n);
       }},
      {"AGE", 'N', nullptr},
      {"BORN", 'D', nullptr},
      {"UCITY", 'C', [](TesselField, TesselField c) { return std::string(capi::f4str(c)); }},
      {"ADULT", 'C', [](TesselField n, TesselField) { return std::string(capi::f4str(n)); }},
  };
  for (const auto& w : walks) {
    TesselTag tag = capi::d4tag(t, w.tag);
    if (!tag || capi::d4tagSelectP(t, tag) != 0) return false;
    std::vector<std::string> lines;
    int32_t c = capi::d4top(t);
    for (; c == 0; c = capi::d4skip(t, 1))
      lines.push_back(std::to_string(capi::d4recNo(t)) + "\t" + (w.key ? trim_right(w.key(name, city)) : ""));
    if (c != TESSEL_XB_EOF) return false;
    bool descending = false;
    for (const TesselTagInfo* d = tags; d->name; ++d)
      if (std::string(d->name) == w.tag) descending = d->descending != 0;
    if (descending) std::reverse(lines.begin(), lines.end());
    std::ofstream out(dir + "/CAPI.CDX." + w.tag + ".txt", std::ios::binary);
    for (const auto& l : lines) out << l << '\n';
    if (!out) return false;
    list << "CAPI.CDX " << w.tag << ' ' << w.type << '\n';
  }
  return capi::code4initUndoP(e) == 0;
}

// A Visual FoxPro table made and kept through the C interface: Integer and nullable keys.
bool make_vfp_table(const std::string& dir, std::ofstream& list, std::mt19937& rng) {
  namespace capi = tessel::xb::capi;
  TesselEngine e = capi::code4initP();
  capi::code4safety(e, 0);
  capi::code4compatibility(e, 30);
  TesselFieldInfo fields[] = {{"ID", 'I', 4, 0, 0},
                              {"NAME", 'C', 10, 0, TESSEL_XB_FIELD_NULLABLE},
                              {"SCORE", 'N', 7, 1, TESSEL_XB_FIELD_NULLABLE},
                              {"DONE", 'L', 1, 0, TESSEL_XB_FIELD_NULLABLE},
                              {"COUNT", 'I', 4, 0, TESSEL_XB_FIELD_NULLABLE},
                              {nullptr, 0, 0, 0, 0}};
  TesselTagInfo tags[] = {{"ID", "ID", nullptr, 0, 0},      {"DID", "ID", nullptr, 0, 1},
                          {"NAME", "NAME", nullptr, 0, 0},  {"SCORE", "SCORE", nullptr, 0, 0},
                          {"DONE", "DONE", nullptr, 0, 0},  {"COUNT", "COUNT", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};
  std::string path = dir + "/VFP.DBF";
  TesselTable t = capi::d4create(e, path.c_str(), fields, tags);
  if (!t) {
    std::fprintf(stderr, "cdx_make: d4create VFP: %d\n", capi::code4errorCode(e, -5));
    return false;
  }
  static const char* names[] = {"Anna", "bob", "Carl", "dora", "Emil", "frida"};
  auto set = [&](const char* field, const std::string& value, bool null) {
    TesselField f = capi::d4field(t, field);
    return (null ? capi::f4assignNull(f) : capi::f4assign(f, value.c_str())) == 0;
  };
  // Every field but ID is NULL one time in five.
  auto fill = [&]() {
    int32_t id = static_cast<int32_t>(rng() % 2000) - 1000;
    if (rng() % 50 == 0) id = rng() % 2 ? 2147483647 : -2147483647;
    return capi::f4assignLong(capi::d4field(t, "ID"), id) == 0 &&
           set("NAME", std::string(names[rng() % 6]) + " " + std::to_string(rng() % 100), rng() % 5 == 0) &&
           set("SCORE", std::to_string(static_cast<int>(rng() % 2000) - 1000) + ".5", rng() % 5 == 0) &&
           set("DONE", rng() % 2 ? "T" : "F", rng() % 5 == 0) &&
           set("COUNT", std::to_string(static_cast<int>(rng() % 100) - 50), rng() % 5 == 0);
  };
  for (int i = 0; i < 1500; ++i)
    if (capi::d4appendStart(t, 0) != 0 || !fill() || capi::d4append(t) != 0) return false;
  for (int i = 0; i < 1500; ++i) {
    int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<std::uint32_t>(capi::d4recCountDo(t)));
    if (capi::d4go(t, r) != 0 || !fill()) return false;
  }
  if (capi::d4close(t) != 0) return false;

  t = capi::d4open(e, path.c_str());
  if (!t) return false;
  // The key each character or logical tag holds, from the record the table stands on.
  auto key_of = [&](const char* field) {
    TesselField f = capi::d4field(t, field);
    if (capi::f4null(f) == 1) return std::string(std::strcmp(field, "NAME") == 0 ? 11 : 2, '\0');
    return "\x80" + trim_right(capi::f4str(f));
  };
  const struct {
    const char* tag;
    char type;
    const char* field;  // the field of a character or logical key, written down
  } walks[] = {{"ID", 'N', nullptr},    {"DID", 'N', nullptr}, {"NAME", 'C', "NAME"},
               {"SCORE", 'N', nullptr}, {"DONE", 'C', "DONE"}, {"COUNT", 'N', nullptr}};
  for (const auto& w : walks) {
    TesselTag tag = capi::d4tag(t, w.tag);
    if (!tag || capi::d4tagSelectP(t, tag) != 0) return false;
    std::vector<std::string> lines;
    int32_t c = capi::d4top(t);
    for (; c == 0; c = capi::d4skip(t, 1))
      lines.push_back(std::to_string(capi::d4recNo(t)) + "\t" + (w.field ? key_of(w.field) : ""));
    if (c != TESSEL_XB_EOF || lines.size() != 1500) return false;
    if (std::strcmp(w.tag, "DID") == 0) std::reverse(lines.begin(), lines.end());
    std::ofstream out(dir + "/VFP.CDX." + w.tag + ".txt", std::ios::binary);
    for (const auto& l : lines) out << l << '\n';
    if (!out) return false;
    list << "VFP.CDX " << w.tag << ' ' << w.type << '\n';
  }
  return capi::code4initUndoP(e) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cdx_make FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  std::mt19937 rng(2024);
  TestTable t({{"NAME", 'C', 20}, {"CITY", 'C', 12}, {"AGE", 'N', 6, 1}, {"BORN", 'D', 8}});
  for (int i = 0; i < 4000; ++i) fill(t, t.append(), rng);
  std::vector<TagDef> tags = {
      {"NAME", "UPPER(NAME)", "", false, false},
      {"CITYNAME", "CITY+NAME", "", false, false},
      {"AGE", "AGE", "", false, false},
      {"BORN", "BORN", "", false, false},
      {"DAGE", "AGE", "", false, true},
      {"UCITY", "CITY", "", true, false},
      {"ADULT", "NAME", "AGE >= 18 .AND. .NOT. DELETED()", false, false},
      {"SBORN", "DTOS(BORN)+STR(AGE,6,1)", "", false, false},
  };
  std::unique_ptr<IndexFile> file;
  Status s = open_index_file(*Env::system(), dir + "/PEOPLE.CDX", true, false, Share::kDenyNone, file);
  if (!s.ok()) return fail("create PEOPLE.CDX", s);
  std::unique_ptr<CdxIndex> ix;
  s = CdxIndex::create(std::move(file), t.layout, tags, t, ix);
  if (!s.ok()) return fail("build", s);
  ix->set_record_source(&t);
  // Upkeep after the bulk build: appends, changes, deletions.
  for (int i = 0; i < 6000; ++i) {
    int what = static_cast<int>(rng() % 3);
    if (what == 0) {
      std::uint32_t r = t.append();
      fill(t, r, rng);
      s = ix->record_appended(t.view(r));
    } else {
      std::uint32_t r = 1 + static_cast<std::uint32_t>(rng() % t.records.size());
      std::vector<std::uint8_t> before = t.records[r - 1];
      if (what == 1)
        fill(t, r, rng);
      else
        t.set_deleted(r, true);
      s = ix->record_changed(BufferRecordView(t.layout, before, r), t.view(r));
    }
    if (!s.ok()) return fail("upkeep", s);
  }
  if (!(s = ix->flush()).ok()) return fail("flush", s);
  tessel::test::write_dbf(dir + "/PEOPLE.DBF", t);

  std::ofstream list(dir + "/tags.txt");
  for (std::size_t i = 0; i < ix->tag_count(); ++i) {
    IndexTag& tag = ix->tag(i);
    cdx::Tree* tree = nullptr;
    for (const auto& ref : ix->file().tags())
      if (ref.name == tag.name()) (void)ix->file().tree(ref.header, tree);  // a failure leaves it null
    if (!tree || !write_order(ix->file(), *tree, tag.key_type(), dir + "/PEOPLE.CDX." + tag.name() + ".txt"))
      return fail("walk", Code::kIndexCorrupt);
    list << "PEOPLE.CDX " << tag.name() << ' ' << static_cast<char>(tag.key_type()) << '\n';
  }

  // Long keys and large record numbers, at page level.
  std::unique_ptr<IndexFile> raw_file;
  if (!(s = open_index_file(*Env::system(), dir + "/RAW.CDX", true, false, Share::kDenyNone, raw_file)).ok())
    return fail("create RAW.CDX", s);
  std::unique_ptr<cdx::CdxFile> raw;
  if (!(s = cdx::CdxFile::create(std::move(raw_file), raw)).ok()) return fail("RAW.CDX", s);
  cdx::TagHeader h;
  h.key_length = 130;
  h.options = cdx::kOptCompact | cdx::kOptCompound;
  h.key_expr = "LONGKEY";
  cdx::Tree* tree = nullptr;
  if (!(s = raw->add_tag("LONGKEY", h, ' ', tree)).ok()) return fail("add LONGKEY", s);
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> key(130, ' ');
    std::string text = "key " + std::to_string(rng() % 700) + std::string(rng() % 60, 'x');
    std::copy(text.begin(), text.end(), key.begin());
    bool added = false;
    if (!(s = raw->insert(*tree, key, 1 + static_cast<std::uint32_t>(rng() % 1000000), added)).ok())
      return fail("insert LONGKEY", s);
  }
  if (!(s = raw->flush()).ok()) return fail("flush RAW.CDX", s);
  if (!write_order(*raw, *tree, KeyType::character, dir + "/RAW.CDX.LONGKEY.txt"))
    return fail("walk RAW", Code::kIndexCorrupt);
  list << "RAW.CDX LONGKEY C\n";
  if (!make_capi_table(dir, list, rng)) return fail("CAPI.DBF through the C interface", Code::kReadFailed);
  if (!make_vfp_table(dir, list, rng)) return fail("VFP.DBF through the C interface", Code::kReadFailed);
  return list ? 0 : 1;
}
