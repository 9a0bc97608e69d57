// CdxFile's pages in memory: the cache of decoded nodes and its bounds, pages taken from and
// given back to the free list, and the writing back of changed pages and headers (flush), or
// their dropping when another writer changed the file (refresh).
#include "xbase/cdx/cdx_file_internal.hpp"

#include <array>
#include <map>
#include <unordered_set>

namespace tessel::xb::cdx {

namespace {

// About what a decoded page takes of memory.
std::size_t footprint(const Node& n) {
  return sizeof(Node) + 64 + n.keys.capacity() + 4 * (n.recnos.capacity() + n.children.capacity()) +
         sizeof(Node*) * n.kids.capacity() + n.image.capacity();
}

}  // namespace

bool CdxFile::page_in_file(std::uint32_t page) const {
  return page % kPageSize == 0 && page >= kHeaderSize && static_cast<std::uint64_t>(page) + kPageSize <= end_;
}

Status CdxFile::node_at(Tree& t, std::uint32_t page, Node*& out) {
  auto it = cache_.find(page);
  if (it != cache_.end()) {
    Node& n = *it->second;
    // A page that two trees of different key shape claim is a damaged file.
    if (n.key_length != t.hdr.key_length || n.pad != t.pad) return Code::kIndexCorrupt;
    out = &n;
    return {};
  }
  if (!page_in_file(page)) return Code::kIndexCorrupt;
  std::array<std::uint8_t, kPageSize> buf{};
  if (!file_->read_at(page, buf.data(), buf.size())) return Code::kReadFailed;
  ++page_reads_;
  auto node = std::make_unique<Node>();
  XB_TRY(decode_node(buf, t.hdr.key_length, t.pad, *node));
  node->page = page;
  node->image.assign(buf.begin(), buf.end());
  decoded_bytes_ += footprint(*node);
  out = node.get();
  cache_.emplace(page, std::move(node));
  return {};
}

Status CdxFile::allocate_page(std::uint32_t& out) {
  if (!free_list_loaded_) load_free_list();
  if (free_list_damaged_) return Code::kIndexCorrupt;
  std::uint32_t page;
  if (!free_pages_.empty()) {
    page = free_pages_.back();
    free_pages_.pop_back();
    free_list_dirty_ = true;
  } else {
    std::uint64_t p = round_up_page(end_);
    if (p + kPageSize > 0xFFFFFE00u) return Code::kOverflow;  // 32-bit page pointers
    page = static_cast<std::uint32_t>(p);
    end_ = p + kPageSize;
  }
  // A page on the free list that a tree still uses is a damaged file.
  if (cache_.find(page) != cache_.end()) return Code::kIndexCorrupt;
  out = page;
  return {};
}

Status CdxFile::free_page(std::uint32_t page) {
  if (!free_list_loaded_) load_free_list();
  if (free_list_damaged_) return Code::kIndexCorrupt;
  cache_.erase(page);
  ++cache_gen_;
  free_pages_.push_back(page);
  free_list_dirty_ = true;
  return {};
}

void CdxFile::load_free_list() {
  free_list_loaded_ = true;
  const Tree& ht = compound_ ? directory_ : *trees_.at(0);
  std::uint32_t p = ht.hdr.free_list;
  std::unordered_set<std::uint32_t> seen;
  std::vector<std::uint32_t> chain;
  while (p != 0 && p != kNoPage) {
    if (p % kPageSize != 0 || p < kHeaderSize || static_cast<std::uint64_t>(p) + kPageSize > end_ ||
        !seen.insert(p).second) {
      free_list_damaged_ = true;  // a pointer out of the file or a loop
      return;
    }
    chain.push_back(p);
    std::uint8_t next[4];
    if (!file_->read_at(p, next, 4)) {
      free_list_damaged_ = true;
      return;
    }
    p = get_le32(next);
  }
  // Pages are taken from the back: the head of the list goes first.
  free_pages_.assign(chain.rbegin(), chain.rend());
}

void CdxFile::mark_dirty(Node& n) {
  if (n.dirty) return;
  n.dirty = true;
  dirty_pages_.push_back(n.page);
}

Status CdxFile::new_node(Tree& t, bool leaf, Node*& out) {
  std::uint32_t page = 0;
  XB_TRY(allocate_page(page));
  auto n = std::make_unique<Node>();
  n->page = page;
  n->leaf = leaf;
  n->key_length = t.hdr.key_length;
  n->pad = t.pad;
  mark_dirty(*n);
  out = n.get();
  cache_[page] = std::move(n);
  return {};
}

Status CdxFile::trim_cache() {
  // While no tree changes, pages only come (decoded, their sizes added up as they come) and go:
  // what was measured last and what came since bounds the cache, and nothing needs measuring
  // until that passes the budget. Otherwise measuring walks the whole cache, so it waits for as
  // many operations as there are pages cached (at least 1024): its cost per operation stays
  // constant, and the cache can overshoot its budget by what those operations add before the
  // next measure.
  bool over_count = cache_.size() > cache_limit_;
  const std::uint64_t changes = tree_changes();
  if (!over_count && changes == changes_at_measure_) {
    if (bytes_at_measure_ + decoded_bytes_ <= cache_budget_) return {};
  } else if (!over_count && ++ops_since_measure_ < std::max<std::size_t>(1024, cache_.size())) {
    return {};
  }
  ops_since_measure_ = 0;
  std::size_t bytes = 0;
  for (const auto& [page, n] : cache_) bytes += footprint(*n);
  changes_at_measure_ = changes;
  bytes_at_measure_ = bytes;
  decoded_bytes_ = 0;
  if (!over_count && bytes <= cache_budget_) return {};
  ++cache_gen_;  // pages leave the cache below
  if (poisoned_) {
    cache_.clear();
    bytes_at_measure_ = 0;
    return {};
  }
  // Down to half of either bound, leaves first.
  const std::size_t target_bytes = cache_budget_ / 2, target_count = cache_limit_ / 2;
  for (auto it = cache_.begin(); it != cache_.end() && (bytes > target_bytes || cache_.size() > target_count);) {
    if (it->second->leaf && !(hold_dirty_ && it->second->dirty)) {
      if (it->second->dirty) XB_TRY(write_node(*it->second));
      bytes -= footprint(*it->second);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  bytes_at_measure_ = bytes;
  if (bytes > target_bytes || cache_.size() > target_count) {
    if (hold_dirty_) {
      // Changed pages wait for the flush; the clean ones go.
      for (auto it = cache_.begin(); it != cache_.end();) it = it->second->dirty ? std::next(it) : cache_.erase(it);
      return {};
    }
    for (auto& [page, n] : cache_)
      if (n->dirty) XB_TRY(write_node(*n));
    cache_.clear();
    bytes_at_measure_ = 0;
  }
  return {};
}

namespace {

// The part of new bytes that differs from the bytes the file holds (image; the whole when not
// known): [*lo, *hi), empty when they are the same.
void changed_span(const std::uint8_t* now, const std::vector<std::uint8_t>& image, std::size_t n, std::size_t* lo,
                  std::size_t* hi) {
  *lo = 0;
  *hi = n;
  if (image.size() != n) return;
  const std::uint8_t* was = image.data();
  // Eight bytes at a time while they agree, then byte by byte: pages are compared after every
  // change, most of each page the same.
  auto same8 = [&](std::size_t at) { return std::memcmp(now + at, was + at, 8) == 0; };
  while (*lo + 8 <= *hi && same8(*lo)) *lo += 8;
  while (*lo < *hi && now[*lo] == was[*lo]) ++*lo;
  while (*hi >= *lo + 8 && same8(*hi - 8)) *hi -= 8;
  while (*hi > *lo && now[*hi - 1] == was[*hi - 1]) --*hi;
}

}  // namespace

CdxFile::Span CdxFile::note_changed(std::uint32_t at, const std::uint8_t* bytes, std::size_t n,
                                    const std::vector<std::uint8_t>& image) {
  Span s;
  changed_span(bytes, image, n, &s.lo, &s.hi);
  if (s.lo < s.hi && image.size() == n) file_->note_old(at + s.lo, image.data() + s.lo, s.hi - s.lo);
  return s;
}

Status CdxFile::write_span(std::uint32_t at, const std::uint8_t* bytes, std::size_t n, Span s,
                           std::vector<std::uint8_t>& image) {
  if (s.lo == s.hi) return {};
  image.clear();  // unknown while the write is under way
  if (!file_->write_at(at + s.lo, bytes + s.lo, s.hi - s.lo)) return Code::kWriteFailed;
  image.assign(bytes, bytes + n);
  return {};
}

Status CdxFile::write_changed(std::uint32_t at, const std::uint8_t* bytes, std::size_t n,
                              std::vector<std::uint8_t>& image) {
  return write_span(at, bytes, n, note_changed(at, bytes, n, image), image);
}

Status CdxFile::write_node(Node& n) {
  std::array<std::uint8_t, kPageSize> buf{};
  if (!encode_node(n, buf)) return Code::kIndexCorrupt;
  XB_TRY(write_changed(n.page, buf.data(), buf.size(), n.image));
  n.dirty = false;
  return {};
}

Status CdxFile::write_header(Tree& t) {
  std::array<std::uint8_t, kHeaderSize> buf{};
  encode_tag_header(t.hdr, buf);
  return write_changed(t.header, buf.data(), buf.size(), t.image);
}

Status CdxFile::flush(bool sync) {
  if (read_only_ || !file_) return {};
  if (poisoned_) return Code::kIndexCorrupt;
  XB_TRY(file_all_later());
  // Only the pages marked since the last flush are looked at, not the whole cache: a flush after
  // each change must cost what the change touched.
  std::sort(dirty_pages_.begin(), dirty_pages_.end());
  dirty_pages_.erase(std::unique(dirty_pages_.begin(), dirty_pages_.end()), dirty_pages_.end());
  std::vector<Node*> dirty;
  for (std::uint32_t page : dirty_pages_) {
    auto it = cache_.find(page);
    if (it != cache_.end() && it->second->dirty) dirty.push_back(it->second.get());
  }
  dirty_pages_.clear();
  Tree& ht = compound_ ? directory_ : *trees_.at(0);
  bool any = file_header_dirty_ || free_list_dirty_ || !dirty.empty() || ht.header_dirty;
  for (auto& [header, t] : trees_) any = any || t->header_dirty;
  // Nothing new: what earlier flushes wrote still goes to the disk when asked (d4flush).
  if (!any) return sync && !file_->sync() ? Status(Code::kWriteFailed) : Status();
  // Pages past the end of the last flush are new: nothing of the file's data lies there.
  file_->note_end(flushed_end_);
  if (free_list_dirty_) ht.hdr.free_list = free_pages_.empty() ? 0 : free_pages_.back();
  ++ht.hdr.counter;
  // Everything is encoded first, and what differs from the file's bytes goes to a journal
  // beneath in one piece before any of it is written.
  struct Encoded {
    std::array<std::uint8_t, kPageSize> bytes;
    Span span;
  };
  std::vector<Encoded> pages(dirty.size());
  for (std::size_t i = 0; i < dirty.size(); ++i) {
    if (!encode_node(*dirty[i], pages[i].bytes)) return Code::kIndexCorrupt;
    pages[i].span = note_changed(dirty[i]->page, pages[i].bytes.data(), kPageSize, dirty[i]->image);
  }
  struct EncodedHeader {
    Tree* tree;
    std::array<std::uint8_t, kHeaderSize> bytes;
    Span span;
  };
  std::vector<EncodedHeader> headers;
  for (auto& [header, t] : trees_)
    if (t->header_dirty && t.get() != &ht) headers.push_back({t.get(), {}, {}});
  headers.push_back({&ht, {}, {}});
  for (EncodedHeader& h : headers) {
    encode_tag_header(h.tree->hdr, h.bytes);
    h.span = note_changed(h.tree->header, h.bytes.data(), kHeaderSize, h.tree->image);
  }
  for (std::size_t i = 0; i < dirty.size(); ++i) {
    XB_TRY(write_span(dirty[i]->page, pages[i].bytes.data(), kPageSize, pages[i].span, dirty[i]->image));
    dirty[i]->dirty = false;
  }
  for (std::size_t i = 0; i + 1 < headers.size(); ++i) {
    EncodedHeader& h = headers[i];
    XB_TRY(write_span(h.tree->header, h.bytes.data(), kHeaderSize, h.span, h.tree->image));
    h.tree->header_dirty = false;
  }
  if (free_list_dirty_) {
    // The list is written head first: the page taken next is the head.
    std::array<std::uint8_t, kPageSize> buf{};
    for (std::size_t i = free_pages_.size(); i-- > 0;) {
      std::fill(buf.begin(), buf.end(), std::uint8_t{0});
      put_le32(buf.data(), i ? free_pages_[i - 1] : 0);
      if (!file_->write_at(free_pages_[i], buf.data(), buf.size())) return Code::kWriteFailed;
    }
    free_list_dirty_ = false;
  }
  // The change counter last: a reader who sees it move finds every page of the change.
  XB_TRY(write_span(ht.header, headers.back().bytes.data(), kHeaderSize, headers.back().span, ht.image));
  ht.header_dirty = false;
  file_header_dirty_ = false;
  if (sync && !file_->sync()) return Code::kWriteFailed;
  flushed_end_ = end_;
  return {};
}

Status CdxFile::refresh(bool force) {
  std::map<std::uint32_t, std::unique_ptr<Tree>> old;
  Status status = reload(force, old);
  if (!status.ok()) {
    // What was read does not hold together (damage, or a writer at work): the Tree objects not
    // yet handed back stay alive under their headers, and the next refresh reads all again.
    for (auto& [header, t] : old)
      if (t) trees_[header] = std::move(t);
    cache_.clear();
    ++cache_gen_;
    ++epoch_;
    poisoned_ = true;
  }
  return status;
}

Status CdxFile::reload(bool force, std::map<std::uint32_t, std::unique_ptr<Tree>>& old) {
  std::uint8_t head[kHdrCounter + 4];
  if (!file_->read_at(0, head, sizeof head)) return Code::kReadFailed;
  if (!force && !poisoned_ && get_be32(head + kHdrCounter) == counter()) return {};
  poisoned_ = false;
  // Another writer changed the file: forget what we had decoded and read it again, and what
  // waited to be filed with it.
  drop_later();
  cache_.clear();
  ++cache_gen_;
  dirty_pages_.clear();
  free_pages_.clear();
  free_list_loaded_ = free_list_damaged_ = free_list_dirty_ = file_header_dirty_ = false;
  ++epoch_;
  old.swap(trees_);
  XB_TRY(load());
  // Keep the Tree objects callers hold; reload their headers in place.
  for (auto& entry : old) {
    const std::uint32_t header = entry.first;
    std::unique_ptr<Tree>& t = entry.second;
    if (!t) continue;
    bool listed = std::any_of(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.header == header; });
    if (!listed) continue;
    std::array<std::uint8_t, kHeaderSize> buf{};
    if (!file_->read_at(header, buf.data(), buf.size())) return Code::kReadFailed;
    TagHeader h;
    XB_TRY(decode_tag_header(buf, h));
    t->hdr = h;
    t->image.assign(buf.begin(), buf.end());
    t->header_dirty = false;
    t->leaf_depth = -1;
    ++t->changes;
    ++changes_;
    trees_[header] = std::move(t);
  }
  return {};
}

bool CdxFile::changed() const {
  if (later_entries_ > 0 || file_header_dirty_ || free_list_dirty_ || directory_.header_dirty) return true;
  for (std::uint32_t page : dirty_pages_) {
    auto it = cache_.find(page);
    if (it != cache_.end() && it->second->dirty) return true;
  }
  for (const auto& [header, t] : trees_)
    if (t->header_dirty) return true;
  return false;
}

std::uint32_t CdxFile::counter() const {
  if (compound_) return directory_.hdr.counter;
  auto it = trees_.find(0);
  return it == trees_.end() ? 0 : it->second->hdr.counter;
}

}  // namespace tessel::xb::cdx
