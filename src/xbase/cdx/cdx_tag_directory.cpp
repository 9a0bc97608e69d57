// CdxFile's opening and making of files and its tag directory: the file header, the list of
// tags read from the directory tree, tag headers loaded on demand, tags added and removed.
#include "xbase/cdx/cdx_file_internal.hpp"

#include <array>
#include <unordered_set>

namespace tessel::xb::cdx {
namespace {

bool valid_name_char(char c, bool first) {
  if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

std::vector<std::uint8_t> padded_name(std::string_view name) {
  std::vector<std::uint8_t> key(kTagNameLength, ' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

}  // namespace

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

IndexStatus CdxFile::open(std::unique_ptr<IndexFile> file, std::string_view stem, bool read_only,
                          std::unique_ptr<CdxFile>& out) {
  if (!file) return IndexStatus::bad_argument;
  std::unique_ptr<CdxFile> f(new CdxFile());
  f->file_ = std::move(file);
  f->read_only_ = read_only;
  for (char c : stem) f->stem_.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  IndexStatus s = f->load();
  if (s != IndexStatus::ok) {
    f->read_only_ = true;  // nothing to write back from a file we refused
    return s;
  }
  out = std::move(f);
  return IndexStatus::ok;
}

IndexStatus CdxFile::load() {
  return guard_index([&] {
    end_ = file_->size();
    expect(end_ >= kHeaderSize + kPageSize);
    std::array<std::uint8_t, kHeaderSize> buf{};
    expect(file_->read_at(0, buf.data(), buf.size()), IndexStatus::io_error);
    TagHeader h;
    IndexStatus s = decode_tag_header(buf, h);
    if (s != IndexStatus::ok) return s;
    compound_ = (h.options & kOptCompound) != 0;
    tags_.clear();
    if (compound_) {
      // The directory's keys are 10-byte tag names in every file we know of.
      expect(h.key_length == kTagNameLength);
      directory_ = Tree{};
      directory_.header = 0;
      directory_.hdr = h;
      directory_.pad = ' ';
      load_directory();
    } else {
      auto t = std::make_unique<Tree>();
      t->header = 0;
      t->hdr = h;
      trees_[0] = std::move(t);
      tags_.push_back({stem_.empty() ? std::string("TAG") : stem_, 0});
    }
    return IndexStatus::ok;
  });
}

void CdxFile::load_directory() {
  tags_.clear();
  std::unordered_set<std::uint32_t> headers;
  Cursor c;
  IndexStatus s0 = first(directory_, c);
  if (s0 != IndexStatus::ok) fail(s0);
  while (c.on_entry()) {
    std::size_t len = kTagNameLength;
    while (len > 0 && c.key[len - 1] == ' ') --len;
    std::string name(reinterpret_cast<const char*>(c.key.data()), len);
    check_header_offset(c.recno);
    expect(headers.insert(c.recno).second);
    tags_.push_back({name, c.recno});
    IndexStatus s = next(directory_, c);
    if (s != IndexStatus::ok) fail(s);
  }
}

IndexStatus CdxFile::create(std::unique_ptr<IndexFile> file, std::unique_ptr<CdxFile>& out, std::uint32_t counter) {
  if (!file) return IndexStatus::bad_argument;
  if (!file->clear()) return IndexStatus::io_error;
  std::unique_ptr<CdxFile> f(new CdxFile());
  f->file_ = std::move(file);
  IndexStatus s = guard_index([&] {
    f->compound_ = true;
    f->end_ = kHeaderSize;
    f->free_list_loaded_ = true;
    Tree& d = f->directory_;
    d.header = 0;
    d.pad = ' ';
    d.hdr.key_length = kTagNameLength;
    d.hdr.options = kOptDirectory | kOptCompound | kOptCompact;
    d.hdr.signature = 1;
    d.hdr.counter = counter;
    Node& root = f->new_node(d, true);
    root.root = true;
    d.hdr.root = root.page;
    d.header_dirty = true;
    f->file_header_dirty_ = true;
    return f->flush();
  });
  if (s != IndexStatus::ok) {
    f->read_only_ = true;
    return s;
  }
  out = std::move(f);
  return IndexStatus::ok;
}

void CdxFile::check_header_offset(std::uint32_t offset) const {
  expect(offset % kPageSize == 0 && offset >= kHeaderSize && static_cast<std::uint64_t>(offset) + kHeaderSize <= end_);
}

IndexStatus CdxFile::tree(std::uint32_t header, Tree*& out) {
  return guard_index([&] {
    auto it = trees_.find(header);
    if (it != trees_.end()) {
      out = it->second.get();
      return IndexStatus::ok;
    }
    bool listed = std::any_of(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.header == header; });
    if (!listed) return IndexStatus::not_found;
    check_header_offset(header);
    std::array<std::uint8_t, kHeaderSize> buf{};
    expect(file_->read_at(header, buf.data(), buf.size()), IndexStatus::io_error);
    auto t = std::make_unique<Tree>();
    t->header = header;
    IndexStatus s = decode_tag_header(buf, t->hdr);
    if (s != IndexStatus::ok) return s;
    out = t.get();
    trees_[header] = std::move(t);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::add_tag(std::string_view name, const TagHeader& hdr, std::uint8_t pad, Tree*& out) {
  if (read_only_ || !compound_) return IndexStatus::read_only;
  std::string upper = normalize_tag_name(name);
  if (upper.empty()) return IndexStatus::bad_argument;
  if (hdr.key_length == 0 || hdr.key_length > kMaxKeyLength) return IndexStatus::key_too_long;
  if (!expressions_fit(hdr.key_expr, hdr.for_expr)) return IndexStatus::bad_expression;
  for (const TagRef& r : tags_)
    if (r.name == upper) return IndexStatus::duplicate_tag;
  return mutate([&] {
    trim_cache();
    // A header takes two consecutive pages: always at the end of the file.
    std::uint64_t at = round_up_page(end_);
    expect(at + kHeaderSize <= 0xFFFFFE00u, IndexStatus::io_error);
    end_ = at + kHeaderSize;
    auto t = std::make_unique<Tree>();
    t->header = static_cast<std::uint32_t>(at);
    t->hdr = hdr;
    t->hdr.free_list = 0;
    t->hdr.counter = 0;
    t->pad = pad;
    Node& root = new_node(*t, true);
    root.root = true;
    t->hdr.root = root.page;
    t->header_dirty = true;
    // Reserve the header's pages on disk now, so that later pages never leave a hole.
    write_header(*t);
    t->header_dirty = false;
    bool added = false;
    IndexStatus s = insert(directory_, padded_name(upper), t->header, added);
    if (s != IndexStatus::ok) return s;
    file_header_dirty_ = true;
    tags_.clear();
    load_directory();
    out = t.get();
    trees_[t->header] = std::move(t);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::remove_tag(std::string_view name) {
  if (read_only_ || !compound_) return IndexStatus::read_only;
  std::string upper = normalize_tag_name(name);
  auto it = std::find_if(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.name == upper; });
  if (upper.empty() || it == tags_.end()) return IndexStatus::not_found;
  std::uint32_t header = it->header;
  Tree* t = nullptr;
  IndexStatus s = tree(header, t);
  if (s != IndexStatus::ok) return s;
  return mutate([&] {
    trim_cache();
    free_tree_pages(*t);
    bool removed = false;
    IndexStatus st = erase(directory_, padded_name(upper), header, removed);
    if (st != IndexStatus::ok) return st;
    free_page(header);
    free_page(header + kPageSize);
    trees_.erase(header);
    file_header_dirty_ = true;
    tags_.clear();
    load_directory();
    return IndexStatus::ok;
  });
}

}  // namespace tessel::xb::cdx
