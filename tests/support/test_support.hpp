// Shared helpers of the test suites: fixture paths, scratch folders and whole-file reads and
// writes. What a test does when the fixtures are missing: fixtures.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::test {

// The shared xBase fixtures (read-only) and the folder holding the built modules.
std::filesystem::path fixtures_dir();
std::filesystem::path bin_dir();

// A file's bytes, and a file written whole; both throw std::runtime_error when they cannot.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh, empty folder that is removed when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessel::test
