/*
 * Gives the tests their folders, taken from build-time macros, whole-file binary reads and writes
 * that throw on failure, and scratch folders that last as long as their ScratchDir object.
 */
#include "support/test_support.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tessel::test {

std::filesystem::path fixtures_dir() { return TESSEL_FIXTURES_DIR; }
std::filesystem::path bin_dir() { return TESSEL_BIN_DIR; }

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("tessel-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // False for a name that already exists, so another one is drawn; the path is kept only once
    // this call has made the folder.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports a failed removal without throwing, which would end the
  // program from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tessel::test
