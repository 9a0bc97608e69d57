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

// Tests get their own copies of the sample files, so they can damage or rebuild them without
// touching the source tree.
Workspace::Workspace() {
  for (const auto& e : fs::directory_iterator(samples_dir()))
    fs::copy_file(e.path(), dir_ / e.path().filename().string());
}

Outcome Workspace::tessel(const std::vector<std::string>& args) const { return run_program(tool(), args, path()); }

// Binary mode matters on Windows, where text mode would change line ends and stop at the 0x1A that
// closes a table. A file that cannot be opened reads as an empty string.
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
  const size_t at = static_cast<size_t>(offset);  // the tests' files are small
  // Writing past the end first fills the gap with zeros: two bytes at offset 10 of a 4-byte file
  // give 12 bytes. Without this, replace would throw for an offset beyond the end.
  if (all.size() < at + bytes.size()) all.resize(at + bytes.size(), '\0');
  all.replace(at, bytes.size(), bytes);
  write_bytes(p, all);
}

uint32_t header_count(const fs::path& table) {
  const std::string b = read_bytes(table);
  // Too short to hold a count, which includes a missing file: counts as 0.
  if (b.size() < 8) return 0;
  uint32_t n = 0;
  // Goes from the highest byte down, as the count is stored low byte first: 11 00 00 00 gives 17.
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(b[4 + static_cast<size_t>(i)]);
  return n;
}

void write_table(const fs::path& p, uint8_t version, uint8_t code_page, const std::vector<TestField>& fields,
                 const std::vector<std::string>& records) {
  const bool vfp = version >= 0x30 && version <= 0x32;
  // Starts at 1 for the deletion mark in front of the fields; the field offsets below start at 1
  // for the same reason.
  size_t record_length = 1;
  for (const auto& f : fields) record_length += static_cast<size_t>(f.length);
  // Two fields make 32 + 64 + 1 = 97 bytes, or 360 for versions 0x30 to 0x32, whose extra 263
  // bytes stay zero.
  const size_t header_length = 32 + 32 * fields.size() + 1 + (vfp ? 263 : 0);
  auto le = [](std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  std::string b(header_length, '\0');
  b[0] = static_cast<char>(version);
  b[1] = 26, b[2] = 3, b[3] = 14;
  le(b, 4, static_cast<uint32_t>(records.size()), 4);
  le(b, 8, static_cast<uint32_t>(header_length), 2);
  le(b, 10, static_cast<uint32_t>(record_length), 2);
  b[29] = static_cast<char>(code_page);
  size_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = 32 + 32 * i;
    // At most ten characters, which leaves the eleventh byte zero as the end of the name.
    b.replace(d, std::min<size_t>(fields[i].name.size(), 10), fields[i].name.substr(0, 10));
    b[d + 11] = fields[i].type;
    le(b, d + 12, static_cast<uint32_t>(offset), 4);
    b[d + 16] = static_cast<char>(fields[i].length);
    b[d + 17] = static_cast<char>(fields[i].decimals);
    b[d + 18] = static_cast<char>(fields[i].flags);
    offset += static_cast<size_t>(fields[i].length);
  }
  b[32 + 32 * fields.size()] = '\x0D';
  for (const std::string& r : records) {
    // A record that starts with '*' brings its own deletion mark; others get a blank for "not
    // deleted". The resize then pads short records with blanks and cuts long ones.
    std::string rec = !r.empty() && r[0] == '*' ? r : " " + r;
    rec.resize(record_length, ' ');
    b += rec;
  }
  b += '\x1A';
  write_bytes(p, b);
}

void write_fpt(const fs::path& p, const std::vector<std::string>& memos, std::vector<uint32_t>* blocks) {
  constexpr uint32_t kBlock = 64;
  std::string b(512, '\0');
  auto be = [](std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (n - 1 - i)) & 0xFF);
  };
  be(b, 6, kBlock, 2);
  blocks->clear();
  for (const std::string& m : memos) {
    // Noted before the block is appended, so it is the memo's own start. The 512-byte header fills
    // blocks 0 to 7, so the first memo is block 8.
    blocks->push_back(static_cast<uint32_t>(b.size() / kBlock));
    std::string block(8, '\0');
    be(block, 0, 1, 4);
    be(block, 4, static_cast<uint32_t>(m.size()), 4);
    block += m;
    // Rounds up to whole blocks: 100 bytes of text and the 8-byte head make 108, stored as 128.
    block.resize((block.size() + kBlock - 1) / kBlock * kBlock, '\0');
    b += block;
  }
  // The next free block, known only once all memos are in place.
  be(b, 0, static_cast<uint32_t>(b.size() / kBlock), 4);
  write_bytes(p, b);
}

std::string expected(const std::string& name, const std::string& actual) {
  const fs::path file = fs::path(TESSEL_SOURCE_DIR) / "tests" / "cli" / "expected" / name;
  const char* update = std::getenv("TESSEL_CLI_UPDATE");
  // With the variable set to exactly 1, the actual output becomes the expected file and is
  // returned, so the caller's comparison passes.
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
  // The line break itself is kept; on a last line without one, the replacement runs to the end of
  // the text.
  const size_t end = info.find('\n', at);
  return info.replace(at, end - at, "last update:      (date)");
}

::testing::AssertionResult one_error_line(const Outcome& o, const std::string& what) {
  if (o.err.rfind("tessel: ", 0) != 0) return ::testing::AssertionFailure() << "stderr: " << o.err;
  // The first line break must be the last character. The prefix test has to come first: for empty
  // text, size() - 1 wraps round to npos and this comparison would pass.
  if (o.err.find('\n') != o.err.size() - 1) return ::testing::AssertionFailure() << "not one line: " << o.err;
  if (o.err.find(what) == std::string::npos)
    return ::testing::AssertionFailure() << "'" << what << "' not in: " << o.err;
  return ::testing::AssertionSuccess();
}

}  // namespace tessel::clitest
