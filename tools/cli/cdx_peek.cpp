// The loose read of a CDX tag directory. The file header (1024 bytes at 0) heads the directory's
// tree; its leaves hold the tag names (10 bytes, padded with blanks) with, in place of a record
// number, the offset of each tag's 1024-byte header, whose second half holds the key and FOR
// expressions. A file without the compound option is one tag named after the file.
#include "cdx_peek.hpp"

#include <cstdint>
#include <fstream>
#include <set>
#include <system_error>

#include "xbase/util/bytes.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kMaxDepth = 16;        // trees of the engine's files are a handful of levels deep
constexpr size_t kMaxLeaves = 4096;  // a directory of tags fills a few pages at most

class PageFile {
 public:
  explicit PageFile(const fs::path& p) : in_(p, std::ios::binary) {
    std::error_code ec;
    size_ = fs::file_size(p, ec);
    if (ec) size_ = 0;
  }
  // n bytes at offset, or false when they are not all in the file.
  bool read(uint64_t offset, uint8_t* out, size_t n) {
    if (!in_ || offset % kPage != 0 || offset > size_ || n > size_ - offset) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in_.gcount()) == n;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// The text of a pool up to its first zero byte (or its end).
std::string pool_text(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// A tag's description from its header; false when the header cannot be read.
bool read_tag(PageFile& file, uint32_t offset, std::string name, TagDesc& out) {
  uint8_t h[1024];
  if (!file.read(offset, h, sizeof h)) return false;
  out.name = std::move(name);
  out.unique = (h[14] & 0x01) != 0;
  out.descending = tessel::xb::get_le16(h + 502) == 1;
  const uint8_t* pool = h + 512;
  out.expression = pool_text(pool, 512);
  const size_t after = out.expression.size() + 1;
  out.filter = (h[14] & 0x08) != 0 && after < 512 ? pool_text(pool + after, 512 - after) : "";
  return true;
}

// The entries of one leaf of the directory: (name, tag header offset). False when the leaf's
// layout is not one a leaf can have.
bool leaf_entries(const uint8_t* n, uint16_t key_length, std::vector<std::pair<std::string, uint32_t>>& out) {
  const unsigned count = tessel::xb::get_le16(n + 2);
  const unsigned r_bits = n[20], d_bits = n[21], t_bits = n[22], bytes = n[23];
  if (bytes < 1 || bytes > 8 || r_bits + d_bits + t_bits > bytes * 8u || r_bits > 32 || d_bits > 8 || t_bits > 8)
    return false;
  if (24 + static_cast<size_t>(count) * bytes > kPage) return false;
  std::string previous(key_length, ' ');
  size_t key_end = kPage;  // keys are packed from the end of the node towards the entries
  const size_t entries_end = 24 + static_cast<size_t>(count) * bytes;
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t v = tessel::xb::get_le(n + 24 + static_cast<size_t>(i) * bytes, bytes);
    const uint32_t recno = static_cast<uint32_t>(r_bits == 32 ? v & 0xFFFFFFFFu : v & ((uint64_t{1} << r_bits) - 1));
    const unsigned dup = static_cast<unsigned>((v >> r_bits) & ((1u << d_bits) - 1));
    const unsigned trail = static_cast<unsigned>((v >> (r_bits + d_bits)) & ((1u << t_bits) - 1));
    if (dup + trail > key_length) return false;
    const size_t stored = key_length - dup - trail;
    if (stored > key_end - entries_end) return false;
    key_end -= stored;
    std::string key = previous.substr(0, dup);
    key.append(reinterpret_cast<const char*>(n + key_end), stored);
    key.append(trail, ' ');
    previous = key;
    while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) key.pop_back();
    out.emplace_back(key, recno);
  }
  return true;
}

}  // namespace

PeekedTags peek_cdx_tags(const fs::path& cdx) {
  PeekedTags out;
  PageFile file(cdx);
  uint8_t header[1024];
  if (!file.read(0, header, sizeof header)) return out;
  if ((header[14] & 0x40) == 0) {
    // A single-key index: its one tag, named after the file.
    const std::u8string u = cdx.stem().u8string();
    std::string stem(u.begin(), u.end());
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    TagDesc d;
    if (read_tag(file, 0, stem, d)) {
      out.tags.push_back(std::move(d));
      out.whole = true;
    }
    return out;
  }
  const uint16_t key_length = tessel::xb::get_le16(header + 12);
  if (key_length < 1 || key_length > 240) return out;

  // Down the leftmost path to the first leaf, then along the leaves to the right.
  uint8_t node[kPage];
  uint32_t page = tessel::xb::get_le32(header);
  std::set<uint32_t> seen;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth || !file.read(page, node, kPage) || !seen.insert(page).second) return out;
    const uint16_t attributes = tessel::xb::get_le16(node);
    if (attributes & 0x02) break;
    if (tessel::xb::get_le16(node + 2) == 0 || 12u + key_length + 8u > kPage) return out;
    page = tessel::xb::get_be32(node + 12 + key_length + 4);
  }
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (size_t leaves = 0;; ++leaves) {
    if (!leaf_entries(node, key_length, entries)) break;
    const uint32_t right = tessel::xb::get_le32(node + 8);
    if (right == kNone) {
      out.whole = true;
      break;
    }
    if (leaves + 1 >= kMaxLeaves || !seen.insert(right).second || !file.read(right, node, kPage)) break;
    if ((tessel::xb::get_le16(node) & 0x02) == 0) break;
  }
  for (auto& [name, offset] : entries) {
    TagDesc d;
    if (read_tag(file, offset, name, d))
      out.tags.push_back(std::move(d));
    else
      out.whole = false;
  }
  return out;
}

}  // namespace tessel_cli
