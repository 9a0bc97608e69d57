// CdxFile's opening and making of files and its tag directory: the file header, the list of
// tags read from the directory tree, tag headers loaded on demand, tags added and removed.
#include "xbase/cdx/cdx_file_internal.hpp"

#include <array>
#include <unordered_set>

namespace tessel::xb::cdx {
namespace {

// Digits pass only after the first character: "TAG1" is accepted, "1TAG" is not.
bool valid_name_char(char c, bool first) {
  if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

// Directory keys have a fixed width, so "CITY" becomes CITY followed by six spaces. The copy has
// no bound of its own: the name must already be no longer than kTagNameLength, which
// normalize_tag_name() ensures for both callers.
std::vector<std::uint8_t> padded_name(std::string_view name) {
  std::vector<std::uint8_t> key(kTagNameLength, ' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

}  // namespace

// An empty result means the name was refused, so callers must test for it before using the name as
// a key.
std::string normalize_tag_name(std::string_view name) {
  if (name.empty() || name.size() > kTagNameLength) return {};
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!valid_name_char(c, i == 0)) return {};
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

CdxFile::~CdxFile() {
  // A destructor cannot report: callers flush() to learn the outcome.
  (void)flush();
}

// Takes the file over even on failure, when it is destroyed along with f; out is set only once
// load() has succeeded.
Status CdxFile::open(std::unique_ptr<IndexFile> file, std::string_view stem, bool read_only,
                     std::unique_ptr<CdxFile>& out) {
  if (!file) return Code::kBadArgument;
  std::unique_ptr<CdxFile> f(new CdxFile());
  f->file_ = std::move(file);
  f->read_only_ = read_only;
  for (char c : stem) f->stem_.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  Status s = f->load();
  if (!s.ok()) {
    f->read_only_ = true;  // nothing to write back from a file we refused
    return s;
  }
  out = std::move(f);
  return {};
}

Status CdxFile::load() {
  end_ = flushed_end_ = file_->size();
  if (end_ < kHeaderSize + kPageSize) return Code::kIndexCorrupt;
  std::array<std::uint8_t, kHeaderSize> buf{};
  if (!file_->read_at(0, buf.data(), buf.size())) return Code::kReadFailed;
  TagHeader h;
  XB_TRY(decode_tag_header(buf, h));
  compound_ = (h.options & kOptCompound) != 0;
  tags_.clear();
  if (compound_) {
    // The directory's keys are 10-byte tag names in every file we know of.
    if (h.key_length != kTagNameLength) return Code::kIndexCorrupt;
    directory_ = Tree{};
    directory_.header = 0;
    directory_.hdr = h;
    directory_.pad = ' ';
    directory_.image.assign(buf.begin(), buf.end());
    XB_TRY(load_directory());
  } else {
    // Without the compound option the whole file is one tag whose header sits at offset 0. Its
    // tree goes into trees_ at once because tree() could not load it later: header_in_file()
    // refuses offset 0.
    auto t = std::make_unique<Tree>();
    t->header = 0;
    t->hdr = h;
    t->image.assign(buf.begin(), buf.end());
    trees_[0] = std::move(t);
    tags_.push_back({stem_.empty() ? std::string("TAG") : stem_, 0});
  }
  return {};
}

// In a directory entry the key is the tag name and the record number is the file offset of the
// tag's header. Walking from first() by next() leaves tags_ in key order.
Status CdxFile::load_directory() {
  tags_.clear();
  std::unordered_set<std::uint32_t> headers;
  Cursor c;
  XB_TRY(first(directory_, c));
  while (c.on_entry()) {
    std::size_t len = kTagNameLength;
    while (len > 0 && c.key[len - 1] == ' ') --len;
    std::string name(reinterpret_cast<const char*>(c.key.data()), len);
    // Two names sharing one header would share one tree, and removing either tag would free pages
    // the other still uses.
    if (!header_in_file(c.recno) || !headers.insert(c.recno).second) return Code::kIndexCorrupt;
    tags_.push_back({name, c.recno});
    XB_TRY(next(directory_, c));
  }
  return {};
}

Status CdxFile::create(std::unique_ptr<IndexFile> file, std::unique_ptr<CdxFile>& out, std::uint32_t counter) {
  if (!file) return Code::kBadArgument;
  if (!file->clear()) return Code::kWriteFailed;
  std::unique_ptr<CdxFile> f(new CdxFile());
  f->file_ = std::move(file);
  auto make = [&]() -> Status {
    f->compound_ = true;
    // The header's space is counted before new_node() is called, and a file just cleared has no
    // free list to read.
    f->end_ = kHeaderSize;
    f->free_list_loaded_ = true;
    Tree& d = f->directory_;
    d.header = 0;
    d.pad = ' ';
    d.hdr.key_length = kTagNameLength;
    d.hdr.options = kOptDirectory | kOptCompound | kOptCompact;
    d.hdr.signature = 1;
    d.hdr.counter = counter;
    Node* root = nullptr;
    XB_TRY(f->new_node(d, true, root));
    root->root = true;
    d.hdr.root = root->page;
    d.header_dirty = true;
    f->file_header_dirty_ = true;
    return f->flush();
  };
  Status s = make();
  if (!s.ok()) {
    // f is destroyed on return and its destructor calls flush(), so the half-made file is marked
    // read-only first.
    f->read_only_ = true;
    return s;
  }
  out = std::move(f);
  return {};
}

// A tag header must start on a page boundary, lie past the file header and fit whole before end_.
// The sum is made in 64 bits because an offset near the top of the 32-bit range would wrap to a
// small number and pass.
bool CdxFile::header_in_file(std::uint32_t offset) const {
  return offset % kPageSize == 0 && offset >= kHeaderSize && static_cast<std::uint64_t>(offset) + kHeaderSize <= end_;
}

// Loads a header on first use and keeps it in trees_. The pointer handed out stays good until
// remove_tag() erases the tree, since the map owns each one through a unique_ptr.
Status CdxFile::tree(std::uint32_t header, Tree*& out) {
  auto it = trees_.find(header);
  if (it != trees_.end()) {
    out = it->second.get();
    return {};
  }
  // Only offsets the directory lists are read as headers; a stale or invented one gives kNoTag.
  bool listed = std::any_of(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.header == header; });
  if (!listed) return Code::kNoTag;
  if (!header_in_file(header)) return Code::kIndexCorrupt;
  std::array<std::uint8_t, kHeaderSize> buf{};
  if (!file_->read_at(header, buf.data(), buf.size())) return Code::kReadFailed;
  auto t = std::make_unique<Tree>();
  t->header = header;
  XB_TRY(decode_tag_header(buf, t->hdr));
  t->image.assign(buf.begin(), buf.end());
  // Taken before the move below, which leaves t null.
  out = t.get();
  trees_[header] = std::move(t);
  return {};
}

// Every argument is checked before mutate(), so a refused name, key length or expression changes
// nothing.
Status CdxFile::add_tag(std::string_view name, const TagHeader& hdr, std::uint8_t pad, Tree*& out) {
  if (read_only_ || !compound_) return Code::kTagUnusable;
  std::string upper = normalize_tag_name(name);
  if (upper.empty()) return Code::kBadArgument;
  if (hdr.key_length == 0 || hdr.key_length > kMaxKeyLength) return Code::kKeyTooLong;
  if (!expressions_fit(hdr.key_expr, hdr.for_expr)) return Code::kBadExpression;
  for (const TagRef& r : tags_)
    if (r.name == upper) return Code::kDuplicateTag;
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    // A header takes two consecutive pages: always at the end of the file.
    std::uint64_t at = round_up_page(end_);
    // Offsets are kept in 32 bits, so this test must come before the cast that sets t->header.
    if (at + kHeaderSize > 0xFFFFFE00u) return Code::kOverflow;
    // Raised before new_node(), so that a root page taken from the end of the file lands after the
    // header, not on it.
    end_ = at + kHeaderSize;
    auto t = std::make_unique<Tree>();
    t->header = static_cast<std::uint32_t>(at);
    t->hdr = hdr;
    t->hdr.free_list = 0;
    t->hdr.counter = 0;
    t->pad = pad;
    Node* root = nullptr;
    XB_TRY(new_node(*t, true, root));
    root->root = true;
    // The root's page is known only now, and must be in place before write_header() stores it.
    t->hdr.root = root->page;
    t->header_dirty = true;
    // Reserve the header's pages on disk now, so that later pages never leave a hole.
    XB_TRY(write_header(*t));
    t->header_dirty = false;
    bool added = false;
    // insert() runs its own mutate() inside this one, so mutate() has to allow nesting.
    XB_TRY(insert(directory_, padded_name(upper), t->header, added));
    file_header_dirty_ = true;
    tags_.clear();
    XB_TRY(load_directory());
    out = t.get();
    trees_[t->header] = std::move(t);
    return {};
  });
}

Status CdxFile::remove_tag(std::string_view name) {
  if (read_only_ || !compound_) return Code::kTagUnusable;
  std::string upper = normalize_tag_name(name);
  auto it = std::find_if(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.name == upper; });
  // An all-blank key in the directory is listed under an empty name, which a refused name would
  // match; the test on upper rules that out.
  if (upper.empty() || it == tags_.end()) return Code::kNoTag;
  // Copied out because load_directory() rebuilds tags_ below, which invalidates the iterator.
  std::uint32_t header = it->header;
  Tree* t = nullptr;
  XB_TRY(tree(header, t));
  // Entries still waiting to be filed go with the tag. Dropping them also takes them off
  // later_entries_ and later_bytes_, which would otherwise go on counting them after the tree is
  // gone.
  drop_later(*t);
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    XB_TRY(free_tree_pages(*t));
    bool removed = false;
    // erase() matches name and header offset together, so both are passed.
    XB_TRY(erase(directory_, padded_name(upper), header, removed));
    XB_TRY(free_page(header));
    // The header spans two pages and each is freed separately.
    XB_TRY(free_page(header + kPageSize));
    // Destroys the tree t points to, so it must follow free_tree_pages().
    trees_.erase(header);
    ++changes_;
    file_header_dirty_ = true;
    tags_.clear();
    return load_directory();
  });
}

}  // namespace tessel::xb::cdx
