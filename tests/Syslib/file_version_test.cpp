// A file's version number as the routine gives it: from files on disk (our own tessel.dll
// included), for files without one, and, on Windows, the system's answer against our reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "Syslib/pe_version.hpp"
#include "Syslib/syslib.hpp"
#include "pe_image_support.hpp"
#include "support/test_support.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessel::syslib {
namespace {

void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string version_by_reader(const std::filesystem::path& p) {
  const std::vector<uint8_t> bytes = read_file(p);
  const auto v = pe_file_version(std::span<const uint8_t>(bytes));
  return v ? version_text(*v) : std::string();
}

TEST(FileVersion, ReadsAVersionResourceFromDisk) {
  test::ScratchDir dir;
  test::PeImagePlan plan;
  plan.languages = {{0x409, 0x00070008, 0x00090000}};
  write_file(dir / "tool.exe", test::build_pe(plan).bytes);
  EXPECT_EQ(file_version_text((dir / "tool.exe").string()), "7.8.9.0");
  // Folders separated by "\" reach the file on every system.
  EXPECT_EQ(file_version_text(dir.path().string() + "\\tool.exe"), "7.8.9.0");
}

TEST(FileVersion, FilesWithoutOneGiveTheEmptyText) {
  test::ScratchDir dir;
  const std::string text = "REPORT\r\n";
  write_file(dir / "report.txt", {text.begin(), text.end()});
  test::PeImage damaged = test::build_pe();
  damaged.set32("signature", 0);
  write_file(dir / "damaged.dll", damaged.bytes);
  write_file(dir / "empty.dll", {});

  EXPECT_EQ(file_version_text((dir / "report.txt").string()), "");
  EXPECT_EQ(file_version_text((dir / "damaged.dll").string()), "");
  EXPECT_EQ(file_version_text((dir / "empty.dll").string()), "");
  EXPECT_EQ(file_version_text((dir / "missing.dll").string()), "");
  EXPECT_EQ(file_version_text(dir.path().string()), "");  // a folder
  EXPECT_EQ(file_version_text(""), "");
}

TEST(FileVersion, ANameWithAZeroByteNamesNoFile) {
  test::ScratchDir dir;
  write_file(dir / "tool.exe", test::build_pe().bytes);
  // The system would see only "…tool.exe"; the whole name, though, names no file.
  const std::string name = (dir / "tool.exe").string() + std::string("\0.txt", 5);
  EXPECT_EQ(file_version_text(name), "");
}

#ifndef _WIN32
TEST(FileVersion, AFifoIsNotWaitedOn) {
  test::ScratchDir dir;
  const auto fifo = dir / "pipe.dll";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(file_version_text(fifo.string()), "");  // returns at once: nothing is read from it
}
#endif

// Our own module: the Windows build's bin folder, or on Linux the folder (or file) that
// TESSEL_WINDOWS_BIN names.
std::filesystem::path built_dll() {
#ifdef _WIN32
  return test::bin_dir() / "tessel.dll";
#else
  const char* env = std::getenv("TESSEL_WINDOWS_BIN");
  if (!env || !*env) return {};
  std::filesystem::path p(env);
  if (std::filesystem::is_directory(p)) p /= "tessel.dll";
  return std::filesystem::is_regular_file(p) ? p : std::filesystem::path();
#endif
}

TEST(FileVersion, OurOwnModuleIs4_1_1_3) {
  const auto dll = built_dll();
#ifdef _WIN32
  ASSERT_TRUE(std::filesystem::is_regular_file(dll)) << dll;
#else
  if (dll.empty()) GTEST_SKIP() << "set TESSEL_WINDOWS_BIN to the Windows build's bin folder";
#endif
  EXPECT_EQ(file_version_text(dll.string()), "4.1.1.3");
  EXPECT_EQ(version_by_reader(dll), "4.1.1.3");
}

#ifdef _WIN32
// Whether a file is a PE image (a 16-bit NE module has a version resource too, in a layout our
// reader does not take: the system reads those, our reader gives the empty text).
bool is_pe(const std::vector<uint8_t>& b) {
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return false;
  const size_t at = b[0x3C] | (b[0x3D] << 8) | (b[0x3E] << 16) | (size_t{b[0x3F]} << 24);
  return at < b.size() - 4 && b[at] == 'P' && b[at + 1] == 'E' && b[at + 2] == 0 && b[at + 3] == 0;
}

// The system's version service and our reader agree on the system's own PE modules.
TEST(FileVersion, SystemServiceAndReaderAgree) {
  const char* root = std::getenv("SystemRoot");
  ASSERT_NE(root, nullptr);
  const auto system32 = std::filesystem::path(root) / "system32";
  std::vector<std::filesystem::path> dlls;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(system32, ec)) {
    if (e.path().extension() == ".dll" && e.is_regular_file()) dlls.push_back(e.path());
  }
  std::sort(dlls.begin(), dlls.end());
  ASSERT_FALSE(dlls.empty());
  int with_version = 0;
  for (size_t i = 0; i < dlls.size(); i += 8) {  // a spread of some seventy modules
    const std::vector<uint8_t> bytes = read_file(dlls[i]);
    if (!is_pe(bytes)) continue;
    const auto v = pe_file_version(std::span<const uint8_t>(bytes));
    const std::string by_system = file_version_text(dlls[i].string());
    EXPECT_EQ(v ? version_text(*v) : std::string(), by_system) << dlls[i];
    if (!by_system.empty()) ++with_version;
  }
  EXPECT_GT(with_version, 0);
}
#endif

// The saved fuzzing inputs: each must be read without a fault; the good ones by name.
TEST(FileVersion, SavedFuzzInputsReadCleanly) {
  const auto corpus = std::filesystem::path(TESSEL_SOURCE_DIR) / "fuzz" / "corpus" / "pe_version";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int good = 0;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    const std::string v = version_by_reader(e.path());
    const std::string name = e.path().filename().string();
    if (name.rfind("good-", 0) == 0) {
      EXPECT_FALSE(v.empty()) << name;
      ++good;
    }
  }
  EXPECT_GT(good, 0);
}

}  // namespace
}  // namespace tessel::syslib
