// tessel check and tessel reindex, and the looks at a table's index that tessel repair takes:
// the engine's check of an index against its table (d4check) and its rebuild (d4reindex).
#include "integrity.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "cdx_peek.hpp"
#include "cli.hpp"
#include "codec.hpp"
#include "tables.hpp"
#include "tessel/tessel.hpp"

namespace tessel_cli {
namespace {

// Only exactly 1 takes the singular, so 0 gives "0 findings" and 1 gives "1 finding".
std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The separator goes in front of a name once something is in the result: A and B give "A, B", and
// an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Opens a table through the library, and again without its index when only that stands in the
// way; 0 with *code when the table does not open at all.
TesselTable open_table(Session& session, const std::string& name, int32_t* code, int32_t* index_code) {
  int32_t again = 0;
  const TesselTable t = session.try_open_past_index(name, code, &again);
  *index_code = 0;
  // On success, a code left by the first open can only be the index's trouble, so it moves to
  // index_code and *code is cleared; a plain open leaves both 0. When the second open failed as
  // well, its code replaces the first, since it tells why the table itself does not open.
  if (t != 0) {
    *index_code = *code;  // opened without its index: why
    *code = 0;
  } else if (again != 0) {
    *code = again;
  }
  return t;
}

// Decoded the same way as the tags of the findings in examine_index, because run_check matches the
// two by plain string comparison.
std::vector<std::string> tag_names(TesselTable t) {
  std::vector<std::string> out;
  for (const TagDesc& d : tags_of(t)) out.push_back(utf8_from_cp1252(d.name));
  return out;
}

// The codec of the table's texts (keys in the findings), Windows-1252 when it has none usable.
std::optional<TextCodec> codec_of(TesselTable t, const std::string& name) {
  // An encoding that cannot be settled must not stop the check, so the Failure ends here and
  // examine_index falls back to Windows-1252.
  try {
    return table_codec(t, std::nullopt, name);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

// Damage confined to a named tag does not stand in the way: a DAMAGED finding on tag A still gives
// true, while the same kind with an empty tag concerns the index file itself and gives false.
// Without a check there is nothing to judge by, hence false.
bool IndexReport::rebuildable() const {
  if (!checked) return false;
  for (const IndexFindingText& f : findings)
    if (f.kind == TESSEL_XB_FINDING_UNUSABLE || (f.kind == TESSEL_XB_FINDING_DAMAGED && f.tag.empty())) return false;
  return true;
}

size_t IndexReport::tags_with_findings() const {
  // The set counts a tag once however many findings it has: findings in A, A and B give 2.
  // Findings on the file as a whole, with the empty tag, count as one more.
  std::set<std::string> tags_seen;
  for (const IndexFindingText& f : findings) tags_seen.insert(f.tag);
  return tags_seen.size();
}

std::string findings_summary(const IndexReport& r) {
  const size_t with = r.tags_with_findings();
  std::string s = plural(static_cast<int64_t>(r.findings.size()), "finding", "findings") + " in ";
  if (!r.tags.empty())
    return s + std::to_string(with) + " of " + plural(static_cast<int64_t>(r.tags.size()), "tag", "tags");
  return s + plural(static_cast<int64_t>(with), "tag", "tags");
}

// The report fills up in stages and may return early, so callers test opened first, then no_index,
// then checked, before they rely on check_code or the findings.
IndexReport examine_index(const std::string& name) {
  IndexReport r;
  Session session;
  const TesselTable t = open_table(session, name, &r.open_code, &r.index_code);
  if (t == 0) return r;
  r.opened = true;
  r.records = d4recCountDo(t);
  r.tags = tag_names(t);
  r.attached = has_production_index(t);
  if (!r.attached) {
    // An index the table did not open with it: its tags as its directory names them.
    if (const auto cdx = sibling_file(path_from_library(d4fileName(t)), "cdx")) {
      const PeekedTags peeked = peek_cdx_tags(*cdx);
      // A partial directory is left out: its count would give a wrong total in findings_summary,
      // which drops the "of N tags" when tags is empty.
      if (peeked.whole)
        for (const TagDesc& d : peeked.tags) r.tags.push_back(utf8_from_cp1252(d.name));
    }
  }
  if (r.index_code == TESSEL_XB_E_NO_FILE) {
    r.no_index = true;  // the header says it has one, but it is not there
    return r;
  }
  TesselIndexFinding* list = nullptr;
  r.check_code = d4check(t, &list);
  if (r.check_code == TESSEL_XB_E_NO_FILE) r.no_index = true;
  // The list, not the code, shows that the check was made: a nonzero code with a list means
  // findings, and one without a list means the check itself failed.
  if (list) {
    r.checked = true;
    const std::optional<TextCodec> codec = codec_of(t, name);
    // The list carries no count; an entry with a null tag ends it. An empty tag is a real entry,
    // about the whole index file. The texts are turned into strings of the report's own before the
    // list is freed.
    for (const TesselIndexFinding* f = list; f->tag; ++f)
      r.findings.push_back(
          {utf8_from_cp1252(f->tag), codec ? codec->decode(f->text) : utf8_from_cp1252(f->text), f->kind, f->record});
    u4freeDefault(list);
  }
  return r;
}

RebuildOutcome rebuild_index(const std::string& name) {
  RebuildOutcome out;
  Session session;
  // The old index file is put aside only while nobody else has the table.
  code4accessMode(session.engine(), 2);
  int32_t code = 0, index_code = 0;
  // The access mode has to be set before this open to have effect on it. The index's own code goes
  // no further; what the caller learns of the index comes from d4reindex.
  const TesselTable t = open_table(session, name, &code, &index_code);
  if (t == 0) {
    out.code = code;
    return out;
  }
  out.opened = true;
  out.code = d4reindex(t);
  // After a failed rebuild, check_code stays 0 without any check having run, so it means something
  // only when code is 0.
  if (out.code != 0) return out;
  out.tags = tag_names(t);
  out.records = d4recCountDo(t);
  out.check_code = d4check(t, nullptr);
  return out;
}

int run_check(const std::vector<std::string>& args) {
  Options opt(args, {}, {});
  opt.expect(1, 1, "check TABLE");
  const std::string& name = opt.positional()[0];
  const IndexReport r = examine_index(name);
  if (!r.opened) fail_open(name, r.open_code);
  // Has to come before the no_index test: examine_index sets no_index in this case too, and a
  // table whose header promises an index would otherwise pass with kOk.
  if (r.index_code == TESSEL_XB_E_NO_FILE)
    fail(kDamaged, name +
                       ": its header says it has an index file (.cdx), which is missing; tessel repair --no-index "
                       "clears the header's index flag");
  if (r.no_index) {
    put_out(name + " has no index file; nothing to check\n");
    return kOk;
  }
  if (!r.checked)
    fail(exit_code_of(r.check_code), name + ": the index could not be checked: " + describe_code(r.check_code));
  // An unattached index with index_code 0 was not refused by the engine; it was simply not opened
  // with the table. Where index_code is set, the findings tell the trouble instead.
  if (!r.attached && r.index_code == 0) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "tessel: note: %s: the header's index flag (byte 28) is clear, so the index file is not "
                 "opened with the table; it is checked all the same\n",
                 name.c_str());
  }
  if (r.check_code == 0) {
    put_out(name + ": the index agrees with the table (" + plural(static_cast<int64_t>(r.tags.size()), "tag", "tags") +
            ", " + plural(r.records, "record", "records") + ")\n");
    return kOk;
  }

  // Each tag with what was found in it, in the index's order; the tags found right too.
  std::vector<std::string> order = r.tags;
  // Tags known only from findings go to the end, once each. With tags A and B and findings in B
  // and "", the order is A, B, "": A is told as right, then B's findings, then those of the index
  // file.
  for (const IndexFindingText& f : r.findings)
    if (std::find(order.begin(), order.end(), f.tag) == order.end()) order.push_back(f.tag);
  std::string text;
  for (const std::string& tag : order) {
    std::vector<const IndexFindingText*> mine;
    for (const IndexFindingText& f : r.findings)
      if (f.tag == tag) mine.push_back(&f);
    const std::string head = tag.empty() ? "index file" : "tag " + tag;
    if (mine.empty()) {
      text += head + ": right\n";
      continue;
    }
    text += head + ": " + plural(static_cast<int64_t>(mine.size()), "finding", "findings") + "\n";
    for (const IndexFindingText* f : mine) text += "  " + visible(f->text) + "\n";
  }
  put_out(text);
  flush_out();
  // The check was made by now, so only a finding can make this false; an empty tag among the
  // findings then decides which of the two reasons is told.
  if (!r.rebuildable()) {
    bool list_unreadable = false;
    for (const IndexFindingText& f : r.findings) list_unreadable = list_unreadable || f.tag.empty();
    if (list_unreadable)
      fail(kDamaged, name +
                         ": the index file is damaged: its tag list cannot be read, so tessel reindex cannot rebuild "
                         "it (tessel tag makes tags anew once the file is gone)");
    fail(kDamaged, name + ": the index has tags that this table cannot evaluate (" + findings_summary(r) +
                       "); tessel reindex cannot rebuild them");
  }
  fail(kDamaged, name + ": the index " +
                     (r.check_code == TESSEL_XB_E_INDEX_CORRUPT ? "file is damaged" : "disagrees with the table") +
                     ": " + findings_summary(r) + "; tessel reindex rebuilds it");
}

int run_reindex(const std::vector<std::string>& args) {
  Options opt(args, {}, {});
  opt.expect(1, 1, "reindex TABLE");
  const std::string& name = opt.positional()[0];
  const RebuildOutcome o = rebuild_index(name);
  // Tested before the switch because code has two sources: the open's code when the table did not
  // open, d4reindex's otherwise.
  if (!o.opened) fail_open(name, o.code);
  switch (o.code) {
    // The only case that goes on past the switch; the others end the command through fail.
    case 0: break;
    case TESSEL_XB_E_NO_FILE: fail(kMissing, name + " has no index file to rebuild (tessel tag makes one)");
    case TESSEL_XB_E_INDEX_CORRUPT:
      fail(kDamaged, name +
                         ": the index file's tag list cannot be read, so it cannot be rebuilt from itself; nothing "
                         "changed (tessel tag makes tags anew once the file is gone)");
    case TESSEL_XB_E_EXPRESSION:
    case TESSEL_XB_E_KEY_TOO_LONG:
      fail(kFailed, name + ": the index has a tag that this table cannot build (" + describe_code(o.code) +
                        "); nothing changed (tessel check names it)");
    case TESSEL_XB_E_READ_ONLY: fail(kFailed, name + ": the table could only be opened for reading; nothing changed");
    default:
      fail(exit_code_of(o.code),
           name + ": the index could not be rebuilt: " + describe_code(o.code) + "; the old index is as it was");
  }
  // The rebuild itself succeeded here, so this failure, unlike those above, leaves a changed index
  // behind.
  if (o.check_code != 0)
    fail(kFailed, name + ": the index was rebuilt, but its check still finds: " + describe_code(o.check_code));
  put_out("reindexed " + name + ": " + plural(static_cast<int64_t>(o.tags.size()), "tag", "tags") + " rebuilt" +
          (o.tags.empty() ? "" : " (" + joined(o.tags) + ")") + " from " + plural(o.records, "record", "records") +
          "\n");
  return kOk;
}

}  // namespace tessel_cli
