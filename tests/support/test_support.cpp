#include "support/test_support.hpp"

#include <atomic>
#include <chrono>
#include <random>

namespace tessel::test {

std::filesystem::path fixtures_dir() { return TESSEL_FIXTURES_DIR; }
std::filesystem::path bin_dir() { return TESSEL_BIN_DIR; }

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("tessel-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tessel::test
