// tessel dump and tessel seek: records read through the library's navigation (which passes over
// records marked deleted) and the engine's field reader.
#include <charconv>
#include <string>

#include "cli.hpp"
#include "codec.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace {

// A code that ends a walk through the table: the end of the table, or a failure.
void check_end(int32_t code, const std::string& name, int32_t record) {
  if (code == TESSEL_XB_EOF) return;
  fail(exit_code_of(code),
       name + ": reading stopped after record " + std::to_string(record) + ": " + describe_code(code));
}

// The key as the tag's keys are written, or a usage failure when the tag cannot take it: a
// numeric tag takes a number, a date tag a date (YYYYMMDD or YYYY-MM-DD), a logical tag T or F.
constexpr const char* kDumpUsage =
    "dump TABLE [--tag NAME] [--deleted] [--fields A,B,...] [--for EXPR] [--format table|csv|json] [--limit N] "
    "[--encoding NAME]";

// The fields --fields names (A,B,... in any case), in the order given.
std::vector<FieldDesc> chosen_fields(TesselTable t, const std::string& list, const TextCodec& codec) {
  const std::vector<FieldDesc> all = fields_of(t);
  std::vector<FieldDesc> out;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    std::string wanted = list.substr(from, comma - from);
    while (!wanted.empty() && wanted.front() == ' ') wanted.erase(0, 1);
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    from = comma + 1;
    if (wanted.empty()) usage_error("bad --fields '" + list + "': an empty field name");
    const std::string bytes = upper_ascii(codec.encode_argument("field name", wanted));
    bool found = false;
    for (const FieldDesc& f : all)
      if (upper_ascii(f.name) == bytes) {
        out.push_back(f);
        found = true;
      }
    if (!found) {
      std::string names;
      for (const FieldDesc& f : all) names += (names.empty() ? "" : ", ") + codec.decode(f.name);
      usage_error("the table has no field " + wanted + " (its fields: " + names + ")");
    }
  }
  return out;
}

std::string checked_key(TesselTable t, const std::string& tag, const std::string& bytes, const std::string& shown) {
  std::string expression;
  for (const TagDesc& d : tags_of(t))
    if (upper_ascii(d.name) == upper_ascii(tag)) expression = d.expression;
  const int32_t type = expression.empty() ? 'C' : d4exprType(t, expression.c_str());
  auto bad = [&](const char* wants) { usage_error("bad key '" + shown + "' for tag " + tag + " (" + wants + ")"); };
  if (type == 'N') {
    double v = 0;
    const char* end = bytes.data() + bytes.size();
    const auto r = std::from_chars(bytes.data() + (!bytes.empty() && bytes[0] == '+'), end, v);
    if (bytes.empty() || r.ec != std::errc() || r.ptr != end) bad("its keys are numbers");
    return bytes;
  }
  if (type == 'D') {
    std::string date = bytes;
    if (date.size() == 10 && date[4] == '-' && date[7] == '-')
      date = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
    if (date.size() != 8 || date4long(date.c_str()) <= 0) bad("its keys are dates: YYYYMMDD or YYYY-MM-DD");
    return date;
  }
  if (type == 'L') {
    if (bytes == "T" || bytes == "t" || bytes == "Y" || bytes == "y" || bytes == ".T.") return "T";
    if (bytes == "F" || bytes == "f" || bytes == "N" || bytes == "n" || bytes == ".F.") return "F";
    bad("its keys are logicals: T or F");
  }
  return bytes;
}

}  // namespace

int run_dump(const std::vector<std::string>& args) {
  Options opt(args, {"deleted"}, {"tag", "format", "limit", "encoding", "fields", "for"});
  opt.expect(1, 1, kDumpUsage);
  const std::string& name = opt.positional()[0];
  const Format format = parse_format(opt.value("format").value_or("table"));
  const int64_t limit = opt.has("limit") ? parse_integer("limit", *opt.value("limit"), 0, INT32_MAX) : -1;
  const bool with_deleted = opt.has("deleted");

  Session session;
  // In record order a table whose index cannot be used is still read (without it).
  const std::string tag = opt.value("tag").value_or("");
  const TesselTable t = tag.empty() ? session.open_for_reading(name) : session.open(name, tag);
  const TextCodec codec = table_codec(t, opt.value("encoding"), name);
  const std::vector<FieldDesc> fields =
      opt.has("fields") ? chosen_fields(t, *opt.value("fields"), codec) : fields_of(t);
  const RecordReader reader(session.engine(), t, fields, name);
  // The records for which an xBase expression is true, evaluated by the engine.
  std::string filter;
  if (opt.has("for")) {
    filter = codec.encode_argument("FOR expression", *opt.value("for"));
    const int32_t type = d4exprType(t, filter.c_str());
    if (type != 'L')
      usage_error("bad FOR expression '" + *opt.value("for") + "': " +
                  (type < 0 ? "the table cannot evaluate it (a field it lacks, a memo, bad syntax or mixed types)"
                            : "it is not true or false"));
  }
  auto writer = make_writer(format, fields, with_deleted, codec);

  const int64_t total = d4recCountDo(t);
  Progress progress("dump " + name, limit >= 0 && limit < total && filter.empty() ? limit : total,
                    total >= kLargeTable);
  int64_t shown = 0, seen = 0;
  int32_t last = 0;
  // Without --deleted the library's dbfTop and skip pass over records marked deleted; with it the
  // engine's own moves stop on every record.
  int32_t code = limit == 0 ? TESSEL_XB_EOF : with_deleted ? d4top(t) : dbfTop(t);
  while (code == 0) {
    progress.set(++seen);
    const int32_t truth = filter.empty() ? 1 : d4exprTrue(t, filter.c_str());
    if (truth < 0)
      fail(exit_code_of(truth), name + ": record " + std::to_string(d4recNo(t)) + ": " + describe_code(truth));
    if (truth == 1) {
      const Row r = reader.read();
      last = r.record;
      writer->row(r);
      if (limit >= 0 && ++shown >= limit) {
        code = TESSEL_XB_EOF;
        break;
      }
    }
    code = with_deleted ? d4skip(t, 1) : skip(t, 1);
  }
  writer->finish();
  check_end(code, name, last);
  return kOk;
}

int run_seek(const std::vector<std::string>& args) {
  Options opt(args, {}, {"format", "encoding"});
  opt.expect(3, 3, "seek TABLE TAG KEY [--format table|csv|json] [--encoding NAME]");
  const std::string& name = opt.positional()[0];
  const std::string& tag = opt.positional()[1];
  const std::string& key = opt.positional()[2];
  const Format format = parse_format(opt.value("format").value_or("table"));

  Session session;
  const TesselTable t = session.open(name, tag);
  const TextCodec codec = table_codec(t, opt.value("encoding"), name);
  const tessel::TextVar key_text(checked_key(t, tag, codec.encode_argument("key", key), key));
  const int32_t code = seek(t, key_text.get());
  if (code == TESSEL_XB_AFTER || code == TESSEL_XB_EOF || code == TESSEL_XB_NOT_FOUND)
    fail(kNotFound, "not found: no record of " + name + " has the key '" + key + "' in tag " + tag);
  if (code == TESSEL_XB_E_ARGUMENT)
    usage_error("bad key '" + key + "' for tag " + tag + " (a date tag takes YYYYMMDD)");
  if (code != 0) fail(exit_code_of(code), name + ": " + describe_code(code));
  const std::vector<FieldDesc> fields = fields_of(t);
  auto writer = make_writer(format, fields, false, codec);
  writer->row(RecordReader(session.engine(), t, fields, name).read());
  writer->finish();
  return kOk;
}

}  // namespace tessel_cli
