// Index tags through the tool: dump in tag order, seek, adding a tag (to a production index or
// as a new one), and the tag-related errors.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;

// The values of one column of a CSV dump (no field of these holds a comma).
std::vector<std::string> column(const std::string& csv, size_t index) {
  std::vector<std::string> out;
  size_t at = csv.find("\r\n") + 2;  // past the header
  while (at < csv.size()) {
    const size_t end = csv.find("\r\n", at);
    std::string line = csv.substr(at, end - at);
    for (size_t i = 0; i < index; ++i) line.erase(0, line.find(',') + 1);
    out.push_back(line.substr(0, line.find(',')));
    at = end + 2;
  }
  return out;
}

TEST(CliTags, DumpInTagOrder) {
  Workspace w;
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"dump", "customers", "--tag", "NAME"}, "dump_customers_tag_name.txt"},
      {{"dump", "customers", "--tag=city", "--format", "csv"}, "dump_customers_tag_city.csv"},
      {{"dump", "orders", "--tag", "CUSTDATE", "--deleted"}, "dump_orders_tag_custdate.txt"},
  };
  for (const auto& c : cases) {
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, 0) << c.file << ": " << o.err;
    EXPECT_EQ(o.out, expected(c.file, o.out)) << c.file;
  }
  // The FOR expression of CITY keeps the customers who are not active out.
  const std::string by_city = w.tessel({"dump", "customers", "--tag", "CITY", "--format", "csv"}).out;
  EXPECT_EQ(by_city.find("O'Brien"), std::string::npos);
  const auto ids = column(w.tessel({"dump", "orders", "--tag", "ORDERNO", "--format", "csv"}).out, 0);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(ids.size(), 15u) << "order 1007 is marked deleted";
}

TEST(CliTags, SeekFindsTheFirstLiveRecordWithTheKey) {
  Workspace w;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out_has;  // part of the output, or of the one error line
  };
  const Case cases[] = {
      {{"seek", "customers", "CUSTID", "C004"}, 0, "C004    O'Brien, Fitzgerald & Co"},
      // A key is compared from the left, and an accented key reaches the tag as Windows-1252
      // (UPPER changes the letters a to z only).
      {{"seek", "customers", "NAME", "CRèME BR"}, 0, "Crème Brûlée Café"},
      {{"seek", "customers", "NAME", "CRÈME"}, 1, "not found"},
      {{"seek", "orders", "ORDERNO", "1005"}, 0, "1005  C001"},
      {{"seek", "orders", "CUSTDATE", "C006"}, 0, "1006  C006"},
      {{"seek", "orders", "CUSTDATE", "C006  20240502"}, 0, "1013  C006"},
      {{"seek", "customers", "CUSTID", "C004", "--format", "json"}, 0, "\"CUSTID\":\"C004\",\"NAME\":\"O'Brien"},
      // C009 is marked deleted, so its key finds nothing.
      {{"seek", "customers", "CUSTID", "C009"},
       1,
       "not found: no record of customers has the key 'C009' in tag CUSTID"},
      {{"seek", "orders", "ORDERNO", "9999"}, 1, "not found"},
      {{"seek", "customers", "NOSUCH", "C001"}, 5, "customers has no tag NOSUCH (its tags: CITY, CUSTID, NAME)"},
      {{"dump", "orders", "--tag", "NOSUCH"}, 5, "orders has no tag NOSUCH (its tags: CUSTDATE, ORDERNO)"},
      {{"seek", "customers", "CUSTID"}, 2, "missing arguments"},
  };
  for (const auto& c : cases) {
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[3 < c.args.size() ? 3 : 1] << ": " << o.err;
    if (c.code == 0) {
      EXPECT_NE(o.out.find(c.out_has), std::string::npos) << o.out;
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(o.out, "");
      EXPECT_TRUE(one_error_line(o, c.out_has));
    }
  }
  const Outcome o = w.tessel({"seek", "customers", "CUSTID", "C004"});
  EXPECT_EQ(o.out, expected("seek_customers_c004.txt", o.out));
}

TEST(CliTags, AddsAMissingTag) {
  Workspace w;
  Outcome o = w.tessel({"tag", "orders", "BIGFIRST", "AMOUNT", "--for", "AMOUNT > 1000", "--descending"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "added tag BIGFIRST to orders (key AMOUNT, for AMOUNT > 1000, descending)\n");
  const auto amounts = column(w.tessel({"dump", "orders", "--tag", "BIGFIRST", "--format", "csv"}).out, 4);
  EXPECT_EQ(amounts, (std::vector<std::string>{"7420.35", "5125.00", "2300.00", "1830.00"}));
  o = w.tessel({"info", "orders"});
  EXPECT_NE(o.out.find("tags: 3"), std::string::npos) << o.out;

  // Once there, the tag is left alone; nothing is written.
  const std::string cdx = read_bytes(w / "orders.cdx"), dbf = read_bytes(w / "orders.dbf");
  o = w.tessel({"tag", "orders", "bigfirst", "ORDERNO"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "orders already has tag BIGFIRST (key AMOUNT); nothing changed\n");
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx);
  EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf);
}

TEST(CliTags, MakesAnIndexForATableWithout) {
  Workspace w;
  ASSERT_EQ(w.tessel({"copy", "orders", "plain"}).code, 0);
  fs::remove(w / "plain.cdx");
  Outcome o = w.tessel({"repair", "plain"});  // the flag follows the missing index file
  EXPECT_EQ(o.code, 0) << o.err;
  o = w.tessel({"tag", "plain", "STATUS", "STATUS", "--unique"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "added tag STATUS to plain (key STATUS, unique)\n");
  EXPECT_TRUE(fs::exists(w / "plain.cdx"));
  const auto statuses = column(w.tessel({"dump", "plain", "--tag", "STATUS", "--format", "csv"}).out, 5);
  // One record per status (the copy holds order 1007, cancelled, as a live record).
  EXPECT_EQ(statuses, (std::vector<std::string>{"cancelled", "open", "returned", "shipped"}));
  o = w.tessel({"info", "plain"});
  EXPECT_NE(o.out.find("production index: yes"), std::string::npos) << o.out;
}

TEST(CliTags, RefusedTagsChangeNothing) {
  Workspace w;
  const std::string cdx = read_bytes(w / "orders.cdx"), dbf = read_bytes(w / "orders.dbf");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"tag", "orders", "BAD", "NOSUCHFIELD"}, 7, "tag BAD was not added to orders"},
      {{"tag", "orders", "BAD", "AMOUNT", "--for", "NOSUCHFIELD > 1"}, 7, "was not added"},
      {{"tag", "orders", "MUCHTOOLONGNAME", "AMOUNT"}, 7, "was not added"},
      {{"tag", "orders", "", "AMOUNT"}, 2, "the tag name is empty"},
      {{"tag", "orders", "X", ""}, 2, "the key expression is empty"},
      {{"tag", "missing", "X", "AMOUNT"}, 3, "does not exists"},
  };
  for (const auto& c : cases) {
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[2] << ": " << o.err;
    EXPECT_TRUE(one_error_line(o, c.message)) << c.args[2];
  }
  EXPECT_EQ(read_bytes(w / "orders.cdx"), cdx);
  EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf);
}

TEST(CliTags, ATagTheEngineRefusesEndsWithItsReason) {
  Workspace w;
  // CUSTDATE's key names a function the engine does not know: the index reads, that tag does not.
  const std::string cdx = read_bytes(w / "orders.cdx");
  const size_t at = cdx.find("CUSTID+DTOS(ORDERED)");
  ASSERT_NE(at, std::string::npos);
  poke(w / "orders.cdx", at + 7, "DTOX");
  const std::string index = read_bytes(w / "orders.cdx"), dbf = read_bytes(w / "orders.dbf");
  const std::string why = " cannot be used: a key or FOR expression that this table cannot evaluate (engine code -52)";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "orders", "--tag", "CUSTDATE"},
                                               {"dump", "orders", "--format", "csv", "--tag", "custdate"},
                                               {"seek", "orders", "CUSTDATE", "C006"}}) {
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, 7) << args[0];
    EXPECT_EQ(o.out, "") << "nothing in record order in place of the tag's";
    const std::string& tag = args[0] == "seek" ? args[2] : args.back();
    EXPECT_TRUE(one_error_line(o, "orders: tag " + tag + why)) << o.err;
  }
  // The other tag and record order are read as before; nothing was written.
  Outcome o = w.tessel({"dump", "orders", "--tag", "ORDERNO", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(column(o.out, 0).size(), 15u);
  o = w.tessel({"dump", "orders", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, expected("dump_orders_natural.csv", o.out));
  EXPECT_EQ(read_bytes(w / "orders.cdx"), index);
  EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf);
}

TEST(CliTags, AMissingOrDamagedIndexIsToldAndReadingGoesOnWithoutIt) {
  Workspace w;
  const std::string cdx = read_bytes(w / "orders.cdx");
  const std::string dbf = read_bytes(w / "orders.dbf");
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "damaged");
    if (missing) {
      fs::remove(w / "orders.cdx");
    } else {
      write_bytes(w / "orders.cdx", std::string(cdx.size(), 'X'));  // every byte wrong
    }
    const std::string index_bytes = missing ? "" : read_bytes(w / "orders.cdx");
    const std::string why = missing ? "its header says it has an index file (.cdx), which is missing (engine code -10)"
                                    : "the index file is damaged (engine code -51)";
    // Record order needs no index: the table is read without it, with a warning.
    Outcome o = w.tessel({"dump", "orders", "--format", "csv"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, expected("dump_orders_natural.csv", o.out));
    EXPECT_TRUE(
        one_error_line(o, "warning: orders: " + why + "; read without it, in record order, and nothing changed"));
    o = w.tessel({"info", "orders"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(one_error_line(o, "warning: orders: " + why));
    if (missing) {
      EXPECT_NE(o.out.find("production index: yes (flag 0x01), but there is no index file"), std::string::npos)
          << o.out;
    }
    EXPECT_NE(o.out.find("fields: 6"), std::string::npos) << "the fields are shown all the same";
    EXPECT_NE(o.out.find("tags: unknown (the index file cannot be read)\n"), std::string::npos) << o.out;
    // Tag order and seeks need the index: refused with code 4.
    o = w.tessel({"seek", "orders", "ORDERNO", "1005"});
    EXPECT_EQ(o.code, 4);
    EXPECT_TRUE(one_error_line(o, "orders: " + why));
    o = w.tessel({"dump", "orders", "--tag", "ORDERNO"});
    EXPECT_EQ(o.code, 4);
    EXPECT_TRUE(one_error_line(o, "orders: " + why));
    EXPECT_EQ(read_bytes(w / "orders.dbf"), dbf) << "the table is left as it is";
    if (!missing) {
      EXPECT_EQ(read_bytes(w / "orders.cdx"), index_bytes) << "the index is left as it is";
    }
    EXPECT_EQ(fs::exists(w / "orders.cdx"), !missing);
  }
  // Clearing the flag lets the table open without a warning.
  Outcome o = w.tessel({"repair", "orders", "--no-index"});
  EXPECT_EQ(o.code, 0) << o.err;
  fs::remove(w / "orders.cdx");
  o = w.tessel({"dump", "orders", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, expected("dump_orders_natural.csv", o.out));
}

// The tags section of info's output: from the "tags:" line to the end.
std::string tags_section(const std::string& info) {
  const size_t at = info.find("\ntags:");
  return at == std::string::npos ? "" : info.substr(at + 1);
}

TEST(CliTags, InfoListsTheTagsADamagedIndexStillNames) {
  Workspace w;
  const std::string intact = read_bytes(w / "customers.cdx");
  const std::string listed = tags_section(w.tessel({"info", "customers"}).out);
  ASSERT_EQ(listed.substr(0, 8), "tags: 3\n");

  // The file header's expression area overwritten: the engine refuses the whole index, but the
  // tag directory and the tags' own headers still read.
  poke(w / "customers.cdx", 512, std::string(512, 'X'));
  const std::string damaged = read_bytes(w / "customers.cdx");
  Outcome o = w.tessel({"info", "customers"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(one_error_line(o, "warning: customers: the index file is damaged (engine code -51)"));
  EXPECT_EQ(tags_section(o.out), "tags: 3 (read from the damaged index file's tag directory)\n" + listed.substr(8));
  EXPECT_EQ(read_bytes(w / "customers.cdx"), damaged) << "nothing is written";

  // Cut short inside the header of the first tag (CITY, in name order): the others are listed,
  // and the count says that there may be more.
  const size_t city = intact.find("UPPER(CITY)");
  ASSERT_NE(city, std::string::npos);
  write_bytes(w / "customers.cdx", intact.substr(0, city));
  o = w.tessel({"info", "customers"});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::string tags = tags_section(o.out);
  EXPECT_EQ(tags.substr(0, tags.find('\n')), "tags: 2 or more (read from the damaged index file's tag directory)");
  EXPECT_EQ(tags.find("CITY"), std::string::npos) << tags;
  EXPECT_NE(tags.find("  CUSTID  CUSTID            yes"), std::string::npos) << tags;
  EXPECT_NE(tags.find("  NAME    UPPER(NAME)       no"), std::string::npos) << tags;

  // Nothing of a directory left (every byte wrong, or no file at all): the tags are unknown.
  for (const bool missing : {false, true}) {
    if (missing)
      fs::remove(w / "customers.cdx");
    else
      write_bytes(w / "customers.cdx", std::string(intact.size(), '\xFF'));
    o = w.tessel({"info", "customers"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tags_section(o.out), "tags: unknown (the index file cannot be read)\n") << missing;
  }
}

}  // namespace
}  // namespace tessel::clitest
