// One CDX file: its pages, the tag directory and the B-trees of its tags (layout in
// cdx_format.hpp). This layer knows keys only as bytes of the tag's key length and entries
// as (key, record number) in stored (ascending) order; expressions, key types and the
// descending flag live above it (index_cdx.hpp).
//
// Pages are decoded once into a cache of nodes and written back by flush(), which writes of each
// page and header only the bytes that differ from what the file holds (kept with the node as
// read or last written), tells a journal beneath what the file held there first, and writes the
// file header with its change counter last. Every page pointer, count and bit width is checked
// before use; a walk checks the sibling links and
// that keys keep rising from leaf to leaf, so a damaged file ends in Code::kIndexCorrupt,
// never in a crash or an endless loop.
//
// Results are the engine's codes (status.hpp): kIndexCorrupt for a file that breaks a rule of
// the format; kReadFailed when a read of the file fails or comes up short; kWriteFailed when a
// write fails (a full disk, a file-size limit); kOverflow when the file would pass its 32-bit
// page pointers; kBadArgument for a caller's value that does not
// fit (a key of the wrong length, entries out of order); kNoTag for a tag the directory does
// not list; kTagUnusable for a change the file cannot take (opened for reading, or a tag added
// to a single-key file); kBadArgument, kKeyTooLong, kBadExpression and kDuplicateTag for a tag
// that cannot be added. A change that fails half-way poisons the file: nothing more is
// written (flush and every change give kIndexCorrupt) until refresh() reads it again.
//
// The work is spread by concept (cdx_file_internal.hpp lists the files): the tag directory,
// the page cache and free list, cursors, changes to the trees, the bulk build.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/cdx/cdx_format.hpp"
#include "xbase/cdx/index_io.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb::cdx {

// One tree: the tag directory (header 0 of a compound file) or a tag.
struct Tree {
  std::uint32_t header = 0;  // offset of its 1024-byte header
  TagHeader hdr;
  std::uint8_t pad = ' ';  // trailing byte the leaves compress away
  bool header_dirty = false;
  std::uint64_t changes = 0;  // counts modifications; cursors re-seek when it moved
  int leaf_depth = -1;        // depth of the leaves once a descent has seen one
  Node* root_node = nullptr;  // where the cache holds the root, good while root_gen is current
  std::uint64_t root_gen = 0;
  std::vector<std::uint8_t> image;  // the header as the file holds it, when known
  // Entries given to CdxFile::insert_later and not yet filed: keys back to back, and their
  // record numbers.
  std::vector<std::uint8_t> later_keys;
  std::vector<std::uint32_t> later_recnos;
};

struct PathStep {
  std::uint32_t page;
  std::uint32_t index;
};

// A position in a tree, in stored order.
struct Cursor {
  enum class State : std::uint8_t { none, entry, before_first, after_last };
  State state = State::none;
  std::vector<PathStep> path;
  std::vector<std::uint8_t> key;  // the entry's full key (valid in State::entry)
  std::uint32_t recno = 0;
  // The record numbers of the entries beside it in its leaf, 0 at the leaf's ends: a hint of
  // where a walk goes next, never used to move.
  std::uint32_t recno_after = 0, recno_before = 0;
  // The decoded leaf it stands in, good while the cache's generation is leaf_gen: the next step
  // inside the leaf needs no lookup.
  Node* leaf = nullptr;
  std::uint64_t leaf_gen = 0;
  std::uint64_t tree_changes = 0;
  std::uint64_t epoch = 0;
  const Tree* tree = nullptr;
  bool on_entry() const { return state == State::entry; }
};

// Sorted entries for a bulk build: keys back to back, each key_length bytes.
struct SortedEntries {
  std::vector<std::uint8_t> keys;
  std::vector<std::uint32_t> recnos;
};

class CdxFile {
 public:
  struct TagRef {
    std::string name;      // upper case, blanks removed
    std::uint32_t header;  // offset of the tag's header
  };

  // Opens a CDX file. `stem` names the tag of a single-key (non-compound) file.
  static Status open(std::unique_ptr<IndexFile> file, std::string_view stem, bool read_only,
                     std::unique_ptr<CdxFile>& out);
  // Writes a new, empty compound file (file header and an empty directory) over `file`; its
  // change counter starts from `counter`.
  static Status create(std::unique_ptr<IndexFile> file, std::unique_ptr<CdxFile>& out, std::uint32_t counter = 0);
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  bool compound() const { return compound_; }
  bool read_only() const { return read_only_; }
  const std::vector<TagRef>& tags() const { return tags_; }
  // The tree of the tag whose header is at `header` (one of tags()); loads its header.
  Status tree(std::uint32_t header, Tree*& out);

  // Adds an empty tag. hdr gives key length, options, order and expressions; the root is
  // made here. Fails with kDuplicateTag when the name is taken.
  Status add_tag(std::string_view name, const TagHeader& hdr, std::uint8_t pad, Tree*& out);
  Status remove_tag(std::string_view name);

  // Navigation in stored order. After first/last/seek the cursor is on an entry, or
  // after_last (nothing at or after the target) / before_first (empty tree, for last).
  Status first(Tree& t, Cursor& c);
  Status last(Tree& t, Cursor& c);
  Status next(Tree& t, Cursor& c);
  Status prev(Tree& t, Cursor& c);
  // Positions at the first entry whose key's first `len` bytes (and, when len is the key
  // length, record number) are >= target, or > target when `after` is set.
  Status seek(Tree& t, std::span<const std::uint8_t> target, std::uint32_t recno, bool after, Cursor& c);

  // Adds (key, recno); `added` is false when that very entry is already there.
  Status insert(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& added);
  // Adds (key, recno) as insert does, filed later: the entries wait, and are sorted and filed
  // together in key order before anything else reads or changes the tree, and before a flush.
  // Many entries of random keys then take one pass through the tree instead of a descent each.
  // A failure while filing them shows in the call that files them.
  Status insert_later(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno);
  // Removes (key, recno); `removed` is false when it was not there.
  Status erase(Tree& t, std::span<const std::uint8_t> key, std::uint32_t recno, bool& removed);
  // Replaces the tree's content by sorted entries (strictly increasing (key, recno)),
  // writing full leaves left to right and the interior levels above them.
  Status build(Tree& t, const SortedEntries& entries);
  // Empties the tree (its pages go to the free list; a fresh empty root leaf remains).
  Status clear(Tree& t);

  // Walks the whole tree checking every rule; `entries` receives the number of entries.
  Status verify(Tree& t, std::uint64_t& entries);

  // Writes every changed page and header; bumps the file's change counter. sync: then hands
  // the file to the system's disk (asked for by d4flush, by commits when they go to the disk,
  // and before a rebuilt file replaces the old one; never by a close on its own).
  Status flush(bool sync = false);
  // Drops cached pages when another writer changed the file (its change counter moved), or
  // always with force (what was read may not hold together). After a failure the next refresh
  // reads the file again; the Tree objects callers hold stay valid either way.
  Status refresh(bool force = false);
  // Forgets every change not yet written: the next refresh() reads the file afresh (after a
  // rollback put the file back as it was).
  void discard() {
    poisoned_ = true;
    drop_later();
  }
  // With hold on, changed pages are written only by flush(), never early to make room in the
  // cache: a table's rollback journal sees them in its unit of work. The cache may then pass its
  // bounds until the next flush; dirty_pages() tells how many are waiting.
  void hold_dirty_pages(bool hold) { hold_dirty_ = hold; }
  std::size_t dirty_pages() const { return dirty_pages_.size(); }
  // True when the pages waiting for the flush take about half the cache's budget (some 2 KiB a
  // page, decoded and as the file holds it).
  bool dirty_pressure() const { return dirty_pages_.size() * 2048 + later_bytes_ * 2 > cache_budget_ / 2; }
  // True when changes wait for flush().
  bool changed() const;
  // The change counter as last read or written, and the file beneath.
  std::uint32_t counter() const;
  IndexFile& io() { return *file_; }
  // Bounds of the decoded pages kept: a number of pages, and about 4 KiB of memory per page
  // (256 MiB by default). Leaves leave first; interior pages are few and on every path.
  void set_cache_limit(std::size_t pages) {
    cache_limit_ = pages < 16 ? 16 : pages;
    cache_budget_ = cache_limit_ * 4096;
  }
  std::size_t cached_pages() const { return cache_.size(); }
  // Moves on whenever what was decoded is let go (refresh read the file again, or failed).
  std::uint64_t epoch() const { return epoch_; }
  std::uint64_t page_reads() const { return page_reads_; }
  // The record numbers of the leaf the cursor stands in, and its place there (empty when the
  // leaf is no longer the one decoded): where a walk goes next, a hint only.
  std::span<const std::uint32_t> leaf_records(const Cursor& c, std::size_t& at) const {
    const Node* leaf = known_leaf(c);
    if (!leaf || !c.on_entry()) return {};
    at = c.path.back().index;
    return leaf->recnos;
  }

 private:
  CdxFile() = default;
  Status load();
  // refresh without its recovery: what it replaced is left in old.
  Status reload(bool force, std::map<std::uint32_t, std::unique_ptr<Tree>>& old);
  Status load_directory();
  void load_free_list();
  bool page_in_file(std::uint32_t page) const;
  bool header_in_file(std::uint32_t offset) const;
  // The node of a page of tree t, from the cache or read and decoded into it.
  Status node_at(Tree& t, std::uint32_t page, Node*& out);
  // Child i of an interior node at depth `depth`, checked against the parent once.
  Status child_of(Tree& t, Node& parent, std::size_t i, std::size_t depth, Node*& out);
  Status allocate_page(std::uint32_t& out);
  Status free_page(std::uint32_t page);
  Status free_tree_pages(Tree& t);
  Status new_node(Tree& t, bool leaf, Node*& out);
  Status trim_cache();
  // The changes of every tree together (each tree's `changes`, and trees let go), kept as they
  // happen: asked before every operation.
  std::uint64_t tree_changes() const { return changes_; }
  Status note_depth(Tree& t, const Node& n, std::size_t depth);

  // The entries of insert_later: filed (one tree's, or every tree's), or forgotten.
  Status file_later(Tree& t) { return t.later_recnos.empty() ? Status() : file_later_entries(t); }
  Status file_all_later();
  Status file_later_entries(Tree& t);
  // Moves the tree's waiting entries out (their counts with them).
  void take_later(Tree& t, std::vector<std::uint8_t>& keys, std::vector<std::uint32_t>& recnos);
  void drop_later(Tree& t);
  void drop_later();

  struct Probe;
  // *leaf (when given) receives the decoded leaf the path ends in; *nodes (when given) the node
  // of each step of the path.
  Status descend(Tree& t, const Probe& probe, std::vector<PathStep>& path, Node** leaf = nullptr,
                 std::vector<Node*>* nodes = nullptr);
  // One entry on (or back); `moved` is false at the end of the tree, the path then unchanged.
  Status step_forward(Tree& t, std::vector<PathStep>& path, bool& moved);
  Status step_backward(Tree& t, std::vector<PathStep>& path, bool& moved);
  // leaf: the decoded page c.path ends in, when the caller has it.
  Status settle_forward(Tree& t, Cursor& c, Node* leaf = nullptr);
  Status fill_cursor(Tree& t, Cursor& c);
  Status fill_from(Tree& t, Cursor& c, Node& leaf);
  // The cursor's leaf when it is still the decoded page its path names, else nullptr.
  Node* known_leaf(const Cursor& c) const {
    return c.leaf && c.leaf_gen == cache_gen_ && !c.path.empty() && c.leaf->page == c.path.back().page ? c.leaf
                                                                                                       : nullptr;
  }
  // Marks the cursor as standing in `state` on the tree as it is now (not stale).
  void stamp(const Tree& t, Cursor& c, Cursor::State state) const;
  bool cursor_stale(const Tree& t, const Cursor& c) const;
  void modified(Tree& t) {
    ++t.changes;
    ++changes_;
  }
  // Runs a change (body returns Status); a failure poisons the file (see above).
  template <class F>
  Status mutate(F&& body);

  void leaf_insert_at(Node& n, std::size_t i, const std::uint8_t* key, std::uint32_t recno);
  void leaf_erase_at(Node& n, std::size_t i);
  Status split(Tree& t, std::vector<PathStep>& path, std::size_t level, bool appending);
  Status fix_max(Tree& t, std::vector<PathStep>& path, std::size_t level);
  Status remove_node(Tree& t, std::vector<PathStep>& path, std::size_t level);
  // The two neighbours under the parent p of path[level] that a merge would join: entry ai of p
  // and the next (the node and its right neighbour, or its left one when it is the last); a stays
  // null when p has a single child.
  Status merge_pair(Tree& t, const std::vector<PathStep>& path, std::size_t level, Node*& p, std::size_t& ai, Node*& a,
                    Node*& b);
  Status merge_leaves(Tree& t, std::vector<PathStep>& path, std::size_t level);
  Status merge_interior(Tree& t, std::vector<PathStep>& path, std::size_t level);
  Status absorb_right(Tree& t, std::vector<PathStep>& path, std::size_t level, Node& p, std::size_t ai, Node& a,
                      Node& b);
  Status collapse_root(Tree& t);
  Status link_after(Tree& t, Node& left, Node& added);

  Status write_header(Tree& t);
  // Writing a page or header as its new bytes: only the span that differs from what the file holds
  // (image; the whole when not known) is written, after a journal beneath was told what the file
  // held there (note_changed, which finds the span); image then holds the new bytes.
  struct Span {
    std::size_t lo = 0, hi = 0;
  };
  Span note_changed(std::uint32_t at, const std::uint8_t* bytes, std::size_t n, const std::vector<std::uint8_t>& image);
  Status write_span(std::uint32_t at, const std::uint8_t* bytes, std::size_t n, Span s,
                    std::vector<std::uint8_t>& image);
  Status write_changed(std::uint32_t at, const std::uint8_t* bytes, std::size_t n, std::vector<std::uint8_t>& image);
  Status write_node(Node& n);
  void mark_dirty(Node& n);  // marks a node changed and remembers its page for the next flush

  std::unique_ptr<IndexFile> file_;
  bool read_only_ = false;
  bool compound_ = true;
  std::string stem_;
  std::uint64_t end_ = 0;          // logical end of the file (pages allocated but not yet written count)
  std::uint64_t flushed_end_ = 0;  // end_ as of the last load or flush: pages past it are new
  bool hold_dirty_ = false;
  Tree directory_;
  std::vector<TagRef> tags_;
  std::map<std::uint32_t, std::unique_ptr<Tree>> trees_;
  std::unordered_map<std::uint32_t, std::unique_ptr<Node>> cache_;
  std::vector<std::uint32_t> dirty_pages_;  // pages marked dirty since the last flush (may repeat)
  std::size_t cache_limit_ = std::size_t{1} << 22;
  std::size_t cache_budget_ = std::size_t{256} << 20;
  std::size_t ops_since_measure_ = 0;
  // The cache's bound while no tree changes (trim_cache): its size when last measured, the
  // trees' changes then, and the sizes of the pages decoded since.
  std::uint64_t changes_at_measure_ = ~std::uint64_t{0};
  std::uint64_t changes_ = 0;
  std::size_t bytes_at_measure_ = 0;
  std::size_t decoded_bytes_ = 0;
  std::vector<std::uint32_t> free_pages_;
  bool free_list_loaded_ = false;
  bool free_list_damaged_ = false;
  bool free_list_dirty_ = false;
  bool file_header_dirty_ = false;
  bool poisoned_ = false;  // a change failed half-way: nothing more is written
  std::uint64_t epoch_ = 1;
  std::uint64_t cache_gen_ = 1;  // moves on whenever a page leaves the cache (Node::kids)
  std::uint64_t page_reads_ = 0;
  std::size_t later_entries_ = 0;  // waiting in the trees' later_ lists, and their bytes
  std::size_t later_bytes_ = 0;
};

// Tag names: 1..10 characters, letters, digits and '_' , not starting with a digit; compared
// without regard to case. Returns the upper-case form, or empty when the name is not valid.
std::string normalize_tag_name(std::string_view name);

}  // namespace tessel::xb::cdx
