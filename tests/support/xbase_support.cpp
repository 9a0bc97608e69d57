// Helpers of the engine's tests (see xbase_support.hpp).
#include "support/xbase_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_support.hpp"
#include "xbase/capi/capi.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb::test {

std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
std::string hex(const std::string& s) { return hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// Takes the digits in pairs and drops an odd last one: "0a1" gives the single byte 0x0a. A pair
// that does not start with a number makes std::stoi throw.
std::vector<uint8_t> unhex(const std::string& h) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    v.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

void load_fixture(MemEnv& env, const std::string& dbf_name) {
  auto dir = tessel::test::fixtures_dir();
  env.set_file(dbf_name, read_file(dir / dbf_name));
  std::string stem = dbf_name.substr(0, dbf_name.rfind('.'));
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // The exact length keeps out longer names, such as EXAMPLE2.CDX for the stem EXAMPLE, and
    // leaves four characters for the extension.
    if (n.size() != stem.size() + 4 || !equal_nocase(n.substr(0, stem.size()), stem)) continue;
    std::string ext = n.substr(stem.size());
    if (equal_nocase(ext, ".fpt") || equal_nocase(ext, ".dbt") || equal_nocase(ext, ".cdx"))
      env.set_file(n, read_file(e.path()));
  }
}

namespace {
// The damage helpers work on this copy, so a change takes effect only with their set_file; if at()
// throws first, the stored file stays as it was.
std::vector<uint8_t> get(MemEnv& env, const std::string& name) {
  std::vector<uint8_t> b;
  if (!env.get_file(name, &b)) throw std::runtime_error("no file " + name);
  return b;
}
}  // namespace

void set_byte(MemEnv& env, const std::string& name, size_t offset, uint8_t value) {
  auto b = get(env, name);
  b.at(offset) = value;
  env.set_file(name, b);
}
void set_le16(MemEnv& env, const std::string& name, size_t offset, uint16_t value) {
  auto b = get(env, name);
  // Checks the value's last byte, then steps back to its first, so a value that would run past the
  // end throws: in a file of 10 bytes, offset 8 is the last that fits.
  put_le16(&b.at(offset + 1) - 1, value);
  env.set_file(name, b);
}
void set_le32(MemEnv& env, const std::string& name, size_t offset, uint32_t value) {
  auto b = get(env, name);
  put_le32(&b.at(offset + 3) - 3, value);
  env.set_file(name, b);
}
void set_be32(MemEnv& env, const std::string& name, size_t offset, uint32_t value) {
  auto b = get(env, name);
  put_be32(&b.at(offset + 3) - 3, value);
  env.set_file(name, b);
}
void shrink(MemEnv& env, const std::string& name, size_t new_size) {
  auto b = get(env, name);
  b.resize(new_size);
  env.set_file(name, b);
}

// A failed selection is recorded by EXPECT_EQ but does not stop the walk, so *end is set either
// way.
std::vector<int32_t> tag_walk(TesselTable t, const char* tag, int32_t* end, size_t most) {
  EXPECT_EQ(capi::d4tagSelectP(t, capi::d4tag(t, tag)), 0) << tag;
  std::vector<int32_t> out;
  int32_t c = capi::d4top(t);
  while (c == 0 && !capi::d4eof(t) && out.size() < most) {
    out.push_back(capi::d4recNo(t));
    // The skip comes before the test against `most`, so a walk cut off there leaves the table one
    // move past the last record listed, and *end holds that move's code.
    c = capi::d4skip(t, 1);
  }
  *end = c;
  return out;
}

}  // namespace tessel::xb::test
