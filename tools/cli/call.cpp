// tessel call ROUTINE ARG...: calls one of the library's text, number, date, file and system
// routines with arguments from the command line and prints what it gives.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "codec.hpp"
#include "platform.hpp"
#include "tessel/tessel.hpp"

namespace tessel_cli {
namespace {

using tessel::TextVar;

// How a command-line argument becomes a routine's argument.
enum class Kind {
  kText,    // UTF-8, handed over as Windows-1252
  kCount8,  // 0 to 255
  // 0 to 65535. The two counts and kInt share Arg::integer and differ in the range that run_call
  // accepts.
  kCount16,
  kInt,     // 32-bit signed
  kChar,    // one character
  kNumber,  // a double
  kDate,    // YYYY-MM-DD as a DateTimeValue
};

// These names appear in the --list output and in the message about a wrong number of arguments, so
// they are written for the user.
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::kText: return "text";
    case Kind::kCount8: return "count(0-255)";
    case Kind::kCount16: return "count(0-65535)";
    case Kind::kInt: return "integer";
    case Kind::kChar: return "char";
    case Kind::kNumber: return "number";
    case Kind::kDate: return "date";
  }
  return "?";
}

// A parsed argument. Its Kind decides which one of the members is filled; the others keep their
// defaults, so reading the wrong one gives an empty or zero value and no error.
struct Arg {
  TextVar text;
  int64_t integer = 0;
  double number = 0;
  char c = 0;
};

// Typed access to the parsed arguments for the lambdas in routines(). Positions count from 0 and
// are not checked here: run_call has already matched the number of arguments to the routine's
// list.
class Args {
 public:
  explicit Args(std::vector<Arg>& a) : a_(a) {}
  TesselText t(size_t i) const { return a_[i].text.get(); }
  int32_t i(size_t i) const { return static_cast<int32_t>(a_[i].integer); }
  // The cast loses nothing for a kCount8 argument, which run_call limits to 0 to 255. The same
  // goes for u16 with kCount16 and i with kInt.
  uint8_t u8(size_t i) const { return static_cast<uint8_t>(a_[i].integer); }
  uint16_t u16(size_t i) const { return static_cast<uint16_t>(a_[i].integer); }
  char c(size_t i) const { return a_[i].c; }
  double d(size_t i) const { return a_[i].number; }

 private:
  // A reference and not a copy, so the vector has to outlive the call that uses it.
  std::vector<Arg>& a_;
};

// What a routine gives, as the lines to print (UTF-8).
using Lines = std::vector<std::string>;

// Library texts are Windows-1252 and the output is UTF-8, so text results are converted here once
// for all routines.
Lines text(const TextVar& v) { return {utf8_from_cp1252(v.view())}; }
// Any value other than 0 counts as true, not just 1.
Lines boolean(uint8_t b) { return {b != 0 ? "true" : "false"}; }
Lines integer(int64_t v) { return {std::to_string(v)}; }
Lines number(double v) { return {format_double(v)}; }

// One callable routine. The args list does three jobs: it gives the number of arguments, picks the
// parser for each, and is printed for the user. The lambda in run must read the same positions
// with the matching accessor, which the compiler cannot check.
struct Routine {
  const char* name;
  std::vector<Kind> args;
  // Text for the --list output alone; the real form of the result is decided by run.
  const char* gives;
  std::function<Lines(const Args&)> run;
};

// The variant kinds a command line can fill: name, kind code, argument kind of its value (or
// none), as VariantToStr reads them.
struct VariantKind {
  const char* name;
  uint16_t code;
};
// A kind without a name here can still be given by its number. A name added here also belongs in
// the usage text of variant_to_str.
constexpr VariantKind kVariantKinds[] = {
    {"empty", 0},    {"null", 1}, {"i2", 2},    {"i4", 3},       {"r4", 4},        {"r8", 5},
    {"cy", 6},       {"date", 7}, {"bstr", 8},  {"object", 9},   {"error", 10},    {"bool", 11},
    {"unknown", 13}, {"ui1", 17}, {"str", 256}, {"array", 8192}, {"byref", 16384},
};

// VariantToStr KIND [VALUE]: the variant is laid out here from the kind and its value.
Lines variant_to_str(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2)
    usage_error(
        "usage: tessel call VariantToStr KIND [VALUE] (KIND: a kind code or empty, null, i2, i4, r4, r8, "
        "cy, date, bstr, object, error, bool, unknown, ui1, str, array, byref)");
  // -1 means that no name matched. The argument is then read as a number, from 0 to 65535 because
  // vt has 16 bits.
  int64_t code = -1;
  for (const auto& k : kVariantKinds)
    if (args[0] == k.name) code = k.code;
  if (code < 0) code = parse_integer("variant kind", args[0], 0, 65535);

  TesselVariant v;
  // Zeroing the whole variant leaves the kinds that take no value, such as object, array or byref,
  // with a null payload.
  std::memset(&v, 0, sizeof v);
  v.vt = static_cast<uint16_t>(code);
  // The variant merely points to its text, so str and bstr own the storage and are declared out
  // here to outlive the switch and last through VariantToStr.
  TextVar str;
  std::vector<char> bstr;  // 32-bit byte count, the UTF-16 characters, a zero character
  const bool has_value = args.size() == 2;
  const std::string value = has_value ? args[1] : std::string();
  // The kinds whose payload is a value rather than nothing or a pointer never followed.
  bool takes_value = false;
  // A kind that gets a case in the switch below must be listed here too, or its value is refused
  // before the switch is reached. Codes not listed, known or not, are passed on with an empty
  // payload.
  for (int64_t k : {2, 3, 4, 5, 6, 7, 8, 10, 11, 17, 256}) takes_value = takes_value || code == k;
  if (takes_value && !has_value) usage_error("variant kind " + args[0] + " needs a value");
  if (!takes_value && has_value) usage_error("variant kind " + args[0] + " takes no value");
  switch (code) {
    case 2: v.u.iVal = static_cast<int16_t>(parse_integer("value", value, INT16_MIN, INT16_MAX)); break;
    case 3: v.u.lVal = static_cast<int32_t>(parse_integer("value", value, INT32_MIN, INT32_MAX)); break;
    case 17: v.u.bVal = static_cast<uint8_t>(parse_integer("value", value, 0, 255)); break;
    case 4: v.u.fltVal = static_cast<float>(parse_double("value", value)); break;
    case 5: v.u.dblVal = parse_double("value", value); break;
    case 6: {
      // Currency in units of 1/10000, from a decimal text with at most four decimals.
      const size_t dot = value.find('.');
      // Without a point, dot is npos and substr takes the whole text.
      const std::string whole = value.substr(0, dot);
      std::string frac = dot == std::string::npos ? std::string() : value.substr(dot + 1);
      if (frac.size() > 4 || frac.find_first_not_of("0123456789") != std::string::npos)
        usage_error("bad value: '" + value + "' is not a currency amount (at most four decimals)");
      // Zeros on the right turn the decimals into units of 1/10000: "12.5" gives the digits 5000,
      // and 12 * 10000 + 5000 = 125000.
      frac.resize(4, '0');
      // The sign is taken from the text because the whole part can lose it: in "-0.5" that part is
      // 0, and the 5000 units must still be subtracted to give -5000.
      const bool negative = !whole.empty() && whole[0] == '-';
      // A missing whole part is read as 0, so ".5" and "-.5" are accepted. The limits keep the sum
      // below from overflowing: 922337203685476 * 10000 + 9999 is 9223372036854769999, just under
      // the 64-bit maximum of 9223372036854775807.
      const int64_t units = parse_integer("value", whole.empty() || whole == "-" ? whole + "0" : whole,
                                          -922337203685476, 922337203685476);
      const int64_t f = parse_integer("value", frac, 0, 9999);
      v.u.cyVal = units * 10000 + (negative ? -f : f);
      break;
    }
    case 7: v.u.date = parse_date("value", value); break;
    case 10: v.u.scode = static_cast<int32_t>(parse_integer("value", value, INT32_MIN, INT32_MAX)); break;
    case 11: {
      if (value == "true" || value == "T") {
        // True is -1 in a variant, with all bits set. A plain number is also accepted and passed
        // on unchanged, so that other values can be tried.
        v.u.boolVal = -1;
      } else if (value == "false" || value == "F") {
        v.u.boolVal = 0;
      } else {
        v.u.boolVal = static_cast<int16_t>(parse_integer("value", value, INT16_MIN, INT16_MAX));
      }
      break;
    }
    case 8: {
      auto units = utf16_from_utf8(value);
      if (!units) usage_error("bad value: not UTF-8");
      // The count is in bytes and leaves out the closing zero. For "ab" it is 4, and the buffer
      // holds 4 + 4 + 2 = 10 bytes.
      const uint32_t bytes = static_cast<uint32_t>(units->size() * 2);
      // The new bytes are filled with zeros, so the last two already form the closing zero
      // character.
      bstr.resize(4 + bytes + 2, 0);
      std::memcpy(bstr.data(), &bytes, 4);
      std::memcpy(bstr.data() + 4, units->data(), bytes);
      // The payload points at the characters; the count sits before them.
      v.u.bstrVal = reinterpret_cast<uint16_t*>(bstr.data() + 4);
      break;
    }
    case 256:
      str = TextVar(library_text("value", value));
      v.u.strVal = str.get();
      break;
    default: break;
  }
  TextVar out;
  VariantToStr(&v, out.out());
  return text(out);
}

// The table behind both the --list output, which follows its order, and the lookup in run_call. A
// lambda with a text result lets the library fill a local TextVar and turns it into lines before
// that goes out of scope.
std::vector<Routine> routines() {
  using K = Kind;
  return {
      // Frame
      {"DLLVersion",
       {},
       "text",
       [](const Args&) {
         TextVar r;
         DLLVersion(r.out());
         return text(r);
       }},
      // Padding, slicing and trimming
      {"CopyLeft",
       {K::kText, K::kCount8},
       "text",
       [](const Args& a) {
         TextVar r;
         CopyLeft(a.t(0), a.u8(1), r.out());
         return text(r);
       }},
      {"CopyRight",
       {K::kText, K::kCount8},
       "text",
       [](const Args& a) {
         TextVar r;
         CopyRight(a.t(0), a.u8(1), r.out());
         return text(r);
       }},
      {"IntToStrPadL",
       {K::kInt, K::kInt},
       "text",
       [](const Args& a) {
         TextVar r;
         IntToStrPadL(a.i(0), a.i(1), r.out());
         return text(r);
       }},
      {"Replicate",
       {K::kChar, K::kInt},
       "text",
       [](const Args& a) {
         TextVar r;
         Replicate(a.c(0), a.i(1), r.out());
         return text(r);
       }},
      {"lPad",
       {K::kText, K::kInt, K::kChar},
       "text",
       [](const Args& a) {
         TextVar r;
         lPad(a.t(0), a.i(1), a.c(2), r.out());
         return text(r);
       }},
      {"rPad",
       {K::kText, K::kInt, K::kChar},
       "text",
       [](const Args& a) {
         TextVar r;
         rPad(a.t(0), a.i(1), a.c(2), r.out());
         return text(r);
       }},
      {"SafeDir",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         SafeDir(a.t(0), r.out());
         return text(r);
       }},
      {"Wrap",
       {K::kText, K::kInt},
       "text, then the next position",
       [](const Args& a) {
         TextVar r;
         // The routine hands back its second result through this pointer. It is printed as a line
         // of its own after the text.
         int32_t next = 0;
         Wrap(a.t(0), a.i(1), &next, r.out());
         Lines lines = text(r);
         lines.push_back(std::to_string(next));
         return lines;
       }},
      {"RTrim",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         RTrim(a.t(0), r.out());
         return text(r);
       }},
      {"LTrim",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         LTrim(a.t(0), r.out());
         return text(r);
       }},
      {"myFormat",
       {K::kText, K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         myFormat(a.t(0), a.t(1), r.out());
         return text(r);
       }},
      {"DeSpace",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         DeSpace(a.t(0), r.out());
         return text(r);
       }},
      {"LPadAlphaWithZeros",
       {K::kText, K::kInt},
       "text",
       [](const Args& a) {
         TextVar r;
         LPadAlphaWithZeros(a.t(0), a.i(1), r.out());
         return text(r);
       }},
      {"PasToArray",
       {K::kText, K::kCount16},
       "the buffer of last + 1 bytes",
       [](const Args& a) {
         // The second argument is the last index and not the size, so the buffer needs one byte
         // more: 255 gives 256 bytes. The whole buffer is printed, including bytes that the
         // routine did not fill.
         std::string buffer(static_cast<size_t>(a.u16(1)) + 1, '\0');
         PasToArray(a.t(0), buffer.data(), a.u16(1));
         return Lines{utf8_from_cp1252(buffer)};
       }},
      // Character filters and validators
      {"atod", {K::kText}, "number", [](const Args& a) { return number(atod(a.t(0))); }},
      {"atoi",
       {K::kText},
       "integer",
       [](const Args& a) {
         // The export is looked up when the routine runs, so a library without it fails this one
         // call and leaves --list and the other routines working.
         const TesselAtoiFn f = find_exported_atoi();
         if (!f) fail(kFailed, "the library exports no atoi");
         return integer(f(a.t(0)));
       }},
      {"NumOnly",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         NumOnly(a.t(0), r.out());
         return text(r);
       }},
      {"EngOnly",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         EngOnly(a.t(0), r.out());
         return text(r);
       }},
      {"IsAlpha", {K::kText}, "Boolean", [](const Args& a) { return boolean(IsAlpha(a.t(0))); }},
      {"IsNumber", {K::kText}, "Boolean", [](const Args& a) { return boolean(IsNumber(a.t(0))); }},
      {"IsBetween",
       {K::kText, K::kChar, K::kChar},
       "Boolean",
       [](const Args& a) { return boolean(IsBetween(a.t(0), a.c(1), a.c(2))); }},
      {"IsInteger", {K::kText}, "Boolean", [](const Args& a) { return boolean(IsInteger(a.t(0))); }},
      // Base-26 reference codes
      {"Base26",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         Base26(a.t(0), r.out());
         return text(r);
       }},
      // Date texts and variants
      {"CheckDate", {K::kText}, "Boolean", [](const Args& a) { return boolean(CheckDate(a.t(0))); }},
      {"MDYToFoxPro",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         MDYToFoxPro(a.t(0), r.out());
         return text(r);
       }},
      {"PDFDateToFoxPro",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         PDFDateToFoxPro(a.t(0), r.out());
         return text(r);
       }},
      // File helpers
      {"FileCopy", {K::kText, K::kText}, "Boolean", [](const Args& a) { return boolean(FileCopy(a.t(0), a.t(1))); }},
      {"MakeDir", {K::kText}, "Boolean", [](const Args& a) { return boolean(MakeDir(a.t(0))); }},
      {"GetTransDir",
       {K::kText, K::kDate},
       "text",
       [](const Args& a) {
         TextVar r;
         GetTransDir(a.t(0), a.d(1), r.out());
         return text(r);
       }},
      {"StripFileExt",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         StripFileExt(a.t(0), r.out());
         return text(r);
       }},
      {"WaitForFile",
       {K::kText, K::kInt},
       "Boolean",
       [](const Args& a) { return boolean(WaitForFile(a.t(0), a.i(1))); }},
      // System information and waiting
      {"delay",
       {K::kInt},
       "nothing",
       [](const Args& a) {
         delay(a.i(0));
         // No lines means that nothing is printed, not even an empty line.
         return Lines{};
       }},
      {"GetFileVersion",
       {K::kText},
       "text",
       [](const Args& a) {
         TextVar r;
         GetFileVersion(a.t(0), r.out());
         return text(r);
       }},
      {"GetOSVersion",
       {},
       "text",
       [](const Args&) {
         TextVar r;
         GetOSVersion(r.out());
         return text(r);
       }},
      {"GetOSName",
       {},
       "text",
       [](const Args&) {
         TextVar r;
         GetOSName(r.out());
         return text(r);
       }},
      // Rounding and day arithmetic
      {"Floor", {K::kNumber}, "integer", [](const Args& a) { return integer(Floor(a.d(0))); }},
      {"RoundUp", {K::kNumber}, "integer", [](const Args& a) { return integer(RoundUp(a.d(0))); }},
      {"DeclareValue", {K::kNumber}, "number", [](const Args& a) { return number(DeclareValue(a.d(0))); }},
      {"MathamaticalRound", {K::kNumber}, "integer", [](const Args& a) { return integer(MathamaticalRound(a.d(0))); }},
      {"Yesterday", {K::kDate}, "date", [](const Args& a) { return Lines{format_date(Yesterday(a.d(0)))}; }},
  };
}

// One line for each routine: its name, the kinds of its arguments, and what it gives.
void print_list(const std::vector<Routine>& all) {
  for (const auto& r : all) {
    std::string line = r.name;
    for (Kind k : r.args) line += std::string(" ") + kind_name(k);
    // The arrows line up in column 44, and a longer line still gets one blank: 50 characters
    // become 51.
    line.resize(std::max<size_t>(line.size() + 1, 44), ' ');
    std::printf("%s-> %s\n", line.c_str(), r.gives);
  }
  // VariantToStr is not in the table, as the kind decides whether it takes a value, so its line is
  // added by hand. 43 characters and a blank reach the same column as above.
  std::printf("%-43s -> text\n", "VariantToStr KIND [VALUE]");
}

}  // namespace

// Arguments of a table routine are all parsed before the library is called. The call itself is
// wrapped in a closure for run_catching, and the result is printed after it has succeeded, so a
// call that raises leaves no partial output.
int run_call(const std::vector<std::string>& args) {
  if (args.empty()) usage_error("missing routine; usage: tessel call ROUTINE ARG... (tessel call --list names them)");
  const std::vector<Routine> all = routines();
  if (args[0] == "--list") {
    print_list(all);
    return kOk;
  }
  const std::vector<std::string> values(args.begin() + 1, args.end());
  Lines lines;
  std::function<void()> call;
  // The closure below refers to this vector and to an entry of all, so both live in the function's
  // scope and must not change between building the closure and running it.
  std::vector<Arg> parsed;
  if (args[0] == "VariantToStr") {
    // Here the arguments are parsed inside the closure, since their form depends on the kind.
    call = [&] { lines = variant_to_str(values); };
  } else {
    const Routine* routine = nullptr;
    for (const auto& r : all)
      if (args[0] == r.name) routine = &r;
    if (!routine) usage_error("unknown routine '" + args[0] + "' (tessel call --list names them)");
    // The number must match exactly; the routines in the table have no optional arguments.
    if (values.size() != routine->args.size()) {
      // Each kind is added with a blank before it, so the message drops the first character; a
      // routine without arguments shows "none".
      std::string expected;
      for (Kind k : routine->args) expected += std::string(" ") + kind_name(k);
      usage_error(std::string(routine->name) + " takes " + std::to_string(routine->args.size()) + " argument" +
                  (routine->args.size() == 1 ? "" : "s") + " (" + (expected.empty() ? " none" : expected.substr(1)) +
                  "), " + std::to_string(values.size()) + " given");
    }
    parsed.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      // Names the argument in error messages, counted from 1 as the user sees it, for example
      // "argument 2 of lPad".
      const std::string what = "argument " + std::to_string(i + 1) + " of " + routine->name;
      const std::string& v = values[i];
      switch (routine->args[i]) {
        case Kind::kText: parsed[i].text = TextVar(library_text(what, v)); break;
        case Kind::kCount8: parsed[i].integer = parse_integer(what, v, 0, 255); break;
        case Kind::kCount16: parsed[i].integer = parse_integer(what, v, 0, 65535); break;
        case Kind::kInt: parsed[i].integer = parse_integer(what, v, INT32_MIN, INT32_MAX); break;
        case Kind::kNumber: parsed[i].number = parse_double(what, v); break;
        // A date is a double for the library, so it shares the member with kNumber and is read
        // through Args::d.
        case Kind::kDate: parsed[i].number = parse_date(what, v); break;
        case Kind::kChar: {
          // The length is checked after the conversion to Windows-1252: an accented letter that
          // takes two bytes in UTF-8 counts as the one character it is for the library.
          const std::string b = library_text(what, v);
          if (b.size() != 1) usage_error("bad " + what + ": '" + v + "' is not one character");
          parsed[i].c = b[0];
          break;
        }
      }
    }
    call = [&lines, &parsed, routine] { lines = routine->run(Args(parsed)); };
  }
  std::string message;
  // The message is converted like a text result before it is shown with the routine's name.
  if (!run_catching(call, message)) fail(kRaised, args[0] + ": " + utf8_from_cp1252(message));
  for (const auto& line : lines) {
    // Written by length, because a line can hold zero bytes, as the PasToArray buffer does, and
    // printf with %s would stop at the first.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return kOk;
}

}  // namespace tessel_cli
