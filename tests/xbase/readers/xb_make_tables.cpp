// Makes tables with our engine for the independent readers to check (run_readers.sh): one of each
// family we write, and expected.json listing what each record holds.
//   xb_make_tables FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "xbase/capi/capi.hpp"

namespace capi = tessel::xb::capi;

namespace {

// One field's content in two forms: what make hands to the engine and what a reader must report
// back. The two are filled side by side by the small builders below, and how picks the engine call
// that stores the value.
struct Value {
  // json goes into expected.json as it stands, so it must already be a complete JSON literal,
  // quotes and escapes included.
  std::string field, json;  // the value as JSON
  enum { kText, kMemo, kNumber, kLogical, kDateTime, kNull } how;
  std::string text;
  double number = 0;
};

std::string quote(const std::string& s) {
  std::string o = "\"";
  for (char ch : s) {
    // Where plain char is signed, 0xe9 would be negative: it would pass for a control character
    // and print as ffffffe9.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\')
      o += '\\', o += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x80) {
      // Six characters and the terminating zero need seven bytes.
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else
      o += static_cast<char>(c);
  }
  return o + "\"";
}

Value text(const char* f, const std::string& v) { return {f, quote(v), Value::kText, v}; }
Value memo(const char* f, const std::string& v) { return {f, quote(v), Value::kMemo, v}; }
// The number is given twice, as the double to store and as its JSON spelling, so that no
// formatting of doubles gets into the expected answer (1e6 is listed as 1000000). Whoever changes
// one must change the other.
Value num(const char* f, double v, const char* as_text) { return {f, as_text, Value::kNumber, "", v}; }
Value logical(const char* f, bool v) { return {f, v ? "true" : "false", Value::kLogical, v ? "T" : "F"}; }
// Dates are stored through the plain text call, as eight digits: year, month, day.
Value date(const char* f, const std::string& v) { return {f, quote(v), Value::kText, v}; }
// The text is the eight date digits followed directly by hh:mm:ss, with nothing between them.
Value stamp(const char* f, const std::string& v) { return {f, quote(v), Value::kDateTime, v}; }
Value null(const char* f) { return {f, "null", Value::kNull, ""}; }

struct Rec {
  bool deleted;
  std::vector<Value> values;
};

// Creates one table, appends recs and returns the JSON object that describes it. Any failure ends
// the program with 1, so no listing is written for a set of tables that is incomplete.
std::string make(TesselEngine e, const std::string& folder, const char* name, int compat,
                 std::vector<TesselFieldInfo> fields, const std::vector<Rec>& recs) {
  // The engine is shared by all calls, so the setting is made each time; otherwise one table's
  // format would carry over to the next.
  capi::code4compatibility(e, compat);
  // d4create gets no count: an entry with a null name ends the list. It goes onto this function's
  // own copy, so a caller can pass the same fields again.
  fields.push_back({nullptr, 0, 0, 0, 0});
  std::string path = folder + "/" + name;
  TesselTable t = capi::d4create(e, path.c_str(), fields.data(), nullptr);
  if (!t) {
    std::fprintf(stderr, "create %s: %d\n", name, capi::code4errorCode(e, -5));
    std::exit(1);
  }
  std::string js = "{\"file\": " + quote(name) + ", \"records\": [";
  for (size_t i = 0; i < recs.size(); ++i) {
    // Each record is started, filled field by field, and only then written by d4append.
    capi::d4appendStart(t, 0);
    js += std::string(i ? ", " : "") + "{\"deleted\": " + (recs[i].deleted ? "true" : "false") + ", \"values\": {";
    for (size_t k = 0; k < recs[i].values.size(); ++k) {
      const Value& v = recs[i].values[k];
      // Fields are found by name, so a record's values may come in any order.
      TesselField f = capi::d4field(t, v.field.c_str());
      int32_t rc = 0;
      switch (v.how) {
        case Value::kText: rc = capi::f4assign(f, v.text.c_str()); break;
        // Memo text is passed with its length rather than as a zero-terminated string.
        case Value::kMemo: rc = capi::f4memoAssignN(f, v.text.data(), static_cast<uint32_t>(v.text.size())); break;
        case Value::kNumber: rc = capi::f4assignDouble(f, v.number); break;
        case Value::kLogical: rc = capi::f4assign(f, v.text.c_str()); break;
        case Value::kDateTime: rc = capi::f4assignDateTime(f, v.text.c_str()); break;
        case Value::kNull: rc = capi::f4assignNull(f); break;
      }
      if (rc != 0) {
        std::fprintf(stderr, "%s %s: %d\n", name, v.field.c_str(), rc);
        std::exit(1);
      }
      js += std::string(k ? ", " : "") + quote(v.field) + ": " + v.json;
    }
    js += "}}";
    // The deletion mark is set before d4append, while the record is still being built.
    if (recs[i].deleted) capi::d4delete(t);
    if (capi::d4append(t) != 0) std::exit(1);
  }
  // The listing is returned only if the close succeeds too.
  if (capi::d4close(t) != 0) std::exit(1);
  return js + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  TesselEngine e = capi::code4initP();
  capi::code4safety(e, 0);
  std::vector<std::string> tables;

  // Edge values for the basic types: 9999999.99 takes all ten characters of AMOUNT, BORN has a
  // leap day and a date before 1900, and NAME has bytes above 0x7f.
  tables.push_back(make(e, dir, "plain.dbf", 0,
                        {{"NAME", 'C', 20, 0, 0},
                         {"AMOUNT", 'N', 10, 2, 0},
                         {"COUNT", 'N', 6, 0, 0},
                         {"BORN", 'D', 8, 0, 0},
                         {"OK", 'L', 1, 0, 0},
                         {"RATE", 'F', 12, 4, 0}},
                        {{false,
                          {text("NAME", "Smith"), num("AMOUNT", -1234.5, "-1234.5"), num("COUNT", 42, "42"),
                           date("BORN", "19991231"), logical("OK", true), num("RATE", 0.125, "0.125")}},
                         {true,
                          {text("NAME", "Gone"), num("AMOUNT", 0, "0"), num("COUNT", -7, "-7"),
                           date("BORN", "20000229"), logical("OK", false), num("RATE", 99.5, "99.5")}},
                         {false,
                          {text("NAME", "Caf\xe9 \xfc"), num("AMOUNT", 9999999.99, "9999999.99"), num("COUNT", 0, "0"),
                           date("BORN", "18991230"), logical("OK", false), num("RATE", -3, "-3")}}}));
  // The second memo is 2004 bytes, more than a 512-byte dBase III block, so the third must be
  // found after a memo that spans several blocks.
  std::vector<Rec> memo_recs = {{false, {text("TITLE", "first"), memo("BODY", "line one\r\nline two")}},
                                {false, {text("TITLE", "second"), memo("BODY", std::string(2000, 'z') + " end")}},
                                {true, {text("TITLE", "third"), memo("BODY", "short")}}};
  std::vector<TesselFieldInfo> memo_fields = {{"TITLE", 'C', 10, 0, 0}, {"BODY", 'M', 10, 0, 0}};
  // These three tables share fields and records and differ only in the compatibility setting, so a
  // reader must give the same values for each.
  tables.push_back(make(e, dir, "foxmemo.dbf", 0, memo_fields, memo_recs));
  tables.push_back(make(e, dir, "dbase3.dbf", 3, memo_fields, memo_recs));
  tables.push_back(make(e, dir, "dbase4.dbf", 4, memo_fields, memo_recs));
  // Visual FoxPro: the nullable field comes first, where every reader numbers its NULL bit alike.
  tables.push_back(make(e, dir, "visual.dbf", 30,
                        {{"OPT", 'N', 6, 0, TESSEL_XB_FIELD_NULLABLE},
                         {"NAME", 'C', 12, 0, 0},
                         {"STAMP", 'T', 8, 0, 0},
                         {"QTY", 'I', 4, 0, 0},
                         {"WEIGHT", 'B', 8, 3, 0},
                         {"PRICE", 'Y', 8, 4, 0},
                         {"NOTE", 'M', 4, 0, 0},
                         {"DONE", 'L', 1, 0, 0},
                         {"DAY", 'D', 8, 0, 0}},
                        {{false,
                          {num("OPT", 5, "5"), text("NAME", "alpha"), stamp("STAMP", "2005031508:05:09"),
                           num("QTY", 123456, "123456"), num("WEIGHT", -2.5, "-2.5"), text("PRICE", "12.3456"),
                           memo("NOTE", "visual memo"), logical("DONE", true), date("DAY", "20050315")}},
                         {false,
                          {null("OPT"), text("NAME", "beta"), stamp("STAMP", "1999123123:59:59"), num("QTY", 0, "0"),
                           num("WEIGHT", 1e6, "1000000"), text("PRICE", "-0.5"), memo("NOTE", ""),
                           logical("DONE", false), date("DAY", "19000101")}}}));
  // C fields wider than 255 (the decimals byte holds the width's high byte), and the fields after
  // them where only that width puts them: without a memo (0x03, which python3-dbf reads as a
  // Clipper table) and with one (0xF5).
  const std::string wide_a = std::string(280, 'a') + " end of the long one";
  // Much shorter than the field, whereas wide_a is 280 + 20 = 300 characters and fills it exactly.
  const std::string wide_b = "short";
  // 300 is 0x012C, so the length byte holds 44 and the decimals byte 1. A reader that ignores the
  // high byte looks for BORN 256 bytes too early.
  tables.push_back(make(e, dir, "wide.dbf", 0,
                        {{"NAME", 'C', 8, 0, 0},
                         {"LONG", 'C', 300, 0, 0},
                         {"BORN", 'D', 8, 0, 0},
                         {"QTY", 'N', 6, 0, 0},
                         {"OK", 'L', 1, 0, 0}},
                        {{false,
                          {text("NAME", "first"), text("LONG", wide_a), date("BORN", "19991231"), num("QTY", 42, "42"),
                           logical("OK", true)}},
                         {true,
                          {text("NAME", "second"), text("LONG", wide_b), date("BORN", "20000229"), num("QTY", -7, "-7"),
                           logical("OK", false)}}}));
  // 1000 is 0x03E8, stored as 232 and 3. The closing "!" is the field's last byte, so a value cut
  // short shows at once.
  tables.push_back(make(
      e, dir, "widememo.dbf", 0, {{"LONG", 'C', 1000, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {"QTY", 'N', 6, 0, 0}},
      {{false,
        {text("LONG", std::string(999, 'z') + "!"), memo("NOTE", "after a long field"), num("QTY", 12345, "12345")}}}));
  capi::code4initUndoP(e);
  // Written last, once every table has been made and closed.
  std::ofstream out(dir + "/expected.json");
  out << "{\"tables\": [\n";
  for (size_t i = 0; i < tables.size(); ++i) out << (i ? ",\n" : "") << tables[i];
  out << "\n]}\n";
  return 0;
}
