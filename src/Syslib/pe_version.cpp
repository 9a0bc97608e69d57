// The version resource of a PE file, read straight from the file. All numbers little-endian.
//
// DOS header, at 0:
//   0     2  "MZ"
//   0x3C  4  file offset of the PE signature (e_lfanew)
// At e_lfanew:
//   0     4  "PE\0\0"
//   4    20  file header: +2 u16 number of sections, +16 u16 size of the optional header
//   24    n  optional header: +0 u16 magic (0x10B 32-bit, 0x20B 64-bit); data-directory count
//            at +92 / +108, data directories (8 bytes each: u32 RVA, u32 size) at +96 / +112;
//            directory 2 locates the resources.
//   24+n     section table, 40 bytes a section: +8 u32 virtual size, +12 u32 virtual address,
//            +16 u32 size of raw data, +20 u32 file offset of raw data.
// An RVA lies in the section whose [virtual address, + span) holds it, where span is the raw
// size, cut to the virtual size when that is smaller and not 0; its bytes are at the section's
// file offset plus the distance from the section's start.
//
// Resource directory (offsets relative to the start of the resource data, the "root"):
//   +12 u16 count of named entries, +14 u16 count of numbered entries, then 8-byte entries,
//   named ones first: u32 name (numbered: the number; top bit set: a name, not looked at) and
//   u32 target (top bit set: a subdirectory at the low 31 bits, else a 16-byte data entry there).
//   Data entry: +0 u32 RVA of the data, +4 u32 size.
// Three levels: type (16 for version information), name (1), language. The walk has exactly
// three steps, so directories that point back at each other cannot make it loop.
//
// Version information at the data: +0 u16 length of the block, +2 u16 length of the value,
// +4 u16 type, +6 the key "VS_VERSION_INFO" in UTF-16 with its zero, padded to a 4-byte boundary
// (+40), then the fixed part: +0 u32 signature 0xFEEF04BD, +4 u32 structure version,
// +8 u32 file version (most significant word), +12 u32 file version (least significant word), ...
// 52 bytes in all.
#include "Syslib/pe_version.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace tessel::syslib {
namespace {

constexpr uint64_t kDosHeaderSize = 64;
constexpr uint64_t kPeOffsetField = 0x3C;
constexpr uint64_t kFileHeaderSize = 20;
constexpr uint64_t kSectionCountField = 2;
constexpr uint64_t kOptionalSizeField = 16;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint64_t kDirCountField32 = 92, kDirsField32 = 96;
constexpr uint64_t kDirCountField64 = 108, kDirsField64 = 112;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint64_t kDataDirectorySize = 8;
constexpr uint64_t kSectionHeaderSize = 40;

constexpr uint64_t kResDirHeaderSize = 16;
constexpr uint64_t kResEntrySize = 8;
constexpr uint64_t kResDataEntrySize = 16;
constexpr uint32_t kResHighBit = 0x80000000u;
constexpr uint32_t kTypeVersion = 16;
constexpr uint32_t kNameVersionInfo = 1;
constexpr uint32_t kLangNeutral = 0;
constexpr uint32_t kLangUsEnglish = 0x409;

constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";  // with its zero: 16 units
constexpr uint64_t kVersionHeaderSize = 6;
constexpr uint64_t kVersionKeyBytes = sizeof kVersionKey;                                          // 32
constexpr uint64_t kFixedInfoOffset = (kVersionHeaderSize + kVersionKeyBytes + 3) & ~uint64_t{3};  // 40
constexpr uint64_t kFixedInfoSize = 52;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Reads whole little-endian values from a source; every read is checked by the source.
class Reader {
 public:
  explicit Reader(const ByteSource& s) : s_(s) {}
  uint64_t size() const { return s_.size(); }
  bool u16(uint64_t off, uint16_t& v) const {
    uint8_t b[2];
    if (!s_.read(off, b, 2)) return false;
    v = le16(b);
    return true;
  }
  bool u32(uint64_t off, uint32_t& v) const {
    uint8_t b[4];
    if (!s_.read(off, b, 4)) return false;
    v = le32(b);
    return true;
  }
  bool bytes(uint64_t off, std::vector<uint8_t>& out, size_t n) const {
    if (n > s_.size() || off > s_.size() - n) return false;  // before allocating n bytes
    out.resize(n);
    return n == 0 || s_.read(off, out.data(), n);
  }

 private:
  const ByteSource& s_;
};

struct Section {
  uint32_t rva = 0;
  uint32_t span = 0;    // bytes of the section that lie in the file
  uint64_t offset = 0;  // file offset of its first byte
};

// The file range [begin, end) that holds the RVA, limited to its section.
struct Mapped {
  uint64_t begin = 0;
  uint64_t end = 0;
};

std::optional<Mapped> map_rva(const std::vector<Section>& sections, uint32_t rva, uint64_t file_size) {
  for (const Section& s : sections) {
    if (rva < s.rva || rva - s.rva >= s.span) continue;
    const uint64_t begin = s.offset + (rva - s.rva);
    const uint64_t end = std::min<uint64_t>(s.offset + s.span, file_size);
    if (begin >= end) return std::nullopt;
    return Mapped{begin, end};
  }
  return std::nullopt;
}

// The resource data: a file range whose directory offsets are counted from its start.
class ResourceTree {
 public:
  ResourceTree(const Reader& r, Mapped m) : r_(r), m_(m) {}

  // The target of the numbered entry `id` in the directory at `dir`; nullopt when there is none.
  std::optional<uint32_t> find(uint32_t dir, uint32_t id) const { return find_any(dir, &id, 1, false); }

  // The target of the first of the numbers in `ids` the directory holds, else (when
  // or_first) of its first numbered entry.
  std::optional<uint32_t> find_any(uint32_t dir, const uint32_t* ids, size_t n_ids, bool or_first) const {
    std::vector<uint8_t> head;
    if (!range(dir, kResDirHeaderSize) || !r_.bytes(m_.begin + dir, head, kResDirHeaderSize)) return std::nullopt;
    const uint64_t named = le16(&head[12]);
    const size_t numbered = le16(&head[14]);
    const uint64_t first = dir + kResDirHeaderSize + named * kResEntrySize;
    constexpr size_t kEntry = kResEntrySize;
    const size_t bytes = numbered * kEntry;  // at most 65535 entries of 8 bytes
    std::vector<uint8_t> entries;
    if (!range(first, bytes) || !r_.bytes(m_.begin + first, entries, bytes)) return std::nullopt;
    for (size_t k = 0; k < n_ids; ++k) {
      for (size_t e = 0; e < numbered; ++e) {
        const uint8_t* p = &entries[e * kEntry];
        if (le32(p) == ids[k]) return le32(p + 4);
      }
    }
    if (or_first && numbered > 0 && (le32(&entries[0]) & kResHighBit) == 0) return le32(&entries[4]);
    return std::nullopt;
  }

  bool data_entry(uint32_t at, uint32_t& rva, uint32_t& size) const {
    return range(at, kResDataEntrySize) && r_.u32(m_.begin + at, rva) && r_.u32(m_.begin + at + 4, size);
  }

 private:
  // Whether [off, off + n) lies inside the resource data.
  bool range(uint64_t off, uint64_t n) const {
    const uint64_t limit = m_.end - m_.begin;
    return off <= limit && n <= limit - off;
  }
  const Reader& r_;
  Mapped m_;
};

std::optional<uint32_t> subdirectory(std::optional<uint32_t> target) {
  if (!target || (*target & kResHighBit) == 0) return std::nullopt;
  return *target & ~kResHighBit;
}

std::optional<uint32_t> data_entry(std::optional<uint32_t> target) {
  if (!target || (*target & kResHighBit) != 0) return std::nullopt;
  return *target;
}

std::optional<FileVersion> parse(const Reader& r) {
  const uint64_t file_size = r.size();
  uint16_t mz;
  uint32_t pe_at;
  if (file_size < kDosHeaderSize || !r.u16(0, mz) || mz != 0x5A4D || !r.u32(kPeOffsetField, pe_at)) return std::nullopt;

  uint32_t signature;
  if (!r.u32(pe_at, signature) || signature != 0x00004550u) return std::nullopt;  // "PE\0\0"
  const uint64_t file_header = uint64_t{pe_at} + 4;
  uint16_t n_sections, optional_size, magic;
  if (!r.u16(file_header + kSectionCountField, n_sections) || !r.u16(file_header + kOptionalSizeField, optional_size))
    return std::nullopt;
  const uint64_t optional = file_header + kFileHeaderSize;
  if (!r.u16(optional, magic)) return std::nullopt;
  uint64_t count_field, dirs_field;
  if (magic == kMagicPe32) {
    count_field = kDirCountField32;
    dirs_field = kDirsField32;
  } else if (magic == kMagicPe32Plus) {
    count_field = kDirCountField64;
    dirs_field = kDirsField64;
  } else {
    return std::nullopt;
  }
  const uint64_t res_field = dirs_field + kResourceDirectory * kDataDirectorySize;
  uint32_t n_dirs, res_rva;
  if (optional_size < res_field + kDataDirectorySize || !r.u32(optional + count_field, n_dirs) ||
      n_dirs <= kResourceDirectory || !r.u32(optional + res_field, res_rva) || res_rva == 0)
    return std::nullopt;

  std::vector<uint8_t> table;
  if (!r.bytes(optional + optional_size, table, size_t{n_sections} * kSectionHeaderSize)) return std::nullopt;
  std::vector<Section> sections(n_sections);
  for (size_t i = 0; i < n_sections; ++i) {
    const uint8_t* h = &table[i * kSectionHeaderSize];
    const uint32_t virtual_size = le32(h + 8);
    const uint32_t raw_size = le32(h + 16);
    sections[i].rva = le32(h + 12);
    sections[i].span = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
    sections[i].offset = le32(h + 20);
  }

  const auto root = map_rva(sections, res_rva, file_size);
  if (!root) return std::nullopt;
  const ResourceTree tree(r, *root);
  const auto types = subdirectory(tree.find(0, kTypeVersion));
  if (!types) return std::nullopt;
  const auto names = subdirectory(tree.find(*types, kNameVersionInfo));
  if (!names) return std::nullopt;
  static constexpr uint32_t kLanguages[] = {kLangNeutral, kLangUsEnglish};
  const auto entry = data_entry(tree.find_any(*names, kLanguages, 2, true));
  uint32_t data_rva, data_size;
  if (!entry || !tree.data_entry(*entry, data_rva, data_size)) return std::nullopt;

  // The version block: all of it within its section, its own length within the resource's.
  const auto block = map_rva(sections, data_rva, file_size);
  if (!block || data_size > block->end - block->begin) return std::nullopt;
  std::vector<uint8_t> head;
  if (data_size < kFixedInfoOffset + kFixedInfoSize || !r.bytes(block->begin, head, kFixedInfoOffset + kFixedInfoSize))
    return std::nullopt;
  const uint64_t block_length = std::min<uint64_t>(le16(&head[0]), data_size);
  const uint16_t value_length = le16(&head[2]);
  if (block_length < kFixedInfoOffset + kFixedInfoSize || value_length < kFixedInfoSize) return std::nullopt;
  for (size_t i = 0; i < std::size(kVersionKey); ++i) {
    if (le16(&head[kVersionHeaderSize + 2 * i]) != kVersionKey[i]) return std::nullopt;
  }
  const uint8_t* fixed = &head[kFixedInfoOffset];
  if (le32(fixed) != kFixedInfoSignature) return std::nullopt;
  return FileVersion::from_words(le32(fixed + 8), le32(fixed + 12));
}

}  // namespace

std::string version_text(const FileVersion& v) {
  return std::to_string(v.parts[0]) + "." + std::to_string(v.parts[1]) + "." + std::to_string(v.parts[2]) + "." +
         std::to_string(v.parts[3]);
}

bool SpanSource::read(uint64_t offset, void* out, size_t n) const {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  if (n) std::memcpy(out, bytes_.data() + offset, n);
  return true;
}

std::optional<FileVersion> pe_file_version(const ByteSource& file) { return parse(Reader(file)); }

std::optional<FileVersion> pe_file_version(std::span<const uint8_t> file) { return pe_file_version(SpanSource(file)); }

}  // namespace tessel::syslib
