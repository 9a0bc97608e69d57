// tessel_make_samples FOLDER [--big N]: writes the sample tables of examples/data through our
// engine: customers (with a memo and three tags) and orders (dates and amounts, two tags). With
// --big it writes big.dbf instead, N records, for trying the tool on a large table.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessel/tesselxb.h"

namespace {

// Writes small dBASE tables from the fixed rows below, or a generated table of any chosen size.
// main opens one engine and hands it to a writer function, which creates its table, appends the
// records one at a time and closes it. Every engine call's result is tested, and a failure travels
// back to main as a status, so the engine is released in one place. Rows hold plain C strings in
// the same code page as the table, so they pass to the engine without conversion.
struct Customer {
  const char* id;
  const char* name;  // Windows-1252
  const char* city;
  const char* country;
  // Stored in a numeric field of width 10 with 2 decimals; the width counts the point and a minus
  // sign too, so -120.00 takes 7 of the 10.
  double balance;
  const char* since;  // YYYYMMDD, "" for none
  bool active;
  bool deleted;
  // An empty string leaves the memo unassigned; line breaks inside a note are CR LF pairs.
  const char* notes;
};

// The texts are Windows-1252, as the tables hold them.
const Customer kCustomers[] = {
    {"C001",
     "Cr\xE8me Br\xFBl\xE9"
     "e Caf\xE9",
     "Paris", "FR", 1250.50, "20190315", true, false, "Pays on the 15th.\r\nAsk for Am\xE9lie at the counter."},
    {"C002", "M\xFCller & S\xF6hne GmbH", "M\xFCnchen", "DE", 0, "20200701", true, false,
     "Deliveries to the back door, \"Tor 3\"."},
    {"C003", "S\xE3o Paulo Importadora", "S\xE3o Paulo", "BR", 8730.00, "20181120", true, false, ""},
    {"C004", "O'Brien, Fitzgerald & Co", "Dublin", "IE", 310.75, "20210105", false, false,
     "Account closed; owes \x80"
     "310.75."},
    {"C005", "Zo\xEB's Bakery", "London", "GB", 42.00, "20220930", true, false, "Likes the 2 kg flour sacks."},
    {"C006", "\xC5lesund Fisk AS", "\xC5lesund", "NO", 15000.00, "20170512", true, false,
     "Orders by the pallet.\r\nInvoices in NOK; payment terms 60 days."},
    {"C007", "Smith Hardware", "Springfield", "US", 990.10, "20230228", true, false, "Call before noon."},
    {"C008", "Dupont Fr\xE8res", "Lyon", "FR", -120.00, "20201231", true, false, "In credit after a returned order."},
    {"C009", "Old Customer Ltd", "Leeds", "GB", 0, "20150601", false, true, "Merged into C007."},
    {"C010", "Na\xEFve Caf\xE9",
     "Montr\xE9"
     "al",
     "CA", 77.25, "20240229", true, false, ""},
    {"C011",
     "\xD1"
     "and\xFA Textiles",
     "Asunci\xF3n", "PY", 2300.00, "20190808", true, false, "Prefers e-mail \x96 no phone calls."},
    {"C012", "Test record", "Nowhere", "XX", 0, "", false, true, ""},
};

// The customer member repeats an id from kCustomers. Nothing checks this, so a new order needs an
// id that exists there for the two tables to join.
struct Order {
  int number;
  const char* customer;
  const char* ordered;
  const char* shipped;  // "" while not shipped
  double amount;
  const char* status;
  bool deleted;
};

// Numbers ascend without repeats, because ORDERNO is meant to identify an order. Unshipped orders
// (1007, 1012, 1015, 1016) and a deleted one (1007) are there on purpose, as they take the
// conditional branches in write_orders.
const Order kOrders[] = {
    {1001, "C001", "20240105", "20240108", 245.90, "shipped", false},
    {1002, "C003", "20240107", "20240115", 1830.00, "shipped", false},
    {1003, "C002", "20240112", "20240113", 99.99, "shipped", false},
    {1004, "C005", "20240120", "20240122", 12.50, "shipped", false},
    {1005, "C001", "20240203", "20240206", 310.00, "shipped", false},
    {1006, "C006", "20240211", "20240219", 7420.35, "shipped", false},
    {1007, "C007", "20240214", "", 56.20, "cancelled", true},
    {1008, "C008", "20240229", "20240304", 120.00, "returned", false},
    {1009, "C010", "20240301", "20240305", 77.25, "shipped", false},
    {1010, "C011", "20240318", "20240402", 2300.00, "shipped", false},
    {1011, "C003", "20240404", "20240410", 960.40, "shipped", false},
    {1012, "C002", "20240415", "", 149.00, "open", false},
    {1013, "C006", "20240502", "20240509", 5125.00, "shipped", false},
    {1014, "C007", "20240517", "20240520", 434.10, "shipped", false},
    {1015, "C001", "20240601", "", 694.60, "open", false},
    {1016, "C005", "20240603", "", 29.50, "open", false},
};

// Returns 1 so that a caller can report and leave in one statement. It reads the code from the
// engine, so it has to run before code4initUndoP.
int failed(const char* what, TesselEngine e) {
  std::fprintf(stderr, "tessel_make_samples: %s failed (engine code %d)\n", what, code4errorCode(e, -5));
  return 1;
}

// Each call's code is checked; the first failure ends the program.
#define CHECK(call, what)                    \
  do {                                       \
    if ((call) != 0) return failed(what, e); \
  } while (0)

// Each record follows the same order: start an append, assign the fields, append, then mark it
// deleted if the row says so. A failure leaves at once with status 1, and the records after it are
// not written.
int write_customers(TesselEngine e, const std::string& folder) {
  const TesselFieldInfo fields[] = {
      {"CUSTID", 'C', 6, 0, 0},  {"NAME", 'C', 30, 0, 0},    {"CITY", 'C', 20, 0, 0},
      {"COUNTRY", 'C', 2, 0, 0}, {"BALANCE", 'N', 10, 2, 0}, {"SINCE", 'D', 8, 0, 0},
      {"ACTIVE", 'L', 1, 0, 0},  {"NOTES", 'M', 10, 0, 0},   {nullptr, 0, 0, 0, 0},
  };
  // Like the field list, this array is passed without a count, so the entry of null pointers must
  // stay last. UPPER in the key makes the order independent of letter case for plain letters.
  const TesselTagInfo tags[] = {
      {"CUSTID", "CUSTID", nullptr, 1, 0},
      {"NAME", "UPPER(NAME)", nullptr, 0, 0},
      {"CITY", "UPPER(CITY)", "ACTIVE", 0, 0},
      {nullptr, nullptr, nullptr, 0, 0},
  };
  const std::string name = folder + "/customers.dbf";
  const TesselTable t = d4create(e, name.c_str(), fields, tags);
  // d4create gives a handle and not a code, so 0 means failure here, the reverse of what CHECK
  // tests.
  if (t == 0) return failed("creating customers.dbf", e);
  for (const Customer& c : kCustomers) {
    // The assignments below fill the record begun here; none of it counts as a record of the table
    // until d4append.
    CHECK(d4appendStart(t, 0), "d4appendStart");
    CHECK(f4assign(d4field(t, "CUSTID"), c.id), "CUSTID");
    CHECK(f4assign(d4field(t, "NAME"), c.name), "NAME");
    CHECK(f4assign(d4field(t, "CITY"), c.city), "CITY");
    CHECK(f4assign(d4field(t, "COUNTRY"), c.country), "COUNTRY");
    CHECK(f4assignDouble(d4field(t, "BALANCE"), c.balance), "BALANCE");
    // Skipping the call leaves the date blank, as for C012. CHECK's do/while makes it a single
    // statement, which is why it can follow an if without braces.
    if (*c.since) CHECK(f4assign(d4field(t, "SINCE"), c.since), "SINCE");
    CHECK(f4assign(d4field(t, "ACTIVE"), c.active ? "T" : "F"), "ACTIVE");
    // Memo text goes through f4memoAssign because it is not held in the record's own fixed-width
    // bytes. C003, C010 and C012 have no note.
    if (*c.notes) CHECK(f4memoAssign(d4field(t, "NOTES"), c.notes), "NOTES");
    CHECK(d4append(t), "d4append");
    // Comes after d4append because the mark belongs to a record already in the table. The record
    // stays in the file with its mark, as C009 and C012 do.
    if (c.deleted) CHECK(d4delete(t), "d4delete");
  }
  // The close is checked too, so an error that shows only at this point still makes the run fail.
  CHECK(d4close(t), "closing customers.dbf");
  return 0;
}

int write_orders(TesselEngine e, const std::string& folder) {
  const TesselFieldInfo fields[] = {
      {"ORDERNO", 'N', 6, 0, 0}, {"CUSTID", 'C', 6, 0, 0},  {"ORDERED", 'D', 8, 0, 0}, {"SHIPPED", 'D', 8, 0, 0},
      {"AMOUNT", 'N', 12, 2, 0}, {"STATUS", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0},
  };
  // CUSTID fills its six characters with blanks, so the date starts at the same place in every
  // CUSTDATE key: C001 plus two blanks plus 20240105. Keys therefore sort by customer first and by
  // order date within a customer.
  const TesselTagInfo tags[] = {
      {"ORDERNO", "ORDERNO", nullptr, 1, 0},
      {"CUSTDATE", "CUSTID+DTOS(ORDERED)", nullptr, 0, 0},
      {nullptr, nullptr, nullptr, 0, 0},
  };
  const std::string name = folder + "/orders.dbf";
  const TesselTable t = d4create(e, name.c_str(), fields, tags);
  if (t == 0) return failed("creating orders.dbf", e);
  for (const Order& o : kOrders) {
    CHECK(d4appendStart(t, 0), "d4appendStart");
    CHECK(f4assignLong(d4field(t, "ORDERNO"), o.number), "ORDERNO");
    CHECK(f4assign(d4field(t, "CUSTID"), o.customer), "CUSTID");
    CHECK(f4assign(d4field(t, "ORDERED"), o.ordered), "ORDERED");
    // Open and cancelled orders keep a blank shipping date.
    if (*o.shipped) CHECK(f4assign(d4field(t, "SHIPPED"), o.shipped), "SHIPPED");
    CHECK(f4assignDouble(d4field(t, "AMOUNT"), o.amount), "AMOUNT");
    CHECK(f4assign(d4field(t, "STATUS"), o.status), "STATUS");
    CHECK(d4append(t), "d4append");
    if (o.deleted) CHECK(d4delete(t), "d4delete");
  }
  CHECK(d4close(t), "closing orders.dbf");
  return 0;
}

// N records of made-up accounts, one tag, a memo every tenth record.
int write_big(TesselEngine e, const std::string& folder, long n) {
  const TesselFieldInfo fields[] = {
      {"ID", 'N', 8, 0, 0},    {"NAME", 'C', 24, 0, 0}, {"AMOUNT", 'N', 12, 2, 0},
      {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0},
  };
  const TesselTagInfo tags[] = {{"ID", "ID", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  const std::string name = folder + "/big.dbf";
  const TesselTable t = d4create(e, name.c_str(), fields, tags);
  if (t == 0) return failed("creating big.dbf", e);
  // Counting from 1 makes ID equal to the record number in a freshly created table.
  for (long i = 1; i <= n; ++i) {
    CHECK(d4appendStart(t, 0), "d4appendStart");
    CHECK(f4assignLong(d4field(t, "ID"), static_cast<int32_t>(i)), "ID");
    const std::string account = "Account " + std::to_string(i);
    CHECK(f4assign(d4field(t, "NAME"), account.c_str()), "NAME");
    // Amounts run in cents and start again every 100000 records: record 12345 gets 123.45, 99999
    // gets 999.99 and 100000 gets 0.00.
    CHECK(f4assignDouble(d4field(t, "AMOUNT"), static_cast<double>(i % 100000) / 100.0), "AMOUNT");
    // The joined string is a temporary that lives until the test inside CHECK is done, so its
    // pointer holds for the whole call.
    if (i % 10 == 0) CHECK(f4memoAssign(d4field(t, "NOTE"), ("Note for " + account).c_str()), "NOTE");
    CHECK(d4append(t), "d4append");
  }
  CHECK(d4close(t), "closing big.dbf");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Accepts the folder alone, or exactly three arguments with --big in the second place. A wrong
  // command line ends with 2, a failed engine call with 1.
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--big")) {
    std::fprintf(stderr, "usage: tessel_make_samples FOLDER [--big N]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const TesselEngine e = code4initP();
  // failed() is no use here, since it needs an engine to ask for the code.
  if (e == 0) return 1;
  code4safety(e, 0);  // write over the tables of an earlier run
  int status = 0;
  if (argc == 4) {
    const long n = std::strtol(argv[3], nullptr, 10);
    // strtol gives 0 for text that does not start with a number, so such text, 0 and negative
    // counts all end with status 2 and no table.
    status = n > 0 ? write_big(e, folder, n) : 2;
  } else {
    status = write_customers(e, folder);
    // Orders are written only after the customers succeeded, so the first error is the one
    // reported.
    if (status == 0) status = write_orders(e, folder);
  }
  // Reached after success and failure alike, because the writers return a status and never exit
  // the program.
  code4initUndoP(e);
  return status;
}
