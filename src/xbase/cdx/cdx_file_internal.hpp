// What the pieces of CdxFile share and nothing outside cdx/ needs: bounds of a walk, the probe
// a descent follows, the greedy leaf fill of splits and bulk builds, and the frame of every
// change (mutate). The class is in cdx_file.hpp; its work is
// spread by concept over cdx_tag_directory.cpp (opening, the tag directory),
// cdx_page_cache.cpp (pages in memory, the free list, writing back), cdx_cursor.cpp (descents
// and cursors), cdx_tree_changes.cpp (insert, erase, split, merge) and cdx_bulk_build.cpp.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "xbase/cdx/cdx_file.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb::cdx {

// A valid tree has no more levels than the file has pages; deeper than that is a loop.
inline constexpr std::size_t kDepthCap = 4096;

inline std::uint64_t round_up_page(std::uint64_t v) { return (v + kPageSize - 1) / kPageSize * kPageSize; }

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
    int c = compare_keys(k, key, len);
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

template <class F>
inline Status CdxFile::mutate(F&& body) {
  if (read_only_) return Code::kTagUnusable;
  if (poisoned_) return Code::kIndexCorrupt;
  // Pages come from the free list: a damaged list is found before anything changes.
  if (!free_list_loaded_) load_free_list();
  if (free_list_damaged_) return Code::kIndexCorrupt;
  Status s = body();
  // A change that failed half-way leaves decoded pages that must never reach the file.
  if (!s.ok()) poisoned_ = true;
  return s;
}

}  // namespace tessel::xb::cdx
