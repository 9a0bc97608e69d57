// tessel check, tessel reindex and what tessel repair does to the index: an index out of date
// with its table is listed tag by tag (exit 4) and rebuilt with its tags as they were; reads in
// tag order refuse its stale entries; a repaired count takes the index with it, or is not mended.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"
#include "support/fixtures.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;

// The casts through uint8_t keep a byte of 0x80 or more from being sign-extended into the upper
// bits. The low byte comes first: 61 01 reads as 0x0161, or 353.
uint32_t le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
// Low half first, then the high half shifted up 16 bits; << binds tighter than |, so no
// parentheses are needed.
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Where record n starts in a table file.
size_t record_at(const fs::path& table, uint32_t n) {
  // Records are numbered from 1, so n must not be 0. The header gives its own length at byte 8 and
  // the record length at byte 10. With n one above the count, the result is the place just past
  // the last counted record, which append_uncounted_order uses.
  const std::string b = read_bytes(table);
  return le16(b, 8) + size_t{n - 1} * le16(b, 10);
}

// A record written after the last one without the count that would make it seen, as a writer cut
// off between the two leaves it: a copy of the last record with another ORDERNO.
void append_uncounted_order(const fs::path& table, const std::string& orderno) {
  // The count at byte 4 is read but never raised; that mismatch is the state the repair tests
  // need.
  std::string b = read_bytes(table);
  const uint32_t n = le32(b, 4), rl = le16(b, 10);
  std::string rec = b.substr(record_at(table, n), rl);
  // Byte 0 of a record is its deletion mark, so ORDERNO starts at 1. The replacement must be
  // exactly six characters, padded on the left as in "  9999"; another length would shift the
  // fields behind it.
  rec.replace(1, 6, orderno);
  // Cuts off whatever follows the last counted record, the end mark included, so that the new
  // record starts exactly where record n + 1 belongs. A fresh end mark is then put behind it.
  b.resize(record_at(table, n + 1));
  write_bytes(table, b + rec + "\x1A");
}

void copy_fixture(const Workspace& w, const std::string& stem) { tessel::test::copy_fixture_table(w.scratch(), stem); }

// Keeps only the tag section, so a comparison before and after a rebuild ignores the lines above
// it, such as the update date. If the section is absent, substr throws and the test fails instead
// of comparing two empty strings.
std::string tags_part(const std::string& info) { return info.substr(info.find("\ntags:")); }

TEST(CliCheck, TheEnginesOwnIndexesAgree) {
  Workspace w;
  for (const auto& [table, line] :
       {std::pair<std::string, std::string>{"customers",
                                            "customers: the index agrees with the table (3 tags, 12 records)\n"},
        {"orders", "orders: the index agrees with the table (2 tags, 16 records)\n"}}) {
    const Outcome o = w.tessel({"check", table});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, line);
    EXPECT_EQ(o.err, "");
  }
}

TEST(CliCheck, AnOutOfDateIndexIsListedRefusedInReadsAndRebuilt) {
  TESSEL_NEED_FIXTURES();
  Workspace w;
  copy_fixture(w, "EXAMPLE");
  // Taken before the rebuild, as the tags can only be compared with what the old index file said.
  const std::string tags_before = tags_part(w.tessel({"info", "EXAMPLE"}).out);
  Outcome o = w.tessel({"check", "EXAMPLE"});
  EXPECT_EQ(o.code, 4);
  // Record 4 accounts for all of it: ID holds it under an old key, and NOTDELETED lacks it, which
  // also makes the entry count 3 instead of 4. That gives 1 + 2 = 3 findings in 2 of 4 tags, the
  // numbers in the error line.
  EXPECT_EQ(o.out,
            "tag CLASS_LIST: right\n"
            "tag ID: 1 finding\n"
            "  record 4 is listed under the key 157264; its key is 124344\n"
            "tag NAME: right\n"
            "tag NOTDELETED: 2 findings\n"
            "  record 4 is missing\n"
            "  holds 3 entries; 4 records belong in it\n");
  EXPECT_TRUE(one_error_line(
      o, "EXAMPLE: the index disagrees with the table: 3 findings in 2 of 4 tags; tessel reindex rebuilds it"));

  // Reads in the tag's order stop at the stale entry instead of showing its record as a match.
  o = w.tessel({"seek", "EXAMPLE", "ID", "157264"});
  // The index does hold 157264, but it leads to a record whose key is now 124344. The answer is
  // therefore neither a match (0) nor "not found" (1).
  EXPECT_EQ(o.code, 4);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(one_error_line(o, "out of date with the table")) << o.err;
  o = w.tessel({"dump", "EXAMPLE", "--tag", "ID", "--format", "csv", "--fields", "STUDENT_ID"});
  EXPECT_EQ(o.code, 4);
  // Rows are written as they are read, so the two good ones are already out when the entry for
  // 157264 fails its comparison. A caller must look at the exit code, not just at the output.
  EXPECT_EQ(o.out, "STUDENT_ID\r\n134578\r\n145464\r\n") << "the records before the stale entry";
  EXPECT_TRUE(one_error_line(o, "reading stopped after record 2: the index is out of date")) << o.err;

  o = w.tessel({"reindex", "EXAMPLE"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "reindexed EXAMPLE: 4 tags rebuilt (CLASS_LIST, ID, NAME, NOTDELETED) from 4 records\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(tags_part(w.tessel({"info", "EXAMPLE"}).out), tags_before) << "names, expressions, filters and flags kept";
  o = w.tessel({"check", "EXAMPLE"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "EXAMPLE: the index agrees with the table (4 tags, 4 records)\n");
  // The key that the stale index did not list for record 4 now finds it.
  o = w.tessel({"seek", "EXAMPLE", "ID", "124344", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Sara,Abbott"), std::string::npos) << o.out;
  // Four rows, where the damaged tag held only three entries.
  EXPECT_EQ(w.tessel({"dump", "EXAMPLE", "--tag", "NOTDELETED", "--format", "csv", "--fields", "L_NAME"}).out,
            "L_NAME\r\nAbbott\r\nBorgerson\r\nJones\r\nSmith\r\n");
  // A work file left behind by the rebuild would raise this count, unless its name starts with a
  // dot; those are skipped.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(w.path()))
    if (e.path().filename().string()[0] != '.') ++files;
  EXPECT_EQ(files, 8u) << "the sample tables' files and EXAMPLE's three: nothing left beside the index";
}

TEST(CliCheck, EachKindOfDamageIsToldWithExit4) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // workspace it is to damage as its argument.
    void (*damage)(const Workspace&);
    std::string out_has;  // a line of the listing ("" for none)
    std::string err_has;
  };
  // The first case overwrites the byte after the deletion mark of record 3, turning C003 into X003
  // in the table while the index keeps the old key.
  const Case cases[] = {
      {"a record changed behind its index",
       [](const Workspace& w) { poke(w / "customers.dbf", record_at(w / "customers.dbf", 3) + 1, "X"); },
       "tag CUSTID: 1 finding\n  record 3 is listed under the key 'C003'; its key is 'X003'\n",
       "customers: the index disagrees with the table: 1 finding in 1 of 3 tags; tessel reindex rebuilds it"},
      {"the index file's tag list broken",
       [](const Workspace& w) {
         // The index file's first four bytes give the offset of its root, so the position is read
         // from the file and not fixed here. Overwriting two bytes inside the root makes the tag
         // list unreadable while the file itself stays in place.
         const uint32_t root = le32(read_bytes(w / "customers.cdx"), 0);
         poke(w / "customers.cdx", root + 2, "\xFF\xFF");
       },
       "index file: 1 finding\n", "its tag list cannot be read, so tessel reindex cannot rebuild it"},
      {"the index file missing", [](const Workspace& w) { fs::remove(w / "customers.cdx"); }, "",
       "its header says it has an index file (.cdx), which is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workspace for each case, so that one kind of damage does not show up in the next.
    Workspace w;
    c.damage(w);
    const Outcome o = w.tessel({"check", "customers"});
    EXPECT_EQ(o.code, 4);
    if (!c.out_has.empty()) {
      EXPECT_NE(o.out.find(c.out_has), std::string::npos) << o.out;
    } else {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_TRUE(one_error_line(o, c.err_has)) << o.err;
  }
  // A table without an index has nothing to check.
  Workspace w;
  fs::remove(w / "orders.cdx");
  // Removing the file alone would repeat the missing-index case above, since the header still
  // claims an index. The repair clears that flag, and the check below depends on it, hence ASSERT.
  ASSERT_EQ(w.tessel({"repair", "orders", "--no-index"}).code, 0);
  const Outcome o = w.tessel({"check", "orders"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "orders has no index file; nothing to check\n");
  EXPECT_EQ(w.tessel({"check", "nosuch"}).code, 3);
  // An index file the header does not name is checked all the same, with a note.
  ASSERT_EQ(w.tessel({"repair", "customers", "--no-index"}).code, 0);
  const Outcome unflagged = w.tessel({"check", "customers"});
  EXPECT_EQ(unflagged.code, 0) << unflagged.err;
  EXPECT_EQ(unflagged.out, "customers: the index agrees with the table (3 tags, 12 records)\n");
  // one_error_line looks only at the prefix, the single line and the wording, so it serves for a
  // note too; the exit code is still 0.
  EXPECT_TRUE(one_error_line(unflagged, "note: customers: the header's index flag (byte 28) is clear"));
}

TEST(CliReindex, RebuildsTagsAsTheyWereAndRefusesWhatItCannot) {
  Workspace w;
  const std::string tags_before = tags_part(w.tessel({"info", "customers"}).out);
  // The dump pins both which rows the CITY tag holds and their order, so a lost filter or a
  // changed expression would show.
  const std::string by_city = w.tessel({"dump", "customers", "--tag", "CITY", "--format", "csv"}).out;
  Outcome o = w.tessel({"reindex", "customers"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "reindexed customers: 3 tags rebuilt (CITY, CUSTID, NAME) from 12 records\n");
  EXPECT_EQ(tags_part(w.tessel({"info", "customers"}).out), tags_before);
  EXPECT_EQ(w.tessel({"dump", "customers", "--tag", "CITY", "--format", "csv"}).out, by_city) << "FOR filter kept";

  // An index whose tag list cannot be read, and one whose tags name fields the table lacks: the
  // old file stays as it is.
  const uint32_t root = le32(read_bytes(w / "customers.cdx"), 0);
  poke(w / "customers.cdx", root + 2, "\xFF\xFF");
  // Read after the damage: the refused rebuild must leave these very bytes, not the original ones.
  const std::string broken = read_bytes(w / "customers.cdx");
  o = w.tessel({"reindex", "customers"});
  EXPECT_EQ(o.code, 4);
  EXPECT_TRUE(one_error_line(
      o, "customers: the index file's tag list cannot be read, so it cannot be rebuilt from itself; nothing changed"));
  EXPECT_EQ(read_bytes(w / "customers.cdx"), broken);

  // A second workspace, because the customers index in the first is now broken and a readable one
  // is needed to lay over orders.
  Workspace v;
  write_bytes(v / "orders.cdx", read_bytes(v / "customers.cdx"));
  const std::string foreign = read_bytes(v / "orders.cdx");
  o = v.tessel({"reindex", "orders"});
  // Here the tag list can be read but names fields that orders lacks, so the code is 7, not the 4
  // of an unreadable list.
  EXPECT_EQ(o.code, 7);
  EXPECT_TRUE(one_error_line(o, "orders: the index has a tag that this table cannot build")) << o.err;
  EXPECT_EQ(read_bytes(v / "orders.cdx"), foreign);
  o = v.tessel({"check", "orders"});
  EXPECT_EQ(o.code, 4);
  EXPECT_TRUE(one_error_line(o, "tessel reindex cannot rebuild them")) << o.err;

  fs::remove(v / "customers.cdx");
  o = v.tessel({"reindex", "customers"});
  // The table exists but its index does not: the same code 3 as for a table that is missing
  // altogether.
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(one_error_line(o, "customers has no index file to rebuild")) << o.err;
  EXPECT_EQ(v.tessel({"reindex", "nosuch"}).code, 3);
}

TEST(CliRepair, ARecordCountedInGetsItsKeys) {
  Workspace w;
  append_uncounted_order(w / "orders.dbf", "  9999");
  // Code 1 means the key was not found, which is not an error.
  EXPECT_EQ(w.tessel({"seek", "orders", "ORDERNO", "9999"}).code, 1) << "not counted, not seen";
  EXPECT_EQ(w.tessel({"check", "orders"}).code, 0) << "the index agrees with the count";
  const std::string dbf = read_bytes(w / "orders.dbf"), cdx = read_bytes(w / "orders.cdx");
  Outcome o = w.tessel({"repair", "orders", "--check"});
  // With --check the planned changes are only reported: exit 0, and both files must keep their
  // bytes.
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 16 -> 17 (would change)\nproduction-index flag: 0x01 (right)\n"
            "index: right (2 tags); would be rebuilt for the new record count\n");
  EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf);
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx);
  o = w.tessel({"repair", "orders"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The index was right for 16 records, yet it has to be rebuilt: record 17 has no key in it, and
  // raising the count alone would make it out of date.
  EXPECT_EQ(o.out,
            "record count: 16 -> 17 (changed)\nproduction-index flag: 0x01 (right)\nindex: rebuilt (2 tags)\n"
            "orders.dbf: repaired\n");
  EXPECT_EQ(w.tessel({"check", "orders"}).code, 0);
  o = w.tessel({"seek", "orders", "ORDERNO", "9999", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  // C005 comes from the last record, of which the new one is a copy; the leading line break ties
  // the match to the start of a row.
  EXPECT_NE(o.out.find("\r\n9999,C005,"), std::string::npos) << o.out;
}

TEST(CliRepair, CheckTellsOfIndexDamageAndRepairMendsIt) {
  Workspace w;
  poke(w / "customers.dbf", record_at(w / "customers.dbf", 3) + 1, "X");
  const std::string cdx = read_bytes(w / "customers.cdx");
  Outcome o = w.tessel({"repair", "customers", "--check"});
  // Unlike tessel check, which exits with 4 on the same damage, this exits with 0 because a repair
  // could mend it.
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 12 (right)\nproduction-index flag: 0x01 (right)\n"
            "index: 1 finding in 1 of 3 tags (tessel check lists them); would be rebuilt\n");
  EXPECT_EQ(read_bytes(w / "customers.cdx"), cdx);
  o = w.tessel({"repair", "customers"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 12 (right)\nproduction-index flag: 0x01 (right)\nindex: rebuilt (3 tags)\n"
            "customers.dbf: repaired\n");
  EXPECT_EQ(w.tessel({"check", "customers"}).code, 0);
  // Repair takes the table as the truth: the changed key X003 stays and the index now follows it.
  EXPECT_EQ(w.tessel({"seek", "customers", "CUSTID", "X003"}).code, 0);
}

TEST(CliRepair, ACountTheIndexCannotFollowIsLeftAsItIs) {
  Workspace w;
  // An index whose tags name fields the table lacks, and a record past the count.
  write_bytes(w / "orders.cdx", read_bytes(w / "customers.cdx"));
  append_uncounted_order(w / "orders.dbf", "  9999");
  const std::string dbf = read_bytes(w / "orders.dbf"), cdx = read_bytes(w / "orders.cdx");
  Outcome o = w.tessel({"repair", "orders", "--check"});
  // Code 4 even for the trial run, since the real repair would refuse as well.
  EXPECT_EQ(o.code, 4);
  EXPECT_NE(o.out.find("record count: 16 -> 17 (would change)\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("which a rebuild cannot mend"), std::string::npos) << o.out;
  EXPECT_TRUE(
      one_error_line(o, "the record count would change, but the index cannot be rebuilt to match it; nothing changed"));
  o = w.tessel({"repair", "orders"});
  EXPECT_EQ(o.code, 4);
  // Count and index are changed together or not at all, so no partial report is printed and both
  // files keep their bytes.
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(one_error_line(o, "tessel repair --no-index mends the count and clears the index flag"));
  EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf);
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx);
  o = w.tessel({"repair", "orders", "--no-index"});
  EXPECT_EQ(o.code, 0) << o.err;
  // Giving up the index lifts the refusal, and the count goes from 16 to 17.
  EXPECT_EQ(header_count(w / "orders.dbf"), 17u);
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx) << "an index the table no longer uses is left alone";
}

}  // namespace
}  // namespace tessel::clitest
