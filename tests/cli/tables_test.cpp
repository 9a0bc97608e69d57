// tessel info, dump and seek on the sample tables and on damaged copies of them: the saved
// outputs, the orders and formats, and the errors for a missing table, a damaged header, an
// unknown tag.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"
#include "support/fixtures.hpp"

namespace tessel::clitest {
namespace {

TEST(CliInfo, DescribesTheSampleTables) {
  Workspace w;
  for (const std::string table : {"customers", "orders"}) {
    const Outcome o = w.tessel({"info", table});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(without_update_date(o.out), expected("info_" + table + ".txt", without_update_date(o.out)));
  }
}

TEST(CliInfo, WarnsWhenTheHeaderCountDisagreesWithTheFileSize) {
  Workspace w;
  // Two records more than the file holds: the engine refuses the table, info still shows the
  // header and says what repair would do.
  poke(w / "orders.dbf", 4, std::string("\x12\x00\x00\x00", 4));
  Outcome o = w.tessel({"info", "orders.dbf"});
  EXPECT_EQ(o.code, 4);
  EXPECT_NE(o.out.find("records:          18 in the header, 16 by the file size"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("warning: the header counts 18 records but the file size gives 16"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("the file holds fewer records than the header counts"), std::string::npos) << o.err;

  // Fewer counted than the file holds: the table opens (the rest is not seen), with a warning.
  poke(w / "orders.dbf", 4, std::string("\x0e\x00\x00\x00", 4));
  o = w.tessel({"info", "orders.dbf"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("records:          14 in the header, 16 by the file size"), std::string::npos) << o.out;
  EXPECT_TRUE(one_error_line(o, "warning: the header counts 14 records but the file size gives 16"));
}

TEST(CliDump, SavedOutputsInEveryFormat) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"dump", "customers"}, "dump_customers.txt"},
      {{"dump", "customers", "--format", "csv"}, "dump_customers.csv"},
      {{"dump", "customers", "--format=json", "--deleted"}, "dump_customers_deleted.json"},
      {{"dump", "customers", "--deleted", "--format", "csv"}, "dump_customers_deleted.csv"},
      {{"dump", "orders", "--format", "json"}, "dump_orders.json"},
      {{"dump", "orders", "--limit", "3"}, "dump_orders_limit3.txt"},
      {{"dump", "ORDERS.DBF", "--limit", "0", "--format", "json"}, "dump_orders_limit0.json"},
  };
  Workspace w;
  for (const auto& c : cases) {
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, 0) << c.file << ": " << o.err;
    EXPECT_EQ(o.err, "") << c.file;
    EXPECT_EQ(o.out, expected(c.file, o.out)) << c.file;
  }
}

TEST(CliDump, DeletedRecordsOnlyWhenAsked) {
  Workspace w;
  const Outcome plain = w.tessel({"dump", "customers", "--format", "csv"});
  const Outcome all = w.tessel({"dump", "customers", "--format", "csv", "--deleted"});
  EXPECT_EQ(plain.out.find("C009"), std::string::npos) << "C009 is marked deleted";
  EXPECT_NE(all.out.find("*,C009,Old Customer Ltd"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find(",C001,"), std::string::npos);
}

TEST(CliDump, CsvAndJsonQuoteAsTheirStandardsSay) {
  Workspace w;
  const std::string csv = w.tessel({"dump", "customers", "--format", "csv"}).out;
  // A comma, a quote or a line break puts the field in quotes, quotes doubled; lines end CRLF.
  EXPECT_NE(csv.find(",\"O'Brien, Fitzgerald & Co\","), std::string::npos);
  EXPECT_NE(csv.find("\"Deliveries to the back door, \"\"Tor 3\"\".\""), std::string::npos);
  EXPECT_NE(csv.find("\"Pays on the 15th.\r\nAsk for Amélie at the counter.\"\r\n"), std::string::npos);
  EXPECT_EQ(csv.rfind("\r\n"), csv.size() - 2);
  const std::string json = w.tessel({"dump", "customers", "--format", "json"}).out;
  EXPECT_NE(json.find("\"NOTES\":\"Pays on the 15th.\\r\\nAsk for Amélie at the counter.\""), std::string::npos);
  EXPECT_NE(json.find("\"Deliveries to the back door, \\\"Tor 3\\\".\""), std::string::npos);
  EXPECT_NE(json.find("\"BALANCE\":-120.00,"), std::string::npos);
  EXPECT_NE(json.find("\"ACTIVE\":false,"), std::string::npos);
  EXPECT_NE(json.find("owes €310.75."), std::string::npos) << "0x80 is the euro sign";
}

TEST(CliDump, BadInput) {
  Workspace w;
  std::filesystem::copy_file(w / "customers.dbf", w / "norec.dbf");
  std::filesystem::copy_file(w / "customers.fpt", w / "norec.fpt");
  poke(w / "norec.dbf", 10, std::string("\0\0", 2));  // record length 0
  write_bytes(w / "short.dbf", "\x03\x7b");
  std::filesystem::copy_file(w / "customers.dbf", w / "nomemo.dbf");

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"dump", "missing"}, 3, "Table called missing.DBF does not exists"},
      {{"dump", "norec"}, 4, "the record length is 0 or below the sum of the field widths"},
      {{"dump", "short.dbf"}, 4, "damaged header"},
      {{"dump", "nomemo"}, 4, "its memo file is missing"},
      {{"dump", "customers", "--format", "xml"}, 2, "bad format 'xml' (table, csv or json)"},
      {{"dump", "customers", "--limit", "-1"}, 2, "bad limit: '-1' is outside 0"},
      {{"seek", "missing", "CUSTID", "C001"}, 3, "does not exists"},
      {{"info", "missing"}, 3, "Table called missing.DBF does not exists"},
      {{"info", "short.dbf"}, 4, "shorter than the 32 bytes of a table header"},
  };
  for (const auto& c : cases) {
    const std::string before = read_bytes(w / "norec.dbf");
    const Outcome o = w.tessel(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[1] << ": " << o.err;
    if (c.args[0] != "info") {
      EXPECT_EQ(o.out, "") << c.args[1];
    }
    EXPECT_TRUE(one_error_line(o, c.message)) << c.args[1];
    EXPECT_EQ(read_bytes(w / "norec.dbf"), before) << "nothing is written";
  }
}

// Tables from another writer, with their oddities: every one is described and dumped, or refused
// with one line; none ends the tool any other way.
TEST(CliInfo, EveryFixtureTableIsShownOrRefusedCleanly) {
  TESSEL_NEED_FIXTURES();
  Workspace w;
  std::vector<std::string> tables;
  for (const auto& e : std::filesystem::directory_iterator(tessel::test::fixtures_dir())) {
    if (!e.is_regular_file()) continue;
    std::filesystem::copy_file(e.path(), w / e.path().filename().string());
    if (e.path().extension() == ".DBF" || e.path().extension() == ".dbf")
      tables.push_back(e.path().filename().string());
  }
  ASSERT_GT(tables.size(), 40u);
  int shown = 0;
  for (const auto& t : tables) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", t}, std::vector<std::string>{"dump", t, "--deleted", "--format", "json"}}) {
      const Outcome o = w.tessel(args);
      EXPECT_TRUE(o.code == 0 || o.code == 4) << args[0] << " " << t << ": " << o.code << " " << o.err;
      if (o.code == 0 && args[0] == "dump") {
        EXPECT_EQ(o.out.substr(0, 1), "[") << t;
        EXPECT_EQ(o.out.substr(o.out.size() - 2), "]\n") << t;
        ++shown;
      }
      if (o.code != 0) {
        EXPECT_TRUE(one_error_line(o, t.substr(0, t.size() - 4))) << args[0] << " " << t;
      }
    }
  }
  EXPECT_GT(shown, 35);
}

// Other programs' tables the engine reads in their own ways (fixtures/foreign): dBASE 7, a
// production MDX, a FoxPro 2 C field wider than 255. What only the engine reads is never changed.
TEST(CliForeign, Dbase7AndMdxTablesAreShownAndNeverChanged) {
  TESSEL_NEED_FIXTURES("../foreign");
  const std::filesystem::path foreign = tessel::test::fixtures_dir().parent_path() / "foreign";
  Workspace w;
  for (const char* f :
       {"luads_php-xbase/tests/Resources/dBase/dBaseVII_int.dbf",
        "luads_php-xbase/tests/Resources/dBase/dBaseVII_ts.dbf",
        "albfernandez_javadbf/src/test/resources/inventory.dbf",
        "albfernandez_javadbf/src/test/resources/inventory.dbt", "luads_php-xbase/tests/Resources/foxpro/pr90.dbf",
        "luads_php-xbase/tests/Resources/foxpro/pr90.fpt"})
    std::filesystem::copy_file(foreign / f, w / std::filesystem::path(f).filename().string());

  Outcome o = w.tessel({"info", "dBaseVII_int"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("format:           dBASE 7, no memo (version byte 0x04)\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  INT   I       4    0"), std::string::npos) << o.out;
  o = w.tessel({"dump", "dBaseVII_int", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "INT\r\n1\r\n-1\r\n5000000\r\n-5000000\r\n2147483647\r\n-2147483647\r\n");
  o = w.tessel({"dump", "dBaseVII_ts", "--format", "json", "--limit", "1"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "[\n{\"TS\":\"1900-01-01 00:00:00\"}\n]\n") << "the first live record";

  o = w.tessel({"info", "inventory"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(
      o.out.find("production index: yes (flag 0x01), an MDX, which the engine does not keep: the table is read only\n"),
      std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "") << "no CDX is missing";
  o = w.tessel({"dump", "inventory", "--fields", "Item ID,Qty", "--format", "csv", "--limit", "2"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Item ID,Qty\r\n1,53\r\n2,69\r\n");

  // pack and tag would put a table of the engine's own making in place of one it only reads.
  const std::string ts = read_bytes(w / "dBaseVII_ts.dbf"), inventory = read_bytes(w / "inventory.dbf");
  const std::string why =
      "a table the engine only reads (dBASE 7, or one whose production index is an MDX): changes "
      "refused (engine code -26); nothing changed";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"pack", "dBaseVII_ts"},
                                               {"tag", "dBaseVII_ts", "WHEN", "TS"},
                                               {"tag", "inventory", "QTY", "Qty"}}) {
    o = w.tessel(args);
    EXPECT_EQ(o.code, 7) << args[0] << " " << args[1];
    EXPECT_TRUE(one_error_line(o, args[1] + ": " + why)) << o.err;
  }
  EXPECT_EQ(read_bytes(w / "dBaseVII_ts.dbf"), ts);
  EXPECT_EQ(read_bytes(w / "inventory.dbf"), inventory);
  EXPECT_FALSE(std::filesystem::exists(w / "inventory.cdx"));

  // NOTE is 300 wide (44 and the high byte 1): the fields after it are where that width puts them.
  o = w.tessel({"dump", "pr90", "--fields", "NOTE,DUE,N2", "--format", "csv", "--limit", "1"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "NOTE,DUE,N2\r\nHe will call us on the 18th to settle - 123 xp,2007-05-15,108551\r\n");
}

}  // namespace
}  // namespace tessel::clitest
