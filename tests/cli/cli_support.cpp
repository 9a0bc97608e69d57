// Helpers of the tool's end-to-end tests (see cli_support.hpp).
#include "cli/cli_support.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessel::clitest {
namespace fs = std::filesystem;

namespace {
fs::path program(const std::string& stem) {
#if defined(_WIN32)
  return tessel::test::bin_dir() / (stem + ".exe");
#else
  return tessel::test::bin_dir() / stem;
#endif
}
}  // namespace

fs::path tool() { return program("tessel"); }
fs::path samples_maker() { return program("tessel_make_samples"); }
fs::path samples_dir() { return fs::path(TESSEL_SOURCE_DIR) / "examples" / "data"; }

Workspace::Workspace() {
  for (const auto& e : fs::directory_iterator(samples_dir()))
    fs::copy_file(e.path(), dir_ / e.path().filename().string());
}

Outcome Workspace::tessel(const std::vector<std::string>& args) const { return run_program(tool(), args, path()); }

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void poke(const fs::path& p, uint64_t offset, const std::string& bytes) {
  std::string all = read_bytes(p);
  if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size(), '\0');
  all.replace(offset, bytes.size(), bytes);
  write_bytes(p, all);
}

uint32_t header_count(const fs::path& table) {
  const std::string b = read_bytes(table);
  if (b.size() < 8) return 0;
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(b[4 + static_cast<size_t>(i)]);
  return n;
}

std::string expected(const std::string& name, const std::string& actual) {
  const fs::path file = fs::path(TESSEL_SOURCE_DIR) / "tests" / "cli" / "expected" / name;
  const char* update = std::getenv("TESSEL_CLI_UPDATE");
  if (update && std::string(update) == "1") {
    write_bytes(file, actual);
    return actual;
  }
  return read_bytes(file);
}

std::string without_update_date(std::string info) {
  const std::string label = "last update:";
  const size_t at = info.find(label);
  if (at == std::string::npos) return info;
  const size_t end = info.find('\n', at);
  return info.replace(at, end - at, "last update:      (date)");
}

::testing::AssertionResult one_error_line(const Outcome& o, const std::string& what) {
  if (o.err.rfind("tessel: ", 0) != 0) return ::testing::AssertionFailure() << "stderr: " << o.err;
  if (o.err.find('\n') != o.err.size() - 1) return ::testing::AssertionFailure() << "not one line: " << o.err;
  if (o.err.find(what) == std::string::npos)
    return ::testing::AssertionFailure() << "'" << what << "' not in: " << o.err;
  return ::testing::AssertionSuccess();
}

}  // namespace tessel::clitest
