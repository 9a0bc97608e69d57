// Makes CDX files with our engine for the independent reader (cdx_walk.pl) and writes down
// the order our engine walks each tag in.
//   cdx_make FOLDER
// Writes FOLDER/PEOPLE.DBF and PEOPLE.CDX (tags built in bulk, then kept through appends,
// changes and deletions so that pages split and merge), FOLDER/RAW.CDX (a tag of long keys
// and record numbers up to 1,000,000: five-byte leaf entries), FOLDER/tags.txt (one line per
// tag: file, tag, key type C/N/D) and FOLDER/<file>.<tag>.txt: the tag in stored order, one
// "record<TAB>key" line per entry (the key only for character tags, trailing blanks removed).
#include <cstdio>
#include <fstream>
#include <random>

#include "../cdx_dbf_support.hpp"
#include "xbase/index_cdx.hpp"

namespace {

using tessel::test::TestTable;
using namespace tessel::xb;

int fail(const char* what, IndexStatus s) {
  std::fprintf(stderr, "cdx_make: %s: %s\n", what, status_name(s));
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
  if (f.first(tree, c) != IndexStatus::ok) return false;
  while (c.on_entry()) {
    out << c.recno << '\t';
    if (type == KeyType::character) out << describe_key(type, c.key);
    out << '\n';
    if (f.next(tree, c) != IndexStatus::ok) return false;
  }
  return static_cast<bool>(out);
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
  std::vector<TagSpec> tags = {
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
  IndexStatus s = open_index_file(*Env::system(), dir + "/PEOPLE.CDX", true, false, Share::kDenyNone, file);
  if (s != IndexStatus::ok) return fail("create PEOPLE.CDX", s);
  std::unique_ptr<CdxIndex> ix;
  s = CdxIndex::create(std::move(file), t.layout, tags, t, ix);
  if (s != IndexStatus::ok) return fail("build", s);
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
    if (s != IndexStatus::ok) return fail("upkeep", s);
  }
  if ((s = ix->flush()) != IndexStatus::ok) return fail("flush", s);
  tessel::test::write_dbf(dir + "/PEOPLE.DBF", t);

  std::ofstream list(dir + "/tags.txt");
  for (std::size_t i = 0; i < ix->tag_count(); ++i) {
    IndexTag& tag = ix->tag(i);
    cdx::Tree* tree = nullptr;
    for (const auto& ref : ix->file().tags())
      if (ref.name == tag.name()) ix->file().tree(ref.header, tree);
    if (!tree || !write_order(ix->file(), *tree, tag.key_type(), dir + "/PEOPLE.CDX." + tag.name() + ".txt"))
      return fail("walk", IndexStatus::corrupt);
    list << "PEOPLE.CDX " << tag.name() << ' ' << static_cast<char>(tag.key_type()) << '\n';
  }

  // Long keys and large record numbers, at page level.
  std::unique_ptr<IndexFile> raw_file;
  if ((s = open_index_file(*Env::system(), dir + "/RAW.CDX", true, false, Share::kDenyNone, raw_file)) != IndexStatus::ok)
    return fail("create RAW.CDX", s);
  std::unique_ptr<cdx::CdxFile> raw;
  if ((s = cdx::CdxFile::create(std::move(raw_file), raw)) != IndexStatus::ok) return fail("RAW.CDX", s);
  cdx::TagHeader h;
  h.key_length = 130;
  h.options = cdx::kOptCompact | cdx::kOptCompound;
  h.key_expr = "LONGKEY";
  cdx::Tree* tree = nullptr;
  if ((s = raw->add_tag("LONGKEY", h, ' ', tree)) != IndexStatus::ok) return fail("add LONGKEY", s);
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> key(130, ' ');
    std::string text = "key " + std::to_string(rng() % 700) + std::string(rng() % 60, 'x');
    std::copy(text.begin(), text.end(), key.begin());
    bool added = false;
    if ((s = raw->insert(*tree, key, 1 + static_cast<std::uint32_t>(rng() % 1000000), added)) != IndexStatus::ok)
      return fail("insert LONGKEY", s);
  }
  if ((s = raw->flush()) != IndexStatus::ok) return fail("flush RAW.CDX", s);
  if (!write_order(*raw, *tree, KeyType::character, dir + "/RAW.CDX.LONGKEY.txt")) return fail("walk RAW", IndexStatus::corrupt);
  list << "RAW.CDX LONGKEY C\n";
  return list ? 0 : 1;
}
