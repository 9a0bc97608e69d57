// Helpers of the engine's tests: fixture bytes, hex, MemEnv tables, damage helpers and second
// processes (the peer program, tests/xbase/peer/xb_peer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tessel/tesselxb.h"
#include "xbase/engine/instance.hpp"

#include "support/process.hpp"
#include "support/test_support.hpp"

namespace tessel::xb::test {

inline std::vector<uint8_t> read_file(const std::filesystem::path& p) { return tessel::test::read_bytes(p); }
inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  tessel::test::write_bytes(p, bytes);
}
std::string hex(const uint8_t* p, size_t n);
std::string hex(const std::string& s);
std::vector<uint8_t> unhex(const std::string& h);

// Copies a fixture table, its memo file and its production index (any case) into a MemEnv under
// the same names.
void load_fixture(MemEnv& env, const std::string& dbf_name);

// Damage helpers: each changes one thing in a file held by a MemEnv.
void set_byte(MemEnv& env, const std::string& name, size_t offset, uint8_t value);
void set_le16(MemEnv& env, const std::string& name, size_t offset, uint16_t value);
void set_le32(MemEnv& env, const std::string& name, size_t offset, uint32_t value);
void set_be32(MemEnv& env, const std::string& name, size_t offset, uint32_t value);
void shrink(MemEnv& env, const std::string& name, size_t new_size);

// The record numbers of a walk in the order of `tag` (selected first): d4top, then d4skip(1)
// while it gives 0, at most `most` records; *end gets the code the walk ended with.
std::vector<int32_t> tag_walk(TesselTable t, const char* tag, int32_t* end, size_t most = SIZE_MAX);

// The peer program (or another helper program: the family stand-in, xb_family) run as a real
// second process: the constructor returns at once, wait() gives its exit code.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args, const char* program = "xb_peer")
      : process_(tessel::test::Process::beside_tests(program), args) {}
  int wait() { return process_.wait(120000); }

 private:
  tessel::test::Process process_;
};

}  // namespace tessel::xb::test
