// A table's CDX index: tags bound to the table's fields, tag-order navigation and seeks,
// bulk builds and upkeep. The page-level work is CdxFile's (cdx/cdx_file.hpp); see index_cdx.hpp.
#include "xbase/index/index_cdx.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#include "xbase/util/bytes.hpp"

namespace tessel::xb {
namespace {

using cdx::Cursor;

constexpr std::uint32_t kAfterEveryRecord = 0xFFFFFFFFu;

bool prefix_equal(std::span<const std::uint8_t> key, const std::vector<std::uint8_t>& search) {
  return key.size() >= search.size() && (search.empty() || std::memcmp(key.data(), search.data(), search.size()) == 0);
}

// Keys of one tag gathered by a table scan, then sorted for a bulk build.
struct Gathered {
  IndexTag* tag = nullptr;
  std::uint16_t kl = 0;
  std::vector<std::uint8_t> keys;
  std::vector<std::uint32_t> recnos;
  std::vector<std::uint8_t> scratch;
};

cdx::SortedEntries sort_gathered(Gathered& g, bool unique) {
  const std::size_t kl = g.kl;
  const std::size_t n = g.recnos.size();
  struct Item {
    std::uint64_t prefix;  // the key's first 8 bytes as a big-endian number
    std::uint32_t index;   // position in the scan (rising with the record number)
  };
  std::vector<Item> items(n);
  const std::size_t head = std::min<std::size_t>(8, kl);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* k = &g.keys[i * kl];
    items[i] = {get_be(k, head) << (8 * (8 - head)), static_cast<std::uint32_t>(i)};
  }
  const std::uint8_t* base = g.keys.data();
  if (kl <= 8) {
    // The whole key is in the prefix: a stable byte-wise radix sort (least significant byte
    // first) keeps equal keys in scan order, which is record-number order. Passes over a byte
    // that every key shares are skipped.
    std::vector<Item> tmp(n);
    for (unsigned shift = 0; shift < 64; shift += 8) {
      std::size_t counts[257] = {};
      for (const Item& it : items) ++counts[((it.prefix >> shift) & 0xFF) + 1];
      bool one_bucket = false;
      for (int b = 1; b <= 256; ++b)
        if (counts[b] == n) one_bucket = true;
      if (one_bucket) continue;
      for (int b = 1; b <= 256; ++b) counts[b] += counts[b - 1];
      for (const Item& it : items) tmp[counts[(it.prefix >> shift) & 0xFF]++] = it;
      items.swap(tmp);
    }
  } else {
    std::sort(items.begin(), items.end(), [base, kl](const Item& a, const Item& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      int c = std::memcmp(base + a.index * kl + 8, base + b.index * kl + 8, kl - 8);
      return c != 0 ? c < 0 : a.index < b.index;
    });
  }
  cdx::SortedEntries out;
  out.keys.resize(n * kl);
  out.recnos.reserve(n);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* k = base + static_cast<std::size_t>(items[i].index) * kl;
    // A unique tag keeps the first record (lowest number) of each key.
    if (unique && kept && std::memcmp(out.keys.data() + (kept - 1) * kl, k, kl) == 0) continue;
    std::memcpy(out.keys.data() + kept * kl, k, kl);
    out.recnos.push_back(g.recnos[items[i].index]);
    ++kept;
  }
  out.keys.resize(kept * kl);
  return out;
}

}  // namespace

// ---- IndexTag ---------------------------------------------------------------------------

bool IndexTag::record_key(const RecordView& record, std::vector<std::uint8_t>& key) const {
  key.resize(state_.key_length);
  return keys_.make(record, key.data());
}

bool IndexTag::ascii_case_key(const RecordView& record, std::span<const std::uint8_t> key,
                              std::vector<std::uint8_t>& other) const {
  if (!keys_.case_by_code_page()) return false;
  other.resize(state_.key_length);
  keys_.make_ascii_case(record, other.data());
  return !std::equal(other.begin(), other.end(), key.begin(), key.end());
}

bool IndexTag::holds_key(const RecordView& record, std::span<const std::uint8_t> key,
                         std::span<const std::uint8_t> stored) const {
  if (std::equal(key.begin(), key.end(), stored.begin(), stored.end())) return true;
  std::vector<std::uint8_t> other;
  return ascii_case_key(record, key, other) && std::equal(other.begin(), other.end(), stored.begin(), stored.end());
}

// ---- TagCursor --------------------------------------------------------------------------

Status TagCursor::ready() const {
  if (!tag_ || tag_->removed_) return Code::kNoTag;
  if (!tag_->usable() || !tag_->tree_) return tag_->problem().ok() ? Status(Code::kIndexCorrupt) : tag_->problem();
  return {};
}

std::size_t TagCursor::records_ahead(bool forward, std::uint32_t* out, std::size_t n) const {
  if (!tag_ || n == 0) return 0;
  std::size_t at = 0;
  const std::span<const std::uint32_t> leaf = tag_->owner_->file().leaf_records(c_, at);
  if (at >= leaf.size()) return 0;
  std::size_t k = 0;
  if (forward != tag_->descending()) {
    if (at % n != 0) return 0;
    for (std::size_t i = at + 1; i < leaf.size() && k < n; ++i) out[k++] = leaf[i];
  } else {
    if ((leaf.size() - 1 - at) % n != 0) return 0;
    for (std::size_t i = at; i-- > 0 && k < n;) out[k++] = leaf[i];
  }
  return k;
}

Status TagCursor::top() {
  XB_TRY(ready());
  auto& f = tag_->owner_->file();
  return tag_->descending() ? f.last(*tag_->tree_, c_) : f.first(*tag_->tree_, c_);
}

Status TagCursor::bottom() {
  XB_TRY(ready());
  auto& f = tag_->owner_->file();
  return tag_->descending() ? f.first(*tag_->tree_, c_) : f.last(*tag_->tree_, c_);
}

Status TagCursor::forward() {
  auto& f = tag_->owner_->file();
  return tag_->descending() ? f.prev(*tag_->tree_, c_) : f.next(*tag_->tree_, c_);
}

Status TagCursor::backward() {
  auto& f = tag_->owner_->file();
  return tag_->descending() ? f.next(*tag_->tree_, c_) : f.prev(*tag_->tree_, c_);
}

Status TagCursor::next() {
  XB_TRY(ready());
  if (c_.state == Cursor::State::none) return top();
  return forward();
}

Status TagCursor::prev() {
  XB_TRY(ready());
  if (c_.state == Cursor::State::none) return bottom();
  return backward();
}

Status TagCursor::skip(std::int64_t count) {
  for (; count > 0; --count) {
    XB_TRY(next());
    if (eof()) break;
  }
  for (; count < 0; ++count) {
    XB_TRY(prev());
    if (bof()) break;
  }
  return {};
}

bool TagCursor::eof() const {
  if (!tag_) return false;
  return c_.state == (tag_->descending() ? Cursor::State::before_first : Cursor::State::after_last);
}

bool TagCursor::bof() const {
  if (!tag_) return false;
  return c_.state == (tag_->descending() ? Cursor::State::after_last : Cursor::State::before_first);
}

SeekResult TagCursor::classify(const SearchKey& key) const {
  if (!c_.on_entry()) return SeekResult::eof;
  return key.exact && prefix_equal(c_.key, key.bytes) ? SeekResult::found : SeekResult::after;
}

Status TagCursor::seek_key(const SearchKey& key, SeekResult& result) {
  auto& f = tag_->owner_->file();
  Status s;
  // Entries with the key's bytes belong where the value is, except for a value beyond every
  // key of its form: they come before it then.
  if (!tag_->descending()) {
    s = key.beyond ? f.seek(*tag_->tree_, key.bytes, kAfterEveryRecord, true, c_)
                   : f.seek(*tag_->tree_, key.bytes, 0, false, c_);
  } else {
    // In reverse order the first match is the last stored one: go past every entry with
    // this key, then one back.
    s = key.beyond ? f.seek(*tag_->tree_, key.bytes, 0, false, c_)
                   : f.seek(*tag_->tree_, key.bytes, kAfterEveryRecord, true, c_);
    if (s.ok()) s = f.prev(*tag_->tree_, c_);
  }
  if (!s.ok()) return s;
  result = classify(key);
  return {};
}

Status TagCursor::seek_next_key(const SearchKey& key, SeekResult& result, bool* continued) {
  if (continued) *continued = false;
  if (!c_.on_entry() || !key.exact || !prefix_equal(c_.key, key.bytes)) return seek_key(key, result);
  if (continued) *continued = true;
  Status s = forward();
  if (!s.ok()) return s;
  result = classify(key);
  return {};
}

Status TagCursor::seek(std::string_view text, SeekResult& result) {
  XB_TRY(ready());
  SearchKey key;
  XB_TRY(tag_->keys_.text_search_key(text, tag_->descending(), key));
  return seek_key(key, result);
}

Status TagCursor::seek_double(double value, SeekResult& result) {
  XB_TRY(ready());
  SearchKey key;
  XB_TRY(tag_->keys_.double_search_key(value, tag_->descending(), key));
  return seek_key(key, result);
}

Status TagCursor::seek_next(std::string_view text, SeekResult& result, bool* continued) {
  XB_TRY(ready());
  SearchKey key;
  XB_TRY(tag_->keys_.text_search_key(text, tag_->descending(), key));
  return seek_next_key(key, result, continued);
}

Status TagCursor::seek_next_double(double value, SeekResult& result, bool* continued) {
  XB_TRY(ready());
  SearchKey key;
  XB_TRY(tag_->keys_.double_search_key(value, tag_->descending(), key));
  return seek_next_key(key, result, continued);
}

Status TagCursor::go_to(const RecordView& record, bool& found) {
  found = false;
  XB_TRY(ready());
  std::vector<std::uint8_t> key;
  tag_->record_key(record, key);
  auto& f = tag_->owner_->file();
  Status s = f.seek(*tag_->tree_, key, record.recno(), false, c_);
  if (!s.ok()) return s;
  if (c_.on_entry() && c_.recno == record.recno() && c_.key == key) {
    found = true;
    return {};
  }
  // The entry may hold the key in the form of a to z only (IndexTag::ascii_case_key).
  if (std::vector<std::uint8_t> other; tag_->ascii_case_key(record, key, other)) {
    cdx::Cursor at;
    XB_TRY(f.seek(*tag_->tree_, other, record.recno(), false, at));
    if (at.on_entry() && at.recno == record.recno() && at.key == other) {
      c_ = std::move(at);
      found = true;
      return {};
    }
  }
  // Not there: the stored successor is the next in ascending order; in descending order the
  // next is the stored predecessor.
  if (tag_->descending()) return f.prev(*tag_->tree_, c_);
  return {};
}

// ---- CdxIndex ---------------------------------------------------------------------------

CdxIndex::~CdxIndex() = default;

std::unique_ptr<IndexTag> CdxIndex::make_tag(const cdx::CdxFile::TagRef& ref, Status& status) {
  cdx::Tree* tree = nullptr;
  status = file_->tree(ref.header, tree);
  if (!status.ok()) return nullptr;
  auto tag = std::make_unique<IndexTag>();
  tag->owner_ = this;
  tag->tree_ = tree;
  tag->header_ = ref.header;
  TagState& info = tag->state_;
  info.def.name = ref.name;
  info.def.key_expr = tree->hdr.key_expr;
  info.def.for_expr = tree->hdr.for_expr;
  info.def.unique = (tree->hdr.options & cdx::kOptUnique) != 0;
  info.def.descending = tree->hdr.descending;
  info.key_length = tree->hdr.key_length;
  // Option 0x02 announces the NULL marker byte in a table that can hold NULL; in a table
  // without nullable fields it is another writer's mark of a tag built with a WHILE condition.
  StoredKeyForm stored;
  stored.key_length = tree->hdr.key_length;
  stored.null_marker = (tree->hdr.options & cdx::kOptNullMarker) != 0 &&
                       std::any_of(layout_.begin(), layout_.end(), [](const FieldDef& f) { return f.null_byte >= 0; });
  info.problem = KeyMaker::compile(info.def, layout_, stored, tag->keys_, &info.problem_text);
  info.type = tag->keys_.type();
  // The pad byte decides how leaves decode; it is set before a node of the tree is read.
  tree->pad = info.problem.ok() ? tag->keys_.pad() : ' ';
  return tag;
}

Status CdxIndex::bind_tags() {
  for (auto& t : tags_) {
    t->removed_ = true;
    removed_.push_back(std::move(t));
  }
  tags_.clear();
  for (const cdx::CdxFile::TagRef& ref : file_->tags()) {
    Status s;
    auto tag = make_tag(ref, s);
    if (!tag) return s;
    tags_.push_back(std::move(tag));
  }
  return {};
}

Status CdxIndex::open(std::unique_ptr<IndexFile> file, std::string_view stem, const RecordLayout& layout,
                      bool read_only, std::unique_ptr<CdxIndex>& out) {
  std::unique_ptr<CdxIndex> ix(new CdxIndex());
  ix->layout_ = layout;
  ix->stem_ = std::string(stem);
  Status s = cdx::CdxFile::open(std::move(file), stem, read_only, ix->file_);
  if (!s.ok()) return s;
  s = ix->bind_tags();
  if (!s.ok()) return s;
  out = std::move(ix);
  return {};
}

namespace {

// The file's name without folders and extension: the tag name of a single-key file.
std::string stem_of(std::string_view path) {
  std::string_view name = path.substr(name_start(path));
  std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

Status CdxIndex::open_path(Env& env, const std::string& path, const RecordLayout& layout, bool read_only, Share share,
                           std::unique_ptr<CdxIndex>& out) {
  std::unique_ptr<IndexFile> f;
  Status s = open_index_file(env, path, false, read_only, share, f);
  if (!s.ok()) return s;
  return open(std::move(f), stem_of(path), layout, read_only, out);
}

Status CdxIndex::check_defs(std::span<const TagDef> tags, const RecordLayout& layout, std::vector<KeyMaker>& makers,
                            const std::vector<std::string>& existing) {
  std::unordered_set<std::string> names(existing.begin(), existing.end());
  makers.clear();
  for (const TagDef& def : tags) {
    std::string name = cdx::normalize_tag_name(def.name);
    if (name.empty()) return Code::kBadArgument;
    if (!names.insert(name).second) return Code::kDuplicateTag;
    KeyMaker k;
    Status s = KeyMaker::compile(def, layout, StoredKeyForm{}, k);
    if (!s.ok()) return s;
    if (!cdx::expressions_fit(def.key_expr, def.for_expr)) return Code::kBadExpression;
    makers.push_back(std::move(k));
  }
  return {};
}

namespace {

cdx::TagHeader header_for(const TagDef& def, const KeyMaker& k) {
  cdx::TagHeader h;
  h.key_length = k.key_length();
  bool filtered = def.for_expr.find_first_not_of(' ') != std::string::npos;
  h.options = static_cast<std::uint8_t>(cdx::kOptCompact | cdx::kOptCompound | (def.unique ? cdx::kOptUnique : 0) |
                                        (k.null_marker() ? cdx::kOptNullMarker : 0) | (filtered ? cdx::kOptFor : 0));
  h.signature = 1;
  h.descending = def.descending;
  h.key_expr = def.key_expr;
  h.for_expr = filtered ? def.for_expr : std::string();
  return h;
}

}  // namespace

Status CdxIndex::create(std::unique_ptr<IndexFile> file, const RecordLayout& layout, std::span<const TagDef> tags,
                        RecordSource& records, std::unique_ptr<CdxIndex>& out, std::uint32_t counter) {
  std::vector<KeyMaker> makers;
  Status s = check_defs(tags, layout, makers, {});
  if (!s.ok()) return s;
  std::unique_ptr<CdxIndex> ix(new CdxIndex());
  ix->layout_ = layout;
  s = cdx::CdxFile::create(std::move(file), ix->file_, counter);
  if (!s.ok()) return s;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    cdx::Tree* tree = nullptr;
    s = ix->file_->add_tag(tags[i].name, header_for(tags[i], makers[i]), makers[i].pad(), tree);
    if (!s.ok()) return s;
  }
  s = ix->bind_tags();
  if (!s.ok()) return s;
  std::vector<IndexTag*> all;
  for (auto& t : ix->tags_) all.push_back(t.get());
  s = ix->build_tags(all, records);
  if (!s.ok()) return s;
  s = ix->flush();
  if (!s.ok()) return s;
  out = std::move(ix);
  return {};
}

Status CdxIndex::create_path(Env& env, const std::string& path, const RecordLayout& layout,
                             std::span<const TagDef> tags, RecordSource& records, Share share,
                             std::unique_ptr<CdxIndex>& out) {
  // Check the list before the old file is replaced.
  std::vector<KeyMaker> makers;
  Status s = check_defs(tags, layout, makers, {});
  if (!s.ok()) return s;
  const std::uint32_t counter = stored_counter(env, path, share);
  std::unique_ptr<IndexFile> f;
  s = open_index_file(env, path, true, false, share, f);
  // A file that cannot be made because its folder is not there is reported as kNoTag, the
  // code the C interface has given for it.
  if (s.is(Code::kNoFile)) return Code::kNoTag;
  if (!s.ok()) return s;
  s = create(std::move(f), layout, tags, records, out, counter);
  if (s.ok()) out->stem_ = stem_of(path);
  return s;
}

Status CdxIndex::check_tags(std::span<const TagDef> tags, const RecordLayout& layout) {
  std::vector<KeyMaker> makers;
  return check_defs(tags, layout, makers, {});
}

IndexTag* CdxIndex::find_tag(std::string_view name) {
  std::string upper = cdx::normalize_tag_name(name);
  if (upper.empty()) return nullptr;
  for (auto& t : tags_)
    if (t->name() == upper) return t.get();
  return nullptr;
}

std::vector<TagState> CdxIndex::tag_states() const {
  std::vector<TagState> out;
  for (const auto& t : tags_) out.push_back(t->state());
  return out;
}

bool CdxIndex::has_unusable_tags() const {
  return std::any_of(tags_.begin(), tags_.end(), [](const auto& t) { return !t->usable(); });
}

Status CdxIndex::build_tags(const std::vector<IndexTag*>& tags, RecordSource& records) {
  if (tags.empty()) return {};
  std::vector<Gathered> g(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    g[i].tag = tags[i];
    g[i].kl = tags[i]->key_length();
    g[i].scratch.resize(g[i].kl);
  }
  Status s = records.scan([&](const RecordView& r) -> Status {
    for (Gathered& x : g) {
      std::size_t at = x.keys.size();
      x.keys.resize(at + x.kl);
      if (x.tag->keys_.make(r, x.keys.data() + at))
        x.recnos.push_back(r.recno());
      else
        x.keys.resize(at);
    }
    return {};
  });
  if (!s.ok()) return s;
  for (Gathered& x : g) {
    cdx::SortedEntries e = sort_gathered(x, x.tag->unique());
    std::vector<std::uint8_t>().swap(x.keys);
    std::vector<std::uint32_t>().swap(x.recnos);
    s = file_->build(*x.tag->tree_, e);
    if (!s.ok()) return s;
  }
  return {};
}

Status CdxIndex::add_tags(std::span<const TagDef> tags, RecordSource& records) {
  std::vector<std::string> existing;
  for (auto& t : tags_) existing.push_back(t->name());
  std::vector<TagDef> missing;
  for (const TagDef& def : tags) {
    std::string name = cdx::normalize_tag_name(def.name);
    if (name.empty()) return Code::kBadArgument;
    if (std::find(existing.begin(), existing.end(), name) == existing.end()) missing.push_back(def);
  }
  std::vector<KeyMaker> makers;
  Status s = check_defs(missing, layout_, makers, existing);
  if (!s.ok()) return s;
  if (missing.empty()) return {};
  for (std::size_t i = 0; i < missing.size(); ++i) {
    cdx::Tree* tree = nullptr;
    s = file_->add_tag(missing[i].name, header_for(missing[i], makers[i]), makers[i].pad(), tree);
    if (!s.ok()) return s;
  }
  // The tag list is rebuilt in directory order; existing tags keep their objects, so
  // cursors on them stay usable.
  std::map<std::uint32_t, std::unique_ptr<IndexTag>> old;
  for (auto& t : tags_) old[t->header_] = std::move(t);
  tags_.clear();
  std::vector<IndexTag*> fresh;
  for (const cdx::CdxFile::TagRef& ref : file_->tags()) {
    auto it = old.find(ref.header);
    if (it != old.end()) {
      tags_.push_back(std::move(it->second));
      continue;
    }
    auto tag = make_tag(ref, s);
    if (!tag) break;
    fresh.push_back(tag.get());
    tags_.push_back(std::move(tag));
  }
  // Objects of tags that did not come back stay allocated (their cursors answer not_found).
  for (auto& [header, t] : old) {
    if (!t) continue;
    t->removed_ = true;
    t->tree_ = nullptr;
    removed_.push_back(std::move(t));
  }
  if (!s.ok()) return s;
  s = build_tags(fresh, records);
  if (!s.ok()) return s;
  return flush();
}

Status CdxIndex::remove_tag(std::string_view name) {
  IndexTag* t = find_tag(name);
  if (!t) return Code::kNoTag;
  Status s = file_->remove_tag(t->name());
  if (!s.ok()) return s;
  for (auto it = tags_.begin(); it != tags_.end(); ++it) {
    if (it->get() == t) {
      t->removed_ = true;
      t->tree_ = nullptr;
      removed_.push_back(std::move(*it));
      tags_.erase(it);
      break;
    }
  }
  return flush();
}

Status CdxIndex::add_entry(IndexTag& t, const std::vector<std::uint8_t>& key, std::uint32_t recno) {
  // Filed with the next read of the tag or the next flush, many together in key order.
  if (!t.unique()) return file_->insert_later(*t.tree_, key, recno);
  Cursor c;
  Status s = file_->seek(*t.tree_, key, 0, false, c);
  if (!s.ok()) return s;
  if (c.on_entry() && c.key == key) {
    if (c.recno <= recno) return {};  // a lower record holds the key
    bool removed = false;
    s = file_->erase(*t.tree_, key, c.recno, removed);
    if (!s.ok()) return s;
  }
  bool added = false;
  return file_->insert(*t.tree_, key, recno, added);
}

Status CdxIndex::remove_entry(IndexTag& t, const std::vector<std::uint8_t>& key, const RecordView& record) {
  const std::uint32_t recno = record.recno();
  bool removed = false;
  Status s = file_->erase(*t.tree_, key, recno, removed);
  if (!s.ok()) return s;
  // The entry may hold the key in the form of a to z only (IndexTag::ascii_case_key).
  if (std::vector<std::uint8_t> other; !removed && t.ascii_case_key(record, key, other)) {
    s = file_->erase(*t.tree_, other, recno, removed);
    if (!s.ok()) return s;
  }
  // An out-of-date tag may lack the entry; there is nothing more to take away then.
  if (removed && t.unique()) return refill_unique(t, key, recno);
  return {};
}

Status CdxIndex::refill_unique(IndexTag& t, const std::vector<std::uint8_t>& key, std::uint32_t except) {
  if (!source_) return {};
  std::uint32_t holder = 0;
  std::vector<std::uint8_t> k;
  // The scan stops at the first status that is not ok: kEof here means "found one".
  Status s = source_->scan([&](const RecordView& r) -> Status {
    if (r.recno() == except) return {};
    if (t.record_key(r, k) && k == key) {
      holder = r.recno();
      return Code::kEof;
    }
    return {};
  });
  if (!s.ok() && !s.is(Code::kEof)) return s;
  if (!holder) return {};
  bool added = false;
  return file_->insert(*t.tree_, key, holder, added);
}

Status CdxIndex::record_appended(const RecordView& record) {
  std::vector<std::uint8_t> key;
  for (auto& t : tags_) {
    if (!t->usable()) continue;  // cannot be kept: it was never usable with this table
    if (!t->record_key(record, key)) continue;
    Status s = add_entry(*t, key, record.recno());
    if (!s.ok()) return s;
  }
  return {};
}

Status CdxIndex::record_changed(const RecordView& before, const RecordView& after) {
  std::vector<std::uint8_t> kb, ka;
  for (auto& t : tags_) {
    if (!t->usable()) continue;
    bool qb = t->record_key(before, kb);
    bool qa = t->record_key(after, ka);
    if (qb == qa && (!qb || (kb == ka && before.recno() == after.recno()))) continue;
    if (qb) {
      Status s = remove_entry(*t, kb, before);
      if (!s.ok()) return s;
    }
    if (qa) {
      Status s = add_entry(*t, ka, after.recno());
      if (!s.ok()) return s;
    }
  }
  return {};
}

Status CdxIndex::table_zapped() {
  // An empty table has empty tags whatever their expressions say.
  for (auto& t : tags_) {
    if (!t->tree_) continue;
    Status s = file_->clear(*t->tree_);
    if (!s.ok()) return s;
  }
  return flush();
}

Status CdxIndex::reindex(RecordSource& records) {
  std::vector<IndexTag*> usable;
  for (auto& t : tags_)
    if (t->usable()) usable.push_back(t.get());
  Status s = build_tags(usable, records);
  if (!s.ok()) return s;
  return flush();
}

Status CdxIndex::refresh(bool force) {
  // Called before every move while others may write: the list is kept for reuse.
  std::vector<std::pair<std::string, std::uint32_t>>& before = refresh_before_;
  before.clear();
  for (const auto& r : file_->tags()) before.push_back({r.name, r.header});
  const std::uint64_t epoch = file_->epoch();
  Status s = file_->refresh(force);
  if (!s.ok()) return s;
  // Nothing was read again (the change counter stood still): the tags are as they were.
  if (file_->epoch() == epoch) return {};
  std::vector<std::pair<std::string, std::uint32_t>> after;
  for (const auto& r : file_->tags()) after.push_back({r.name, r.header});
  if (before == after) {
    // The same names at the same places may still be new tags (another user made the index
    // anew): their headers tell.
    bool same = true;
    for (const auto& t : tags_) {
      if (!t->tree_) continue;
      const cdx::TagHeader& h = t->tree_->hdr;
      const TagDef& def = t->state_.def;
      if (h.key_expr != def.key_expr || h.for_expr != def.for_expr || h.key_length != t->state_.key_length ||
          ((h.options & cdx::kOptUnique) != 0) != def.unique || h.descending != def.descending)
        same = false;
    }
    if (same) return {};
  }
  return bind_tags();
}

}  // namespace tessel::xb
