// tessel dump and tessel seek: records read through the library's navigation (which passes over
// records marked deleted) and its field reader, fetch.
#include <string>

#include "cli.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"

namespace tessel_cli {
namespace {

// Reads the current record's fields through fetch.
class RecordReader {
 public:
  RecordReader(TesselTable t, const std::vector<FieldDesc>& fields) : t_(t) {
    for (const auto& f : fields) {
      names_.emplace_back(f.name);
      handles_.push_back(f.nullable ? d4field(t, f.name.c_str()) : 0);
    }
  }
  Row read() const {
    Row r;
    r.record = d4recNo(t_);
    r.deleted = d4deleted(t_) == 1;
    for (size_t i = 0; i < names_.size(); ++i) {
      tessel::TextVar value;
      fetch(t_, names_[i].get(), value.out());
      r.cells.push_back(Cell{value.str(), handles_[i] != 0 && f4null(handles_[i]) == 1});
    }
    return r;
  }

 private:
  TesselTable t_;
  std::vector<tessel::TextVar> names_;
  std::vector<TesselField> handles_;
};

// A code that ends a walk through the table: the end of the table, or a failure.
void check_end(int32_t code, const std::string& name, int32_t record) {
  if (code == TESSEL_XB_EOF) return;
  fail(exit_code_of(code), name + ": reading stopped after record " + std::to_string(record) + ": " + describe_code(code));
}

}  // namespace

int run_dump(const std::vector<std::string>& args) {
  Options opt(args, {"deleted"}, {"tag", "format", "limit"});
  opt.expect(1, 1, "dump TABLE [--tag NAME] [--deleted] [--format table|csv|json] [--limit N]");
  const std::string& name = opt.positional()[0];
  const Format format = parse_format(opt.value("format").value_or("table"));
  const int64_t limit = opt.has("limit") ? parse_integer("limit", *opt.value("limit"), 0, INT32_MAX) : -1;
  const bool with_deleted = opt.has("deleted");

  Session session;
  const TesselTable t = session.open(name, opt.value("tag").value_or(""));
  const std::vector<FieldDesc> fields = fields_of(t);
  const RecordReader reader(t, fields);
  auto writer = make_writer(format, fields, with_deleted);

  const int64_t total = d4recCountDo(t);
  Progress progress("dump " + name, limit >= 0 && limit < total ? limit : total, total >= kLargeTable);
  int64_t shown = 0;
  int32_t last = 0;
  // Without --deleted the library's dbfTop and skip pass over records marked deleted; with it the
  // engine's own moves stop on every record.
  int32_t code = limit == 0 ? TESSEL_XB_EOF : with_deleted ? d4top(t) : dbfTop(t);
  while (code == 0) {
    const Row r = reader.read();
    last = r.record;
    writer->row(r);
    progress.set(++shown);
    if (limit >= 0 && shown >= limit) {
      code = TESSEL_XB_EOF;
      break;
    }
    code = with_deleted ? d4skip(t, 1) : skip(t, 1);
  }
  writer->finish();
  check_end(code, name, last);
  return kOk;
}

int run_seek(const std::vector<std::string>& args) {
  Options opt(args, {}, {"format"});
  opt.expect(3, 3, "seek TABLE TAG KEY [--format table|csv|json]");
  const std::string& name = opt.positional()[0];
  const std::string& tag = opt.positional()[1];
  const std::string& key = opt.positional()[2];
  const Format format = parse_format(opt.value("format").value_or("table"));

  Session session;
  const TesselTable t = session.open(name, tag);
  const tessel::TextVar key_text(library_text("key", key));
  const int32_t code = seek(t, key_text.get());
  if (code == TESSEL_XB_AFTER || code == TESSEL_XB_EOF || code == TESSEL_XB_NOT_FOUND)
    fail(kNotFound, "not found: no record of " + name + " has the key '" + key + "' in tag " + tag);
  if (code == TESSEL_XB_E_ARGUMENT) usage_error("bad key '" + key + "' for tag " + tag + " (a date tag takes YYYYMMDD)");
  if (code != 0) fail(exit_code_of(code), name + ": " + describe_code(code));
  const std::vector<FieldDesc> fields = fields_of(t);
  auto writer = make_writer(format, fields, false);
  writer->row(RecordReader(t, fields).read());
  writer->finish();
  return kOk;
}

}  // namespace tessel_cli
