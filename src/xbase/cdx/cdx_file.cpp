// CDX pages, the tag directory and tag B-trees: reading, searching and keeping them up to
// date. The byte layout is described in cdx_format.hpp; this file works on decoded nodes.
//
// Rules of the trees as we read and write them:
// - every entry of an interior node holds the greatest (key, record number) of its child;
//   leaves hold the entries; all leaves are at one depth;
// - nodes of one level are linked left and right;
// - a non-root node is never empty (an empty root leaf is the empty tag).
// Insertion splits a node that overflows (a leaf by bytes under its compression, an interior
// node by entry count) and adds the new nodes to the parent, growing a new root when the root
// splits. An append at the end of the last leaf leaves the old leaf full, so tags filled in
// key order stay dense. Deletion releases a node when its last entry goes, merges a leaf that
// falls under a quarter full into its neighbour when both fit one page, merges an interior node
// at most half full into its neighbour when both fit, and lets a root with a single child give
// way to that child. Nodes are merged only with a neighbour under the same parent, and never
// rebalanced by moving entries: the tree stays correct, if not always as shallow as it could be.
#include "xbase/cdx/cdx_file.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tessel::xb::cdx {
namespace {

// A valid tree has no more levels than the file has pages; deeper than that is a loop.
constexpr std::size_t kDepthCap = 4096;

std::uint64_t round_up_page(std::uint64_t v) { return (v + kPageSize - 1) / kPageSize * kPageSize; }

void expect(bool ok, IndexStatus s = IndexStatus::corrupt) {
  if (!ok) fail(s);
}

bool valid_name_char(char c, bool first) {
  if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

std::vector<std::uint8_t> padded_name(std::string_view name) {
  std::vector<std::uint8_t> key(kTagNameLength, ' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

// Ranges [begin, end) of `count` sorted entries, left to right, each as many as fit one leaf.
// key(i) gives entry i's key.
template <class KeyOf>
std::vector<std::pair<std::size_t, std::size_t>> fill_leaves(std::size_t count, KeyOf key, const std::uint32_t* recnos,
                                                             std::uint16_t kl, std::uint8_t pad) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t b = 0;
  while (b < count) {
    std::uint32_t stored = stored_length(nullptr, key(b), kl, pad);
    std::uint32_t max_recno = recnos[b];
    std::size_t e = b + 1;
    while (e < count) {
      std::uint32_t s = stored + stored_length(key(e - 1), key(e), kl, pad);
      std::uint32_t m = std::max(max_recno, recnos[e]);
      if (!leaf_fits(e + 1 - b, s, m, kl)) break;
      stored = s;
      max_recno = m;
      ++e;
    }
    out.push_back({b, e});
    b = e;
  }
  return out;
}

// Ranges [begin, end) of a leaf's entries such that each range fits one leaf.
std::vector<std::pair<std::size_t, std::size_t>> partition_leaf(const Node& n, bool appending) {
  const std::size_t count = n.count();
  const std::uint16_t kl = n.key_length;
  std::vector<std::uint32_t> rel(count), alone(count);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    rel[i] = stored_length(i ? n.key(i - 1) : nullptr, n.key(i), kl, n.pad);
    alone[i] = stored_length(nullptr, n.key(i), kl, n.pad);
    total += rel[i];
  }
  auto fits = [&](std::size_t b, std::size_t e) {
    std::uint32_t stored = alone[b];
    std::uint32_t max_recno = n.recnos[b];
    for (std::size_t i = b + 1; i < e; ++i) {
      stored += rel[i];
      max_recno = std::max(max_recno, n.recnos[i]);
    }
    return leaf_fits(e - b, stored, max_recno, kl);
  };
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (!appending && count >= 2) {
    std::uint32_t half = total / 2, run = 0;
    std::size_t m = 0;
    while (m < count - 1 && run + rel[m] <= half) run += rel[m++];
    m = std::clamp<std::size_t>(m, 1, count - 1);
    if (fits(0, m) && fits(m, count)) {
      out.push_back({0, m});
      out.push_back({m, count});
      return out;
    }
  }
  // Fill each leaf as far as it goes.
  return fill_leaves(count, [&](std::size_t i) { return n.key(i); }, n.recnos.data(), kl, n.pad);
}

std::vector<std::pair<std::size_t, std::size_t>> partition_interior(std::size_t count, std::size_t capacity,
                                                                    bool appending) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (appending) {
    for (std::size_t b = 0; b < count; b += capacity) out.push_back({b, std::min(count, b + capacity)});
    return out;
  }
  std::size_t parts = (count + capacity - 1) / capacity;
  std::size_t base = count / parts, extra = count % parts, b = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    std::size_t size = base + (i < extra ? 1 : 0);
    out.push_back({b, b + size});
    b += size;
  }
  return out;
}

void copy_range(const Node& from, std::size_t b, std::size_t e, Node& to) {
  const std::uint16_t kl = from.key_length;
  to.keys.assign(from.keys.begin() + static_cast<std::ptrdiff_t>(b * kl),
                 from.keys.begin() + static_cast<std::ptrdiff_t>(e * kl));
  to.recnos.assign(from.recnos.begin() + static_cast<std::ptrdiff_t>(b),
                   from.recnos.begin() + static_cast<std::ptrdiff_t>(e));
  if (!from.leaf)
    to.children.assign(from.children.begin() + static_cast<std::ptrdiff_t>(b),
                       from.children.begin() + static_cast<std::ptrdiff_t>(e));
  else
    to.children.clear();
}

void set_entry(Node& n, std::size_t i, const std::uint8_t* key, std::uint32_t recno) {
  std::memcpy(n.key(i), key, n.key_length);
  n.recnos[i] = recno;
}

void insert_interior_entry(Node& n, std::size_t i, const std::uint8_t* key, std::uint32_t recno, std::uint32_t child) {
  n.keys.insert(n.keys.begin() + static_cast<std::ptrdiff_t>(i * n.key_length), key, key + n.key_length);
  n.recnos.insert(n.recnos.begin() + static_cast<std::ptrdiff_t>(i), recno);
  n.children.insert(n.children.begin() + static_cast<std::ptrdiff_t>(i), child);
}

void erase_interior_entry(Node& n, std::size_t i) {
  auto kb = n.keys.begin() + static_cast<std::ptrdiff_t>(i * n.key_length);
  n.keys.erase(kb, kb + n.key_length);
  n.recnos.erase(n.recnos.begin() + static_cast<std::ptrdiff_t>(i));
  n.children.erase(n.children.begin() + static_cast<std::ptrdiff_t>(i));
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

// Where a descent goes: to the first entry at or past a target, or to either end.
struct CdxFile::Probe {
  enum class Kind { search, leftmost, rightmost };
  Kind kind = Kind::search;
  const std::uint8_t* key = nullptr;
  std::size_t len = 0;
  std::uint32_t recno = 0;
  bool after = false;
  std::uint16_t key_length = 0;

  // The first entry at or past (key, recno), or past it with `after`; a key shorter than the
  // tree's is a prefix and ignores record numbers.
  static Probe search(std::span<const std::uint8_t> key, std::uint32_t recno, std::uint16_t key_length,
                      bool after = false) {
    Probe p;
    p.key = key.data();
    p.len = key.size();
    p.recno = recno;
    p.after = after;
    p.key_length = key_length;
    return p;
  }
  static Probe end(Kind kind) {
    Probe p;
    p.kind = kind;
    return p;
  }

  bool reached(const std::uint8_t* k, std::uint32_t r) const {
    int c = len ? std::memcmp(k, key, len) : 0;
    if (c == 0 && len == key_length) c = r < recno ? -1 : (r > recno ? 1 : 0);
    return after ? c > 0 : c >= 0;
  }
  std::size_t position(const Node& n) const {
    if (kind == Kind::leftmost) return 0;
    if (kind == Kind::rightmost) return n.count() ? n.count() - 1 : 0;
    std::size_t lo = 0, hi = n.count();
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (reached(n.key(mid), n.recnos[mid]))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }
};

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

void CdxFile::check_page(std::uint32_t page) const {
  expect(page % kPageSize == 0 && page >= kHeaderSize && static_cast<std::uint64_t>(page) + kPageSize <= end_);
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

Node& CdxFile::node_at(Tree& t, std::uint32_t page) {
  auto it = cache_.find(page);
  if (it != cache_.end()) {
    Node& n = *it->second;
    // A page that two trees of different key shape claim is a damaged file.
    expect(n.key_length == t.hdr.key_length && n.pad == t.pad);
    return n;
  }
  check_page(page);
  std::array<std::uint8_t, kPageSize> buf{};
  expect(file_->read_at(page, buf.data(), buf.size()), IndexStatus::io_error);
  ++page_reads_;
  auto node = std::make_unique<Node>();
  IndexStatus s = decode_node(buf, t.hdr.key_length, t.pad, *node);
  if (s != IndexStatus::ok) fail(s);
  node->page = page;
  Node& ref = *node;
  cache_.emplace(page, std::move(node));
  return ref;
}

void CdxFile::note_depth(Tree& t, const Node& n, std::size_t depth) {
  expect(depth <= std::min<std::uint64_t>(kDepthCap, end_ / kPageSize));
  int d = static_cast<int>(depth);
  if (n.leaf) {
    if (t.leaf_depth < 0)
      t.leaf_depth = d;
    else
      expect(t.leaf_depth == d);
  } else {
    expect(t.leaf_depth < 0 || d < t.leaf_depth);
  }
}

Node& CdxFile::child_of(Tree& t, Node& parent, std::size_t i, std::size_t depth) {
  const std::uint16_t kl = t.hdr.key_length;
  std::uint32_t page = parent.children[i];
  if (parent.kids_gen == cache_gen_ && i < parent.kids.size()) {
    Node* known = parent.kids[i];
    if (known && known->page == page && known->verified && known->count() > 0) return *known;
  } else {
    parent.kids.clear();
    parent.kids_gen = cache_gen_;
  }
  expect(page != parent.page);
  Node& c = node_at(t, page);
  if (parent.kids.size() < parent.children.size()) parent.kids.resize(parent.children.size(), nullptr);
  parent.kids[i] = &c;
  if (c.verified && c.count() > 0) return c;
  note_depth(t, c, depth);
  expect(c.count() > 0);
  // The child's entries lie within the parent's bounds: above entry i-1, at most entry i.
  std::size_t last = c.count() - 1;
  expect(compare_entries(c.key(last), c.recnos[last], parent.key(i), parent.recnos[i], kl) <= 0);
  if (i > 0) expect(compare_entries(c.key(0), c.recnos[0], parent.key(i - 1), parent.recnos[i - 1], kl) > 0);
  c.verified = true;
  return c;
}

void CdxFile::descend(Tree& t, const Probe& probe, std::vector<PathStep>& path) {
  path.clear();
  Node* n = t.root_node;
  if (t.root_gen != cache_gen_ || !n || n->page != t.hdr.root) {
    n = &node_at(t, t.hdr.root);
    t.root_node = n;
    t.root_gen = cache_gen_;
  }
  note_depth(t, *n, 0);
  for (std::size_t depth = 0;; ++depth) {
    std::size_t idx = probe.position(*n);
    if (n->leaf) {
      path.push_back({n->page, static_cast<std::uint32_t>(idx)});
      return;
    }
    if (idx >= n->count()) idx = n->count() - 1;
    path.push_back({n->page, static_cast<std::uint32_t>(idx)});
    n = &child_of(t, *n, idx, depth + 1);
  }
}

bool CdxFile::step_forward(Tree& t, std::vector<PathStep>& path) {
  const std::uint16_t kl = t.hdr.key_length;
  PathStep& leaf_step = path.back();
  Node& old_leaf = node_at(t, leaf_step.page);
  if (leaf_step.index + 1u < old_leaf.count()) {
    ++leaf_step.index;
    return true;
  }
  std::size_t level = path.size() - 1;
  while (level > 0) {
    Node& p = node_at(t, path[level - 1].page);
    if (path[level - 1].index + 1u < p.count()) break;
    --level;
  }
  if (level == 0) return false;
  ++path[level - 1].index;
  for (std::size_t l = level - 1; l + 1 < path.size(); ++l) {
    Node& p = node_at(t, path[l].page);
    Node& c = child_of(t, p, path[l].index, l + 1);
    path[l + 1] = {c.page, 0};
  }
  Node& new_leaf = node_at(t, path.back().page);
  // Neighbouring leaves point at each other, and keys keep rising: a damaged chain cannot
  // send a walk round in a circle.
  expect(old_leaf.right == new_leaf.page && new_leaf.left == old_leaf.page);
  expect(old_leaf.count() == 0 ||
         compare_entries(new_leaf.key(0), new_leaf.recnos[0], old_leaf.key(old_leaf.count() - 1),
                         old_leaf.recnos.back(), kl) > 0);
  return true;
}

bool CdxFile::step_backward(Tree& t, std::vector<PathStep>& path) {
  const std::uint16_t kl = t.hdr.key_length;
  PathStep& leaf_step = path.back();
  Node& old_leaf = node_at(t, leaf_step.page);
  if (leaf_step.index > 0) {
    leaf_step.index = std::min<std::uint32_t>(leaf_step.index, static_cast<std::uint32_t>(old_leaf.count())) - 1;
    return true;
  }
  std::size_t level = path.size() - 1;
  while (level > 0 && path[level - 1].index == 0) --level;
  if (level == 0) return false;
  --path[level - 1].index;
  for (std::size_t l = level - 1; l + 1 < path.size(); ++l) {
    Node& p = node_at(t, path[l].page);
    Node& c = child_of(t, p, path[l].index, l + 1);
    path[l + 1] = {c.page, static_cast<std::uint32_t>(c.count() - 1)};
  }
  Node& new_leaf = node_at(t, path.back().page);
  expect(old_leaf.left == new_leaf.page && new_leaf.right == old_leaf.page);
  expect(old_leaf.count() == 0 ||
         compare_entries(new_leaf.key(new_leaf.count() - 1), new_leaf.recnos.back(), old_leaf.key(0),
                         old_leaf.recnos[0], kl) < 0);
  return true;
}

void CdxFile::fill_cursor(Tree& t, Cursor& c) {
  Node& leaf = node_at(t, c.path.back().page);
  std::size_t i = c.path.back().index;
  expect(i < leaf.count());
  c.key.assign(leaf.key(i), leaf.key(i) + t.hdr.key_length);
  c.recno = leaf.recnos[i];
  stamp(t, c, Cursor::State::entry);
}

void CdxFile::stamp(const Tree& t, Cursor& c, Cursor::State state) const {
  c.state = state;
  c.tree = &t;
  c.tree_changes = t.changes;
  c.epoch = epoch_;
}

void CdxFile::settle_forward(Tree& t, Cursor& c) {
  Node& leaf = node_at(t, c.path.back().page);
  if (c.path.back().index < leaf.count() || (leaf.count() > 0 && step_forward(t, c.path)))
    fill_cursor(t, c);
  else
    stamp(t, c, Cursor::State::after_last);
}

bool CdxFile::cursor_stale(const Tree& t, const Cursor& c) const {
  return c.tree != &t || c.tree_changes != t.changes || c.epoch != epoch_;
}

template <class F>
IndexStatus CdxFile::mutate(F&& body) {
  if (read_only_) return IndexStatus::read_only;
  if (poisoned_) return IndexStatus::corrupt;
  // Pages come from the free list: a damaged list is found before anything changes.
  if (!free_list_loaded_) load_free_list();
  if (free_list_damaged_) return IndexStatus::corrupt;
  IndexStatus s = guard_index(body);
  // A change that failed half-way leaves decoded pages that must never reach the file.
  if (s != IndexStatus::ok) poisoned_ = true;
  return s;
}

IndexStatus CdxFile::first(Tree& t, Cursor& c) {
  return guard_index([&] {
    trim_cache();
    descend(t, Probe::end(Probe::Kind::leftmost), c.path);
    settle_forward(t, c);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::last(Tree& t, Cursor& c) {
  return guard_index([&] {
    trim_cache();
    descend(t, Probe::end(Probe::Kind::rightmost), c.path);
    Node& leaf = node_at(t, c.path.back().page);
    if (leaf.count() == 0)
      stamp(t, c, Cursor::State::before_first);
    else
      fill_cursor(t, c);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::seek(Tree& t, std::span<const std::uint8_t> target, std::uint32_t recno, bool after,
                          Cursor& c) {
  if (target.size() > t.hdr.key_length) return IndexStatus::bad_argument;
  return guard_index([&] {
    trim_cache();
    descend(t, Probe::search(target, recno, t.hdr.key_length, after), c.path);
    settle_forward(t, c);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::next(Tree& t, Cursor& c) {
  switch (c.state) {
    case Cursor::State::none: return IndexStatus::bad_argument;
    case Cursor::State::before_first: return first(t, c);
    case Cursor::State::after_last: return IndexStatus::ok;
    case Cursor::State::entry: break;
  }
  if (cursor_stale(t, c)) {
    std::vector<std::uint8_t> key = c.key;
    return seek(t, key, c.recno, true, c);
  }
  return guard_index([&] {
    trim_cache();
    if (step_forward(t, c.path))
      fill_cursor(t, c);
    else
      c.state = Cursor::State::after_last;
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::prev(Tree& t, Cursor& c) {
  switch (c.state) {
    case Cursor::State::none: return IndexStatus::bad_argument;
    case Cursor::State::before_first: return IndexStatus::ok;
    case Cursor::State::after_last: return last(t, c);
    case Cursor::State::entry: break;
  }
  return guard_index([&] {
    trim_cache();
    if (cursor_stale(t, c)) {
      // Back to the first entry at or after the old one; the entry before it is the answer.
      const std::vector<std::uint8_t> key = c.key;
      descend(t, Probe::search(std::span(key.data(), t.hdr.key_length), c.recno, t.hdr.key_length), c.path);
    }
    if (step_backward(t, c.path))
      fill_cursor(t, c);
    else
      stamp(t, c, Cursor::State::before_first);
    return IndexStatus::ok;
  });
}

std::uint32_t CdxFile::allocate_page() {
  if (!free_list_loaded_) load_free_list();
  expect(!free_list_damaged_);
  std::uint32_t page;
  if (!free_pages_.empty()) {
    page = free_pages_.back();
    free_pages_.pop_back();
    free_list_dirty_ = true;
  } else {
    std::uint64_t p = round_up_page(end_);
    expect(p + kPageSize <= 0xFFFFFE00u, IndexStatus::io_error);  // 32-bit page pointers
    page = static_cast<std::uint32_t>(p);
    end_ = p + kPageSize;
  }
  // A page on the free list that a tree still uses is a damaged file.
  expect(cache_.find(page) == cache_.end());
  return page;
}

void CdxFile::free_page(std::uint32_t page) {
  if (!free_list_loaded_) load_free_list();
  expect(!free_list_damaged_);
  cache_.erase(page);
  ++cache_gen_;
  free_pages_.push_back(page);
  free_list_dirty_ = true;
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
    p = get32(next);
  }
  // Pages are taken from the back: the head of the list goes first.
  free_pages_.assign(chain.rbegin(), chain.rend());
}

void CdxFile::mark_dirty(Node& n) {
  if (n.dirty) return;
  n.dirty = true;
  dirty_pages_.push_back(n.page);
}

Node& CdxFile::new_node(Tree& t, bool leaf) {
  std::uint32_t page = allocate_page();
  auto n = std::make_unique<Node>();
  n->page = page;
  n->leaf = leaf;
  n->key_length = t.hdr.key_length;
  n->pad = t.pad;
  mark_dirty(*n);
  Node& ref = *n;
  cache_[page] = std::move(n);
  return ref;
}

namespace {

std::size_t footprint(const Node& n) {
  return sizeof(Node) + 64 + n.keys.capacity() + 4 * (n.recnos.capacity() + n.children.capacity()) +
         sizeof(Node*) * n.kids.capacity();
}

}  // namespace

void CdxFile::trim_cache() {
  // Measuring walks the whole cache, so it waits for as many operations as there are pages
  // cached (at least 1024): its cost per operation stays constant, and the cache can overshoot
  // its budget by what those operations add before the next measure.
  bool over_count = cache_.size() > cache_limit_;
  if (!over_count && ++ops_since_measure_ < std::max<std::size_t>(1024, cache_.size())) return;
  ops_since_measure_ = 0;
  std::size_t bytes = 0;
  for (const auto& [page, n] : cache_) bytes += footprint(*n);
  if (!over_count && bytes <= cache_budget_) return;
  ++cache_gen_;  // pages leave the cache below
  if (poisoned_) {
    cache_.clear();
    return;
  }
  // Down to half of either bound, leaves first.
  const std::size_t target_bytes = cache_budget_ / 2, target_count = cache_limit_ / 2;
  for (auto it = cache_.begin(); it != cache_.end() && (bytes > target_bytes || cache_.size() > target_count);) {
    if (it->second->leaf) {
      if (it->second->dirty) write_node(*it->second);
      bytes -= footprint(*it->second);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  if (bytes > target_bytes || cache_.size() > target_count) {
    for (auto& [page, n] : cache_)
      if (n->dirty) write_node(*n);
    cache_.clear();
  }
}

void CdxFile::write_node(const Node& n) {
  std::array<std::uint8_t, kPageSize> buf{};
  expect(encode_node(n, buf));
  expect(file_->write_at(n.page, buf.data(), buf.size()), IndexStatus::io_error);
  const_cast<Node&>(n).dirty = false;
}

void CdxFile::write_header(const Tree& t) {
  std::array<std::uint8_t, kHeaderSize> buf{};
  encode_tag_header(t.hdr, buf);
  expect(file_->write_at(t.header, buf.data(), buf.size()), IndexStatus::io_error);
}

void CdxFile::leaf_insert_at(Node& n, std::size_t i, const std::uint8_t* key, std::uint32_t recno) {
  const std::uint16_t kl = n.key_length;
  const std::uint8_t* prev = i ? n.key(i - 1) : nullptr;
  std::uint32_t delta = stored_length(prev, key, kl, n.pad);
  std::uint32_t next_old = 0, next_new = 0;
  if (i < n.count()) {
    next_old = stored_length(prev, n.key(i), kl, n.pad);
    next_new = stored_length(key, n.key(i), kl, n.pad);
  }
  n.keys.insert(n.keys.begin() + static_cast<std::ptrdiff_t>(i * kl), key, key + kl);
  n.recnos.insert(n.recnos.begin() + static_cast<std::ptrdiff_t>(i), recno);
  n.stored_bytes = n.stored_bytes + delta + next_new - next_old;
  n.max_recno = std::max(n.max_recno, recno);
  mark_dirty(n);
}

void CdxFile::leaf_erase_at(Node& n, std::size_t i) {
  const std::uint16_t kl = n.key_length;
  const std::uint8_t* prev = i ? n.key(i - 1) : nullptr;
  std::uint32_t gone = stored_length(prev, n.key(i), kl, n.pad);
  std::uint32_t next_old = 0, next_new = 0;
  if (i + 1 < n.count()) {
    next_old = stored_length(n.key(i), n.key(i + 1), kl, n.pad);
    next_new = stored_length(prev, n.key(i + 1), kl, n.pad);
  }
  auto kb = n.keys.begin() + static_cast<std::ptrdiff_t>(i * kl);
  n.keys.erase(kb, kb + kl);
  n.recnos.erase(n.recnos.begin() + static_cast<std::ptrdiff_t>(i));
  n.stored_bytes = n.stored_bytes - gone - next_old + next_new;
  mark_dirty(n);
}

void CdxFile::link_after(Tree& t, Node& left, Node& added) {
  added.left = left.page;
  added.right = left.right;
  if (left.right != kNoPage) {
    Node& r = node_at(t, left.right);
    r.left = added.page;
    mark_dirty(r);
  }
  left.right = added.page;
  mark_dirty(left);
  mark_dirty(added);
}

void CdxFile::split(Tree& t, std::vector<PathStep>& path, std::size_t level, bool appending) {
  Node* n = &node_at(t, path[level].page);
  auto ranges = n->leaf ? partition_leaf(*n, appending)
                        : partition_interior(n->count(), interior_capacity(t.hdr.key_length), appending);
  if (ranges.size() == 1) {
    fix_max(t, path, level);
    return;
  }
  // The first range stays on the node's page; the others move to new pages after it.
  std::vector<Node*> parts{n};
  for (std::size_t r = 1; r < ranges.size(); ++r) {
    Node& m = new_node(t, n->leaf);
    copy_range(*n, ranges[r].first, ranges[r].second, m);
    if (m.leaf) measure_leaf(m);
    link_after(t, *parts.back(), m);
    parts.push_back(&m);
  }
  {
    Node tmp;
    tmp.key_length = n->key_length;
    tmp.leaf = n->leaf;
    copy_range(*n, ranges[0].first, ranges[0].second, tmp);
    n->keys.swap(tmp.keys);
    n->recnos.swap(tmp.recnos);
    n->children.swap(tmp.children);
    if (n->leaf) measure_leaf(*n);
    mark_dirty(*n);
  }
  auto last_of = [](const Node& x) { return x.key(x.count() - 1); };
  if (level == 0) {
    Node& root = new_node(t, false);
    root.root = true;
    n->root = false;
    for (Node* part : parts) insert_interior_entry(root, root.count(), last_of(*part), part->recnos.back(), part->page);
    t.hdr.root = root.page;
    t.header_dirty = true;
    t.leaf_depth = -1;
    return;
  }
  Node& parent = node_at(t, path[level - 1].page);
  std::size_t pi = path[level - 1].index;
  set_entry(parent, pi, last_of(*n), n->recnos.back());
  for (std::size_t r = 1; r < parts.size(); ++r)
    insert_interior_entry(parent, pi + r, last_of(*parts[r]), parts[r]->recnos.back(), parts[r]->page);
  mark_dirty(parent);
  if (parent.count() > interior_capacity(t.hdr.key_length))
    split(t, path, level - 1, appending && pi + parts.size() == parent.count());
  else
    fix_max(t, path, level - 1);
}

void CdxFile::fix_max(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::uint16_t kl = t.hdr.key_length;
  for (std::size_t l = level; l > 0; --l) {
    Node& n = node_at(t, path[l].page);
    Node& p = node_at(t, path[l - 1].page);
    std::size_t pi = path[l - 1].index;
    if (n.count() == 0 || pi >= p.count()) return;
    const std::uint8_t* last = n.key(n.count() - 1);
    if (std::memcmp(p.key(pi), last, kl) == 0 && p.recnos[pi] == n.recnos.back()) return;
    set_entry(p, pi, last, n.recnos.back());
    mark_dirty(p);
    if (pi + 1 != p.count()) return;
  }
}

void CdxFile::remove_node(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  Node& n = node_at(t, path[level].page);
  std::uint32_t left = n.left, right = n.right, page = n.page;
  if (left != kNoPage) {
    Node& l = node_at(t, left);
    l.right = right;
    mark_dirty(l);
  }
  if (right != kNoPage) {
    Node& r = node_at(t, right);
    r.left = left;
    mark_dirty(r);
  }
  free_page(page);
  Node& p = node_at(t, path[level - 1].page);
  std::size_t pi = path[level - 1].index;
  erase_interior_entry(p, pi);
  mark_dirty(p);
  if (p.count() == 0) {
    if (level - 1 == 0) {
      // The last entry of the tag went: the root becomes an empty leaf.
      p.leaf = true;
      p.children.clear();
      p.stored_bytes = 0;
      p.max_recno = 0;
      p.left = p.right = kNoPage;
      t.leaf_depth = -1;
    } else {
      remove_node(t, path, level - 1);
    }
  } else {
    if (pi == p.count()) fix_max(t, path, level - 1);
    if (level - 1 > 0) merge_interior(t, path, level - 1);
  }
}

// Moves every entry of b (the right neighbour of a, entries ai and ai + 1 of their parent p) into
// a, takes b out of the sibling chain and the parent, and frees its page. The parent lost an
// entry: it may want merging in turn.
void CdxFile::absorb_right(Tree& t, std::vector<PathStep>& path, std::size_t level, Node& p, std::size_t ai,
                           Node& a, Node& b) {
  a.keys.insert(a.keys.end(), b.keys.begin(), b.keys.end());
  a.recnos.insert(a.recnos.end(), b.recnos.begin(), b.recnos.end());
  a.children.insert(a.children.end(), b.children.begin(), b.children.end());
  a.right = b.right;
  mark_dirty(a);
  if (b.right != kNoPage) {
    Node& r = node_at(t, b.right);
    r.left = a.page;
    mark_dirty(r);
  }
  set_entry(p, ai, p.key(ai + 1), p.recnos[ai + 1]);
  erase_interior_entry(p, ai + 1);
  mark_dirty(p);
  free_page(b.page);
  if (level - 1 > 0) merge_interior(t, path, level - 1);
}

void CdxFile::merge_interior(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::size_t capacity = interior_capacity(t.hdr.key_length);
  Node& n = node_at(t, path[level].page);
  if (n.leaf || n.count() == 0 || n.count() * 2 > capacity) return;
  Node& p = node_at(t, path[level - 1].page);
  const std::size_t pi = path[level - 1].index;
  if (p.count() < 2) return;
  // The node and its right neighbour, or its left neighbour and the node when it is the last.
  const std::size_t ai = pi + 1 < p.count() ? pi : pi - 1;
  Node& a = child_of(t, p, ai, level);
  Node& b = child_of(t, p, ai + 1, level);
  if (a.leaf || b.leaf || a.right != b.page || b.left != a.page || a.count() + b.count() > capacity) return;
  absorb_right(t, path, level, p, ai, a, b);
}

void CdxFile::merge_leaves(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::uint16_t kl = t.hdr.key_length;
  Node& n = node_at(t, path[level].page);
  std::size_t used = n.count() * leaf_entry_bytes(n.max_recno, kl) + n.stored_bytes;
  if (n.count() == 0 || used >= kLeafSpace / 4) return;
  Node& p = node_at(t, path[level - 1].page);
  const std::size_t pi = path[level - 1].index;
  if (p.count() < 2) return;
  // The node and its right neighbour, or its left neighbour and the node when it is the last.
  const std::size_t ai = pi + 1 < p.count() ? pi : pi - 1;
  Node& a = child_of(t, p, ai, level);
  Node& b = child_of(t, p, ai + 1, level);
  if (a.right != b.page || b.left != a.page || !a.leaf || !b.leaf || a.count() == 0 || b.count() == 0) return;
  std::uint32_t stored = a.stored_bytes + b.stored_bytes - stored_length(nullptr, b.key(0), kl, t.pad) +
                         stored_length(a.key(a.count() - 1), b.key(0), kl, t.pad);
  std::uint32_t max_recno = std::max(a.max_recno, b.max_recno);
  if (!leaf_fits(a.count() + b.count(), stored, max_recno, kl)) return;
  a.stored_bytes = stored;
  a.max_recno = max_recno;
  absorb_right(t, path, level, p, ai, a, b);
}

void CdxFile::collapse_root(Tree& t) {
  for (;;) {
    Node& r = node_at(t, t.hdr.root);
    if (r.leaf || r.count() != 1) return;
    std::uint32_t child = r.children[0];
    std::uint32_t old = r.page;
    Node& c = node_at(t, child);
    c.root = true;
    c.left = c.right = kNoPage;
    mark_dirty(c);
    free_page(old);
    t.hdr.root = child;
    t.header_dirty = true;
    t.leaf_depth = -1;
  }
}

IndexStatus CdxFile::insert(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& added) {
  added = false;
  if (read_only_) return IndexStatus::read_only;
  if (key.size() != t.hdr.key_length || recno == 0) return IndexStatus::bad_argument;
  return mutate([&] {
    trim_cache();
    std::vector<PathStep> path;
    descend(t, Probe::search(key, recno, t.hdr.key_length), path);
    Node& leaf = node_at(t, path.back().page);
    std::size_t idx = path.back().index;
    if (idx < leaf.count() && leaf.recnos[idx] == recno && std::memcmp(leaf.key(idx), key.data(), key.size()) == 0)
      return IndexStatus::ok;
    bool at_end = idx == leaf.count();
    leaf_insert_at(leaf, idx, key.data(), recno);
    modified(t);
    added = true;
    std::size_t level = path.size() - 1;
    if (!leaf_fits(leaf.count(), leaf.stored_bytes, leaf.max_recno, t.hdr.key_length))
      split(t, path, level, at_end && leaf.right == kNoPage);
    else if (at_end)
      fix_max(t, path, level);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::erase(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& removed) {
  removed = false;
  if (read_only_) return IndexStatus::read_only;
  if (key.size() != t.hdr.key_length) return IndexStatus::bad_argument;
  return mutate([&] {
    trim_cache();
    std::vector<PathStep> path;
    descend(t, Probe::search(key, recno, t.hdr.key_length), path);
    {
      Node& leaf = node_at(t, path.back().page);
      // Other writers may leave a parent key above its child's last: look one leaf on.
      if (path.back().index >= leaf.count() && !(leaf.count() > 0 && step_forward(t, path))) return IndexStatus::ok;
    }
    Node& leaf = node_at(t, path.back().page);
    std::size_t idx = path.back().index;
    if (leaf.recnos[idx] != recno || std::memcmp(leaf.key(idx), key.data(), key.size()) != 0) return IndexStatus::ok;
    bool was_last = idx + 1 == leaf.count();
    leaf_erase_at(leaf, idx);
    modified(t);
    removed = true;
    std::size_t level = path.size() - 1;
    if (level > 0) {
      if (leaf.count() == 0) {
        remove_node(t, path, level);
      } else {
        if (was_last) fix_max(t, path, level);
        merge_leaves(t, path, level);
      }
    }
    collapse_root(t);
    return IndexStatus::ok;
  });
}

void CdxFile::free_tree_pages(Tree& t) {
  // Collect first, free after: if the old tree is damaged its pages are left where they are
  // rather than put on the free list while something may still point at them.
  std::vector<std::uint32_t> pages;
  try {
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{t.hdr.root, 0}};
    while (!stack.empty()) {
      auto [page, depth] = stack.back();
      stack.pop_back();
      expect(depth <= std::min<std::uint64_t>(kDepthCap, end_ / kPageSize) && seen.insert(page).second);
      Node& n = node_at(t, page);
      pages.push_back(page);
      if (!n.leaf)
        for (std::uint32_t c : n.children) stack.push_back({c, depth + 1});
    }
  } catch (const IndexFailure&) {
    pages.clear();
  }
  for (std::uint32_t p : pages) free_page(p);
}

IndexStatus CdxFile::clear(Tree& t) {
  if (read_only_) return IndexStatus::read_only;
  return mutate([&] {
    trim_cache();
    free_tree_pages(t);
    Node& root = new_node(t, true);
    root.root = true;
    t.hdr.root = root.page;
    t.header_dirty = true;
    t.leaf_depth = -1;
    modified(t);
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::build(Tree& t, const SortedEntries& e) {
  if (read_only_) return IndexStatus::read_only;
  const std::uint16_t kl = t.hdr.key_length;
  const std::size_t count = e.recnos.size();
  if (e.keys.size() != count * kl) return IndexStatus::bad_argument;
  for (std::size_t i = 0; i < count; ++i) {
    if (e.recnos[i] == 0) return IndexStatus::bad_argument;
    if (i && compare_entries(&e.keys[(i - 1) * kl], e.recnos[i - 1], &e.keys[i * kl], e.recnos[i], kl) >= 0)
      return IndexStatus::bad_argument;
  }
  return mutate([&] {
    trim_cache();
    free_tree_pages(t);
    modified(t);
    t.leaf_depth = -1;
    t.header_dirty = true;
    if (count == 0) {
      Node& root = new_node(t, true);
      root.root = true;
      t.hdr.root = root.page;
      return IndexStatus::ok;
    }
    // Pages are encoded into one buffer per run of consecutive page numbers, then written.
    std::map<std::uint32_t, std::array<std::uint8_t, kPageSize>> pages;
    auto flush_pages = [&] {
      auto it = pages.begin();
      std::vector<std::uint8_t> run;
      while (it != pages.end()) {
        std::uint32_t start = it->first;
        run.clear();
        std::uint32_t expect_page = start;
        while (it != pages.end() && it->first == expect_page) {
          run.insert(run.end(), it->second.begin(), it->second.end());
          expect_page += kPageSize;
          ++it;
        }
        expect(file_->write_at(start, run.data(), run.size()), IndexStatus::io_error);
      }
      pages.clear();
    };

    struct Item {
      std::size_t entry;    // index of its greatest entry in e
      std::uint32_t page;
    };
    // Leaves: as many entries as fit, left to right.
    const std::vector<std::pair<std::size_t, std::size_t>> ranges =
        fill_leaves(count, [&](std::size_t i) { return &e.keys[i * kl]; }, e.recnos.data(), kl, t.pad);
    std::vector<std::uint32_t> level_pages(ranges.size());
    for (auto& p : level_pages) p = allocate_page();
    std::vector<Item> items;
    Node node;
    node.key_length = kl;
    node.pad = t.pad;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      auto [b, end] = ranges[i];
      node.leaf = true;
      node.root = ranges.size() == 1;
      node.page = level_pages[i];
      node.left = i ? level_pages[i - 1] : kNoPage;
      node.right = i + 1 < ranges.size() ? level_pages[i + 1] : kNoPage;
      node.keys.assign(e.keys.begin() + static_cast<std::ptrdiff_t>(b * kl),
                       e.keys.begin() + static_cast<std::ptrdiff_t>(end * kl));
      node.recnos.assign(e.recnos.begin() + static_cast<std::ptrdiff_t>(b),
                         e.recnos.begin() + static_cast<std::ptrdiff_t>(end));
      expect(encode_node(node, pages[node.page]));
      items.push_back({end - 1, node.page});
      if (pages.size() >= 256) flush_pages();
    }
    // Interior levels until one node holds them all.
    const std::size_t capacity = interior_capacity(kl);
    while (items.size() > 1) {
      std::size_t parents = (items.size() + capacity - 1) / capacity;
      std::vector<std::uint32_t> up_pages(parents);
      for (auto& p : up_pages) p = allocate_page();
      std::vector<Item> up;
      for (std::size_t i = 0; i < parents; ++i) {
        std::size_t b = i * capacity, end = std::min(items.size(), b + capacity);
        node.leaf = false;
        node.root = parents == 1;
        node.page = up_pages[i];
        node.left = i ? up_pages[i - 1] : kNoPage;
        node.right = i + 1 < parents ? up_pages[i + 1] : kNoPage;
        node.keys.clear();
        node.recnos.clear();
        node.children.clear();
        for (std::size_t j = b; j < end; ++j) {
          const std::uint8_t* k = &e.keys[items[j].entry * kl];
          node.keys.insert(node.keys.end(), k, k + kl);
          node.recnos.push_back(e.recnos[items[j].entry]);
          node.children.push_back(items[j].page);
        }
        expect(encode_node(node, pages[node.page]));
        up.push_back({items[end - 1].entry, node.page});
        if (pages.size() >= 256) flush_pages();
      }
      items.swap(up);
    }
    flush_pages();
    t.hdr.root = items[0].page;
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

IndexStatus CdxFile::verify(Tree& t, std::uint64_t& entries) {
  entries = 0;
  Cursor c;
  IndexStatus s = first(t, c);
  while (s == IndexStatus::ok && c.on_entry()) {
    ++entries;
    s = next(t, c);
  }
  return s;
}

IndexStatus CdxFile::flush(bool sync) {
  if (read_only_ || !file_) return IndexStatus::ok;
  if (poisoned_) return IndexStatus::corrupt;
  return guard_index([&] {
    bool any = file_header_dirty_ || free_list_dirty_;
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
    for (Node* n : dirty) write_node(*n);
    any = any || !dirty.empty();
    Tree& ht = compound_ ? directory_ : *trees_.at(0);
    for (auto& [header, t] : trees_) {
      if (t->header_dirty && t.get() != &ht) {
        write_header(*t);
        t->header_dirty = false;
        any = true;
      }
    }
    if (ht.header_dirty) any = true;
    if (free_list_dirty_) {
      // The list is written head first: the page taken next is the head.
      std::array<std::uint8_t, kPageSize> buf{};
      for (std::size_t i = free_pages_.size(); i-- > 0;) {
        std::fill(buf.begin(), buf.end(), std::uint8_t{0});
        put32(buf.data(), i ? free_pages_[i - 1] : 0);
        expect(file_->write_at(free_pages_[i], buf.data(), buf.size()), IndexStatus::io_error);
      }
      ht.hdr.free_list = free_pages_.empty() ? 0 : free_pages_.back();
      free_list_dirty_ = false;
    }
    if (any) {
      ++ht.hdr.counter;
      write_header(ht);
      ht.header_dirty = false;
      file_header_dirty_ = false;
      if (sync) expect(file_->sync(), IndexStatus::io_error);
    }
    return IndexStatus::ok;
  });
}

IndexStatus CdxFile::refresh(bool force) {
  std::map<std::uint32_t, std::unique_ptr<Tree>> old;
  IndexStatus status = guard_index([&] {
    std::uint8_t head[kHdrCounter + 4];
    expect(file_->read_at(0, head, sizeof head), IndexStatus::io_error);
    if (!force && !poisoned_ && get32be(head + kHdrCounter) == counter()) return IndexStatus::ok;
    poisoned_ = false;
    // Another writer changed the file: forget what we had decoded and read it again.
    cache_.clear();
    ++cache_gen_;
    dirty_pages_.clear();
    free_pages_.clear();
    free_list_loaded_ = free_list_damaged_ = free_list_dirty_ = file_header_dirty_ = false;
    ++epoch_;
    old.swap(trees_);
    IndexStatus s = load();
    if (s != IndexStatus::ok) return s;
    // Keep the Tree objects callers hold; reload their headers in place.
    for (auto& entry : old) {
      const std::uint32_t header = entry.first;
      std::unique_ptr<Tree>& t = entry.second;
      bool listed = std::any_of(tags_.begin(), tags_.end(), [&](const TagRef& r) { return r.header == header; });
      if (!listed) continue;
      std::array<std::uint8_t, kHeaderSize> buf{};
      expect(file_->read_at(header, buf.data(), buf.size()), IndexStatus::io_error);
      TagHeader h;
      s = decode_tag_header(buf, h);
      if (s != IndexStatus::ok) return s;
      t->hdr = h;
      t->header_dirty = false;
      t->leaf_depth = -1;
      ++t->changes;
      trees_[header] = std::move(t);
    }
    return IndexStatus::ok;
  });
  if (status != IndexStatus::ok) {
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

bool CdxFile::changed() const {
  if (file_header_dirty_ || free_list_dirty_ || directory_.header_dirty) return true;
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
