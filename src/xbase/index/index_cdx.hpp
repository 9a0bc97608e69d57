// The index of a table as the table side drives it: a CDX file whose tags are bound to the
// table's fields, navigation and seeks in tag order, and the upkeep calls the table makes
// when records are appended, changed, deleted, recalled, packed or zapped.
//
// Lifetime: a CdxIndex belongs to one open table. IndexTag objects live as long as their
// CdxIndex (a removed tag stays allocated and answers kNoTag), so a TagCursor may keep a
// pointer to its tag. Nothing here is shared between threads.
//
// Tag order: entries sort by key bytes, then by record number; a descending tag is read
// backwards, so its records with equal keys come in falling record-number order.
//
// Unique tags keep, for each key, the record with the lowest number among those that
// qualify. When that record leaves the key, the next one is looked up in the table when a
// record source is set (set_record_source), as a rebuild would find it.
//
// Results are the engine's codes (status.hpp), which the C interface hands on as they are:
// CdxFile's (cdx_file.hpp), kNoFile for an index file that is not there, kBadExpression or
// kKeyTooLong for a tag that cannot be made or used with this table, kBadArgument for a tag
// name or search key that does not fit, kNoTag for a tag that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/cdx/cdx_file.hpp"
#include "xbase/env/env.hpp"
#include "xbase/expr/index_record.hpp"
#include "xbase/index/index_key.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

class CdxIndex;

// A tag as the index holds it: its description as stored, its key, and why it cannot be used
// with this table (when it cannot).
struct TagState {
  TagDef def;  // name, expressions and flags as stored
  KeyType type = KeyType::character;
  std::uint16_t key_length = 0;
  Status problem;  // kBadExpression (or kKeyTooLong) when the table cannot evaluate it
  std::string problem_text;
};

class IndexTag {
 public:
  const std::string& name() const { return state_.def.name; }
  const TagDef& def() const { return state_.def; }
  const TagState& state() const { return state_; }
  KeyType key_type() const { return keys_.type(); }
  std::uint16_t key_length() const { return state_.key_length; }
  bool descending() const { return state_.def.descending; }
  bool unique() const { return state_.def.unique; }
  // False when the tag's expressions do not compile against the table (problem() says
  // why): such a tag can be listed and walked raw (in tests) but not selected or kept.
  bool usable() const { return state_.problem.ok(); }
  Status problem() const { return state_.problem; }
  bool removed() const { return removed_; }
  const KeyMaker& keys() const { return keys_; }
  CdxIndex& owner() const { return *owner_; }

  // The record's key for this tag and whether the record belongs in it (FOR filter).
  bool record_key(const RecordView& record, std::vector<std::uint8_t>& key) const;
  // For a tag whose keys change case by the code page (KeyMaker::case_by_code_page): the
  // record's key in the form that changes a to z only, which tags of earlier builds and of other
  // writers hold, in `other`; true when there is such a form and it differs from `key` (the
  // record's key, from record_key).
  bool ascii_case_key(const RecordView& record, std::span<const std::uint8_t> key,
                      std::vector<std::uint8_t>& other) const;
  // Whether `stored`, the entry of a record that belongs in the tag, holds the record's key: the
  // key itself or its a-to-z-only form (ascii_case_key).
  bool holds_key(const RecordView& record, std::span<const std::uint8_t> key,
                 std::span<const std::uint8_t> stored) const;

 private:
  friend class CdxIndex;
  friend class TagCursor;
  CdxIndex* owner_ = nullptr;
  cdx::Tree* tree_ = nullptr;
  std::uint32_t header_ = 0;
  TagState state_;
  KeyMaker keys_;
  bool removed_ = false;
};

// One way in which a tag and its table disagree, as CdxIndex::check finds it. The kinds keep
// these numbers in the C interface (TESSEL_XB_FINDING_...).
struct IndexFinding {
  enum class Kind : std::uint8_t {
    missing = 1,    // a record that belongs in the tag has no entry
    extra = 2,      // an entry for a record the tag leaves out (its FOR filter; in a unique tag,
                    // a lower record holds the key)
    wrong_key = 3,  // an entry whose key is not its record's key now
    twice = 4,      // a record listed more than once
    past_end = 5,   // an entry for a record the table does not have
    count = 6,      // the tag holds another number of entries than records belong in it
    damaged = 7,    // the tag's pages (for tag "": the file's tag list) break a rule of the format
    unusable = 8,   // the tag's expressions cannot be evaluated for this table
    more = 9,       // further findings of the tag, not listed: recno says how many
  };
  std::string tag;  // the tag's name; "" for the index file as a whole
  Kind kind = Kind::missing;
  std::uint32_t recno = 0;  // the record concerned, 0 for none
  std::string text;         // in English, without the tag's name: "record 4 is missing"
  // "tag NAME: text", or the text alone for the file as a whole.
  std::string line() const { return tag.empty() ? text : "tag " + tag + ": " + text; }
};

// At most this many findings are listed for one tag; the rest are counted in one of kind more.
inline constexpr std::size_t kFindingsPerTag = 100;

// What a list of findings comes to: kOk when empty; kIndexCorrupt when a tag's pages (or the
// file) are damaged; else kIndexStale when entries and records disagree; else (every finding
// a tag that cannot be evaluated) kBadExpression.
Status findings_status(const std::vector<IndexFinding>& findings);

enum class SeekResult : std::uint8_t {
  found,  // on the first record (in tag order) whose key equals / begins with the search key
  after,  // no such key: on the first record after where it would be
  eof,    // no such key and nothing after it
};

// A position in one tag, in tag order (descending applied). Not positioned until top(),
// bottom(), a seek or go_to(). After next() past the last entry it is at eof(); after prev()
// before the first, at bof(). A cursor survives changes to the tag: it finds its entry again.
class TagCursor {
 public:
  TagCursor() = default;
  explicit TagCursor(IndexTag& tag) : tag_(&tag) {}
  void attach(IndexTag* tag) {
    tag_ = tag;
    c_ = cdx::Cursor{};
  }
  IndexTag* tag() const { return tag_; }

  Status top();
  Status bottom();
  Status next();
  Status prev();
  // Moves count entries (back when negative), stopping at eof or bof.
  Status skip(std::int64_t count);
  Status seek(std::string_view text, SeekResult& result);
  Status seek_double(double value, SeekResult& result);
  // From a position on a record whose key matches: to the next record with that key (found)
  // or past them (after / eof), and *continued is set. From anywhere else: a seek.
  Status seek_next(std::string_view text, SeekResult& result, bool* continued = nullptr);
  Status seek_next_double(double value, SeekResult& result, bool* continued = nullptr);
  // To the record's own entry; when the record has none (FOR filter, out-of-date tag), to
  // where its key would be, and found = false.
  Status go_to(const RecordView& record, bool& found);

  bool on_entry() const { return c_.on_entry(); }
  bool eof() const;
  bool bof() const;
  std::uint32_t recno() const { return c_.on_entry() ? c_.recno : 0; }
  // The record a step forward (or back) most likely reaches, when it is known without a read;
  // 0 otherwise. A hint only.
  std::uint32_t recno_ahead(bool forward) const {
    if (!c_.on_entry() || !tag_) return 0;
    return forward != tag_->descending() ? c_.recno_after : c_.recno_before;
  }
  // The records the next n steps (forward or back) most likely reach, from the leaf the cursor
  // stands in, when it stands n steps on from the last time they were given (their count; 0
  // otherwise, and when they are not known without a read). A hint only.
  std::size_t records_ahead(bool forward, std::uint32_t* out, std::size_t n) const;
  std::span<const std::uint8_t> key() const { return c_.key; }

 private:
  Status ready() const;
  Status seek_key(const SearchKey& key, SeekResult& result);
  Status seek_next_key(const SearchKey& key, SeekResult& result, bool* continued);
  SeekResult classify(const SearchKey& key) const;
  // Logical steps (descending reverses stored order).
  Status forward();
  Status backward();

  IndexTag* tag_ = nullptr;
  cdx::Cursor c_;
};

class CdxIndex {
 public:
  // Opens an existing CDX for a table. `stem` names the tag of a single-key file (the file's
  // name without its extension). A tag whose expressions do not compile against `layout` is
  // kept but not usable (IndexTag::problem); the open itself fails only for a file that is
  // not a readable CDX (kIndexCorrupt, kReadFailed); a missing file is kNoFile.
  static Status open(std::unique_ptr<IndexFile> file, std::string_view stem, const RecordLayout& layout, bool read_only,
                     std::unique_ptr<CdxIndex>& out);
  // Opens the file at path through env (any case of its name), sharing it as `share`.
  static Status open_path(Env& env, const std::string& path, const RecordLayout& layout, bool read_only, Share share,
                          std::unique_ptr<CdxIndex>& out);
  // Makes a new CDX with these tags over `file` (replacing what it held) and builds them
  // from the table's records. Every tag is checked before anything is written: a bad name,
  // a name given twice, an expression the table cannot evaluate or a key longer than 240
  // bytes fail the whole call.
  // The new file's change counter starts from `counter`.
  static Status create(std::unique_ptr<IndexFile> file, const RecordLayout& layout, std::span<const TagDef> tags,
                       RecordSource& records, std::unique_ptr<CdxIndex>& out, std::uint32_t counter = 0);
  // A file made over an old one goes on counting from the old one's change counter, so that
  // another user who had the old one open sees the counter move and reads the new one afresh.
  static Status create_path(Env& env, const std::string& path, const RecordLayout& layout, std::span<const TagDef> tags,
                            RecordSource& records, Share share, std::unique_ptr<CdxIndex>& out);
  // The checks create() makes of a tag list, without making anything.
  static Status check_tags(std::span<const TagDef> tags, const RecordLayout& layout);
  ~CdxIndex();
  CdxIndex(const CdxIndex&) = delete;
  CdxIndex& operator=(const CdxIndex&) = delete;

  // Tags in directory (name) order.
  std::size_t tag_count() const { return tags_.size(); }
  IndexTag& tag(std::size_t i) { return *tags_[i]; }
  // The tag of that name (any case), or nullptr.
  IndexTag* find_tag(std::string_view name);
  std::vector<TagState> tag_states() const;
  // True when some tag cannot be used with this table.
  bool has_unusable_tags() const;

  // Adds the listed tags that the index lacks (tags it has, by name, are left as they are)
  // and builds them. The list is checked as by create() first.
  Status add_tags(std::span<const TagDef> tags, RecordSource& records);
  Status remove_tag(std::string_view name);

  // Upkeep. The record views carry the record number; `before` is the record as it was.
  Status record_appended(const RecordView& record);
  Status record_changed(const RecordView& before, const RecordView& after);
  // Deleting and recalling change only the deletion flag: a change like any other (a tag
  // with DELETED() in its key or FOR filter gains or loses the record).
  Status record_deleted(const RecordView& before, const RecordView& after) { return record_changed(before, after); }
  Status record_recalled(const RecordView& before, const RecordView& after) { return record_changed(before, after); }
  Status table_zapped();
  // Rebuilds every usable tag from the table (after a pack, or to repair).
  Status reindex(RecordSource& records);
  // Where unique tags look for the next holder of a key (optional; see above).
  void set_record_source(RecordSource* records) { source_ = records; }

  // Compares every tag with the table (index_check.cpp): each tag's pages are walked whole (a
  // rule of the format broken is a finding of kind damaged), and each record must have exactly
  // one entry in each tag it belongs in (its FOR filter passed; in a unique tag, the lowest
  // record of each key), under its key computed now, and no entry may name a record the table
  // lacks. Findings come in tag order, then record order, at most kFindingsPerTag a tag. The
  // status reports only failures to read (the table or the file); findings_status() tells
  // what the findings come to.
  Status check(RecordSource& records, std::vector<IndexFinding>& findings);
  // The same findings as lines of text (IndexFinding::line: "tag ID: record 4 is missing").
  Status check(RecordSource& records, std::vector<std::string>& findings);

  // Writes what changed; sync hands it to the system's disk too (not needed for other users
  // of the file to see it).
  Status flush(bool sync = false) { return file_->flush(sync); }
  // For shared use: picks up another writer's changes (force: reads the file again whatever
  // its change counter says).
  Status refresh(bool force = false);

  cdx::CdxFile& file() { return *file_; }
  const RecordLayout& layout() const { return layout_; }

 private:
  friend class TagCursor;
  CdxIndex() = default;
  Status bind_tags();
  std::unique_ptr<IndexTag> make_tag(const cdx::CdxFile::TagRef& ref, Status& status);
  static Status check_defs(std::span<const TagDef> tags, const RecordLayout& layout, std::vector<KeyMaker>& makers,
                           const std::vector<std::string>& existing);
  Status build_tags(const std::vector<IndexTag*>& tags, RecordSource& records);
  Status add_entry(IndexTag& t, const std::vector<std::uint8_t>& key, std::uint32_t recno);
  Status remove_entry(IndexTag& t, const std::vector<std::uint8_t>& key, const RecordView& record);
  Status refill_unique(IndexTag& t, const std::vector<std::uint8_t>& key, std::uint32_t except);

  std::unique_ptr<cdx::CdxFile> file_;
  RecordLayout layout_;
  std::string stem_;
  std::vector<std::unique_ptr<IndexTag>> tags_;
  std::vector<std::unique_ptr<IndexTag>> removed_;
  RecordSource* source_ = nullptr;
  std::vector<std::pair<std::string, std::uint32_t>> refresh_before_;
};

}  // namespace tessel::xb
