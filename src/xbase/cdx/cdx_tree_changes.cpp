// Changes to CdxFile's B-trees: an entry inserted or erased, nodes split, merged and removed,
// a root grown or collapsed, a tree emptied. The byte layout is described in cdx_format.hpp;
// this file works on decoded nodes.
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
#include "xbase/cdx/cdx_file_internal.hpp"

#include <unordered_set>

namespace tessel::xb::cdx {
namespace {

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
  return fill_leaves(
      count, [&](std::size_t i) { return n.key(i); }, n.recnos.data(), kl, n.pad);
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

Status CdxFile::link_after(Tree& t, Node& left, Node& added) {
  added.left = left.page;
  added.right = left.right;
  if (left.right != kNoPage) {
    Node* r = nullptr;
    XB_TRY(node_at(t, left.right, r));
    r->left = added.page;
    mark_dirty(*r);
  }
  left.right = added.page;
  mark_dirty(left);
  mark_dirty(added);
  return {};
}

Status CdxFile::split(Tree& t, std::vector<PathStep>& path, std::size_t level, bool appending) {
  Node* n = nullptr;
  XB_TRY(node_at(t, path[level].page, n));
  auto ranges = n->leaf ? partition_leaf(*n, appending)
                        : partition_interior(n->count(), interior_capacity(t.hdr.key_length), appending);
  if (ranges.size() == 1) return fix_max(t, path, level);
  // The first range stays on the node's page; the others move to new pages after it.
  std::vector<Node*> parts{n};
  for (std::size_t r = 1; r < ranges.size(); ++r) {
    Node* m = nullptr;
    XB_TRY(new_node(t, n->leaf, m));
    copy_range(*n, ranges[r].first, ranges[r].second, *m);
    if (m->leaf) measure_leaf(*m);
    XB_TRY(link_after(t, *parts.back(), *m));
    parts.push_back(m);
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
    Node* root = nullptr;
    XB_TRY(new_node(t, false, root));
    root->root = true;
    n->root = false;
    for (Node* part : parts)
      insert_interior_entry(*root, root->count(), last_of(*part), part->recnos.back(), part->page);
    t.hdr.root = root->page;
    t.header_dirty = true;
    t.leaf_depth = -1;
    return {};
  }
  Node* parent = nullptr;
  XB_TRY(node_at(t, path[level - 1].page, parent));
  std::size_t pi = path[level - 1].index;
  set_entry(*parent, pi, last_of(*n), n->recnos.back());
  for (std::size_t r = 1; r < parts.size(); ++r)
    insert_interior_entry(*parent, pi + r, last_of(*parts[r]), parts[r]->recnos.back(), parts[r]->page);
  mark_dirty(*parent);
  if (parent->count() > interior_capacity(t.hdr.key_length))
    return split(t, path, level - 1, appending && pi + parts.size() == parent->count());
  return fix_max(t, path, level - 1);
}

Status CdxFile::fix_max(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::uint16_t kl = t.hdr.key_length;
  for (std::size_t l = level; l > 0; --l) {
    Node* n = nullptr;
    Node* p = nullptr;
    XB_TRY(node_at(t, path[l].page, n));
    XB_TRY(node_at(t, path[l - 1].page, p));
    std::size_t pi = path[l - 1].index;
    if (n->count() == 0 || pi >= p->count()) return {};
    const std::uint8_t* last = n->key(n->count() - 1);
    if (std::memcmp(p->key(pi), last, kl) == 0 && p->recnos[pi] == n->recnos.back()) return {};
    set_entry(*p, pi, last, n->recnos.back());
    mark_dirty(*p);
    if (pi + 1 != p->count()) return {};
  }
  return {};
}

Status CdxFile::remove_node(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  Node* n = nullptr;
  XB_TRY(node_at(t, path[level].page, n));
  std::uint32_t left = n->left, right = n->right, page = n->page;
  if (left != kNoPage) {
    Node* l = nullptr;
    XB_TRY(node_at(t, left, l));
    l->right = right;
    mark_dirty(*l);
  }
  if (right != kNoPage) {
    Node* r = nullptr;
    XB_TRY(node_at(t, right, r));
    r->left = left;
    mark_dirty(*r);
  }
  XB_TRY(free_page(page));
  Node* p = nullptr;
  XB_TRY(node_at(t, path[level - 1].page, p));
  std::size_t pi = path[level - 1].index;
  erase_interior_entry(*p, pi);
  mark_dirty(*p);
  if (p->count() == 0) {
    if (level - 1 > 0) return remove_node(t, path, level - 1);
    // The last entry of the tag went: the root becomes an empty leaf.
    p->leaf = true;
    p->children.clear();
    p->stored_bytes = 0;
    p->max_recno = 0;
    p->left = p->right = kNoPage;
    t.leaf_depth = -1;
    return {};
  }
  if (pi == p->count()) XB_TRY(fix_max(t, path, level - 1));
  if (level - 1 > 0) return merge_interior(t, path, level - 1);
  return {};
}

// Moves every entry of b (the right neighbour of a, entries ai and ai + 1 of their parent p) into
// a, takes b out of the sibling chain and the parent, and frees its page. The parent lost an
// entry: it may want merging in turn.
Status CdxFile::absorb_right(Tree& t, std::vector<PathStep>& path, std::size_t level, Node& p, std::size_t ai, Node& a,
                             Node& b) {
  a.keys.insert(a.keys.end(), b.keys.begin(), b.keys.end());
  a.recnos.insert(a.recnos.end(), b.recnos.begin(), b.recnos.end());
  a.children.insert(a.children.end(), b.children.begin(), b.children.end());
  a.right = b.right;
  mark_dirty(a);
  if (b.right != kNoPage) {
    Node* r = nullptr;
    XB_TRY(node_at(t, b.right, r));
    r->left = a.page;
    mark_dirty(*r);
  }
  set_entry(p, ai, p.key(ai + 1), p.recnos[ai + 1]);
  erase_interior_entry(p, ai + 1);
  mark_dirty(p);
  XB_TRY(free_page(b.page));
  if (level - 1 > 0) return merge_interior(t, path, level - 1);
  return {};
}

Status CdxFile::merge_pair(Tree& t, const std::vector<PathStep>& path, std::size_t level, Node*& p, std::size_t& ai,
                           Node*& a, Node*& b) {
  a = b = nullptr;
  XB_TRY(node_at(t, path[level - 1].page, p));
  const std::size_t pi = path[level - 1].index;
  if (p->count() < 2) return {};
  // The node and its right neighbour, or its left neighbour and the node when it is the last.
  ai = pi + 1 < p->count() ? pi : pi - 1;
  XB_TRY(child_of(t, *p, ai, level, a));
  return child_of(t, *p, ai + 1, level, b);
}

Status CdxFile::merge_interior(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::size_t capacity = interior_capacity(t.hdr.key_length);
  Node* n = nullptr;
  XB_TRY(node_at(t, path[level].page, n));
  if (n->leaf || n->count() == 0 || n->count() * 2 > capacity) return {};
  Node* p = nullptr;
  std::size_t ai = 0;
  Node* a = nullptr;
  Node* b = nullptr;
  XB_TRY(merge_pair(t, path, level, p, ai, a, b));
  if (!a) return {};
  if (a->leaf || b->leaf || a->right != b->page || b->left != a->page || a->count() + b->count() > capacity) return {};
  return absorb_right(t, path, level, *p, ai, *a, *b);
}

Status CdxFile::merge_leaves(Tree& t, std::vector<PathStep>& path, std::size_t level) {
  const std::uint16_t kl = t.hdr.key_length;
  Node* n = nullptr;
  XB_TRY(node_at(t, path[level].page, n));
  std::size_t used = n->count() * leaf_entry_bytes(n->max_recno, kl) + n->stored_bytes;
  if (n->count() == 0 || used >= kLeafSpace / 4) return {};
  Node* p = nullptr;
  std::size_t ai = 0;
  Node* a = nullptr;
  Node* b = nullptr;
  XB_TRY(merge_pair(t, path, level, p, ai, a, b));
  if (!a) return {};
  if (a->right != b->page || b->left != a->page || !a->leaf || !b->leaf || a->count() == 0 || b->count() == 0)
    return {};
  std::uint32_t stored = a->stored_bytes + b->stored_bytes - stored_length(nullptr, b->key(0), kl, t.pad) +
                         stored_length(a->key(a->count() - 1), b->key(0), kl, t.pad);
  std::uint32_t max_recno = std::max(a->max_recno, b->max_recno);
  if (!leaf_fits(a->count() + b->count(), stored, max_recno, kl)) return {};
  a->stored_bytes = stored;
  a->max_recno = max_recno;
  return absorb_right(t, path, level, *p, ai, *a, *b);
}

Status CdxFile::collapse_root(Tree& t) {
  for (;;) {
    Node* r = nullptr;
    XB_TRY(node_at(t, t.hdr.root, r));
    if (r->leaf || r->count() != 1) return {};
    std::uint32_t child = r->children[0];
    std::uint32_t old = r->page;
    Node* c = nullptr;
    XB_TRY(node_at(t, child, c));
    c->root = true;
    c->left = c->right = kNoPage;
    mark_dirty(*c);
    XB_TRY(free_page(old));
    t.hdr.root = child;
    t.header_dirty = true;
    t.leaf_depth = -1;
  }
}

Status CdxFile::insert(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& added) {
  added = false;
  if (read_only_) return Code::kTagUnusable;
  if (key.size() != t.hdr.key_length || recno == 0) return Code::kBadArgument;
  XB_TRY(file_later(t));
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    std::vector<PathStep> path;
    Node* leaf = nullptr;
    XB_TRY(descend(t, Probe::search(key, recno, t.hdr.key_length), path, &leaf));
    std::size_t idx = path.back().index;
    if (idx < leaf->count() && leaf->recnos[idx] == recno && std::memcmp(leaf->key(idx), key.data(), key.size()) == 0)
      return {};
    bool at_end = idx == leaf->count();
    leaf_insert_at(*leaf, idx, key.data(), recno);
    modified(t);
    added = true;
    std::size_t level = path.size() - 1;
    if (!leaf_fits(leaf->count(), leaf->stored_bytes, leaf->max_recno, t.hdr.key_length))
      return split(t, path, level, at_end && leaf->right == kNoPage);
    if (at_end) return fix_max(t, path, level);
    return {};
  });
}

Status CdxFile::insert_later(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno) {
  if (read_only_) return Code::kTagUnusable;
  if (key.size() != t.hdr.key_length || recno == 0) return Code::kBadArgument;
  if (poisoned_) return Code::kIndexCorrupt;
  t.later_keys.insert(t.later_keys.end(), key.begin(), key.end());
  t.later_recnos.push_back(recno);
  ++later_entries_;
  later_bytes_ += key.size() + sizeof(std::uint32_t);
  return {};
}

void CdxFile::take_later(Tree& t, std::vector<std::uint8_t>& keys, std::vector<std::uint32_t>& recnos) {
  keys.clear();
  recnos.clear();
  keys.swap(t.later_keys);
  recnos.swap(t.later_recnos);
  later_entries_ -= recnos.size();
  later_bytes_ -= keys.size() + recnos.size() * sizeof(std::uint32_t);
}

void CdxFile::drop_later(Tree& t) {
  std::vector<std::uint8_t> keys;
  std::vector<std::uint32_t> recnos;
  take_later(t, keys, recnos);
}

void CdxFile::drop_later() {
  if (later_entries_ == 0) return;
  for (auto& [header, t] : trees_) drop_later(*t);
}

Status CdxFile::file_all_later() {
  if (later_entries_ == 0) return {};
  for (auto& [header, t] : trees_) XB_TRY(file_later(*t));
  return {};
}

// The waiting entries in key order, each filed where the last one was while it still belongs
// there: at every level of the path, the entry the path takes still bounds the key from above,
// so a descent would take the same path. A split or a new greatest key in a leaf moves the
// bounds: the next entry descends afresh.
Status CdxFile::file_later_entries(Tree& t) {
  std::vector<std::uint8_t> keys;
  std::vector<std::uint32_t> recnos;
  take_later(t, keys, recnos);
  const std::uint16_t kl = t.hdr.key_length;
  auto key_of = [&](std::uint32_t i) { return keys.data() + std::size_t{i} * kl; };
  // Sorted by their first sixteen bytes as two numbers, then the rest of the key, then the record.
  struct Order {
    std::uint64_t head[2];
    std::uint32_t index;
  };
  std::vector<Order> order(recnos.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    std::uint8_t b[16] = {};
    std::memcpy(b, key_of(i), std::min<std::size_t>(16, kl));
    order[i] = {{get_be64(b), get_be64(b + 8)}, i};
  }
  std::sort(order.begin(), order.end(), [&](const Order& a, const Order& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (kl > 16)
      if (int c = std::memcmp(key_of(a.index) + 16, key_of(b.index) + 16, kl - 16u); c != 0) return c < 0;
    return recnos[a.index] < recnos[b.index];
  });
  return mutate([&]() -> Status {
    // The cache is brought within its bounds once, before the first descent: pointers into it
    // (path, leaf) stay good through the run, and it may pass its bounds by what the run adds.
    XB_TRY(trim_cache());
    std::vector<PathStep> path;
    std::vector<Node*> nodes;
    Node* leaf = nullptr;
    bool placed = false;  // path, nodes and leaf are where the last entry went
    for (const Order& o : order) {
      const std::uint8_t* key = key_of(o.index);
      const std::uint32_t recno = recnos[o.index];
      for (std::size_t l = 0; placed && l + 1 < path.size(); ++l) {
        const Node& p = *nodes[l];
        const std::size_t i = path[l].index;
        if (compare_entries(key, recno, p.key(i), p.recnos[i], kl) > 0) placed = false;
      }
      std::size_t idx = 0;
      if (placed) {
        // Past the last one filed: the first entry of the leaf at or past this one.
        std::size_t lo = path.back().index, hi = leaf->count();
        while (lo < hi) {
          const std::size_t mid = (lo + hi) / 2;
          if (compare_entries(leaf->key(mid), leaf->recnos[mid], key, recno, kl) >= 0)
            hi = mid;
          else
            lo = mid + 1;
        }
        idx = lo;
      } else {
        XB_TRY(descend(t, Probe::search(std::span(key, kl), recno, kl), path, &leaf, &nodes));
        idx = path.back().index;
      }
      path.back().index = static_cast<std::uint32_t>(idx);
      placed = true;
      if (idx < leaf->count() && leaf->recnos[idx] == recno && std::memcmp(leaf->key(idx), key, kl) == 0) continue;
      const bool at_end = idx == leaf->count();
      leaf_insert_at(*leaf, idx, key, recno);
      modified(t);
      const std::size_t level = path.size() - 1;
      if (!leaf_fits(leaf->count(), leaf->stored_bytes, leaf->max_recno, kl)) {
        placed = false;
        XB_TRY(split(t, path, level, at_end && leaf->right == kNoPage));
      } else if (at_end) {
        placed = false;
        XB_TRY(fix_max(t, path, level));
      }
    }
    return Status();
  });
}

Status CdxFile::erase(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& removed) {
  removed = false;
  if (read_only_) return Code::kTagUnusable;
  if (key.size() != t.hdr.key_length) return Code::kBadArgument;
  XB_TRY(file_later(t));
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    std::vector<PathStep> path;
    Node* leaf = nullptr;
    XB_TRY(descend(t, Probe::search(key, recno, t.hdr.key_length), path, &leaf));
    if (path.back().index >= leaf->count()) {
      // Other writers may leave a parent key above its child's last: look one leaf on.
      bool moved = false;
      if (leaf->count() > 0) XB_TRY(step_forward(t, path, moved));
      if (!moved) return {};
      XB_TRY(node_at(t, path.back().page, leaf));
    }
    std::size_t idx = path.back().index;
    if (leaf->recnos[idx] != recno || std::memcmp(leaf->key(idx), key.data(), key.size()) != 0) return {};
    bool was_last = idx + 1 == leaf->count();
    leaf_erase_at(*leaf, idx);
    modified(t);
    removed = true;
    std::size_t level = path.size() - 1;
    if (level > 0) {
      if (leaf->count() == 0) {
        XB_TRY(remove_node(t, path, level));
      } else {
        if (was_last) XB_TRY(fix_max(t, path, level));
        XB_TRY(merge_leaves(t, path, level));
      }
    }
    return collapse_root(t);
  });
}

Status CdxFile::free_tree_pages(Tree& t) {
  // Collect first, free after: if the old tree is damaged its pages are left where they are
  // rather than put on the free list while something may still point at them.
  std::vector<std::uint32_t> pages;
  std::unordered_set<std::uint32_t> seen;
  std::vector<std::pair<std::uint32_t, std::size_t>> stack{{t.hdr.root, 0}};
  while (!stack.empty()) {
    auto [page, depth] = stack.back();
    stack.pop_back();
    Node* n = nullptr;
    if (depth > std::min<std::uint64_t>(kDepthCap, end_ / kPageSize) || !seen.insert(page).second ||
        !node_at(t, page, n).ok()) {
      pages.clear();
      break;
    }
    pages.push_back(page);
    if (!n->leaf)
      for (std::uint32_t c : n->children) stack.push_back({c, depth + 1});
  }
  for (std::uint32_t p : pages) XB_TRY(free_page(p));
  return {};
}

Status CdxFile::clear(Tree& t) {
  if (read_only_) return Code::kTagUnusable;
  drop_later(t);
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    XB_TRY(free_tree_pages(t));
    Node* root = nullptr;
    XB_TRY(new_node(t, true, root));
    root->root = true;
    t.hdr.root = root->page;
    t.header_dirty = true;
    t.leaf_depth = -1;
    modified(t);
    return {};
  });
}

}  // namespace tessel::xb::cdx
