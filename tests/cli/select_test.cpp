// dump --fields and --for: the fields named, in their order, and the records for which an xBase
// expression is true (evaluated by the engine), with every other option as before.
#include <gtest/gtest.h>

#include "cli/cli_support.hpp"

namespace tessel::clitest {
namespace {

// Each case adds its options to the same CSV dump of customers, so the expected text shows both
// the columns chosen and the records kept.
TEST(CliSelect, FieldsAndForChooseColumnsAndRecords) {
  Workspace w;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Lower-case field names come out as the table spells them. The xBase = compares only as far as
  // its right side reaches, so UPPER(NAME) = 'C' accepts any name that begins with C, as that of
  // C001 does.
  const Case cases[] = {
      {{"--fields", "name,custid"}, "NAME,CUSTID\r\n"},
      {{"--fields", "CITY", "--for", "CITY = 'München'"}, "CITY\r\nMünchen\r\n"},
      {{"--fields", "CUSTID,BALANCE", "--for", "BALANCE < 0 .OR. BALANCE > 1000"},
       "CUSTID,BALANCE\r\nC001,1250.50\r\nC003,8730.00\r\nC006,15000.00\r\nC008,-120.00\r\nC011,2300.00\r\n"},
      {{"--fields", "CUSTID", "--for", "DTOS(SINCE) >= '2024' .AND. ACTIVE", "--tag", "NAME"}, "CUSTID\r\nC010\r\n"},
      {{"--fields", "CUSTID", "--for", "DELETED()", "--deleted"}, "_deleted,CUSTID\r\n*,C009\r\n*,C012\r\n"},
      {{"--fields", "CUSTID", "--for", "UPPER(NAME) = 'D' .OR. UPPER(NAME) = 'C'", "--limit", "1"},
       "CUSTID\r\nC001\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dump", "customers", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, 0) << c.args[1] << ": " << o.err;
    // Two arguments mean --fields without --for, so all live records are listed. Only the heading
    // and one row are compared, and that row has the name before the id, the order asked for.
    if (c.args.size() == 2) {
      EXPECT_EQ(o.out.substr(0, c.out.size()), c.out);
      EXPECT_NE(o.out.find("\r\nCrème Brûlée Café,C001\r\n"), std::string::npos) << o.out;
    } else {
      EXPECT_EQ(o.out, c.out) << c.args[3];
    }
  }
  // JSON keeps the fields' kinds.
  const Outcome o =
      w.tessel({"dump", "orders", "--format", "json", "--fields", "ORDERNO,AMOUNT", "--for", "ORDERNO = 1006"});
  // The order number and the amount appear without quotes, as JSON numbers, even when the fields
  // are picked by name.
  EXPECT_EQ(o.out, "[\n{\"ORDERNO\":1006,\"AMOUNT\":7420.35}\n]\n");
}

// These mistakes get code 2, for the command line, and not a code for a bad table. Standard output
// must stay empty, so they have to be found before the first record is printed.
TEST(CliSelect, WrongFieldsAndExpressionsAreTheCommandLinesFault) {
  Workspace w;
  // The cases run from an unknown and an empty field name to expressions that are numeric instead
  // of logical, name an unknown field, break off early, or hold Cyrillic letters, which code page
  // 1252 does not have.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--fields", "CUSTID,NOSUCH"}, "the table has no field NOSUCH (its fields: CUSTID, NAME, CITY,"},
      {{"--fields", "CUSTID,,NAME"}, "bad --fields 'CUSTID,,NAME': an empty field name"},
      {{"--for", "BALANCE"}, "bad FOR expression 'BALANCE': it is not true or false"},
      {{"--for", "NOSUCH = 1"}, "bad FOR expression 'NOSUCH = 1': the table cannot evaluate it"},
      {{"--for", "BALANCE >"}, "the table cannot evaluate it"},
      {{"--for", "NAME = 'Привет'"}, "holds a character that the table's code page 1252 cannot hold"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dump", "customers"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = w.tessel(args);
    EXPECT_EQ(o.code, 2) << c.args[1];
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(one_error_line(o, c.message)) << c.args[1];
  }
}

}  // namespace
}  // namespace tessel::clitest
