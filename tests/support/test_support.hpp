// Shared helpers of the test suites: fixture paths and scratch folders.
#pragma once

#include <filesystem>
#include <string>

namespace tessel::test {

// The shared xBase fixtures (read-only) and the folder holding the built modules.
std::filesystem::path fixtures_dir();
std::filesystem::path bin_dir();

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
