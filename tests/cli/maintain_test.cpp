// tessel copy, zap and repair: the files before and after, and the jobs refused without any
// file changing.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;

// Copies customers twice over in spirit: once with all its records, compared through JSON dumps of
// source and copy, and then orders with --structure, compared through info. The dumps use
// --deleted so that the records marked in the source take part in the comparison too.
TEST(CliCopy, CopiesRecordsMemosAndStructure) {
  Workspace w;
  Outcome o = w.tessel({"copy", "customers", "copy"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, expected("copy_customers.txt", o.out));
  // The library's copy appends every record, those marked deleted too, as live records.
  EXPECT_TRUE(one_error_line(o, "note: 2 records marked deleted in customers are live in copy"));
  EXPECT_TRUE(fs::exists(w / "copy.dbf"));
  EXPECT_TRUE(fs::exists(w / "copy.fpt"));
  const std::string all = w.tessel({"dump", "customers", "--format", "json", "--deleted"}).out;
  const std::string copied = w.tessel({"dump", "copy", "--format", "json", "--deleted"}).out;
  // Same records and memos; only the deletion marks are gone.
  std::string unmarked = all;
  // The pattern is 15 characters long, counting its quotes and colon, which is the length
  // replace() takes out. The text put in holds "false", so it never matches again and the loop
  // ends once no mark is left.
  for (size_t at; (at = unmarked.find("\"_deleted\":true")) != std::string::npos;)
    unmarked.replace(at, 15, "\"_deleted\":false");
  EXPECT_EQ(copied, unmarked);

  // A structure copy takes no records, so there is no note about deleted ones: standard error has
  // to be empty and the header count 0.
  o = w.tessel({"copy", "orders", "orders2", "--structure"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(header_count(w / "orders2.dbf"), 0u);
  const Outcome fields = w.tessel({"info", "orders2"});
  const Outcome source = w.tessel({"info", "orders"});
  // Only the part from "fields:" on is compared, because the lines before it, such as the date of
  // the last update, can differ between the two tables. If the heading were absent, find() would
  // give npos and substr() would throw, which fails the test.
  EXPECT_EQ(fields.out.substr(fields.out.find("fields:")), source.out.substr(source.out.find("fields:")));
}

// Each refusal has its own exit code: 7 for a target that exists, 2 for copying a table onto
// itself, 3 for a source or folder that is not there. The forced copy comes last because it
// replaces orders.dbf, which the first step needs intact.
TEST(CliCopy, RefusesToReplaceATableUnlessForced) {
  Workspace w;
  const std::string before = read_bytes(w / "orders.dbf");
  Outcome o = w.tessel({"copy", "customers", "orders"});
  EXPECT_EQ(o.code, 7);
  EXPECT_TRUE(one_error_line(o, "orders exists (tessel copy --force replaces it)"));
  EXPECT_EQ(read_bytes(w / "orders.dbf"), before);

  // The target differs from the source name in case and extension, yet it has to be recognised as
  // the same table. --force does not lift this refusal, since replacing the target would destroy
  // the source.
  o = w.tessel({"copy", "customers", "CUSTOMERS.DBF", "--force"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(one_error_line(o, "is the table being copied"));

  o = w.tessel({"copy", "missing", "new"});
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(one_error_line(o, "Table called missing.DBF does not exists"));
  // The missing source has to be noticed before a target is created, so no empty new.dbf may
  // remain.
  EXPECT_FALSE(fs::exists(w / "new.dbf"));

  o = w.tessel({"copy", "customers", "nofolder/new"});
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(one_error_line(o, "nofolder/new: no such folder"));

  o = w.tessel({"copy", "customers", "orders", "--force"});
  EXPECT_EQ(o.code, 0) << o.err;
  // orders held 16 records before; 12 is the count of customers, its 2 marked records included,
  // because --live was not given.
  EXPECT_EQ(header_count(w / "orders.dbf"), 12u);
}

// The counterpart of the plain copy: 12 records less the 2 marked ones leaves 10, and no note is
// printed.
TEST(CliCopy, LiveLeavesOutTheRecordsMarkedDeleted) {
  Workspace w;
  const Outcome o = w.tessel({"copy", "customers", "live", "--live"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "copied customers to live (8 fields, 10 records, 3 tags)\n");
  EXPECT_EQ(o.err, "") << "nothing marked deleted reaches the copy";
  EXPECT_EQ(header_count(w / "live.dbf"), 10u);
  // --deleted lets marked records into the dump and the FOR expression keeps nothing else, so a
  // heading line alone proves that the copy holds none.
  EXPECT_EQ(w.tessel({"dump", "live", "--deleted", "--for", "DELETED()", "--format", "csv", "--fields", "CUSTID"}).out,
            "_deleted,CUSTID\r\n");
  // The same records as the table's live ones, in every tag's order too.
  for (const std::vector<std::string>& order : {std::vector<std::string>{}, std::vector<std::string>{"--tag", "NAME"},
                                                std::vector<std::string>{"--tag", "CITY"}}) {
    // Both dumps leave out --deleted, so the source shows just its live records. The same order
    // options go to both, which makes any difference come from the copy's records or tags.
    std::vector<std::string> from = {"dump", "customers", "--format", "csv"}, to = {"dump", "live", "--format", "csv"};
    from.insert(from.end(), order.begin(), order.end());
    to.insert(to.end(), order.begin(), order.end());
    EXPECT_EQ(w.tessel(to).out, w.tessel(from).out) << (order.empty() ? "record order" : order[1]);
  }
}

// Dumps taken before the pack are the measure for those taken after it: the live records must come
// out the same in record order and in each tag's order.
TEST(CliPack, RemovesTheMarkedRecordsAndRebuildsTheTags) {
  Workspace w;
  std::vector<std::string> before;
  // The empty name stands for record order. The later loop reads these results by position, so
  // both lists must name the same orders in the same sequence.
  for (const std::string tag : {"", "CUSTID", "NAME", "CITY"}) {
    std::vector<std::string> args = {"dump", "customers", "--format", "json"};
    if (!tag.empty()) args.insert(args.end(), {"--tag", tag});
    before.push_back(w.tessel(args).out);
  }
  const std::string orders = read_bytes(w / "orders.dbf");
  Outcome o = w.tessel({"pack", "customers"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "packed customers: 2 records removed, 10 records left, 3 tags rebuilt\n");
  EXPECT_EQ(header_count(w / "customers.dbf"), 10u);
  // The rebuilt tags agree with the packed table, entry by entry.
  o = w.tessel({"check", "customers"});
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "customers: the index agrees with the table (3 tags, 10 records)\n");
  size_t i = 0;
  for (const std::string tag : {"", "CUSTID", "NAME", "CITY"}) {
    // Unlike the dumps taken before, these ask for --deleted. A marked record that survived the
    // pack would then show up with its mark as true and break the comparison.
    std::vector<std::string> args = {"dump", "customers", "--format", "json", "--deleted"};
    if (!tag.empty()) args.insert(args.end(), {"--tag", tag});
    std::string after = w.tessel(args).out;
    // --deleted adds a "_deleted" member to each record that the earlier dumps lack. Cutting its
    // 17 characters, the comma included, brings both to the same form.
    for (size_t at; (at = after.find("\"_deleted\":false,")) != std::string::npos;) after.erase(at, 17);
    EXPECT_EQ(after, before[i++]) << "order " << tag;
  }
  // A seek goes through the rebuilt CUSTID tag to the record itself, so it would show a tag entry
  // that still pointed at a record's place before the pack.
  o = w.tessel({"seek", "customers", "CUSTID", "C011", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("C011,Ñandú Textiles"), std::string::npos);
  // Nothing is left beside the table, and the other table is untouched.
  size_t files = 0;
  // Names that begin with a dot are not counted; any other leftover, such as a temporary table or
  // index, would raise the total above 5.
  for (const auto& e : fs::directory_iterator(w.path())) files += e.path().filename().string()[0] != '.' ? 1u : 0u;
  EXPECT_EQ(files, 5u) << "customers.dbf, .fpt, .cdx and orders.dbf, .cdx";
  EXPECT_EQ(read_bytes(w / "orders.dbf"), orders);

  // A second pack finds nothing marked and has to succeed without doing any work.
  o = w.tessel({"pack", "customers"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "customers has no records marked deleted; nothing changed\n");
}

// A pack rewrites the table, so one that cannot be opened properly must be refused before its
// first byte changes.
TEST(CliPack, ATableThatDoesNotOpenIsLeftAsItIs) {
  Workspace w;
  // The record count is the four bytes at offset 4, low byte first: 0x40 is 64, while the file
  // holds 16 records. The length 4 is passed because a string built from the literal alone would
  // end at the first zero byte.
  poke(w / "orders.dbf", 4, std::string("\x40\x00\x00\x00", 4));
  // Read after the damage, so the later comparison is with the damaged file and also catches an
  // unasked mending of the header.
  const std::string damaged = read_bytes(w / "orders.dbf");
  Outcome o = w.tessel({"pack", "orders"});
  EXPECT_EQ(o.code, 4);
  EXPECT_TRUE(one_error_line(o, "fewer records than the header counts"));
  EXPECT_EQ(read_bytes(w / "orders.dbf"), damaged);
  o = w.tessel({"pack", "missing"});
  EXPECT_EQ(o.code, 3);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(w.path())) files += e.path().filename().string()[0] != '.' ? 1u : 0u;
  EXPECT_EQ(files, 5u);
}

// Zapping removes the records but keeps the fields. The second half checks that a missing or
// damaged table is refused instead of emptied.
TEST(CliZap, EmptiesTheTableAndNothingElse) {
  Workspace w;
  Outcome o = w.tessel({"zap", "orders"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "removed 16 records from orders\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(header_count(w / "orders.dbf"), 0u);
  const Outcome after = w.tessel({"dump", "orders", "--format", "csv"});
  // The heading line still lists the fields, so the structure outlived the records.
  EXPECT_EQ(after.out, "ORDERNO,CUSTID,ORDERED,SHIPPED,AMOUNT,STATUS\r\n");

  const std::string customers = read_bytes(w / "customers.dbf");
  o = w.tessel({"zap", "missing"});
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(one_error_line(o, "does not exists"));
  // Claims 64 records where customers has 12, which makes the open fail before anything could be
  // removed.
  poke(w / "customers.dbf", 4, std::string("\x40\x00\x00\x00", 4));
  const std::string damaged = read_bytes(w / "customers.dbf");
  o = w.tessel({"zap", "customers"});
  EXPECT_EQ(o.code, 4);
  EXPECT_TRUE(one_error_line(o, "fewer records than the header counts"));
  EXPECT_EQ(read_bytes(w / "customers.dbf"), damaged) << "a damaged table is left alone";
}

// Takes one table through four states: right, damaged but only checked, mended with its index, and
// mended with the index flag cleared. Each step starts from the files the one before left, so
// their order matters.
TEST(CliRepair, ChecksThenMendsTheRecordCountAndIndexFlag) {
  Workspace w;
  const fs::path t = w / "orders.dbf";
  // The undamaged bytes, kept to show at the end that mending restores the file exactly.
  const std::string right = read_bytes(t);

  // A right header: nothing to do, and nothing written.
  Outcome o = w.tessel({"repair", "orders"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 16 (right)\nproduction-index flag: 0x01 (right)\nindex: right (2 tags)\n"
            "orders.dbf: nothing to repair\n");
  EXPECT_EQ(read_bytes(t), right);

  // Count 20 in a file of 16 records, index flag 3: --check says what would change, writes nothing.
  poke(t, 4, std::string("\x14\x00\x00\x00", 4));
  // Byte 28 is the production-index flag, which repair sets back to 1 for this table. The count
  // poked in just before is 0x14, or 20.
  poke(t, 28, "\x03");
  const std::string damaged = read_bytes(t);
  const std::string cdx = read_bytes(w / "orders.cdx");
  // --check turns even the asked-for --index into a report. The exit code stays 0 although there
  // is something to mend, so a caller has to read the text to learn of it.
  o = w.tessel({"repair", "orders", "--check", "--index"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 20 -> 16 (would change)\nproduction-index flag: 0x03 -> 0x01 (would change)\n"
            "index: cannot be checked until the header is mended; would be rebuilt\n");
  EXPECT_EQ(read_bytes(t), damaged);
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx);

  // A count that changes takes the index with it: rebuilt from the table.
  o = w.tessel({"repair", "orders.dbf", "--index"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "record count: 20 -> 16 (changed)\nproduction-index flag: 0x03 -> 0x01 (changed)\nindex: rebuilt (2 tags)\n"
            "orders.dbf: repaired\n");
  // Comparing index and table again shows that the rebuilt tags fit the mended count of 16.
  EXPECT_EQ(w.tessel({"check", "orders"}).code, 0);
  std::string mended = read_bytes(t);
  EXPECT_EQ(header_count(t), 16u);
  EXPECT_EQ(mended[28], '\x01');
  // The flag has been checked on its own, so it is levelled here and the comparison covers the
  // rest of the file. That includes the date of the last update at offset 1, which a repair must
  // not renew.
  mended[28] = right[28];
  EXPECT_EQ(mended, right) << "only the count and the flag change";

  // Without the flag the index is not kept: it is left alone.
  const std::string rebuilt = read_bytes(w / "orders.cdx");
  // --no-index clears the flag in the header, from 0x01 to 0x00, and must neither delete nor
  // rewrite the .cdx file.
  o = w.tessel({"repair", "orders", "--no-index"});
  EXPECT_EQ(o.out, "record count: 16 (right)\nproduction-index flag: 0x01 -> 0x00 (changed)\norders.dbf: repaired\n");
  EXPECT_EQ(read_bytes(w / "orders.cdx"), rebuilt);
  EXPECT_EQ(read_bytes(t)[28], '\0');
}

// Three of the cases concern tables that are missing or beyond mending, the last one options that
// contradict each other. The damaged files are compared afterwards to show that a refusal writes
// nothing.
TEST(CliRepair, RefusesWhatItCannotMend) {
  Workspace w;
  // Three bytes, far short of the 32 that a header needs before any of its values can be read.
  write_bytes(w / "short.dbf", "\x03\x7b\x0c");
  std::filesystem::copy_file(w / "orders.dbf", w / "norec.dbf");
  // Bytes 10 and 11 hold the record length. With 0 there, the number of records cannot be worked
  // out from the file's size. The length 2 is needed because the literal alone would give an empty
  // string.
  poke(w / "norec.dbf", 10, std::string("\0\0", 2));
  // 0x63 is 99, a count that is plainly wrong, so the refusal is tested on a header that would
  // otherwise call for mending.
  poke(w / "norec.dbf", 4, std::string("\x63\x00\x00\x00", 4));
  const std::string norec = read_bytes(w / "norec.dbf");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"repair", "missing"}, 3, "missing: no such table file"},
      {{"repair", "short.dbf"}, 4, "shorter than the 32 bytes of a table header"},
      {{"repair", "norec"}, 4, "record length is 0, so the record count cannot be recomputed; nothing changed"},
      {{"repair", "orders", "--index", "--no-index"}, 2, "--index and --no-index exclude each other"},
  };
  for (const auto& c : cases) {
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[1] << ": " << o.err;
    EXPECT_TRUE(one_error_line(o, c.message)) << c.args[1];
  }
  EXPECT_EQ(read_bytes(w / "norec.dbf"), norec);
  EXPECT_EQ(read_bytes(w / "short.dbf"), std::string("\x03\x7b\x0c"));
}

// The full round: a count of 0x20, or 32, over 12 records makes dump refuse the table with code 4,
// and after a repair without options the same table can be dumped again.
TEST(CliRepair, AMendedTableOpensAgain) {
  Workspace w;
  poke(w / "customers.dbf", 4, std::string("\x20\x00\x00\x00", 4));
  EXPECT_EQ(w.tessel({"dump", "customers"}).code, 4);
  EXPECT_EQ(w.tessel({"repair", "customers"}).code, 0);
  const Outcome o = w.tessel({"dump", "customers", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The saved text holds the records themselves, so this shows that the mended count gives back
  // the right ones and not merely a table that opens.
  EXPECT_EQ(o.out, expected("dump_customers.csv", o.out));
}

}  // namespace
}  // namespace tessel::clitest
