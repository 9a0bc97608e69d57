// Builds small PE images in memory for the version-resource reader: one ".rsrc" section holding
// a version resource (type 16, name 1) in one or more languages, and the file offsets of the
// fields a test may damage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessel::test {

struct PeVersionEntry {
  uint16_t language = 0x409;
  uint32_t version_ms = 0x00040001;  // 4.1
  uint32_t version_ls = 0x00010003;  // 1.3
};

struct PeImagePlan {
  bool pe32_plus = false;
  std::vector<PeVersionEntry> languages = std::vector<PeVersionEntry>(1);  // one, US English
  bool named_root_entry = false;   // a named resource type before the numbered ones
  uint32_t extra_value_bytes = 0;  // fixed part longer than 52 bytes, as a future writer might
};

class PeImage {
 public:
  std::vector<uint8_t> bytes;
  // File offsets of named fields: mz, e_lfanew, pe_signature, section_count, optional_size,
  // magic, dir_count, res_rva, res_size, sec_vsize, sec_rva, sec_raw_size, sec_raw_ptr,
  // root_ids, type_id, type_target, name_id, name_target, lang_id, lang_target, data_rva,
  // data_size, block_length, value_length, key, signature, version_ms, version_ls (the last
  // ten of the first language).
  std::map<std::string, size_t> field;

  void set16(const std::string& name, uint16_t v);
  void set32(const std::string& name, uint32_t v);
  uint32_t get32(const std::string& name) const;
};

PeImage build_pe(const PeImagePlan& plan = {});

}  // namespace tessel::test
