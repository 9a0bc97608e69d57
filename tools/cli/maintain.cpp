// tessel copy, zap, tag and repair: whole-table jobs, each done by the library's routine for it
// (CopyTable / CopyStru, cbzap, CheckForTag / CreateIndex, FixCorruptDbf). The tool checks the
// table first, so that a problem is told once and clearly, and checks the outcome afterwards,
// since those routines report nothing.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include "cli.hpp"
#include "codec.hpp"
#include "integrity.hpp"
#include "progress.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

struct TableFacts {
  fs::path file;
  int32_t records = 0;
  int32_t deleted = 0;
  int record_length = 0;
  int header_length = 0;
  size_t tags = 0;
  size_t fields = 0;
  std::vector<int32_t> deleted_records;  // with count_deleted
};

// Opens a table under its own instance (its problems end the job here), notes what the job
// needs, and closes it again before the library's routine opens it on its own.
TableFacts look_at(const std::string& name, bool count_deleted) {
  Session session;
  const TesselTable t = session.open(name);
  TableFacts facts;
  facts.file = path_from_library(d4fileName(t));
  facts.records = d4recCountDo(t);
  facts.fields = fields_of(t).size();
  facts.tags = tags_of(t).size();
  if (auto h = read_header(facts.file)) {
    facts.record_length = h->record_length;
    facts.header_length = h->header_length;
  }
  if (count_deleted)
    for (int32_t code = d4top(t); code == 0; code = d4skip(t, 1))
      if (d4deleted(t) == 1) {
        ++facts.deleted;
        facts.deleted_records.push_back(d4recNo(t));
      }
  return facts;
}

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Leaves out of a fresh copy the records that were marked deleted in its source (the library's
// copy makes them live): marks them again by number and packs, which rebuilds the tags. The
// number of records left, or a failure.
int32_t drop_records(const std::string& copy, const std::vector<int32_t>& records) {
  Session session;
  const TesselTable t = session.open(copy);
  for (int32_t r : records) {
    if (d4go(t, r) != 0 || d4delete(t) != 0)
      fail(kFailed, copy + ": record " + std::to_string(r) + " could not be marked");
  }
  const int32_t code = d4pack(t);
  if (code != 0) fail(kFailed, copy + ": the records marked deleted could not be removed: " + describe_code(code));
  return d4recCountDo(t);
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

int run_copy(const std::vector<std::string>& args) {
  Options opt(args, {"structure", "force", "live"}, {});
  opt.expect(2, 2, "copy SRC DST [--structure] [--live] [--force]");
  const std::string& src = opt.positional()[0];
  const std::string& dst = opt.positional()[1];
  const bool structure_only = opt.has("structure");
  const bool live = opt.has("live") && !structure_only;

  const TableFacts from = look_at(src, !structure_only);
  // The library replaces an existing table of the new name; the tool asks for --force first,
  // so that a slip of the keyboard loses nothing.
  if (auto existing = find_table_file(dst)) {
    if (same_file(*existing, from.file)) usage_error(dst + " is the table being copied");
    if (!opt.has("force")) fail(kFailed, dst + " exists (tessel copy --force replaces it)");
  }
  if (!folder_exists(dst)) fail(kMissing, dst + ": no such folder");

  const tessel::TextVar src_text(library_text("table name", src));
  const tessel::TextVar dst_text(library_text("table name", dst));
  {
    // The new table's file grows while the records go in: its size tells how many are there.
    Progress progress("copy " + src, structure_only ? 0 : from.records, !structure_only && from.records >= kLargeTable);
    progress.poll_with([&dst, &from]() -> int64_t {
      std::error_code ec;
      const auto f = find_table_file(dst);
      const uintmax_t size = f ? fs::file_size(*f, ec) : 0;
      if (ec || from.record_length == 0 || size <= static_cast<uintmax_t>(from.header_length)) return 0;
      return static_cast<int64_t>((size - static_cast<uintmax_t>(from.header_length)) /
                                  static_cast<uintmax_t>(from.record_length));
    });
    if (structure_only) {
      CopyStru(src_text.get(), dst_text.get());
    } else {
      CopyTable(src_text.get(), dst_text.get());
    }
  }

  if (!find_table_file(dst)) fail(kFailed, dst + " was not made (does its folder exist, may it be written?)");
  int32_t code = 0;
  std::optional<Session> check(std::in_place);
  const TesselTable t = check->try_open(dst, &code);
  if (t == 0) fail(kFailed, dst + " was made but does not open: " + describe_code(code));
  int32_t copied = d4recCountDo(t);
  const size_t tags = tags_of(t).size();
  const int32_t wanted = structure_only ? 0 : from.records;
  if (copied != wanted)
    fail(kFailed, "only " + std::to_string(copied) + " of " + std::to_string(wanted) + " records reached " + dst);
  if (live && from.deleted > 0) {
    check.reset();  // closes the copy, which is opened again to drop the records
    copied = drop_records(dst, from.deleted_records);
    if (copied != from.records - from.deleted)
      fail(kFailed, dst + " holds " + std::to_string(copied) + " records, not the " +
                        std::to_string(from.records - from.deleted) + " live ones of " + src);
  }
  if (tags != from.tags)
    fail(kFailed, dst + " has " + plural(static_cast<int64_t>(tags), "tag", "tags") + ", " + src + " has " +
                      std::to_string(from.tags));
  std::printf(
      "copied %s%s to %s (%s, %s)\n", structure_only ? "the structure of " : "", src.c_str(), dst.c_str(),
      plural(static_cast<int64_t>(from.fields), "field", "fields").c_str(),
      structure_only
          ? plural(static_cast<int64_t>(tags), "tag", "tags").c_str()
          : (plural(copied, "record", "records") + ", " + plural(static_cast<int64_t>(tags), "tag", "tags")).c_str());
  std::fflush(stdout);
  if (from.deleted > 0 && !live)
    std::fprintf(stderr, "tessel: note: %s marked deleted in %s %s live in %s\n",
                 plural(from.deleted, "record", "records").c_str(), src.c_str(), from.deleted == 1 ? "is" : "are",
                 dst.c_str());
  return kOk;
}

namespace {

std::string utf8_name(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The files of a packed copy on their way to replace the table's: removed again unless kept.
struct PackedCopy {
  fs::path table;
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const char* ext : {"dbf", "fpt", "dbt", "cdx"})
      if (auto f = sibling_file(table, ext)) out.push_back(*f);
    return out;
  }
  bool kept = false;
  ~PackedCopy() {
    std::error_code ec;
    if (!kept)
      for (const fs::path& f : files()) fs::remove(f, ec);
  }
};

// Puts the new files in place of the old ones: each old file is first moved aside, and all are
// moved back if any step fails, so the table is either wholly the old one or wholly the new one.
void replace_files(const std::vector<std::pair<fs::path, fs::path>>& moves) {
  std::vector<std::pair<fs::path, fs::path>> aside, placed;
  std::error_code ec;
  auto undo = [&](const std::string& why) {
    std::error_code e2;
    for (const auto& [from, to] : placed) fs::rename(to, from, e2);
    for (const auto& [old, backup] : aside) fs::rename(backup, old, e2);
    fail(kFailed, why + "; the table is as it was");
  };
  for (const auto& [fresh, target] : moves) {
    if (!fs::exists(target, ec)) continue;
    const fs::path backup = fs::path(target).concat(".pack-old");
    fs::rename(target, backup, ec);
    if (ec) undo("cannot move " + shown_path(target) + " aside: " + ec.message());
    aside.emplace_back(target, backup);
  }
  for (const auto& [fresh, target] : moves) {
    fs::rename(fresh, target, ec);
    if (ec) undo("cannot put the packed " + shown_path(target) + " in place: " + ec.message());
    placed.emplace_back(fresh, target);
  }
  for (const auto& [old, backup] : aside) fs::remove(backup, ec);
}

}  // namespace

int run_pack(const std::vector<std::string>& args) {
  Options opt(args, {}, {});
  opt.expect(1, 1, "pack TABLE");
  const std::string& name = opt.positional()[0];
  const TableFacts facts = look_at(name, true);
  // The packed copy would be a table of the engine's own making in place of one it only reads.
  if (const auto h = read_header(facts.file); h && engine_reads_only(facts.file, *h))
    fail(kFailed, name + ": " + describe_code(TESSEL_XB_E_READ_ONLY_FORMAT) + "; nothing changed");
  if (facts.deleted == 0) {
    std::printf("%s has no records marked deleted; nothing changed\n", name.c_str());
    return kOk;
  }

  // The packed table is written beside the old one under a name of its own, and replaces it
  // only when it is complete: its records counted, its tags there.
  const fs::path folder = facts.file.parent_path();
  const std::string stem = utf8_name(facts.file.stem());
  std::random_device rd;
  PackedCopy copy;
  copy.table = folder / fs::path(std::u8string(reinterpret_cast<const char8_t*>(stem.data()), stem.size()))
                            .concat("_pk" + std::to_string(rd() % 100000) + ".dbf");
  const std::string copy_name = utf8_name(copy.table);
  if (find_table_file(copy_name)) fail(kFailed, "a scratch table " + copy_name + " is in the way; nothing changed");
  {
    const tessel::TextVar src_text(library_text("table name", name));
    const tessel::TextVar dst_text(library_path(copy.table));
    Progress progress("pack " + name, 0, facts.records >= kLargeTable);
    CopyTable(src_text.get(), dst_text.get());
  }
  int32_t copied = 0;
  size_t tags = 0;
  {
    int32_t code = 0;
    Session check;
    const TesselTable t = check.try_open(copy_name, &code);
    if (t == 0) fail(kFailed, name + " could not be copied to pack it: " + describe_code(code) + "; nothing changed");
    copied = d4recCountDo(t);
    tags = tags_of(t).size();
  }
  if (copied != facts.records || tags != facts.tags)
    fail(kFailed, name + " could not be copied whole to pack it; nothing changed");
  const int32_t left = drop_records(copy_name, facts.deleted_records);
  if (left != facts.records - facts.deleted) fail(kFailed, name + ": the packed copy came out wrong; nothing changed");

  std::vector<std::pair<fs::path, fs::path>> moves;
  for (const fs::path& f : copy.files()) {
    std::string ext = utf8_name(f.extension());
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const auto existing = ext == ".dbf" ? std::optional<fs::path>(facts.file) : sibling_file(facts.file, ext.substr(1));
    moves.emplace_back(f, existing ? *existing : fs::path(facts.file).replace_extension(f.extension()));
  }
  // The table file goes last: until it is in place, the old table is what opens.
  std::stable_partition(moves.begin(), moves.end(), [&](const auto& m) { return m.second != facts.file; });
  replace_files(moves);
  copy.kept = true;
  std::printf("packed %s: %s removed, %s left, %s rebuilt\n", name.c_str(),
              plural(facts.deleted, "record", "records").c_str(), plural(left, "record", "records").c_str(),
              plural(static_cast<int64_t>(tags), "tag", "tags").c_str());
  return kOk;
}

int run_zap(const std::vector<std::string>& args) {
  Options opt(args, {}, {});
  opt.expect(1, 1, "zap TABLE");
  const std::string& name = opt.positional()[0];
  const TableFacts facts = look_at(name, false);

  const tessel::TextVar text(library_text("table name", name));
  bool emptied = false;
  {
    Progress progress("zap " + name, 0, facts.records >= kLargeTable);
    emptied = cbzap(text.get()) != 0;
  }
  if (!emptied) fail(kFailed, name + " could not be emptied (is it held by another user, or read-only?)");
  Session check;
  const int32_t left = d4recCountDo(check.open(name));
  if (left != 0) fail(kFailed, name + " still holds " + plural(left, "record", "records"));
  std::printf("removed %s from %s\n", plural(facts.records, "record", "records").c_str(), name.c_str());
  return kOk;
}

int run_tag(const std::vector<std::string>& args) {
  Options opt(args, {"unique", "descending"}, {"for", "encoding"});
  opt.expect(3, 3, "tag TABLE NAME EXPR [--for EXPR] [--unique] [--descending] [--encoding NAME]");
  const std::string& name = opt.positional()[0];
  const std::string& tag = opt.positional()[1];
  const std::string& expr = opt.positional()[2];
  const std::string tag_bytes = library_text("tag name", tag);
  if (tag_bytes.empty()) usage_error("the tag name is empty");
  if (expr.empty()) usage_error("the key expression is empty");

  bool had_index = false;
  int32_t records = 0;
  std::string expr_bytes, for_bytes;
  {
    Session session;
    const TesselTable t = session.open(name);
    // The expressions' texts ("CITY = 'München'") are in the table's code page.
    const TextCodec codec = table_codec(t, opt.value("encoding"), name);
    expr_bytes = codec.encode_argument("key expression", expr);
    for_bytes = codec.encode_argument("FOR expression", opt.value("for").value_or(""));
    records = d4recCountDo(t);
    had_index = has_production_index(t);
    if (const auto h = read_header(path_from_library(d4fileName(t)));
        h && engine_reads_only(path_from_library(d4fileName(t)), *h))
      fail(kFailed, name + ": " + describe_code(TESSEL_XB_E_READ_ONLY_FORMAT) + "; nothing changed");
    for (const TagDesc& d : tags_of(t)) {
      if (upper_ascii(d.name) == upper_ascii(tag_bytes)) {
        std::printf("%s already has tag %s (key %s); nothing changed\n", name.c_str(), utf8_from_cp1252(d.name).c_str(),
                    utf8_from_cp1252(d.expression).c_str());
        return kOk;
      }
    }
  }

  const TesselTagInfo tags[2] = {
      {tag_bytes.c_str(), expr_bytes.c_str(), for_bytes.empty() ? nullptr : for_bytes.c_str(),
       static_cast<uint16_t>(opt.has("unique") ? 1 : 0), static_cast<uint16_t>(opt.has("descending") ? 1 : 0)},
      {nullptr, nullptr, nullptr, 0, 0},
  };
  Session session;
  const tessel::TextVar text(library_text("table name", name));
  {
    Progress progress("tag " + name, 0, records >= kLargeTable);
    // A table with a production index gets the tag added to it; one without gets one made.
    if (had_index) {
      CheckForTag(session.engine(), text.get(), tags);
    } else {
      CreateIndex(session.engine(), text.get(), tags);
    }
  }
  const TesselTable t = session.open(name);
  for (const TagDesc& d : tags_of(t)) {
    if (upper_ascii(d.name) == upper_ascii(tag_bytes)) {
      std::printf("added tag %s to %s (key %s%s%s%s%s)\n", utf8_from_cp1252(d.name).c_str(), name.c_str(),
                  utf8_from_cp1252(d.expression).c_str(), d.filter.empty() ? "" : ", for ",
                  utf8_from_cp1252(d.filter).c_str(), d.unique ? ", unique" : "", d.descending ? ", descending" : "");
      return kOk;
    }
  }
  fail(kFailed, "tag " + tag + " was not added to " + name +
                    ": the engine refused it (is the name at most 10 letters, digits or _, and do the expressions name "
                    "fields of the table?)");
}

namespace {

// What the repair does to the index: nothing, or a rebuild; and the line that tells of it.
struct IndexPlan {
  bool rebuild = false;
  bool blocks = false;  // the count must not be mended: the index could not follow it
  std::string state;    // "index: ..." as it is now
  std::string reason;   // why it is rebuilt, when that is not the state itself
};

// The repair mends the header and, when the table keeps an index, keeps the index in step with
// it: a record count that changes makes the index be rebuilt (a record counted in gets its keys,
// none left out keeps an entry), and so does an index that disagrees with the table. A count
// that would change while the index cannot be rebuilt (its tag list unreadable, a tag this table
// cannot evaluate) is not mended: nothing is written.
IndexPlan plan_index(const std::string& name, const fs::path& file, bool count_changes) {
  IndexPlan p;
  const IndexReport look = examine_index(name);
  const std::string shown = shown_path(file);
  if (!look.opened) {
    if (look.open_code == TESSEL_XB_EXCLUSIVE) {
      if (count_changes)
        fail(kFailed,
             shown + ": the table is held by another user, so its index cannot be kept in step; nothing changed");
      p.state = "index: not checked (the table is held by another user)";
      return p;
    }
    // A header that the engine refuses (a count past the file) is mended first.
    p.rebuild = count_changes;
    p.state = "index: cannot be checked until the header is mended";
    return p;
  }
  if (!look.checked) {
    p.rebuild = count_changes;
    p.state = "index: could not be checked (" + describe_code(look.check_code) + ")";
    return p;
  }
  if (!look.rebuildable()) {
    p.blocks = count_changes;
    p.state = "index: " + findings_summary(look) + ", which a rebuild cannot mend (tessel check lists them)";
    return p;
  }
  if (look.check_code == 0) {
    p.rebuild = count_changes;
    p.state = "index: right (" + plural(static_cast<int64_t>(look.tags.size()), "tag", "tags") + ")";
    p.reason = " for the new record count";
    return p;
  }
  p.rebuild = true;
  p.state = "index: " + findings_summary(look) + " (tessel check lists them)";
  return p;
}

}  // namespace

int run_repair(const std::vector<std::string>& args) {
  Options opt(args, {"index", "no-index", "check"}, {});
  opt.expect(1, 1, "repair TABLE [--index|--no-index] [--check]");
  const std::string& name = opt.positional()[0];
  if (opt.has("index") && opt.has("no-index")) usage_error("--index and --no-index exclude each other");
  const bool check_only = opt.has("check");

  // The repair works on the file itself, for tables that the engine refuses to open.
  const std::optional<fs::path> file = find_table_file(name);
  if (!file) fail(kMissing, name + ": no such table file");
  const std::optional<Header> h = read_header(*file);
  if (!h) fail(kFailed, shown_path(*file) + ": cannot read the file");
  const std::string not_table = not_a_table(*file, *h);
  if (!not_table.empty()) fail(kDamaged, shown_path(*file) + ": not a table: " + not_table + "; nothing changed");
  if (h->record_length == 0)
    fail(kDamaged, shown_path(*file) +
                       ": the header's record length is 0, so the record count cannot be recomputed; nothing changed");

  // Without --index or --no-index the flag follows whether the table's index file is there.
  const bool has_cdx = sibling_file(*file, "cdx").has_value();
  const bool index = opt.has("index") || (!opt.has("no-index") && has_cdx);
  std::string why;
  const std::optional<RepairPlan> plan = plan_repair(*file, index, &why);
  if (!plan) fail(kFailed, shown_path(*file) + ": cannot check the header: " + why);
  const bool count_changes = plan->count_before != plan->count_after;
  // The index is kept in step when the repaired table is to have one and its file is there.
  const std::optional<IndexPlan> ix =
      index && has_cdx ? std::optional<IndexPlan>(plan_index(name, *file, count_changes)) : std::nullopt;
  const std::string blocked = shown_path(*file) +
                              ": the record count would change, but the index cannot be rebuilt to match it; nothing "
                              "changed (tessel repair --no-index mends the count and clears the index flag)";
  if (ix && ix->blocks && !check_only) fail(kDamaged, blocked + "; " + ix->state);

  const char* verb = check_only ? "would change" : "changed";
  if (count_changes)
    std::printf("record count: %u -> %u (%s)\n", plan->count_before, plan->count_after, verb);
  else
    std::printf("record count: %u (right)\n", plan->count_before);
  if (plan->flag_before != plan->flag_after)
    std::printf("production-index flag: 0x%02X -> 0x%02X (%s)\n", plan->flag_before, plan->flag_after, verb);
  else
    std::printf("production-index flag: 0x%02X (right)\n", plan->flag_before);
  const bool rebuild = ix && ix->rebuild;
  if (ix && (check_only || !rebuild))
    std::printf("%s%s\n", ix->state.c_str(), rebuild ? ("; would be rebuilt" + ix->reason).c_str() : "");
  if (ix && ix->blocks) {
    std::fflush(stdout);
    fail(kDamaged, blocked);
  }
  if (!plan->changes() && !rebuild) {
    std::printf("%s: nothing to repair\n", shown_path(*file).c_str());
    return kOk;
  }
  if (check_only) return kOk;

  if (plan->changes()) {
    const tessel::TextVar text(library_path(*file));
    FixCorruptDbf(text.get(), index ? 1 : 0);
    const std::optional<Header> after = read_header(*file);
    if (!after || after->record_count != plan->count_after || after->flags != plan->flag_after)
      fail(kFailed, shown_path(*file) + ": the header could not be written (is the file read-only?)");
  }
  if (rebuild) {
    std::fflush(stdout);
    const RebuildOutcome o = rebuild_index(name);
    if (o.code != 0 || o.check_code != 0) {
      const std::string reason = describe_code(o.code != 0 ? o.code : o.check_code);
      if (count_changes) {
        // Records counted in without their keys, or entries left for records gone: no program
        // may take that index for the table's.
        const tessel::TextVar text(library_path(*file));
        FixCorruptDbf(text.get(), 0);
        std::printf("production-index flag: 0x%02X -> 0x00 (changed)\n", plan->flag_after);
        fail(kFailed, shown_path(*file) + ": the index could not be rebuilt (" + reason +
                          "), so the header's index flag is cleared: no program opens an index that disagrees with "
                          "the table (tessel reindex, then tessel repair --index, once the cause is gone)");
      }
      fail(kFailed, shown_path(*file) + ": the index could not be rebuilt (" + reason + "); it is as it was");
    }
    std::printf("index: rebuilt (%s)\n", plural(static_cast<int64_t>(o.tags.size()), "tag", "tags").c_str());
  }
  std::printf("%s: repaired\n", shown_path(*file).c_str());
  return kOk;
}

}  // namespace tessel_cli
