// tessel export and import: SQLite's output read back with the sqlite3 command, PostgreSQL's
// SQL text as written, and CSV imports that either append every row or change nothing.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli/cli_support.hpp"
#include "support/fixtures.hpp"

namespace tessel::clitest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A copy of a shared fixture table (its .dbf and whichever of .fpt and .cdx it has).
void copy_fixture(const Workspace& w, const std::string& stem) { tessel::test::copy_fixture_table(w.scratch(), stem); }

// The files of a table, to check that a refused job changed none of them.
std::string table_bytes(const Workspace& w, const std::string& stem) {
  std::string all;
  for (const char* ext : {".dbf", ".fpt", ".cdx"})
    if (fs::exists(w / (stem + ext))) all += read_bytes(w / (stem + ext));
  return all;
}

#if TESSEL_CLI_SQLITE

// The rows a query gives, as the sqlite3 command prints them (fields split by |).
std::string query(const Workspace& w, const std::string& db, const std::string& sql) {
  const Outcome o = run_program(TESSEL_SQLITE3_COMMAND, {"-batch", "-bail", db, sql}, w.path());
  EXPECT_EQ(o.code, 0) << sql << ": " << o.err;
  return o.out;
}

#define NEEDS_SQLITE3() \
  if (std::string(TESSEL_SQLITE3_COMMAND).empty()) GTEST_SKIP() << "no sqlite3 command"

TEST(CliExport, SqliteTablesReadBackWithTheirTypes) {
  NEEDS_SQLITE3();
  Workspace w;
  Outcome o = w.tessel({"export", "customers", "--to", "sqlite", "shop.db"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "exported customers to shop.db, table customers: 10 records, 8 columns, 1 index\n");
  // Only CUSTID's key is a plain field; NAME's is an expression, CITY's has a FOR expression.
  EXPECT_TRUE(one_error_line(o, "note: tags get no index")) << o.err;
  EXPECT_NE(o.err.find("CITY (UPPER(CITY) FOR ACTIVE), NAME (UPPER(NAME))"), std::string::npos) << o.err;

  // Texts decoded from Windows-1252, numbers as numbers, dates as ISO text, logicals 0/1, memos
  // whole with their line breaks; the two records marked deleted are left out.
  EXPECT_EQ(query(w, "shop.db",
                  "SELECT custid, name, city, balance, typeof(balance), since, active, typeof(active) FROM customers "
                  "WHERE custid IN ('C001', 'C008') ORDER BY custid"),
            "C001|Crème Brûlée Café|Paris|1250.5|real|2019-03-15|1|integer\n"
            "C008|Dupont Frères|Lyon|-120.0|real|2020-12-31|1|integer\n");
  EXPECT_EQ(query(w, "shop.db", "SELECT notes FROM customers WHERE custid = 'C001'"),
            "Pays on the 15th.\r\nAsk for Amélie at the counter.\n");
  EXPECT_EQ(query(w, "shop.db",
                  "SELECT count(*), sum(active = 0), count(notes), sum(custid IN ('C009', 'C012')) FROM customers"),
            "10|1|10|0\n");
  EXPECT_EQ(query(w, "shop.db", "SELECT sql FROM sqlite_master WHERE type = 'index'"),
            "CREATE UNIQUE INDEX \"customers_custid\" ON \"customers\" (\"custid\")\n");

  // A second table into the same database; blank dates are NULL.
  o = w.tessel({"export", "orders", "--to", "sqlite", "shop.db", "--table", "Orders 2024"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(query(w, "shop.db",
                  "SELECT count(*), count(shipped), typeof(orderno), round(sum(amount), 2) FROM \"Orders 2024\""),
            "15|12|integer|19808.59\n");
  EXPECT_EQ(query(w, "shop.db",
                  "SELECT c.name FROM customers c JOIN \"Orders 2024\" o USING (custid) WHERE o.orderno = 1010"),
            "Ñandú Textiles\n");
  EXPECT_EQ(query(w, "shop.db", "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "2\n");
}

TEST(CliExport, SqliteTakesEveryFieldType) {
  NEEDS_SQLITE3();
  Workspace w;
  copy_fixture(w, "allTypes");
  const Outcome o = w.tessel({"export", "allTypes", "--to", "sqlite", "all.db", "--deleted"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "exported allTypes to all.db, table alltypes: 10 records, 15 columns, 1 index\n");
  EXPECT_EQ(query(w, "all.db", "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('alltypes')"),
            "_deleted INTEGER, name TEXT, amount REAL, ratio REAL, born TEXT, stamp TEXT, active INTEGER, note TEXT, "
            "qty INTEGER, weight REAL, price REAL, pic BLOB, code BLOB, blob BLOB, optnum INTEGER\n");
  // Record 1: the general field and the binary ones as blobs, bytes as stored (a zero byte too).
  EXPECT_EQ(query(w, "all.db",
                  "SELECT _deleted, amount, ratio, born, stamp, active, length(note), qty, weight, price, hex(pic), "
                  "hex(code), hex(blob), optnum FROM alltypes WHERE rowid = 1"),
            "0|-2500.0|0.0|1940-01-01|2010-01-01 00:00:00|0|37|-500000|-3.25|-20.0|"
            "67656E6572616C2D6669656C642D6279746573|0102FF007A30|000102FE00|0\n");
  // NULL stays NULL; record 5 is marked deleted and comes with --deleted, marked.
  EXPECT_EQ(query(w, "all.db", "SELECT rowid, typeof(optnum) FROM alltypes WHERE optnum IS NULL OR _deleted = 1"),
            "4|null\n5|integer\n8|null\n");
  EXPECT_EQ(query(w, "all.db", "SELECT stamp, active, typeof(pic), length(pic) FROM alltypes WHERE rowid = 2"),
            "2011-02-03 02:05:06|1|blob|0\n");
}

TEST(CliExport, SqliteExportIsAllOrNothing) {
  NEEDS_SQLITE3();
  Workspace w;
  ASSERT_EQ(w.tessel({"export", "customers", "--to", "sqlite", "shop.db", "--deleted"}).code, 0);
  const std::string db = read_bytes(w / "shop.db");

  // A table of that name is there: refused unless --force, and the database is left as it was.
  Outcome o = w.tessel({"export", "customers", "--to", "sqlite", "shop.db"});
  EXPECT_EQ(o.code, 7);
  EXPECT_TRUE(
      one_error_line(o, "shop.db already has a table customers (tessel export --force replaces it); nothing changed"));
  EXPECT_EQ(read_bytes(w / "shop.db"), db);
  o = w.tessel({"export", "customers", "--to", "sqlite", "shop.db", "--force"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(query(w, "shop.db", "SELECT count(*) FROM customers"), "10\n");

  // A file that is no database is refused and left alone.
  write_bytes(w / "notes.txt", "not a database, but text long enough to be read as a header of one, surely\n");
  o = w.tessel({"export", "orders", "--to", "sqlite", "notes.txt"});
  EXPECT_EQ(o.code, 7);
  EXPECT_TRUE(one_error_line(o, "notes.txt: not an SQLite database; nothing changed")) << o.err;
  EXPECT_EQ(read_bytes(w / "notes.txt"),
            "not a database, but text long enough to be read as a header of one, surely\n");

  // A memo file cut short ends the export half-way: the database it was making is gone.
  fs::resize_file(w / "customers.fpt", 300);
  o = w.tessel({"export", "customers", "--to", "sqlite", "new.db"});
  EXPECT_EQ(o.code, 4);
  EXPECT_TRUE(one_error_line(o, "a memo lies outside the memo file")) << o.err;
  EXPECT_FALSE(fs::exists(w / "new.db"));
  o = w.tessel({"export", "customers", "--to", "sqlite", "shop.db", "--force"});
  EXPECT_EQ(o.code, 4);
  EXPECT_EQ(query(w, "shop.db", "SELECT count(*) FROM customers"), "10\n") << "the old table is still there";

  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } refused[] = {
      {{"export", "nosuch", "--to", "sqlite", "x.db"}, 3, "does not exists"},
      {{"export", "orders", "--to", "sqlite", "nofolder/x.db"}, 3, "nofolder/x.db: no such folder"},
      {{"export", "orders", "--to", "mysql", "x.db"}, 2, "bad --to 'mysql' (sqlite)"},
      {{"export", "orders"}, 2, "export needs --to sqlite FILE or --format sql"},
      {{"export", "orders", "--to", "sqlite"}, 2, "missing arguments"},
      {{"export", "orders", "--to", "sqlite", "x.db", "--format", "sql"}, 2, "exclude each other"},
  };
  for (const auto& c : refused) {
    o = w.tessel(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[1] << ": " << o.err;
    EXPECT_TRUE(one_error_line(o, c.message)) << o.err;
  }
  EXPECT_FALSE(fs::exists(w / "x.db"));
}

#else

TEST(CliExport, WithoutSqliteTheToolSaysSo) {
  Workspace w;
  const Outcome o = w.tessel({"export", "customers", "--to", "sqlite", "shop.db"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(one_error_line(o, "export --to sqlite is not available: this build of tessel has no SQLite"));
  EXPECT_FALSE(fs::exists(w / "shop.db"));
}

#endif

TEST(CliExport, PostgresSqlText) {
  Workspace w;
  copy_fixture(w, "allTypes");
  // CREATE TABLE with PostgreSQL's types, COPY's text format (\N for NULL, bytea as \\x...,
  // booleans t and f), the indexes of plain-field tags, all in one transaction.
  for (const auto& [args, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"export", "orders", "--format", "sql"}, "export_orders.sql"},
           {{"export", "allTypes", "--format", "sql", "--deleted", "--force"}, "export_alltypes.sql"}}) {
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, 0) << file << ": " << o.err;
    EXPECT_EQ(o.out, expected(file, o.out)) << file;
  }

  // What COPY's text format must escape, and identifiers that need their quotes.
  std::vector<uint32_t> blocks;
  write_fpt(w / "odd.fpt", {"line one\r\nback\\slash\ttab", "zero\0byte"s}, &blocks);
  auto pointer = [](uint32_t block) {
    std::string s = std::to_string(block);
    return std::string(10 - s.size(), ' ') + s;
  };
  write_table(w / "odd.dbf", 0xF5, 0x03, {{"TEXT", 'C', 8}, {"NUM", 'N', 6, 1}, {"NOTE", 'M', 10}},
              {"a\tb\\c   "
               "  12.5" +
                   pointer(blocks[0]),
               "\"q\"     "
               "  oops" +
                   pointer(blocks[1])});
  const Outcome o = w.tessel({"export", "odd", "--format", "sql", "--table", "Odd \"one\""});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "-- Odd \"one\": exported by tessel from odd.dbf\n"
            "SET client_encoding = 'UTF8';\n"
            "BEGIN;\n"
            "CREATE TABLE \"Odd \"\"one\"\"\" (\"text\" varchar(8), \"num\" numeric(6,1), \"note\" text);\n"
            "COPY \"Odd \"\"one\"\"\" (\"text\", \"num\", \"note\") FROM stdin;\n"
            "a\\tb\\\\c\t12.5\tline one\\r\\nback\\\\slash\\ttab\n"
            "\"q\"\t\\N\tzerobyte\n"
            "\\.\n"
            "COMMIT;\n");
  // The number that is no number and the zero byte PostgreSQL cannot hold are told.
  EXPECT_NE(o.err.find("tessel: warning: odd: 1 value is not what its field's type holds (the first: record 2, field "
                       "NUM, 'oops'); exported as NULL\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("tessel: warning: odd: 1 text holds zero bytes"), std::string::npos) << o.err;

  // Texts and names decoded by the table's code page (DOS 437 here), or by --encoding.
  write_table(w / "dos.dbf", 0x03, 0x01,
              {{"STRA\xE1"
                "E",
                'C', 6}},
              {"M\x81ller"});
  for (const auto& [args, row] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"export", "dos", "--format", "sql"}, "Müller"},
           {{"export", "dos", "--format", "sql", "--encoding", "1252"}, "M\xC2\x81ller"}}) {
    const Outcome dos = w.tessel(args);
    EXPECT_EQ(dos.code, 0) << dos.err;
    const std::string name = args.size() > 4 ? "\"stra\xC3\xA1"
                                               "e\""
                                             : "\"straße\"";
    EXPECT_NE(dos.out.find("CREATE TABLE \"dos\" (" + name + " varchar(6));\nCOPY \"dos\" (" + name +
                           ") FROM stdin;\n" + row + "\n\\.\n"),
              std::string::npos)
        << dos.out;
  }
}

// Orders in CSV: ORDERNO,CUSTID,ORDERED,AMOUNT,STATUS, numbered from 5001; bad[i] replaces the
// AMOUNT of row i (from 1).
std::string orders_csv(int rows, const std::map<int, std::string>& bad) {
  std::ostringstream s;
  s << "ORDERNO,CUSTID,ORDERED,AMOUNT,STATUS\r\n";
  for (int i = 1; i <= rows; ++i) {
    const auto b = bad.find(i);
    s << 5000 + i << ",C00" << i % 9 + 1 << ",2025-" << (i % 12 + 1 < 10 ? "0" : "") << i % 12 + 1 << "-15,"
      << (b != bad.end() ? b->second : std::to_string(i) + "." + std::to_string(i % 100 / 10) + "5") << ","
      << (i % 2 ? "open" : "shipped") << "\r\n";
  }
  return s.str();
}

TEST(CliImport, OneBadRowAmongThousandsImportsNothing) {
  Workspace w;
  const std::string before = table_bytes(w, "orders");
  write_bytes(w / "big.csv", orders_csv(3000, {{1777, "12.5.1"}}));
  Outcome o = w.tessel({"import", "orders", "big.csv"});
  EXPECT_EQ(o.code, 2);
  // Row 1777 is on line 1778, after the header.
  EXPECT_TRUE(one_error_line(o, "big.csv line 1778: AMOUNT: '12.5.1' is not a number; nothing imported")) << o.err;
  EXPECT_TRUE(table_bytes(w, "orders") == before) << "orders changed";

  write_bytes(w / "big.csv", orders_csv(3000, {{12, "1e99"}, {2999, "x"}, {3000, ""}}));
  o = w.tessel({"import", "orders", "big.csv"});
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(one_error_line(o,
                             "big.csv line 13: AMOUNT: '1e99' does not fit the field (N 12.2) (and 1 more bad row); "
                             "nothing imported"))
      << o.err;
  EXPECT_TRUE(table_bytes(w, "orders") == before) << "orders changed";

  // Mended, every row goes in, the tags take them, and they read back as written.
  write_bytes(w / "big.csv", orders_csv(3000, {}));
  o = w.tessel({"import", "orders", "big.csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "imported 3000 rows from big.csv into orders (3016 records now)\n");
  EXPECT_EQ(header_count(w / "orders.dbf"), 3016u);
  o = w.tessel({"dump", "orders", "--format", "csv", "--fields", "ORDERNO,CUSTID,ORDERED,AMOUNT,STATUS", "--for",
                "ORDERNO > 5000"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, orders_csv(3000, {}));
  o = w.tessel({"seek", "orders", "ORDERNO", "7345", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "ORDERNO,CUSTID,ORDERED,SHIPPED,AMOUNT,STATUS\r\n7345,C006,2025-06-15,,2345.45,open\r\n");
  // Row 36 is C001's order of 2025-01-15.
  o = w.tessel({"seek", "orders", "CUSTDATE", "C001  20250115", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "ORDERNO,CUSTID,ORDERED,SHIPPED,AMOUNT,STATUS\r\n5036,C001,2025-01-15,,36.35,shipped\r\n");
}

TEST(CliImport, ADumpImportsBackToTheSameTable) {
  Workspace w;
  copy_fixture(w, "allTypes");
  // Every field type (memos, binary fields as hex, NULL, date-times), accents in Windows-1252,
  // quotes, commas and line breaks, and the records marked deleted (_deleted).
  for (const std::string table : {"customers", "allTypes"}) {
    const Outcome dump = w.tessel({"dump", table, "--format", "csv", "--deleted"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    write_bytes(w / (table + ".csv"), dump.out);
    ASSERT_EQ(w.tessel({"copy", table, table + "2", "--structure"}).code, 0);
    const Outcome o = w.tessel({"import", table + "2", table + ".csv"});
    EXPECT_EQ(o.code, 0) << table << ": " << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(w.tessel({"dump", table + "2", "--format", "json", "--deleted"}).out,
              w.tessel({"dump", table, "--format", "json", "--deleted"}).out)
        << table;
  }
  // Columns in any order and case, fields left out stay blank, LF line ends and a byte-order mark.
  write_bytes(w / "few.csv",
              "\xEF\xBB\xBF"
              "status,orderno\n\"on \"\"hold\"\"\",9001\n\nx,9002\n");
  Outcome o = w.tessel({"import", "orders", "few.csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  o = w.tessel({"dump", "orders", "--format", "csv", "--for", "ORDERNO > 9000"});
  EXPECT_EQ(o.out, "ORDERNO,CUSTID,ORDERED,SHIPPED,AMOUNT,STATUS\r\n9001,,,,,\"on \"\"hold\"\"\"\r\n9002,,,,,x\r\n");
}

TEST(CliImport, RowsTheTableCannotTakeAreRefused) {
  Workspace w;
  copy_fixture(w, "allTypes");
  const std::string customers = table_bytes(w, "customers"), all = table_bytes(w, "allTypes");
  const struct {
    std::string table, csv;
    int code;
    std::string message;
  } cases[] = {
      {"customers", "CUSTID,NICKNAME\r\nC100,Bob\r\n", 2,
       "x.csv line 1: the table has no field NICKNAME (its fields: CUSTID, NAME"},
      {"customers", "CUSTID,custid\r\nC100,C101\r\n", 2, "x.csv line 1: field custid is named twice"},
      {"customers", "CUSTID,NAME\r\nC100\r\n", 2, "x.csv line 2: 1 value where the header names 2; nothing imported"},
      {"customers", "CUSTID,NAME\r\nC100,\"Bob\r\n", 2,
       "x.csv: a quoted value opened on line 2 never ends; nothing imported"},
      {"customers", "CUSTID,NAME\r\nC100,\"Bob\"by\r\n", 2, "x.csv: line 2: text after the closing quote of a value"},
      {"customers", "CUSTID\r\nC100000\r\n", 2,
       "x.csv line 2: CUSTID: 'C100000' is 7 bytes, longer than the field's 6; nothing imported"},
      {"customers", "CUSTID,NAME\r\nC100,Ωmega\r\n", 2,
       "NAME: 'Ωmega' holds a character that the table's code page 1252 cannot hold"},
      {"customers", "CUSTID,SINCE\r\nC100,2023-02-29\r\n", 2, "SINCE: '2023-02-29' is not a date (YYYY-MM-DD)"},
      {"customers", "CUSTID,ACTIVE\r\nC100,maybe\r\n", 2, "ACTIVE: 'maybe' is not a logical (T or F)"},
      {"customers", "CUSTID,BALANCE\r\nC100,12abc\r\n", 2, "BALANCE: '12abc' is not a number"},
      {"customers", "CUSTID,_deleted\r\nC100,gone\r\n", 2, "_deleted: 'gone' is neither * nor empty"},
      {"customers", "", 2, "x.csv: no header line"},
      {"allTypes", "NAME,CODE\r\nx,01FG\r\n", 2, "CODE: '01FG' is not hex digits"},
      {"allTypes", "NAME,CODE\r\nx,01020304050607\r\n", 2,
       "CODE: '01020304050607' is 7 bytes, longer than the field's 6"},
      {"allTypes", "NAME,QTY\r\nx,2.5\r\n", 2, "QTY: '2.5' is not a value the field takes (I)"},
      {"allTypes", "NAME,STAMP\r\nx,2024-01-01 25:00:00\r\n", 2, "STAMP: '2024-01-01 25:00:00' is not a date and time"},
      {"allTypes", "NAME,PRICE\r\nx,1e3\r\n", 2, "PRICE: '1e3' is not a number"},
  };
  for (const auto& c : cases) {
    write_bytes(w / "x.csv", c.csv);
    const Outcome o = w.tessel({"import", c.table, "x.csv"});
    EXPECT_EQ(o.code, c.code) << c.csv << ": " << o.err;
    EXPECT_TRUE(one_error_line(o, c.message)) << c.csv;
  }
  Outcome o = w.tessel({"import", "customers", "nosuch.csv"});
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(one_error_line(o, "nosuch.csv: no such file"));
  o = w.tessel({"import", "nosuch", "x.csv"});
  EXPECT_EQ(o.code, 3);
  EXPECT_TRUE(table_bytes(w, "customers") == customers) << "customers changed";
  EXPECT_TRUE(table_bytes(w, "allTypes") == all) << "allTypes changed";
}

}  // namespace
}  // namespace tessel::clitest
