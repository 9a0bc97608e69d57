// CdxFile's descents and cursors: the path from the root to a leaf, each child checked once
// against its parent's bounds and the depth of the leaves; steps from leaf to leaf along the
// sibling links; first, last, seek, next and prev, and the walk that verifies a whole tree.
#include "xbase/cdx/cdx_file_internal.hpp"

namespace tessel::xb::cdx {

// Finds entries in a tag's tree and keeps a cursor on them as a path of page and slot, one step
// per level with the root first. first, last and seek turn a Probe into a path through descend;
// next and prev shift that path, and fill_from copies the entry it ends on into the cursor. The
// cursor moves call file_later before they rely on a position, and trim_cache before they fetch
// nodes, because both can invalidate what was held. cache_gen_ tells whether remembered Node
// pointers still hold; the tree's change count and epoch_ tell the same of a path.
Status CdxFile::note_depth(Tree& t, const Node& n, std::size_t depth) {
  // Each level needs a page of its own, so a path deeper than the file has pages must have met one
  // twice. A file of ten pages allows depths up to 10.
  if (depth > std::min<std::uint64_t>(kDepthCap, end_ / kPageSize)) return Code::kIndexCorrupt;
  int d = static_cast<int>(depth);
  if (n.leaf) {
    // A negative leaf_depth means not yet known: the first leaf reached sets it, and later leaves
    // must agree.
    if (t.leaf_depth < 0)
      t.leaf_depth = d;
    else if (t.leaf_depth != d)
      return Code::kIndexCorrupt;
  } else if (t.leaf_depth >= 0 && d >= t.leaf_depth) {
    // With leaves at depth 2, an interior node at depth 2 could only lead to leaves that lie too
    // deep.
    return Code::kIndexCorrupt;
  }
  return {};
}

Status CdxFile::child_of(Tree& t, Node& parent, std::size_t i, std::size_t depth, Node*& out) {
  const std::uint16_t kl = t.hdr.key_length;
  std::uint32_t page = parent.children[i];
  // The remembered child pointers count only while cache_gen_ is unchanged; after pages have left
  // the cache they may dangle, so the whole list is dropped. This shortcut saves both the page
  // lookup and the checks below.
  if (parent.kids_gen == cache_gen_ && i < parent.kids.size()) {
    Node* known = parent.kids[i];
    if (known && known->page == page && known->verified && known->count() > 0) {
      out = known;
      return {};
    }
  } else {
    parent.kids.clear();
    parent.kids_gen = cache_gen_;
  }
  if (page == parent.page) return Code::kIndexCorrupt;
  Node* c = nullptr;
  XB_TRY(node_at(t, page, c));
  if (parent.kids.size() < parent.children.size()) parent.kids.resize(parent.children.size(), nullptr);
  parent.kids[i] = c;
  // An empty node goes through the checks even if it was verified before, so that the count test
  // refuses it. Callers rely on this when they take slot 0 or count() - 1.
  if (!c->verified || c->count() == 0) {
    XB_TRY(note_depth(t, *c, depth));
    if (c->count() == 0) return Code::kIndexCorrupt;
    // The child's entries lie within the parent's bounds: above entry i-1, at most entry i.
    std::size_t last = c->count() - 1;
    // With equal keys the record number decides. Between parent entries (K, 5) and (K, 9) the
    // child may hold (K, 6) to (K, 9), but not (K, 5) or (K, 10).
    if (compare_entries(c->key(last), c->recnos[last], parent.key(i), parent.recnos[i], kl) > 0)
      return Code::kIndexCorrupt;
    if (i > 0 && compare_entries(c->key(0), c->recnos[0], parent.key(i - 1), parent.recnos[i - 1], kl) <= 0)
      return Code::kIndexCorrupt;
    c->verified = true;
  }
  out = c;
  return {};
}

// Leaves in path one step per level. The leaf's slot may equal its count, meaning past its last
// entry, so callers must settle it before reading. leaf and nodes are optional outputs.
Status CdxFile::descend(Tree& t, const Probe& probe, std::vector<PathStep>& path, Node** leaf,
                        std::vector<Node*>* nodes) {
  path.clear();
  if (nodes) nodes->clear();
  Node* n = t.root_node;
  // The page is compared as well as the generation, since the root can move to another page when
  // the tree grows or shrinks.
  if (t.root_gen != cache_gen_ || !n || n->page != t.hdr.root) {
    XB_TRY(node_at(t, t.hdr.root, n));
    t.root_node = n;
    t.root_gen = cache_gen_;
  }
  XB_TRY(note_depth(t, *n, 0));
  for (std::size_t depth = 0;; ++depth) {
    // A binary search touches a few of the node's key lines one after the other: asked for all
    // at once, their fetches from memory overlap.
    const std::uint8_t* k = n->keys.data();
    for (std::size_t at = 0; at < n->keys.size(); at += 64) __builtin_prefetch(k + at);
    std::size_t idx = probe.position(*n);
    if (nodes) nodes->push_back(n);
    if (n->leaf) {
      path.push_back({n->page, static_cast<std::uint32_t>(idx)});
      if (leaf) *leaf = n;
      return {};
    }
    // A target beyond the greatest entry still has to reach a leaf, so it follows the last child:
    // in a node of three entries, slot 3 becomes 2.
    if (idx >= n->count()) idx = n->count() - 1;
    path.push_back({n->page, static_cast<std::uint32_t>(idx)});
    XB_TRY(child_of(t, *n, idx, depth + 1, n));
  }
}

// When moved comes back false with an ok status, there was no later entry and the path is as it
// was.
Status CdxFile::step_forward(Tree& t, std::vector<PathStep>& path, bool& moved) {
  moved = false;
  const std::uint16_t kl = t.hdr.key_length;
  PathStep& leaf_step = path.back();
  Node* old_leaf = nullptr;
  XB_TRY(node_at(t, leaf_step.page, old_leaf));
  if (leaf_step.index + 1u < old_leaf->count()) {
    ++leaf_step.index;
    moved = true;
    return {};
  }
  std::size_t level = path.size() - 1;
  // Climbs to the lowest ancestor that has a slot further right. With slots 0, 2, 4 in nodes of 2,
  // 3 and 5 entries, the lower two are at their end, the root moves to 1, and the loop below
  // resets the rest: 1, 0, 0.
  while (level > 0) {
    Node* p = nullptr;
    XB_TRY(node_at(t, path[level - 1].page, p));
    if (path[level - 1].index + 1u < p->count()) break;
    --level;
  }
  if (level == 0) return {};
  ++path[level - 1].index;
  for (std::size_t l = level - 1; l + 1 < path.size(); ++l) {
    Node* p = nullptr;
    Node* c = nullptr;
    XB_TRY(node_at(t, path[l].page, p));
    XB_TRY(child_of(t, *p, path[l].index, l + 1, c));
    path[l + 1] = {c->page, 0};
  }
  Node* new_leaf = nullptr;
  XB_TRY(node_at(t, path.back().page, new_leaf));
  // Neighbouring leaves point at each other, and keys keep rising: a damaged chain cannot
  // send a walk round in a circle.
  if (old_leaf->right != new_leaf->page || new_leaf->left != old_leaf->page) return Code::kIndexCorrupt;
  if (old_leaf->count() != 0 && compare_entries(new_leaf->key(0), new_leaf->recnos[0],
                                                old_leaf->key(old_leaf->count() - 1), old_leaf->recnos.back(), kl) <= 0)
    return Code::kIndexCorrupt;
  moved = true;
  return {};
}

Status CdxFile::step_backward(Tree& t, std::vector<PathStep>& path, bool& moved) {
  moved = false;
  const std::uint16_t kl = t.hdr.key_length;
  PathStep& leaf_step = path.back();
  Node* old_leaf = nullptr;
  XB_TRY(node_at(t, leaf_step.page, old_leaf));
  if (leaf_step.index > 0) {
    // The slot may lie past the end after a fresh descent, so it is first cut to the count: slot 5
    // in a leaf of five entries becomes 4, the last one.
    leaf_step.index = std::min<std::uint32_t>(leaf_step.index, static_cast<std::uint32_t>(old_leaf->count())) - 1;
    moved = true;
    return {};
  }
  // The mirror of the forward climb: looks for the lowest ancestor with a slot to its left. The
  // descent after it takes the last slot on each level, so 1, 0, 0 goes back to the end of the
  // subtree under slot 0.
  std::size_t level = path.size() - 1;
  while (level > 0 && path[level - 1].index == 0) --level;
  if (level == 0) return {};
  --path[level - 1].index;
  for (std::size_t l = level - 1; l + 1 < path.size(); ++l) {
    Node* p = nullptr;
    Node* c = nullptr;
    XB_TRY(node_at(t, path[l].page, p));
    XB_TRY(child_of(t, *p, path[l].index, l + 1, c));
    path[l + 1] = {c->page, static_cast<std::uint32_t>(c->count() - 1)};
  }
  Node* new_leaf = nullptr;
  XB_TRY(node_at(t, path.back().page, new_leaf));
  if (old_leaf->left != new_leaf->page || new_leaf->right != old_leaf->page) return Code::kIndexCorrupt;
  if (old_leaf->count() != 0 && compare_entries(new_leaf->key(new_leaf->count() - 1), new_leaf->recnos.back(),
                                                old_leaf->key(0), old_leaf->recnos[0], kl) >= 0)
    return Code::kIndexCorrupt;
  moved = true;
  return {};
}

Status CdxFile::fill_cursor(Tree& t, Cursor& c) {
  Node* leaf = nullptr;
  XB_TRY(node_at(t, c.path.back().page, leaf));
  return fill_from(t, c, *leaf);
}

Status CdxFile::fill_from(Tree& t, Cursor& c, Node& leaf) {
  std::size_t i = c.path.back().index;
  if (i >= leaf.count()) return Code::kIndexCorrupt;
  // The key is copied, not pointed at, because next and prev search for it again once the tree has
  // changed.
  c.key.assign(leaf.key(i), leaf.key(i) + t.hdr.key_length);
  c.recno = leaf.recnos[i];
  // Zero means no neighbour within this leaf; the next leaf may still have one. Entries never
  // carry record number 0, as insert and build refuse it.
  c.recno_after = i + 1 < leaf.count() ? leaf.recnos[i + 1] : 0;
  c.recno_before = i > 0 ? leaf.recnos[i - 1] : 0;
  c.leaf = &leaf;
  c.leaf_gen = cache_gen_;
  stamp(t, c, Cursor::State::entry);
  return {};
}

// Records the three values that cursor_stale compares. A path changed without a new stamp keeps
// its old verdict.
void CdxFile::stamp(const Tree& t, Cursor& c, Cursor::State state) const {
  c.state = state;
  c.tree = &t;
  c.tree_changes = t.changes;
  c.epoch = epoch_;
}

Status CdxFile::settle_forward(Tree& t, Cursor& c, Node* leaf) {
  if (!leaf) XB_TRY(node_at(t, c.path.back().page, leaf));
  // A parent's bound may be higher than its child's last entry, so a search can end past the end
  // of a leaf although the next leaf holds the answer.
  if (c.path.back().index < leaf->count()) return fill_from(t, c, *leaf);
  bool on_entry = false;
  // Only an empty tree ends in an empty leaf, and it has nothing to step to.
  if (leaf->count() > 0) XB_TRY(step_forward(t, c.path, on_entry));
  if (on_entry) return fill_cursor(t, c);
  stamp(t, c, Cursor::State::after_last);
  return {};
}

bool CdxFile::cursor_stale(const Tree& t, const Cursor& c) const {
  return c.tree != &t || c.tree_changes != t.changes || c.epoch != epoch_;
}

Status CdxFile::first(Tree& t, Cursor& c) {
  XB_TRY(file_later(t));
  XB_TRY(trim_cache());
  Node* leaf = nullptr;
  XB_TRY(descend(t, Probe::end(Probe::Kind::leftmost), c.path, &leaf));
  return settle_forward(t, c, leaf);
}

Status CdxFile::last(Tree& t, Cursor& c) {
  XB_TRY(file_later(t));
  XB_TRY(trim_cache());
  Node* leaf = nullptr;
  XB_TRY(descend(t, Probe::end(Probe::Kind::rightmost), c.path, &leaf));
  if (leaf->count() > 0) return fill_from(t, c, *leaf);
  // In an empty tree the cursor stands before the first entry, so a later next starts again with
  // first.
  stamp(t, c, Cursor::State::before_first);
  return {};
}

// A target shorter than the tree's key is a prefix, for which recno is ignored. With after set,
// the prefix AB passes over all keys that begin with AB; without it, the first of them is found.
Status CdxFile::seek(Tree& t, std::span<const std::uint8_t> target, std::uint32_t recno, bool after, Cursor& c) {
  if (target.size() > t.hdr.key_length) return Code::kBadArgument;
  XB_TRY(file_later(t));
  XB_TRY(trim_cache());
  Node* leaf = nullptr;
  XB_TRY(descend(t, Probe::search(target, recno, t.hdr.key_length, after), c.path, &leaf));
  return settle_forward(t, c, leaf);
}

Status CdxFile::next(Tree& t, Cursor& c) {
  // Entries waiting to be filed change the tree: filed first, the cursor finds itself stale.
  XB_TRY(file_later(t));
  switch (c.state) {
    case Cursor::State::none: return Code::kBadArgument;
    case Cursor::State::before_first: return first(t, c);
    case Cursor::State::after_last: return {};
    case Cursor::State::entry: break;
  }
  if (cursor_stale(t, c)) {
    std::vector<std::uint8_t> key = c.key;
    // Searching strictly past the old entry gives the right successor whether or not that entry
    // still exists.
    return seek(t, key, c.recno, true, c);
  }
  XB_TRY(trim_cache());
  // Within the leaf it stands in (most steps of a walk): no lookup of the page.
  if (Node* leaf = known_leaf(c); leaf && c.path.back().index + 1u < leaf->count()) {
    ++c.path.back().index;
    return fill_from(t, c, *leaf);
  }
  bool moved = false;
  XB_TRY(step_forward(t, c.path, moved));
  if (moved) return fill_cursor(t, c);
  // The path stays on the last entry, which does no harm: from this state prev goes through last
  // and builds a new one.
  c.state = Cursor::State::after_last;
  return {};
}

Status CdxFile::prev(Tree& t, Cursor& c) {
  XB_TRY(file_later(t));
  switch (c.state) {
    case Cursor::State::none: return Code::kBadArgument;
    case Cursor::State::before_first: return {};
    case Cursor::State::after_last: return last(t, c);
    case Cursor::State::entry: break;
  }
  XB_TRY(trim_cache());
  if (cursor_stale(t, c)) {
    // Back to the first entry at or after the old one; the entry before it is the answer.
    const std::vector<std::uint8_t> key = c.key;
    XB_TRY(descend(t, Probe::search(std::span(key.data(), t.hdr.key_length), c.recno, t.hdr.key_length), c.path));
  }
  // After a renewed descent the cursor still bears its old stamp, so the stale test keeps this
  // shortcut from using a leaf remembered for the earlier position.
  if (Node* leaf = known_leaf(c);
      leaf && !cursor_stale(t, c) && c.path.back().index > 0 && c.path.back().index <= leaf->count()) {
    --c.path.back().index;
    return fill_from(t, c, *leaf);
  }
  bool moved = false;
  XB_TRY(step_backward(t, c.path, moved));
  if (moved) return fill_cursor(t, c);
  stamp(t, c, Cursor::State::before_first);
  return {};
}

// Has no checks of its own: the full walk makes child_of and step_forward test each node and leaf
// link they pass. On failure, entries holds the number reached before it.
Status CdxFile::verify(Tree& t, std::uint64_t& entries) {
  entries = 0;
  Cursor c;
  Status s = first(t, c);
  while (s.ok() && c.on_entry()) {
    ++entries;
    s = next(t, c);
  }
  return s;
}

}  // namespace tessel::xb::cdx
