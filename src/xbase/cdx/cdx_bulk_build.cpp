// CdxFile's bulk build: a tree made anew from sorted entries, leaves filled left to right as
// far as each goes and the interior levels above them, pages written in runs of consecutive
// page numbers.
#include "xbase/cdx/cdx_file_internal.hpp"

#include <array>
#include <map>

namespace tessel::xb::cdx {

Status CdxFile::build(Tree& t, const SortedEntries& e) {
  if (read_only_) return Code::kTagUnusable;
  drop_later(t);
  const std::uint16_t kl = t.hdr.key_length;
  const std::size_t count = e.recnos.size();
  if (e.keys.size() != count * kl) return Code::kBadArgument;
  for (std::size_t i = 0; i < count; ++i) {
    if (e.recnos[i] == 0) return Code::kBadArgument;
    if (i && compare_entries(&e.keys[(i - 1) * kl], e.recnos[i - 1], &e.keys[i * kl], e.recnos[i], kl) >= 0)
      return Code::kBadArgument;
  }
  return mutate([&]() -> Status {
    XB_TRY(trim_cache());
    XB_TRY(free_tree_pages(t));
    modified(t);
    t.leaf_depth = -1;
    t.header_dirty = true;
    if (count == 0) {
      Node* root = nullptr;
      XB_TRY(new_node(t, true, root));
      root->root = true;
      t.hdr.root = root->page;
      return {};
    }
    // Pages are encoded into one buffer per run of consecutive page numbers, then written.
    std::map<std::uint32_t, std::array<std::uint8_t, kPageSize>> pages;
    auto flush_pages = [&]() -> Status {
      file_->note_end(flushed_end_);  // pages past the last flush are new: nothing to keep there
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
        if (!file_->write_at(start, run.data(), run.size())) return Code::kWriteFailed;
      }
      pages.clear();
      return {};
    };

    struct Item {
      std::size_t entry;  // index of its greatest entry in e
      std::uint32_t page;
    };
    // Leaves: as many entries as fit, left to right.
    const std::vector<std::pair<std::size_t, std::size_t>> ranges = fill_leaves(
        count, [&](std::size_t i) { return &e.keys[i * kl]; }, e.recnos.data(), kl, t.pad);
    std::vector<std::uint32_t> level_pages(ranges.size());
    for (auto& p : level_pages) XB_TRY(allocate_page(p));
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
      if (!encode_node(node, pages[node.page])) return Code::kIndexCorrupt;
      items.push_back({end - 1, node.page});
      if (pages.size() >= 256) XB_TRY(flush_pages());
    }
    // Interior levels until one node holds them all.
    const std::size_t capacity = interior_capacity(kl);
    while (items.size() > 1) {
      std::size_t parents = (items.size() + capacity - 1) / capacity;
      std::vector<std::uint32_t> up_pages(parents);
      for (auto& p : up_pages) XB_TRY(allocate_page(p));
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
        if (!encode_node(node, pages[node.page])) return Code::kIndexCorrupt;
        up.push_back({items[end - 1].entry, node.page});
        if (pages.size() >= 256) XB_TRY(flush_pages());
      }
      items.swap(up);
    }
    XB_TRY(flush_pages());
    t.hdr.root = items[0].page;
    return {};
  });
}

}  // namespace tessel::xb::cdx
