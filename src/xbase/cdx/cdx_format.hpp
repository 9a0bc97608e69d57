// The compound index (CDX) file: byte layout, and the decoders and encoders of its pages.
//
// A CDX file is a sequence of 512-byte pages addressed by byte offset (always a multiple
// of 512). Page pointers are 32-bit; "none" is 0xFFFFFFFF in node links, and 0 or 0xFFFFFFFF
// in the free-list pointer (the writer of the shared fixtures leaves 0 there).
//
// Tag header (1024 bytes: two pages). The file header at offset 0 has the same layout; it
// describes the tag directory (see below).
//   off  size  meaning                                              byte order
//     0     4  root node of the tag's tree                          little-endian
//     4     4  first page of the free-page list (file header only)  little-endian
//     8     4  change counter (file header only)                    big-endian
//    12     2  key length, 1..240                                   little-endian
//    14     1  options: 0x01 unique, 0x02 keys carry a NULL marker byte first (in
//              tables with nullable fields; other writers use the bit for a tag built
//              with a WHILE condition), 0x04 set on the tags of primary and candidate
//              keys (other writers: a tag whose keys the program adds itself; either
//              way we read it and keep it up to date like any other), 0x08 FOR filter,
//              0x20 compact, 0x40 compound, 0x80 (set on the file header of a compound
//              file)
//    15     1  signature (0 or 1 in files seen; we write 1)
//   16..501    unused (other writers leave statistics here; we write zeros)
//   502     2  order: 0 ascending, 1 descending                     little-endian
//   504     2  length of the key expression with its NUL             little-endian
//   506     2  length of the FOR expression with its NUL (1 when none)
//   508     2  unused
//   510     2  length of the key expression with its NUL (again)
//   512   512  expression pool: key expression, NUL, FOR expression, NUL
// Whatever the length words say, we read each expression up to its NUL inside the pool.
//
// Tag directory. In a compound file (file-header option 0x40) the file header is the header
// of a tree like any tag's, with 10-byte keys: the tag names, upper case, padded with blanks;
// the record-number field of each entry holds the offset of that tag's header. A file without
// option 0x40 is a single-key compact index whose one tag header is the file header.
//
// Node (512 bytes), common part:
//     0     2  attributes: 0x01 root, 0x02 leaf (0 for an interior node)   little-endian
//              Other bits are set by other writers (0x04 on roots, leaves and interior
//              nodes alike: attributes 4 to 7) and mean nothing to us; the leaf bit
//              alone decides how the node reads. We write 0 to 3.
//     2     2  number of keys                                              little-endian
//     4     4  left sibling on the same level, or none                     little-endian
//     8     4  right sibling on the same level, or none                    little-endian
// Interior node: from offset 12, n entries of (key, record number, child page); the key is
// key-length bytes as it sorts, the two numbers 4 bytes each big-endian. Each entry's key
// and record number are the greatest of its child's subtree. At most 500 / (key length + 8)
// entries.
// Leaf node:
//    12     2  free bytes in the node                                      little-endian
//    14     4  record-number mask                                          little-endian
//    18     1  duplicate-count mask
//    19     1  trailing-count mask
//    20     1  bits of the record number (R)
//    21     1  bits of the duplicate count (D)
//    22     1  bits of the trailing count (T)
//    23     1  bytes per entry (E)
//    24  n*E   entries, each an E-byte little-endian number holding from bit 0 the record
//              number (R bits), then the duplicate count (D bits), then the trailing count
//              (T bits)
//  ...512      key bytes, packed from the end of the node towards the entries: entry i
//              stores key length - duplicate - trailing bytes; the duplicate count says how
//              many leading bytes equal the previous key of the node, the trailing count how
//              many pad bytes (blank for character keys, 0x00 otherwise) end the key.
// Entries sort by key bytes, then by record number. A descending tag is stored ascending and
// read backwards.
//
// Free pages: each free page holds in its first 4 bytes (little-endian) the next free page,
// 0 at the end of the list; the rest of the page is zero. The file header points at the first.
//
// Numeric and date keys are 8 bytes: the IEEE double, big-endian, with the sign bit set for
// values >= 0 and every bit inverted for negative values, so that byte order is numeric
// order. A date key holds its Julian day number (0 for a blank date). The key of an Integer
// (I) field is 4 bytes: the 32-bit value big-endian with its sign bit flipped (1 is
// 80 00 00 01, -9 is 7F FF FF F7). In a tag with option 0x02 every key starts with a marker
// byte: 0x80 before a value, 0x00 for NULL (a NULL key is all 0x00 bytes).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "xbase/util/status.hpp"

namespace tessel::xb::cdx {

inline constexpr std::uint32_t kPageSize = 512;
inline constexpr std::uint32_t kHeaderSize = 1024;
inline constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr std::uint16_t kMaxKeyLength = 240;
inline constexpr std::uint16_t kTagNameLength = 10;

// Tag header fields.
inline constexpr std::size_t kHdrRoot = 0;
inline constexpr std::size_t kHdrFreeList = 4;
inline constexpr std::size_t kHdrCounter = 8;
inline constexpr std::size_t kHdrKeyLength = 12;
inline constexpr std::size_t kHdrOptions = 14;
inline constexpr std::size_t kHdrSignature = 15;
inline constexpr std::size_t kHdrOrder = 502;
inline constexpr std::size_t kHdrKeyExprLength = 504;
inline constexpr std::size_t kHdrForExprLength = 506;
inline constexpr std::size_t kHdrKeyPoolLength = 510;
inline constexpr std::size_t kHdrPool = 512;
inline constexpr std::size_t kPoolSize = 512;

inline constexpr std::uint8_t kOptUnique = 0x01;
inline constexpr std::uint8_t kOptNullMarker = 0x02;
inline constexpr std::uint8_t kOptCandidate = 0x04;
inline constexpr std::uint8_t kOptFor = 0x08;
inline constexpr std::uint8_t kOptCompact = 0x20;
inline constexpr std::uint8_t kOptCompound = 0x40;
inline constexpr std::uint8_t kOptDirectory = 0x80;

// Node fields.
inline constexpr std::size_t kNodeAttributes = 0;
inline constexpr std::size_t kNodeCount = 2;
inline constexpr std::size_t kNodeLeft = 4;
inline constexpr std::size_t kNodeRight = 8;
inline constexpr std::size_t kInteriorEntries = 12;
inline constexpr std::size_t kInteriorSpace = kPageSize - kInteriorEntries;  // 500
inline constexpr std::size_t kLeafFree = 12;
inline constexpr std::size_t kLeafRecnoMask = 14;
inline constexpr std::size_t kLeafDupMask = 18;
inline constexpr std::size_t kLeafTrailMask = 19;
inline constexpr std::size_t kLeafRecnoBits = 20;
inline constexpr std::size_t kLeafDupBits = 21;
inline constexpr std::size_t kLeafTrailBits = 22;
inline constexpr std::size_t kLeafEntryBytes = 23;
inline constexpr std::size_t kLeafEntries = 24;
inline constexpr std::size_t kLeafSpace = kPageSize - kLeafEntries;  // 488

inline constexpr std::uint16_t kAttrRoot = 0x01;
inline constexpr std::uint16_t kAttrLeaf = 0x02;

// Bytes per leaf entry are 1..8 (a 64-bit number); the record number is at most 32 bits.
inline constexpr unsigned kMaxEntryBytes = 8;
inline constexpr unsigned kMaxRecnoBits = 32;

// The ordered 8-byte form of a double (see the layout above), and back.
void encode_double_key(double value, std::uint8_t out[8]);
double decode_double_key(const std::uint8_t in[8]);
// The ordered 4-byte form of an Integer field's value, and back.
void encode_integer_key(std::int32_t value, std::uint8_t out[4]);
std::int32_t decode_integer_key(const std::uint8_t in[4]);
// The marker byte before a value in a tag whose keys can hold NULL (option 0x02).
inline constexpr std::uint8_t kKeyValueMarker = 0x80;

// Number of bits needed to hold v (0 for 0).
unsigned bit_width_of(std::uint64_t v);

// A tag header decoded.
struct TagHeader {
  std::uint32_t root = kNoPage;
  std::uint32_t free_list = 0;
  std::uint32_t counter = 0;
  std::uint16_t key_length = 0;
  std::uint8_t options = 0;
  std::uint8_t signature = 1;
  bool descending = false;
  std::string key_expr;
  std::string for_expr;
};

// Decodes a 1024-byte tag header. Fails (kIndexCorrupt) when the key length is outside
// 1..240 or an expression has no NUL inside the pool.
Status decode_tag_header(std::span<const std::uint8_t, kHeaderSize> bytes, TagHeader& out);
// Encodes a header; the expressions must fit the pool together (checked by the caller:
// expressions_fit).
void encode_tag_header(const TagHeader& h, std::span<std::uint8_t, kHeaderSize> bytes);
bool expressions_fit(const std::string& key_expr, const std::string& for_expr);

// A node decoded: full keys (padded to the key length) in one flat buffer.
struct Node {
  std::uint32_t page = kNoPage;
  bool leaf = true;
  bool root = false;
  std::uint32_t left = kNoPage;
  std::uint32_t right = kNoPage;
  std::uint16_t key_length = 0;
  std::uint8_t pad = ' ';
  std::vector<std::uint8_t> keys;       // count() * key_length
  std::vector<std::uint32_t> recnos;    // record numbers (directory: tag header offsets)
  std::vector<std::uint32_t> children;  // interior nodes only
  // Leaf bookkeeping for the fit test: the sum of stored key bytes under the node's
  // compression, and an upper bound of its record numbers.
  std::uint32_t stored_bytes = 0;
  std::uint32_t max_recno = 0;
  bool dirty = false;
  // Checked once against the parent it was reached from (bounds, depth); later descents
  // through it trust our own upkeep.
  bool verified = false;
  // An interior node's children where the page cache holds them, found once: good while the
  // cache has let go of no page since kids_gen, and each checked against its page number.
  std::vector<Node*> kids;
  std::uint64_t kids_gen = 0;
  // The page as the file holds it, when known (read or written by us): a journal keeps it
  // before the page is written again, without reading it back.
  std::vector<std::uint8_t> image;

  std::size_t count() const { return recnos.size(); }
  const std::uint8_t* key(std::size_t i) const { return keys.data() + i * key_length; }
  std::uint8_t* key(std::size_t i) { return keys.data() + i * key_length; }
};

// Decodes page bytes into node for a tree with this key length and pad byte. Checks the
// count against the page, the leaf's bit fields (masks agree with widths,
// widths fit the entry bytes), every duplicate and trailing count, the key bytes against the
// entry area, and that entries are in strictly increasing (key, record number) order; a
// broken rule is kIndexCorrupt.
Status decode_node(std::span<const std::uint8_t, kPageSize> bytes, std::uint16_t key_length, std::uint8_t pad,
                   Node& node);
// Encodes a node; false (and nothing usable in bytes) when it does not fit one page.
bool encode_node(const Node& node, std::span<std::uint8_t, kPageSize> bytes);

// Leaf compression measures.
std::uint32_t trailing_pad(const std::uint8_t* key, std::uint16_t key_length, std::uint8_t pad);
std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t key_length);
// Bytes a key stores after prev (nullptr for the first key of a node).
std::uint32_t stored_length(const std::uint8_t* prev, const std::uint8_t* key, std::uint16_t key_length,
                            std::uint8_t pad);
// Entry width for a node whose record numbers reach max_recno.
unsigned leaf_entry_bytes(std::uint32_t max_recno, std::uint16_t key_length);
// Whether a leaf with n entries, these stored bytes and record numbers up to max_recno fits.
bool leaf_fits(std::size_t n, std::uint32_t stored, std::uint32_t max_recno, std::uint16_t key_length);
// Recomputes stored_bytes and max_recno of a leaf from its keys.
void measure_leaf(Node& node);
// Entries an interior node holds.
inline std::size_t interior_capacity(std::uint16_t key_length) { return kInteriorSpace / (key_length + 8u); }

// memcmp's order of n bytes. Keys are compared by the million in every descent: their first
// eight bytes, read as one big-endian number, settle most comparisons without a call.
inline int compare_keys(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n >= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
    return n == 8 ? 0 : std::memcmp(a + 8, b + 8, n - 8);
  }
  return n ? std::memcmp(a, b, n) : 0;
}

// Compares (key a, record ra) with (key b, record rb) over the full key length.
inline int compare_entries(const std::uint8_t* a, std::uint32_t ra, const std::uint8_t* b, std::uint32_t rb,
                           std::uint16_t key_length) {
  int c = compare_keys(a, b, key_length);
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace tessel::xb::cdx
