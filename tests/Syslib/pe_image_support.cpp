// Small PE images with a version resource, laid out as a linker would (headers in the first
// 0x200 bytes, the resource section after them at RVA 0x1000).
#include "pe_image_support.hpp"

#include <stdexcept>

namespace tessel::test {
namespace {

// Builds the image in two buffers: headers go straight into the image, while the resource section
// grows separately and is appended once its size is known. The resource directory entry and the
// section header are therefore filled in last. Along the way the file offsets of fields are noted
// by name, and the setters later patch the finished bytes through those names. Numbers and texts
// are written through one helper that enlarges its buffer with zeros, so skipped fields read as
// zero.
constexpr uint32_t kPeAt = 0x40;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kHeadersSize = 0x200;

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& b) : b_(b) {}
  void u16(size_t at, uint16_t v) {
    grow(at + 2);
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void u32(size_t at, uint32_t v) {
    u16(at, static_cast<uint16_t>(v));
    u16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  // Does not write the ending zero; the zero-filled buffer supplies it, which also completes "PE"
  // to its four-byte signature.
  void text(size_t at, const char* s) {
    for (; *s; ++s, ++at) {
      grow(at + 1);
      b_[at] = static_cast<uint8_t>(*s);
    }
  }
  void grow(size_t n) {
    if (b_.size() < n) b_.resize(n);
  }

 private:
  std::vector<uint8_t>& b_;
};

}  // namespace

// An unknown field name throws std::out_of_range here instead of adding an entry at offset 0 and
// damaging the wrong bytes.
void PeImage::set16(const std::string& name, uint16_t v) { Writer(bytes).u16(field.at(name), v); }
void PeImage::set32(const std::string& name, uint32_t v) { Writer(bytes).u32(field.at(name), v); }
uint32_t PeImage::get32(const std::string& name) const {
  const size_t at = field.at(name);
  // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 as an
  // int would run into the sign bit.
  return static_cast<uint32_t>(bytes.at(at) | (bytes.at(at + 1) << 8) | (bytes.at(at + 2) << 16)) |
         (static_cast<uint32_t>(bytes.at(at + 3)) << 24);
}

PeImage build_pe(const PeImagePlan& plan) {
  if (plan.languages.empty()) throw std::invalid_argument("a version resource needs a language");
  PeImage img;
  auto& f = img.field;
  Writer w(img.bytes);
  w.grow(kHeadersSize);

  // DOS header and PE signature.
  w.text(f["mz"] = 0, "MZ");
  w.u32(f["e_lfanew"] = 0x3C, kPeAt);
  w.text(f["pe_signature"] = kPeAt, "PE");

  // File header.
  const size_t fh = kPeAt + 4;
  const uint16_t optional_size = static_cast<uint16_t>((plan.pe32_plus ? 112 : 96) + 16 * 8);
  w.u16(fh, plan.pe32_plus ? 0x8664 : 0x014C);
  w.u16(f["section_count"] = fh + 2, 1);
  w.u16(f["optional_size"] = fh + 16, optional_size);
  w.u16(fh + 18, 0x2102);  // executable, 32-bit words, DLL

  // Optional header: only what a reader of resources looks at, plus the alignments.
  const size_t oh = fh + 20;
  w.u16(f["magic"] = oh, plan.pe32_plus ? 0x20B : 0x10B);
  w.u32(oh + 32, 0x1000);          // section alignment
  w.u32(oh + 36, kFileAlignment);  // file alignment
  w.u32(oh + 60, kHeadersSize);    // size of headers
  const size_t dirs = oh + (plan.pe32_plus ? 112 : 96);
  w.u32(f["dir_count"] = dirs - 4, 16);
  // Resources are entry 2 of the eight-byte directory entries. Only the positions are noted here;
  // the values follow once the section has been built.
  f["res_rva"] = dirs + 2 * 8;
  f["res_size"] = dirs + 2 * 8 + 4;

  // Resources, offsets from the root.
  std::vector<uint8_t> res;
  Writer r(res);
  const size_t n_lang = plan.languages.size();
  const uint32_t root = 0;
  const uint32_t root_entries = plan.named_root_entry ? 2 : 1;
  // Each directory is a 16-byte header plus 8 bytes per entry. With one language and no named
  // entry this gives type_dir 24, name_dir 48, data_entries 72, name_string 88 and block 96.
  const uint32_t type_dir = 16 + 8 * root_entries;
  const uint32_t name_dir = type_dir + 16 + 8;
  const uint32_t data_entries = name_dir + 16 + static_cast<uint32_t>(8 * n_lang);
  const uint32_t name_string = data_entries + static_cast<uint32_t>(16 * n_lang);
  uint32_t block = (name_string + 8 + 3) & ~3u;
  const uint32_t value_length = 52 + plan.extra_value_bytes;
  const uint32_t block_length = 40 + value_length;

  const size_t raw = kHeadersSize;  // file offset of the section
  r.u16(root + 12, plan.named_root_entry ? 1 : 0);
  r.u16(root + 14, 1);
  uint32_t e = root + 16;
  if (plan.named_root_entry) {
    // The high bit marks an offset to a name string in the first word and to a subdirectory in the
    // second; without it they would mean a number and a data entry.
    r.u32(e, 0x80000000u | name_string);
    r.u32(e + 4, 0x80000000u | type_dir);
    r.u16(name_string, 1);
    r.u16(name_string + 2, 'X');
    e += 8;
  }
  f["root_ids"] = raw + root + 14;
  r.u32(f["type_id"] = e, 16);
  r.u32(f["type_target"] = e + 4, 0x80000000u | type_dir);
  // Both were noted as offsets within the section, which the writer needed; adding raw turns them
  // into file offsets like the rest.
  f["type_id"] += raw;
  f["type_target"] += raw;

  r.u16(type_dir + 14, 1);
  r.u32(type_dir + 16, 1);
  r.u32(type_dir + 20, 0x80000000u | name_dir);
  f["name_id"] = raw + type_dir + 16;
  f["name_target"] = raw + type_dir + 20;

  r.u16(name_dir + 14, static_cast<uint16_t>(n_lang));
  for (size_t i = 0; i < n_lang; ++i) {
    const PeVersionEntry& lang = plan.languages[i];
    const uint32_t le = name_dir + 16 + static_cast<uint32_t>(8 * i);
    const uint32_t de = data_entries + static_cast<uint32_t>(16 * i);
    r.u32(le, lang.language);
    r.u32(le + 4, de);
    // Unlike the directory offsets, which count from the root, a data entry holds an RVA, so the
    // section's own RVA is added.
    r.u32(de, kSectionRva + block);
    r.u32(de + 4, block_length);
    r.u32(de + 8, 1252);

    r.u16(block, static_cast<uint16_t>(block_length));
    r.u16(block + 2, static_cast<uint16_t>(value_length));
    r.u16(block + 4, 0);
    const char* key = "VS_VERSION_INFO";
    for (uint32_t k = 0; key[k]; ++k) r.u16(block + 6 + 2 * k, static_cast<uint16_t>(key[k]));
    r.u16(block + 6 + 30, 0);
    // Three 16-bit words, 15 characters and a zero take 6 + 30 + 2 = 38 bytes; two more bring the
    // fixed part to a 4-byte boundary.
    const uint32_t fixed = block + 40;
    r.u32(fixed, 0xFEEF04BDu);
    r.u32(fixed + 4, 0x00010000u);
    r.u32(fixed + 8, lang.version_ms);
    r.u32(fixed + 12, lang.version_ls);
    r.u32(fixed + 16, lang.version_ms);
    r.u32(fixed + 20, lang.version_ls);
    r.grow(fixed + value_length);
    if (i == 0) {
      f["lang_id"] = raw + le;
      f["lang_target"] = raw + le + 4;
      f["data_rva"] = raw + de;
      f["data_size"] = raw + de + 4;
      f["block_length"] = raw + block;
      f["value_length"] = raw + block + 2;
      f["key"] = raw + block + 6;
      f["signature"] = raw + fixed;
      f["version_ms"] = raw + fixed + 8;
      f["version_ls"] = raw + fixed + 12;
    }
    // The next language's block must start on a 4-byte boundary too, even when extra_value_bytes
    // is not a multiple of 4.
    block = (fixed + value_length + 3) & ~3u;
  }
  // Taken before padding: the default plan yields 188 bytes, recorded as directory and virtual
  // size, while the raw size is rounded up to 512.
  const uint32_t res_size = static_cast<uint32_t>(res.size());
  const uint32_t raw_size = (res_size + kFileAlignment - 1) & ~(kFileAlignment - 1);
  res.resize(raw_size);

  w.u32(f["res_rva"], kSectionRva);
  w.u32(f["res_size"], res_size);
  w.u32(oh + 56, kSectionRva + ((res_size + 0xFFF) & ~0xFFFu));  // size of image

  // The one section.
  const size_t sh = oh + optional_size;
  w.text(sh, ".rsrc");
  w.u32(f["sec_vsize"] = sh + 8, res_size);
  w.u32(f["sec_rva"] = sh + 12, kSectionRva);
  w.u32(f["sec_raw_size"] = sh + 16, raw_size);
  w.u32(f["sec_raw_ptr"] = sh + 20, static_cast<uint32_t>(raw));
  w.u32(sh + 36, 0x40000040u);  // initialised data, readable

  // The section lands at raw only because the headers stay within 0x200 bytes; the section header
  // ends at 0x160, or 0x170 for PE32+.
  img.bytes.insert(img.bytes.end(), res.begin(), res.end());
  return img;
}

}  // namespace tessel::test
