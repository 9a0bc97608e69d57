// tessel export: a table's records as a new SQLite table (through SQLite's library) or as
// PostgreSQL's SQL text (CREATE TABLE, COPY, CREATE INDEX). Values are read as dump reads them
// and typed by their field: texts decoded by the table's code page, numbers as numbers, dates
// and date-times as ISO texts, logicals as 0/1 (true/false in PostgreSQL), binary fields as
// blobs; a value its field's type cannot hold (a numeric field holding letters) is kept as text
// in SQLite and left NULL in PostgreSQL, and a warning counts them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli.hpp"
#include "codec.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "sqlite_store.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

// Walks the table once, turning each record into a row of SqlValues, and either inserts the row
// into SQLite or writes it as a COPY line. The columns, the index plans and both SQL statements
// are built before the first record is read, and every later step relies on that one column order.
// Indexes are made after the rows, because only the whole pass shows whether a unique tag's keys
// really differ. The commit comes last, so a failure on the way ends the run before it. Warnings
// and notes go to stderr once the output is flushed.
constexpr const char* kExportUsage =
    "export TABLE (--to sqlite FILE | --format sql) [--table NAME] [--force] [--deleted] [--encoding NAME]";

enum class Kind { kText, kBlob, kInteger, kReal, kDate, kDateTime, kLogical };

// One output column. For the _deleted column, field stays as default-made and describes nothing,
// so deleted_mark has to be tested before field is read.
struct Column {
  FieldDesc field;
  std::string name;  // UTF-8, lower case
  Kind kind = Kind::kText;
  bool deleted_mark = false;  // the _deleted column of --deleted
};

Kind kind_of(const FieldDesc& f) {
  if (binary_field(f)) return Kind::kBlob;
  switch (f.type) {
    case 'N':
    // This is only the planned kind: a value in a field without decimals may still come out of
    // typed as a real or as text.
    case 'F': return f.decimals == 0 ? Kind::kInteger : Kind::kReal;
    case 'I':
    case '+': return Kind::kInteger;
    case 'B':
    case 'O':
    case 'Y': return Kind::kReal;  // B here is Visual FoxPro's double (the memo is binary)
    case 'D': return Kind::kDate;
    case 'T': return Kind::kDateTime;
    case 'L': return Kind::kLogical;
    default: return Kind::kText;  // C, V, M and types read as their bytes
  }
}

const char* sqlite_type(Kind k) {
  switch (k) {
    case Kind::kBlob: return "BLOB";
    case Kind::kInteger:
    case Kind::kLogical: return "INTEGER";
    case Kind::kReal: return "REAL";
    default: return "TEXT";
  }
}

std::string postgres_type(const Column& c) {
  if (c.deleted_mark) return "boolean";
  const FieldDesc& f = c.field;
  switch (c.kind) {
    case Kind::kBlob: return "bytea";
    case Kind::kText:
      // PostgreSQL refuses varchar(0), hence the minimum of 1. It counts characters, not bytes, so
      // an accented letter that grows from one byte to two in UTF-8 still takes one place.
      return f.type == 'C' || f.type == 'V' ? "varchar(" + std::to_string(f.length > 0 ? f.length : 1) + ")" : "text";
    case Kind::kInteger:
      if (f.type == 'I' || f.type == '+') return "integer";
      // The bounds follow from the digits that surely fit: integer ends at 2147483647, ten digits,
      // so nine are always in range; bigint ends at a nineteen-digit number, so eighteen are.
      // Longer fields need numeric.
      if (f.length <= 9) return "integer";
      if (f.length <= 18) return "bigint";
      return "numeric(" + std::to_string(f.length) + ",0)";
    case Kind::kReal:
      if (f.type == 'Y') return "numeric(19,4)";
      if (f.type == 'B' || f.type == 'O') return "double precision";
      // Length 8 with 2 decimals becomes numeric(8,2). Where the decimals are not below the
      // length, numeric without limits is used instead.
      if (f.decimals < f.length) return "numeric(" + std::to_string(f.length) + "," + std::to_string(f.decimals) + ")";
      return "numeric";
    case Kind::kDate: return "date";
    case Kind::kDateTime: return "timestamp";
    case Kind::kLogical: return "boolean";
  }
  return "text";
}

// A number's text as a whole (a leading + allowed); false when anything is left over.
bool whole_integer(const std::string& s, int64_t* out) {
  // std::from_chars accepts no leading plus, so it is stepped over here. Requiring r.ptr == end
  // refuses "12abc", and a number beyond 64 bits fails through r.ec, which leaves typed to try it
  // as a double.
  const char* from = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(from, end, *out);
  return from != end && r.ec == std::errc() && r.ptr == end;
}

// Follows the same rules as whole_integer. from_chars also reads "inf" and "nan", which is why
// postgres_number has names for them.
bool whole_double(const std::string& s, double* out) {
  const char* from = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(from, end, *out);
  return from != end && r.ec == std::errc() && r.ptr == end;
}

// A cell typed by its column. *odd is set when the value is not what the column's type holds;
// it then comes as text. For numbers, bytes keeps the number's text.
SqlValue typed(const Column& c, const Cell& cell, const TextCodec& codec, bool* odd) {
  // Returned untouched, v stands for NULL: null cells, empty numbers and dates, and unknown
  // logicals all leave that way without counting as odd.
  SqlValue v;
  *odd = false;
  if (cell.null) return v;
  const std::string& b = cell.bytes;
  // Serves true texts and misfits alike; only the flag tells the caller which of the two it got.
  auto as_text = [&](bool not_its_type) {
    v.kind = SqlValue::kText;
    v.bytes = codec.decode(b);
    *odd = not_its_type;
    return v;
  };
  switch (c.kind) {
    case Kind::kBlob:
      v.kind = SqlValue::kBlob;
      v.bytes = b;
      return v;
    case Kind::kText: return as_text(false);
    case Kind::kInteger:
    case Kind::kReal: {
      if (b.empty()) return v;
      // The integer is tried first and the double is the fallback, so "12345678901234567890", too
      // large for 64 bits, becomes a real and is not odd. Its exact digits survive in v.bytes.
      if (c.kind == Kind::kInteger && whole_integer(b, &v.integer)) {
        v.kind = SqlValue::kInteger;
      } else if (whole_double(b, &v.real)) {
        v.kind = SqlValue::kReal;
      } else {
        return as_text(true);
      }
      // Keeps the digits as stored, less a leading plus: "+5" becomes "5". Reading b[0] is in
      // range because an empty value has already returned.
      v.bytes = b[0] == '+' ? b.substr(1) : b;
      return v;
    }
    case Kind::kDate:
      if (b.empty()) return v;
      // The size is tested first so that the digit check and the substrings stay in range.
      // "20240229" comes out as "2024-02-29"; eight digits that date4long does not accept are kept
      // as odd text.
      if (b.size() == 8 && digits_at(b, 0, 8) && date4long(b.c_str()) > 0) {
        v.kind = SqlValue::kText;
        v.bytes = b.substr(0, 4) + "-" + b.substr(4, 2) + "-" + b.substr(6, 2);
        return v;
      }
      return as_text(true);
    case Kind::kDateTime:
      if (b.empty()) return v;
      // The engine's form is YYYYMMDDhh:mm:ss, which puts the colons at 10 and 13:
      // "2024022910:30:00" becomes "2024-02-29 10:30:00".
      if (b.size() == 16 && digits_at(b, 0, 8) && date4long(b.substr(0, 8).c_str()) > 0 && b[10] == ':' &&
          b[13] == ':') {
        v.kind = SqlValue::kText;
        v.bytes = b.substr(0, 4) + "-" + b.substr(4, 2) + "-" + b.substr(6, 2) + " " + b.substr(8);
        return v;
      }
      return as_text(true);
    case Kind::kLogical:
      // A question mark is a logical not yet filled in, so it becomes NULL rather than a misfit.
      if (b.empty() || b == "?") return v;
      if (b.size() == 1 && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y' || b[0] == 'F' || b[0] == 'f' ||
                            b[0] == 'N' || b[0] == 'n')) {
        v.kind = SqlValue::kInteger;
        v.integer = b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y' ? 1 : 0;
        return v;
      }
      return as_text(true);
  }
  return v;
}

// A text as COPY's text format writes it: backslash, tab, line ends and the other escapes
// turned into backslash sequences. Zero bytes, which PostgreSQL's texts cannot hold, are left
// out (*zero set).
void copy_text(std::string& out, const std::string& s, bool* zero) {
  // Going byte by byte cannot split a character, since every byte of a multi-byte UTF-8 character
  // is 0x80 or above and matches no case here. *zero is only ever set, so the caller has to start
  // it at false.
  for (char ch : s) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      case '\0': *zero = true; break;
      default: out += ch;
    }
  }
}

// A number for PostgreSQL: the stored text, or the names it gives infinities and NaN.
std::string postgres_number(const SqlValue& v) {
  // The stored text is preferred to the parsed number, so decimals reach a numeric column with
  // their digits intact instead of passing through a binary double.
  if (v.kind == SqlValue::kInteger) return v.bytes.empty() ? std::to_string(v.integer) : v.bytes;
  if (std::isnan(v.real)) return "NaN";
  if (std::isinf(v.real)) return v.real > 0 ? "Infinity" : "-Infinity";
  return v.bytes.empty() ? format_double(v.real) : v.bytes;
}

// What a job met that its target cannot hold as it is: counted, the first one named.
struct Trouble {
  int64_t count = 0;
  std::string first;
  void note(int32_t record, const FieldDesc& f, const std::string& value) {
    // The description is built on the first call alone; later calls only count.
    if (count++ == 0)
      first = "record " + std::to_string(record) + ", field " + utf8_from_cp1252(f.name) +
              (value.empty() ? "" : ", '" + value + "'");
  }
};

// A tag that becomes an SQL index: its key is one field, and it has no FOR expression.
struct IndexPlan {
  std::string tag;  // UTF-8
  size_t column = 0;
  bool tag_unique = false;  // the tag is unique
  // Starts equal to tag_unique and can only turn false. The two are kept apart so that the end of
  // the run can name the tags that lost their uniqueness.
  bool unique = false;      // and the exported records so far hold no key twice
  bool descending = false;
  // Grows by one string for each distinct key, so a unique tag on a large table costs memory until
  // a repeat empties it.
  std::unordered_set<std::string> seen;  // the keys so far, while unique
};

}  // namespace

int run_export(const std::vector<std::string>& args) {
  Options opt(args, {"deleted", "force"}, {"to", "format", "table", "encoding"});
  const bool to_sqlite = opt.has("to");
  if (to_sqlite && *opt.value("to") != "sqlite") usage_error("bad --to '" + *opt.value("to") + "' (sqlite)");
  if (opt.has("format") && *opt.value("format") != "sql")
    usage_error("bad --format '" + *opt.value("format") + "' (sql: PostgreSQL's SQL text)");
  // One comparison catches both mistakes: the sides are equal when both options are given and when
  // neither is.
  if (to_sqlite == opt.has("format"))
    usage_error(std::string(to_sqlite ? "--to sqlite and --format sql exclude each other"
                                      : "export needs --to sqlite FILE or --format sql") +
                "; usage: tessel " + kExportUsage);
  // --to takes only the word sqlite, so FILE is a second positional argument. The exact count here
  // is what makes positional()[1] valid further down.
  opt.expect(to_sqlite ? 2 : 1, to_sqlite ? 2 : 1, kExportUsage);
  const std::string& name = opt.positional()[0];
  const bool with_deleted = opt.has("deleted");
  if (to_sqlite && !sqlite_available())
    usage_error(
        "export --to sqlite is not available: this build of tessel has no SQLite (--format sql writes "
        "PostgreSQL's SQL text)");

  Session session;
  const TesselTable t = session.open(name);
  const TextCodec codec = table_codec(t, opt.value("encoding"), name);
  const fs::path file = path_from_library(d4fileName(t));
  const std::u8string stem = file.stem().u8string();
  const std::string table = opt.has("table") ? *opt.value("table") : lower_ascii(std::string(stem.begin(), stem.end()));
  if (table.empty()) usage_error("the table name is empty");

  std::vector<Column> columns;
  if (with_deleted) {
    Column c;
    c.name = "_deleted";
    c.kind = Kind::kLogical;
    c.deleted_mark = true;
    columns.push_back(c);
  }
  const std::vector<FieldDesc> fields = fields_of(t);
  // 1 with --deleted, otherwise 0. It is the offset between a column's index and its cell's index
  // in a row read from the table.
  const size_t first_field = columns.size();
  for (const FieldDesc& f : fields) {
    Column c;
    c.field = f;
    c.name = lower_ascii(codec.decode(f.name));
    c.kind = kind_of(f);
    columns.push_back(c);
  }

  // Tags whose key is a plain field and that have no FOR expression become indexes.
  std::vector<IndexPlan> indexes;
  std::vector<std::string> left_out;
  for (const TagDesc& g : tags_of(t)) {
    const std::string key = upper_ascii(trimmed(g.expression));
    // columns.size() means no match. The search starts at first_field so that the _deleted column
    // can never be taken for a key; an expression such as UPPER(NAME) equals no field name and
    // leaves the tag out.
    size_t at = columns.size();
    for (size_t i = first_field; i < columns.size(); ++i)
      if (upper_ascii(columns[i].field.name) == key) at = i;
    // A tag with a FOR expression is left out because a plain index would also cover the records
    // that the expression excludes.
    if (at == columns.size() || !trimmed(g.filter).empty() || columns[at].kind == Kind::kBlob) {
      left_out.push_back(codec.decode(g.name) + " (" + codec.decode(g.expression) +
                         (trimmed(g.filter).empty() ? "" : " FOR " + codec.decode(g.filter)) + ")");
      continue;
    }
    IndexPlan p;
    p.tag = codec.decode(g.name);
    p.column = at;
    p.tag_unique = p.unique = g.unique;
    p.descending = g.descending;
    indexes.push_back(std::move(p));
  }

  // The column list, the placeholders and the COPY names are built in one loop, so they agree with
  // the order of values for each row.
  std::string create = "CREATE TABLE " + sql_identifier(table) + " (";
  std::string insert = "INSERT INTO " + sql_identifier(table) + " VALUES (";
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", " : "") + sql_identifier(columns[i].name) + " " +
              (to_sqlite ? std::string(sqlite_type(columns[i].kind)) : postgres_type(columns[i]));
    insert += i ? ", ?" : "?";
    names += (i ? ", " : "") + sql_identifier(columns[i].name);
  }
  create += ")";
  insert += ")";

  std::unique_ptr<SqliteTable> db;
  if (to_sqlite) {
    const std::string& target = opt.positional()[1];
    if (!folder_exists(target)) fail(kMissing, target + ": no such folder");
    const std::string shown(target);
    db =
        open_sqlite_table(fs::path(std::u8string(shown.begin(), shown.end())), table, opt.has("force"), create, insert);
  } else {
    put_out("-- " + table + ": exported by tessel from " + shown_path(file.filename()) + "\n");
    // The script is one transaction. If the export stops part way, no COMMIT is written, and
    // PostgreSQL discards the changes when the session ends, including the DROP TABLE of --force.
    put_out("SET client_encoding = 'UTF8';\nBEGIN;\n");
    if (opt.has("force")) put_out("DROP TABLE IF EXISTS " + sql_identifier(table) + ";\n");
    put_out(create + ";\n");
    put_out("COPY " + sql_identifier(table) + " (" + names + ") FROM stdin;\n");
  }

  const RecordReader reader(session.engine(), t, fields, name);
  const int64_t total = d4recCountDo(t);
  Progress progress("export " + name, total, total >= kLargeTable);
  Trouble odd, zeros;
  int64_t exported = 0, seen = 0;
  int32_t last = 0;
  std::vector<SqlValue> values(columns.size());
  // Marks the current row's misfits and is overwritten for each field. The slot of _deleted stays
  // 0, because that column never goes through typed.
  std::vector<char> odd_values(columns.size(), 0);
  std::string line;
  // The first move and the steps in the loop have to be chosen by the same test, or the pass would
  // mix two ways of treating deleted records. Any nonzero code ends the loop, the end of the table
  // as well as an error.
  int32_t code = with_deleted ? d4top(t) : dbfTop(t);
  for (; code == 0; code = with_deleted ? d4skip(t, 1) : skip(t, 1)) {
    progress.set(++seen);
    const Row r = reader.read();
    last = r.record;
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (c.deleted_mark) {
        values[i] = SqlValue{SqlValue::kInteger, r.deleted ? 1 : 0, 0, ""};
        continue;
      }
      bool not_its_type = false;
      values[i] = typed(c, r.cells[i - first_field], codec, &not_its_type);
      odd_values[i] = not_its_type;
      if (not_its_type) odd.note(r.record, c.field, values[i].bytes);
    }
    for (IndexPlan& p : indexes) {
      const SqlValue& v = values[p.column];
      // NULL keys are passed over because a unique index in SQLite or PostgreSQL accepts any
      // number of them by default.
      if (!p.unique || v.kind == SqlValue::kNull) continue;
      // The kind in front keeps values of different kinds apart. Reals are compared by value and
      // not by stored text, so "1.50" and "1.5" give the same key.
      const std::string key = std::to_string(v.kind) + ":" +
                              (v.kind == SqlValue::kInteger ? std::to_string(v.integer)
                               : v.kind == SqlValue::kReal  ? format_double(v.real)
                                                            : v.bytes);
      // The first repeat settles it: the index will be made without UNIQUE, as creating it would
      // otherwise fail on these rows, and the keys are dropped since the test above skips this
      // plan from now on.
      if (!p.seen.insert(key).second) {
        p.unique = false;
        p.seen.clear();
      }
    }
    if (db) {
      db->insert(values);
    } else {
      line.clear();
      for (size_t i = 0; i < columns.size(); ++i) {
        if (i) line += '\t';
        const SqlValue& v = values[i];
        const Column& c = columns[i];
        // The order of these tests matters. A misfit arrives as text that the column's type would
        // refuse, so it goes out as NULL before its kind is looked at, and logicals come before
        // numbers because they too are stored as kInteger.
        if (v.kind == SqlValue::kNull || odd_values[i]) {
          line += "\\N";
        } else if (c.kind == Kind::kLogical) {
          line += v.integer ? "t" : "f";
        } else if (v.kind == SqlValue::kBlob) {
          // Writes two backslashes, an x and the hex digits. COPY turns the pair into a single
          // backslash, which leaves bytea's hex form: the bytes 1 and 16 are written \\x0110 and
          // read as \x0110.
          line += "\\\\x" + hex_of(v.bytes);
        } else if (v.kind == SqlValue::kInteger || v.kind == SqlValue::kReal) {
          line += postgres_number(v);
        } else {
          // Fresh for each cell, so the warning counts texts and not the zero bytes inside them.
          bool zero = false;
          copy_text(line, v.bytes, &zero);
          if (zero) zeros.note(r.record, c.field, "");
        }
      }
      line += '\n';
      put_out(line);
    }
    ++exported;
  }
  // Only the end-of-file code proves that every record was seen. Anything else fails here, before
  // the indexes and the commit.
  if (code != TESSEL_XB_EOF)
    fail(exit_code_of(code),
         name + ": reading stopped after record " + std::to_string(last) + ": " + describe_code(code));

  std::vector<std::string> repeated;
  std::string index_sql;
  for (const IndexPlan& p : indexes) {
    if (p.tag_unique && !p.unique) repeated.push_back(p.tag);
    // The table's name goes in front because index names are shared by all tables of a SQLite
    // database or a PostgreSQL schema: tag DATE of table orders becomes orders_date.
    const std::string sql = std::string("CREATE ") + (p.unique ? "UNIQUE " : "") + "INDEX " +
                            sql_identifier(lower_ascii(table + "_" + p.tag)) + " ON " + sql_identifier(table) + " (" +
                            sql_identifier(columns[p.column].name) + (p.descending ? " DESC" : "") + ")";
    if (db) {
      std::string why;
      // Runs before the commit, which is what lets the message say that nothing changed.
      if (!db->execute(sql, &why))
        fail(kFailed,
             opt.positional()[1] + ": the index of tag " + p.tag + " could not be made: " + why + "; nothing changed");
    } else {
      // Held back because the COPY data is still open at this point; a statement written now would
      // be read as one more row.
      index_sql += sql + ";\n";
    }
  }
  if (db) {
    db->commit();
  } else {
    // The line with backslash and dot ends the COPY data, and only after it are statements read as
    // SQL again.
    put_out("\\.\n" + index_sql + "COMMIT;\n");
  }
  // For SQLite only, since with --format sql this line would land in the script itself.
  if (to_sqlite)
    put_out("exported " + name + " to " + opt.positional()[1] + ", table " + table + ": " + std::to_string(exported) +
            (exported == 1 ? " record, " : " records, ") + std::to_string(columns.size()) + " columns, " +
            std::to_string(indexes.size()) + (indexes.size() == 1 ? " index\n" : " indexes\n"));
  flush_out();
  if (odd.count > 0)
    std::fprintf(stderr, "tessel: warning: %s: %lld %s not what %s field's type holds (the first: %s); %s\n",
                 name.c_str(), static_cast<long long>(odd.count), odd.count == 1 ? "value is" : "values are",
                 odd.count == 1 ? "its" : "their", odd.first.c_str(),
                 to_sqlite ? "exported as text" : "exported as NULL");
  if (zeros.count > 0)
    std::fprintf(stderr,
                 "tessel: warning: %s: %lld %s zero bytes, which PostgreSQL's texts cannot hold (the first: %s); "
                 "exported without them\n",
                 name.c_str(), static_cast<long long>(zeros.count), zeros.count == 1 ? "text holds" : "texts hold",
                 zeros.first.c_str());
  // The notes and warnings do not affect the exit code; an export that gets this far returns kOk.
  for (const std::string& tag : repeated)
    std::fprintf(stderr,
                 "tessel: note: tag %s is unique but the exported records repeat its keys; its index is not unique\n",
                 tag.c_str());
  if (!left_out.empty()) {
    std::string list;
    for (const std::string& s : left_out) list += (list.empty() ? "" : ", ") + s;
    std::fprintf(stderr,
                 "tessel: note: %s no index (only a tag whose key is one field and that has no FOR expression becomes "
                 "one): %s\n",
                 left_out.size() == 1 ? "a tag gets" : "tags get", list.c_str());
  }
  return kOk;
}

}  // namespace tessel_cli
