// Decoders and encoders of CDX tag headers and nodes; the layout is in cdx_format.hpp.
#include "xbase/cdx/cdx_format.hpp"

#include <algorithm>
#include <bit>

#include "xbase/util/bytes.hpp"

namespace tessel::xb::cdx {

void encode_double_key(double value, std::uint8_t out[8]) {
  // The comparison holds for both zeros, so the assignment drops a negative zero's sign bit before
  // the bits become a key.
  if (value == 0) value = 0.0;  // -0 and +0 make one key
  put_ordered_double(out, value);
}

double decode_double_key(const std::uint8_t in[8]) { return get_ordered_double(in); }

void encode_integer_key(std::int32_t value, std::uint8_t out[4]) { put_ordered_i32(out, value); }

std::int32_t decode_integer_key(const std::uint8_t in[4]) { return get_ordered_i32(in); }

unsigned bit_width_of(std::uint64_t v) { return static_cast<unsigned>(std::bit_width(v)); }

namespace {

// The NUL-terminated text at pool[start..]; false when no NUL comes before the pool's end.
bool pool_string(std::span<const std::uint8_t> pool, std::size_t start, std::string& out) {
  // A start at the pool's very end is possible: a key expression of 511 characters has its NUL in
  // the last byte, so a FOR expression after it would start at 512.
  if (start >= pool.size()) return false;
  for (std::size_t i = start; i < pool.size(); ++i) {
    if (pool[i] == 0) {
      out.assign(reinterpret_cast<const char*>(pool.data() + start), i - start);
      return true;
    }
  }
  return false;
}

// A 32-bit number may not be shifted by 32, so the full width is a case of its own. Width 0 gives
// mask 0 and width 5 gives 0x1F.
std::uint32_t mask_of(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << bits) - 1); }

}  // namespace

// Fields are stored before they are checked, so a failure leaves h partly overwritten.
// CdxFile::reload decodes into a local header for that reason and copies it to the tree after
// success.
Status decode_tag_header(std::span<const std::uint8_t, kHeaderSize> b, TagHeader& h) {
  h.root = get_le32(&b[kHdrRoot]);
  h.free_list = get_le32(&b[kHdrFreeList]);
  h.counter = get_be32(&b[kHdrCounter]);
  h.key_length = get_le16(&b[kHdrKeyLength]);
  h.options = b[kHdrOptions];
  h.signature = b[kHdrSignature];
  h.descending = get_le16(&b[kHdrOrder]) != 0;
  if (h.key_length == 0 || h.key_length > kMaxKeyLength) return Code::kIndexCorrupt;
  std::span<const std::uint8_t> pool = b.subspan(kHdrPool, kPoolSize);
  if (!pool_string(pool, 0, h.key_expr)) return Code::kIndexCorrupt;
  // h may be reused: without the clear, a tag with no filter would keep the FOR text of the header
  // decoded before.
  h.for_expr.clear();
  if (h.options & kOptFor) {
    if (!pool_string(pool, h.key_expr.size() + 1, h.for_expr)) return Code::kIndexCorrupt;
  }
  return {};
}

bool expressions_fit(const std::string& key_expr, const std::string& for_expr) {
  // Both NULs count, so the two texts may have 510 characters together. A NUL inside a text is
  // refused because pool_string would end the text there when the header is read back.
  return key_expr.size() + 1 + for_expr.size() + 1 <= kPoolSize && key_expr.find('\0') == std::string::npos &&
         for_expr.find('\0') == std::string::npos;
}

void encode_tag_header(const TagHeader& h, std::span<std::uint8_t, kHeaderSize> b) {
  // The zeros also supply the NUL after each expression, since the copies below take the text
  // alone.
  std::fill(b.begin(), b.end(), std::uint8_t{0});
  put_le32(&b[kHdrRoot], h.root);
  put_le32(&b[kHdrFreeList], h.free_list);
  put_be32(&b[kHdrCounter], h.counter);
  put_le16(&b[kHdrKeyLength], h.key_length);
  b[kHdrOptions] = h.options;
  b[kHdrSignature] = h.signature;
  put_le16(&b[kHdrOrder], h.descending ? 1 : 0);
  auto key_len = static_cast<std::uint16_t>(h.key_expr.size() + 1);
  auto for_len = static_cast<std::uint16_t>(h.for_expr.size() + 1);
  put_le16(&b[kHdrKeyExprLength], key_len);
  put_le16(&b[kHdrForExprLength], for_len);
  put_le16(&b[kHdrKeyPoolLength], key_len);
  std::memcpy(&b[kHdrPool], h.key_expr.data(), h.key_expr.size());
  // key_len counts the NUL, so a key expression of 4 characters puts the FOR text at pool offset
  // 5. The copy has no bound of its own and relies on expressions_fit.
  std::memcpy(&b[kHdrPool + key_len], h.for_expr.data(), h.for_expr.size());
}

// Both count matching bytes eight at a time: they run for every entry of every leaf written.
std::uint32_t trailing_pad(const std::uint8_t* key, std::uint16_t key_length, std::uint8_t pad) {
  // The multiplication repeats the pad in all eight bytes: a blank gives 0x2020202020202020.
  const std::uint64_t pads = pad * 0x0101010101010101ull;
  std::uint32_t n = 0;
  while (n + 8 <= key_length) {
    std::uint64_t x;
    std::memcpy(&x, key + key_length - n - 8, 8);
    if (x != pads) {
      // The last byte in memory is the highest on a little-endian machine.
      const std::uint64_t d = x ^ pads;
      // The xor leaves zero bytes where the key has pads, so whole zero bytes from the key's end
      // are the count. For "AB" and six blanks on a little-endian machine, 49 leading zero bits
      // divided by 8 give 6.
      return n + static_cast<std::uint32_t>(
                     (std::endian::native == std::endian::little ? std::countl_zero(d) : std::countr_zero(d)) / 8);
    }
    n += 8;
  }
  while (n < key_length && key[key_length - 1 - n] == pad) ++n;
  return n;
}

std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t key_length) {
  std::uint32_t n = 0;
  while (n + 8 <= key_length) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const std::uint64_t d = x ^ y;
      // The mirror of trailing_pad: the first byte in memory is the lowest on a little-endian
      // machine, so zeros are counted from the other end. "ABCDEFGH" against "ABCDEFGX" gives 60 /
      // 8 = 7.
      return n + static_cast<std::uint32_t>(
                     (std::endian::native == std::endian::little ? std::countr_zero(d) : std::countl_zero(d)) / 8);
    }
    n += 8;
  }
  while (n < key_length && a[n] == b[n]) ++n;
  return n;
}

std::uint32_t stored_length(const std::uint8_t* prev, const std::uint8_t* key, std::uint16_t key_length,
                            std::uint8_t pad) {
  std::uint32_t trail = trailing_pad(key, key_length, pad);
  // Trailing pads are counted first and the prefix gets what is left, so no byte counts twice. For
  // "A" and seven blanks after an equal key, trail is 7 and the prefix 8 is cut to 1: nothing is
  // stored. Uncut, the subtraction below would wrap.
  std::uint32_t dup = prev ? std::min(common_prefix(prev, key, key_length), key_length - trail) : 0;
  return key_length - trail - dup;
}

unsigned leaf_entry_bytes(std::uint32_t max_recno, std::uint16_t key_length) {
  unsigned count_bits = bit_width_of(key_length);
  unsigned recno_bits = std::max(1u, bit_width_of(max_recno));
  // Same width as encode_node's first choice. With 10-byte keys and records up to 1000 it is 10 +
  // 4 + 4 = 18 bits, so 3 bytes.
  return (recno_bits + 2 * count_bits + 7) / 8;
}

bool leaf_fits(std::size_t n, std::uint32_t stored, std::uint32_t max_recno, std::uint16_t key_length) {
  // A false here is not final: encode_node may still fit the node by narrowing its count fields.
  return n * leaf_entry_bytes(max_recno, key_length) + stored <= kLeafSpace;
}

void measure_leaf(Node& node) {
  node.stored_bytes = 0;
  node.max_recno = 0;
  for (std::size_t i = 0; i < node.count(); ++i) {
    node.stored_bytes += stored_length(i ? node.key(i - 1) : nullptr, node.key(i), node.key_length, node.pad);
    node.max_recno = std::max(node.max_recno, node.recnos[i]);
  }
}

// On failure node is left half filled and must be dropped, as node_at does. The page number and
// image are not set here; they are the caller's to fill.
Status decode_node(std::span<const std::uint8_t, kPageSize> b, std::uint16_t kl, std::uint8_t pad, Node& node) {
  // Bits beyond root and leaf are other writers' (see the layout); the leaf bit decides.
  std::uint16_t attributes = get_le16(&b[kNodeAttributes]);
  node.leaf = (attributes & kAttrLeaf) != 0;
  node.root = (attributes & kAttrRoot) != 0;
  node.left = get_le32(&b[kNodeLeft]);
  node.right = get_le32(&b[kNodeRight]);
  node.key_length = kl;
  node.pad = pad;
  node.dirty = false;
  node.verified = false;
  std::size_t n = get_le16(&b[kNodeCount]);
  node.keys.assign(n * kl, 0);
  node.recnos.assign(n, 0);
  node.children.clear();

  if (!node.leaf) {
    // An interior node without entries has no child to descend to. With 10-byte keys the page
    // holds 500 / 18 = 27 entries.
    if (n == 0 || n > interior_capacity(kl)) return Code::kIndexCorrupt;
    node.children.assign(n, 0);
    const std::uint8_t* p = &b[kInteriorEntries];
    for (std::size_t i = 0; i < n; ++i, p += kl + 8u) {
      std::memcpy(node.key(i), p, kl);
      node.recnos[i] = get_be32(p + kl);
      node.children[i] = get_be32(p + kl + 4);
      if (node.recnos[i] == 0) return Code::kIndexCorrupt;
      // Equal keys are fine while their record numbers rise; the same key and record twice is not.
      if (i && compare_entries(node.key(i - 1), node.recnos[i - 1], node.key(i), node.recnos[i], kl) >= 0)
        return Code::kIndexCorrupt;
    }
    node.stored_bytes = 0;
    node.max_recno = 0;
    return {};
  }

  std::uint32_t recno_mask = get_le32(&b[kLeafRecnoMask]);
  unsigned dup_mask = b[kLeafDupMask];
  unsigned trail_mask = b[kLeafTrailMask];
  unsigned recno_bits = b[kLeafRecnoBits];
  unsigned dup_bits = b[kLeafDupBits];
  unsigned trail_bits = b[kLeafTrailBits];
  unsigned entry_bytes = b[kLeafEntryBytes];
  if (n > 0) {
    // Widths must fit the entry and agree with the masks; the counts must be able to say
    // "the whole key" (a key of 240 bytes needs 8 bits).
    if (entry_bytes == 0 || entry_bytes > kMaxEntryBytes) return Code::kIndexCorrupt;
    if (recno_bits == 0 || recno_bits > kMaxRecnoBits || dup_bits > 8 || trail_bits > 8) return Code::kIndexCorrupt;
    if (recno_bits + dup_bits + trail_bits > entry_bytes * 8) return Code::kIndexCorrupt;
    if (recno_mask != mask_of(recno_bits) || dup_mask != mask_of(dup_bits) || trail_mask != mask_of(trail_bits))
      return Code::kIndexCorrupt;
    // This keeps the entries inside the page and key_floor at most kPageSize, which the unsigned
    // subtraction in the loop depends on. An empty leaf skips these checks, as its widths are not
    // used.
    if (n * entry_bytes > kLeafSpace) return Code::kIndexCorrupt;
  }
  std::size_t key_floor = kLeafEntries + n * entry_bytes;  // keys may not reach below this
  std::size_t key_pos = kPageSize;
  node.stored_bytes = 0;
  node.max_recno = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t v = get_le(&b[kLeafEntries + i * entry_bytes], entry_bytes);
    std::uint32_t recno = static_cast<std::uint32_t>(v & recno_mask);
    std::uint32_t dup = static_cast<std::uint32_t>((v >> recno_bits) & dup_mask);
    // With widths 16, 4 and 4, the entry 0x520007 is record 7, duplicate 2, trailing 5; a 10-byte
    // key then stores 3 bytes.
    std::uint32_t trail = static_cast<std::uint32_t>((v >> (recno_bits + dup_bits)) & trail_mask);
    if (recno == 0) return Code::kIndexCorrupt;
    if (dup > kl || trail > kl || dup + trail > kl) return Code::kIndexCorrupt;
    // The first key has no predecessor to copy leading bytes from.
    if (i == 0 && dup != 0) return Code::kIndexCorrupt;
    std::uint32_t stored = kl - dup - trail;
    // key_pos never falls below key_floor, so the difference is the room left. Adding instead of
    // subtracting is not needed to avoid a wrap.
    if (key_pos - key_floor < stored) return Code::kIndexCorrupt;
    key_pos -= stored;
    std::uint8_t* k = node.key(i);
    if (dup) std::memcpy(k, node.key(i - 1), dup);
    std::memcpy(k + dup, &b[key_pos], stored);
    std::memset(k + dup + stored, pad, trail);
    node.recnos[i] = recno;
    if (i && compare_entries(node.key(i - 1), node.recnos[i - 1], k, recno, kl) >= 0) return Code::kIndexCorrupt;
    // Measured afresh rather than summed from stored: a page may use smaller counts than the keys
    // allow, while stored_bytes must say what encode_node would write.
    node.stored_bytes += stored_length(i ? node.key(i - 1) : nullptr, k, kl, pad);
    node.max_recno = std::max(node.max_recno, recno);
  }
  return {};
}

bool encode_node(const Node& node, std::span<std::uint8_t, kPageSize> b) {
  std::fill(b.begin(), b.end(), std::uint8_t{0});
  const std::uint16_t kl = node.key_length;
  std::size_t n = node.count();
  put_le16(&b[kNodeAttributes], static_cast<std::uint16_t>((node.root ? kAttrRoot : 0) | (node.leaf ? kAttrLeaf : 0)));
  put_le16(&b[kNodeCount], static_cast<std::uint16_t>(n));
  put_le32(&b[kNodeLeft], node.left);
  put_le32(&b[kNodeRight], node.right);
  if (!node.leaf) {
    // The copy loop has no bound of its own, so the size is settled before it. With 10-byte keys,
    // 27 entries take 486 bytes and 28 would take 504.
    if (n * (kl + 8u) > kInteriorSpace || n > 0xFFFF) return false;
    std::uint8_t* p = &b[kInteriorEntries];
    for (std::size_t i = 0; i < n; ++i, p += kl + 8u) {
      std::memcpy(p, node.key(i), kl);
      put_be32(p + kl, node.recnos[i]);
      put_be32(p + kl + 4, node.children[i]);
    }
    return true;
  }
  // Every entry takes at least a byte: more than the space holds cannot fit.
  if (n > kLeafSpace) return false;
  std::array<std::uint32_t, kLeafSpace> dups, trails;
  std::uint32_t max_recno = 0, max_dup = 0, max_trail = 0, stored_total = 0;
  // The field widths depend on the greatest record number and counts of the whole node, so this
  // pass measures all entries before the second one writes any.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* k = node.key(i);
    trails[i] = trailing_pad(k, kl, node.pad);
    dups[i] = i ? std::min(common_prefix(node.key(i - 1), k, kl), kl - trails[i]) : 0;
    stored_total += kl - dups[i] - trails[i];
    max_recno = std::max(max_recno, node.recnos[i]);
    max_dup = std::max(max_dup, dups[i]);
    max_trail = std::max(max_trail, trails[i]);
  }
  // Count fields wide enough for a whole key, as other writers make them; narrower ones (wide
  // enough for the counts present) only for a node of another writer's that needs them to fit.
  unsigned recno_need = std::max(1u, bit_width_of(max_recno));
  unsigned dup_bits = bit_width_of(kl), trail_bits = dup_bits;
  unsigned entry_bytes = (recno_need + dup_bits + trail_bits + 7) / 8;
  if (kLeafEntries + n * entry_bytes + stored_total > kPageSize) {
    // A count that is 0 throughout gets a field of width 0. With records up to 1000 and counts up
    // to 3, an entry shrinks from 18 bits to 14, from 3 bytes to 2.
    dup_bits = bit_width_of(max_dup);
    trail_bits = bit_width_of(max_trail);
    entry_bytes = (recno_need + dup_bits + trail_bits + 7) / 8;
  }
  if (entry_bytes > kMaxEntryBytes || kLeafEntries + n * entry_bytes + stored_total > kPageSize || n > 0xFFFF)
    return false;
  // The bits left over by rounding up to bytes go to the record number: 24 - 4 - 4 gives 16 where
  // 10 were needed. The cap matters for narrow counts, as 5 bytes with one count bit would leave
  // 39.
  unsigned recno_bits = std::min(kMaxRecnoBits, entry_bytes * 8 - dup_bits - trail_bits);
  std::size_t key_pos = kPageSize;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* k = node.key(i);
    std::uint32_t stored = kl - dups[i] - trails[i];
    key_pos -= stored;
    std::memcpy(&b[key_pos], k + dups[i], stored);
    // The counts are widened before the shift, which can reach past bit 31.
    std::uint64_t v = node.recnos[i] | (static_cast<std::uint64_t>(dups[i]) << recno_bits) |
                      (static_cast<std::uint64_t>(trails[i]) << (recno_bits + dup_bits));
    put_le(&b[kLeafEntries + i * entry_bytes], v, entry_bytes);
  }
  // The gap between the last entry and the lowest key byte; the fit test above keeps it from going
  // negative.
  put_le16(&b[kLeafFree], static_cast<std::uint16_t>(key_pos - kLeafEntries - n * entry_bytes));
  // Masks are derived from the final widths because decode_node refuses a leaf where the two
  // disagree.
  put_le32(&b[kLeafRecnoMask], mask_of(recno_bits));
  b[kLeafDupMask] = static_cast<std::uint8_t>(mask_of(dup_bits));
  b[kLeafTrailMask] = static_cast<std::uint8_t>(mask_of(trail_bits));
  b[kLeafRecnoBits] = static_cast<std::uint8_t>(recno_bits);
  b[kLeafDupBits] = static_cast<std::uint8_t>(dup_bits);
  b[kLeafTrailBits] = static_cast<std::uint8_t>(trail_bits);
  b[kLeafEntryBytes] = static_cast<std::uint8_t>(entry_bytes);
  return true;
}

}  // namespace tessel::xb::cdx
