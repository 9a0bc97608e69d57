// Header repair of DBF tables: the byte conversions, the repair of damaged copies of real tables
// (what is written, in which order, and that no other byte changes), names that must not be
// acted on, and sizes beyond 32 bits through sparse files that cost no disk space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "DBFMaint/fixdbf.hpp"
#include "platform/fs.hpp"
#include "platform/rawfile.hpp"
#include "support/fixtures.hpp"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

namespace tessel::dbfmaint {
namespace {

namespace sfs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const sfs::path& p) { return test::read_bytes(p); }
void write_file(const sfs::path& p, const Bytes& b) { test::write_bytes(p, b); }

// A writable copy of a fixture table (the fixtures themselves stay read-only and untouched).
sfs::path copy_table(const test::ScratchDir& dir, const std::string& table, const std::string& as) {
  const sfs::path to = dir / as;
  write_file(to, read_file(test::fixtures_dir() / table));
  return to;
}

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// "" when both are the same, else where they first part.
std::string difference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
  if (g == got.end()) return "";
  return "byte " + std::to_string(g - got.begin()) + " is " + std::to_string(*g) + ", expected " + std::to_string(*w);
}

struct Write {
  uint64_t offset;
  Bytes bytes;
  bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Write& w) {
  os << "{at " << w.offset << ":";
  for (uint8_t b : w.bytes) os << ' ' << static_cast<int>(b);
  return os << '}';
}

Write count_write(uint32_t n) {
  Bytes b(4);
  put32(b, 0, n);
  return {4, b};
}
Write flag_write(uint8_t v) { return {28, {v}}; }

Bytes apply(Bytes file, const std::vector<Write>& writes) {
  for (const Write& w : writes)
    std::copy(w.bytes.begin(), w.bytes.end(), file.begin() + static_cast<ptrdiff_t>(w.offset));
  return file;
}

// Passes every call on to a real file and keeps a log of the writes.
class RecordingFile final : public platform::RawFile {
 public:
  explicit RecordingFile(platform::RawFile& inner) : inner_(inner) {}
  std::optional<uint64_t> size() override { return inner_.size(); }
  size_t read_at(uint64_t offset, void* buffer, size_t count) override { return inner_.read_at(offset, buffer, count); }
  bool write_at(uint64_t offset, const void* buffer, size_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    writes.push_back({offset, Bytes(p, p + count)});
    return inner_.write_at(offset, buffer, count);
  }
  std::vector<Write> writes;

 private:
  platform::RawFile& inner_;
};

std::unique_ptr<platform::RawFile> open_raw(const sfs::path& p) {
  const auto native = fs::NativePath::from(p.string());
  return native ? platform::open_shared_read_write(*native) : nullptr;
}

// Repairs the file as fix_corrupt_dbf does after opening it, and gives the writes made.
std::vector<Write> repair_recorded(const sfs::path& p, bool production_index) {
  auto file = open_raw(p);
  if (!file) {
    ADD_FAILURE() << "cannot open " << p;
    return {};
  }
  RecordingFile recorder(*file);
  fix_header(recorder, production_index);
  return recorder.writes;
}

// ---------------------------------------------------------------------------------------------

TEST(ByteConversions, ReadLittleEndianOfTheGivenWidth) {
  struct Case {
    Bytes bytes;
    size_t count;
    uint32_t value;
  } cases[] = {
      {{0x0A, 0x00, 0x00, 0x00}, 4, 10},
      {{0x78, 0x56, 0x34, 0x12}, 4, 0x12345678},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0xFFFFFFFF},  // unsigned: no sign taken from the top bit
      {{0x00, 0x00, 0x00, 0x80}, 4, 0x80000000},
      {{0x62, 0x00, 0x99, 0x99}, 2, 98},  // bytes past the width are not read
      {{0x01, 0x02, 0x99, 0x99}, 2, 0x0201},
      {{0xFF, 0xFF, 0x99, 0x99}, 2, 0xFFFF},
      {{0x2A, 0x99}, 1, 0x2A},
      {{0x99}, 0, 0},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 6, 0x04030201},  // past four bytes: nothing more
  };
  for (const Case& c : cases) EXPECT_EQ(BytesToInt(c.bytes.data(), c.count), c.value) << c.value;
}

TEST(ByteConversions, StoreLittleEndianOfTheGivenWidthOnly) {
  struct Case {
    uint32_t value;
    size_t count;
    Bytes bytes;  // the buffer afterwards; it started as six 0xEE
  } cases[] = {
      {10, 4, {0x0A, 0x00, 0x00, 0x00, 0xEE, 0xEE}},         {0x12345678, 4, {0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE}},
      {0xFFFFFFFF, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE}}, {0x12345678, 2, {0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE}},
      {0, 4, {0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE}},          {7, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {0x04030201, 6, {0x01, 0x02, 0x03, 0x04, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes buffer(6, 0xEE);
    IntToBytes(c.value, c.count, buffer.data());
    EXPECT_EQ(buffer, c.bytes) << c.value << " in " << c.count;
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged copies of real tables. Each case damages a copy, repairs it, and checks the writes
// made (offset and bytes, in order) and that the file is the damaged one with just those
// writes applied. The same damage is also repaired through fix_corrupt_dbf by name.

using Damage = std::function<void(Bytes&)>;

Damage stored_count(uint32_t n) {
  return [n](Bytes& b) { put32(b, 4, n); };
}
Damage flag_byte(uint8_t v) {
  return [v](Bytes& b) { b[28] = v; };
}
Damage record_length(uint16_t n) {
  return [n](Bytes& b) { put16(b, 10, n); };
}
Damage append(size_t n) {
  return [n](Bytes& b) {
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>('a' + i % 26));
  };
}
Damage cut_to(size_t n) {
  return [n](Bytes& b) { b.resize(n); };
}
Damage none() {
  return [](Bytes&) {};
}
Damage both(Damage first, Damage second) {
  return [first, second](Bytes& b) {
    first(b);
    second(b);
  };
}

struct DamageCase {
  const char* what;
  const char* table;
  Damage damage;
  bool production_index;
  std::vector<Write> writes;
};

// The tables used below, as the fixtures hold them:
//   CLASSES  header 161, record 50, 11 records, size 712, byte 28 = 1
//   CITIES   header 161, record 50, 5 records, size 412, byte 28 = 0
//   MAILING  header 129, record 61, 10 records, byte 28 = 1
//   ENROLL   header 129, record 21, 51 records, byte 28 = 1
//   EXAMPLE  header 257, record 65, 4 records, byte 28 = 1 (memo table)
//   INFO     header 130 (one byte more than its fields need), 17 records, byte 28 = 1
//   DB_NAME  header 97, 0 records and no end-of-file marker, byte 28 = 0
//   FOXUSER  header 520, 7 records, byte 28 = 2
const DamageCase kDamageCases[] = {
    {"count too high", "CLASSES.DBF", stored_count(13), true, {count_write(11)}},
    {"count 12 where the size gives 10", "MAILING.DBF", stored_count(12), true, {count_write(10)}},
    {"count too low", "ENROLL.DBF", stored_count(0), true, {count_write(51)}},
    {"only the count's top byte wrong", "CLASSES.DBF", stored_count(0x0100000B), true, {count_write(11)}},
    {"count all ones", "CITIES.DBF", stored_count(0xFFFFFFFF), false, {count_write(5)}},
    {"count wrong, header longer than its fields", "INFO.DBF", stored_count(16), true, {count_write(17)}},
    {"count wrong, no records and no marker", "DB_NAME.DBF", stored_count(5), false, {count_write(0)}},
    {"fragment of record length - 1 (marker + 48 bytes)", "CLASSES.DBF", append(48), true, {count_write(12)}},
    {"fragment one byte shorter (marker + 47 bytes)", "CLASSES.DBF", append(47), true, {}},
    {"marker lost", "CLASSES.DBF", cut_to(711), true, {}},
    {"last record torn, 49 of 50 bytes left", "CLASSES.DBF", cut_to(710), true, {}},
    {"last record torn, 48 of 50 bytes left", "CLASSES.DBF", cut_to(709), true, {count_write(10)}},
    {"byte 28 = 3, flag true", "CLASSES.DBF", flag_byte(3), true, {flag_write(1)}},
    {"byte 28 = 3, flag false", "CLASSES.DBF", flag_byte(3), false, {flag_write(0)}},
    {"byte 28 = 1, flag false", "CLASSES.DBF", none(), false, {flag_write(0)}},
    {"byte 28 = 0, flag true", "CITIES.DBF", none(), true, {flag_write(1)}},
    {"byte 28 = 2 as written by another engine, flag true", "FOXUSER.DBF", none(), true, {flag_write(1)}},
    {"byte 28 = 0x81, flag false", "CITIES.DBF", flag_byte(0x81), false, {flag_write(0)}},
    {"count and flag both wrong: count first",
     "EXAMPLE.DBF",
     both(stored_count(9), flag_byte(0x81)),
     true,
     {count_write(4), flag_write(1)}},
    {"record length 0 with a wrong flag and count",
     "CLASSES.DBF",
     both(record_length(0), both(flag_byte(3), stored_count(99))),
     true,
     {}},
    {"record length 0, flag 1 asked false", "CLASSES.DBF", record_length(0), false, {}},
    // Truncations: below header - record - 1 bytes the count comes out negative.
    {"negative count (110 bytes) with a wrong flag", "CLASSES.DBF", both(flag_byte(3), cut_to(110)), true, {}},
    {"count 0 (111 bytes)", "CLASSES.DBF", cut_to(111), true, {count_write(0)}},
    {"fixed header only (32 bytes)", "CLASSES.DBF", both(flag_byte(3), cut_to(32)), true, {}},
    {"31 bytes with a wrong flag", "CLASSES.DBF", both(flag_byte(3), cut_to(31)), false, {}},
    {"12 bytes", "CLASSES.DBF", both(stored_count(99), cut_to(12)), true, {}},
    {"empty file", "CLASSES.DBF", cut_to(0), true, {}},
};

TEST(FixCorruptDbf, RepairsDamagedCopiesOfRealTables) {
  TESSEL_NEED_FIXTURES();
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    Bytes damaged = read_file(test::fixtures_dir() / c.table);
    ASSERT_FALSE(damaged.empty()) << c.table;
    c.damage(damaged);
    const Bytes want = apply(damaged, c.writes);

    const sfs::path recorded = dir / "RECORDED.DBF";
    write_file(recorded, damaged);
    EXPECT_EQ(repair_recorded(recorded, c.production_index), c.writes);
    EXPECT_EQ(difference(read_file(recorded), want), "");

    const sfs::path named = dir / c.table;
    write_file(named, damaged);
    fix_corrupt_dbf(named.string(), c.production_index);
    EXPECT_EQ(difference(read_file(named), want), "");
  }
}

// Every fixture table with its own flag is already right: our count agrees with what the
// engine that wrote them stored, and nothing is written.
TEST(FixCorruptDbf, LeavesEveryRightFixtureTableUnwritten) {
  TESSEL_NEED_FIXTURES();
  int tables = 0;
  for (const auto& entry : sfs::directory_iterator(test::fixtures_dir())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    if (ext != ".DBF") continue;
    const Bytes original = read_file(entry.path());
    ASSERT_GE(original.size(), 32u) << entry.path();
    if (original[28] > 1) continue;  // a flag neither argument leaves alone
    SCOPED_TRACE(entry.path().filename().string());
    test::ScratchDir dir;
    const sfs::path copy = copy_table(dir, entry.path().filename().string(), "COPY.DBF");
    EXPECT_EQ(repair_recorded(copy, original[28] == 1), std::vector<Write>{});
    EXPECT_EQ(difference(read_file(copy), original), "");
    ++tables;
  }
  EXPECT_GE(tables, 40);
}

// Through the routine by name: a header that is right leaves even the modification time alone,
// while a damaged copy beside it, set to the same old time, is written (so the check can see a
// write).
TEST(FixCorruptDbf, RightHeaderKeepsItsModificationTime) {
  TESSEL_NEED_FIXTURES();
  test::ScratchDir dir;
  const sfs::path right = copy_table(dir, "CLASSES.DBF", "RIGHT.DBF");
  const sfs::path damaged = copy_table(dir, "CLASSES.DBF", "DAMAGED.DBF");
  Bytes bytes = read_file(damaged);
  put32(bytes, 4, 12);
  write_file(damaged, bytes);

  const auto old = sfs::last_write_time(right) - std::chrono::hours(24 * 365 * 3);
  sfs::last_write_time(right, old);
  sfs::last_write_time(damaged, old);

  fix_corrupt_dbf(right.string(), true);
  fix_corrupt_dbf(damaged.string(), true);
  EXPECT_EQ(sfs::last_write_time(right), old);
  EXPECT_NE(sfs::last_write_time(damaged), old);
  EXPECT_EQ(difference(read_file(right), read_file(test::fixtures_dir() / "CLASSES.DBF")), "");
  EXPECT_EQ(difference(read_file(damaged), read_file(test::fixtures_dir() / "CLASSES.DBF")), "");
}

TEST(FixCorruptDbf, ActsOnlyOnAFileOfExactlyTheGivenName) {
  TESSEL_NEED_FIXTURES();
  test::ScratchDir dir;
  const sfs::path table = copy_table(dir, "CLASSES.DBF", "CLASSES.DBF");
  Bytes damaged = read_file(table);
  put32(damaged, 4, 99);
  damaged[28] = 3;
  write_file(table, damaged);
  sfs::create_directory(dir / "FOLDER.DBF");

  const std::string base = dir.path().string();
  const std::string not_acted_on[] = {
      base + "/CLASSES",     // no extension is added
      base + "/FOLDER.DBF",  // a folder does not count
      base + "/MISSING.DBF",
      base + "/CLASSES.DBF" + std::string("\0.X", 3),  // a zero byte ends no name
      "",
  };
  for (const std::string& name : not_acted_on) {
    fix_corrupt_dbf(name, true);
    EXPECT_EQ(difference(read_file(table), damaged), "") << name;
  }
  EXPECT_FALSE(sfs::exists(dir / "CLASSES"));
  EXPECT_FALSE(sfs::exists(dir / "MISSING.DBF"));
  EXPECT_TRUE(sfs::is_directory(dir / "FOLDER.DBF"));

  // The name as a Windows caller writes it reaches the file on every system.
  fix_corrupt_dbf(base + "\\CLASSES.DBF", true);
  EXPECT_EQ(difference(read_file(table), read_file(test::fixtures_dir() / "CLASSES.DBF")), "");
}

// Another program holding the table open for reading and writing does not stop the repair, and
// sees it at once.
TEST(FixCorruptDbf, SharesTheFileWithOtherOpeners) {
  TESSEL_NEED_FIXTURES();
  test::ScratchDir dir;
  const sfs::path table = copy_table(dir, "ENROLL.DBF", "ENROLL.DBF");
  Bytes damaged = read_file(table);
  put32(damaged, 4, 7);
  write_file(table, damaged);

  auto other = open_raw(table);
  ASSERT_TRUE(other);
  fix_corrupt_dbf(table.string(), true);
  uint8_t count[4] = {};
  ASSERT_EQ(other->read_at(4, count, 4), 4u);
  EXPECT_EQ(BytesToInt(count, 4), 51u);
}

// A file whose size cannot be had is not written.
TEST(FixCorruptDbf, UnknownSizeWritesNothing) {
  class NoSize final : public platform::RawFile {
   public:
    std::optional<uint64_t> size() override { return std::nullopt; }
    size_t read_at(uint64_t, void* buffer, size_t count) override {
      std::memset(buffer, 0x41, count);  // a header full of wrong values
      return count;
    }
    bool write_at(uint64_t, const void*, size_t) override {
      ++writes;
      return true;
    }
    int writes = 0;
  } file;
  fix_header(file, true);
  EXPECT_EQ(file.writes, 0);
}

// ---------------------------------------------------------------------------------------------
// Synthetic tables: a 32-byte fixed header with the given lengths, then filler up to the size.

Bytes synthetic(size_t size, uint16_t header_length, uint16_t record_length, uint32_t count, uint8_t flag) {
  Bytes b(std::max<size_t>(size, 32));
  for (size_t i = 32; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  b[0] = 0x03;
  put32(b, 4, count);
  put16(b, 8, header_length);
  put16(b, 10, record_length);
  b[28] = flag;
  b.resize(size);
  return b;
}

TEST(FixCorruptDbf, WorkedSizesWithHeader98AndRecord50) {
  struct Case {
    size_t size;
    uint32_t count;
  } cases[] = {
      {599, 10},  // 10 records and the end-of-file marker
      {598, 10},  // 10 records, no marker
      {646, 10},  // 10 records and 48 further bytes
      {647, 11},  // 10 records and 49 further bytes: one more record
      {97, 0},    // a header one byte short, no records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    test::ScratchDir dir;
    const sfs::path p = dir / "SYNTH.DBF";
    const Bytes wrong = synthetic(c.size, 98, 50, 42, 1);
    write_file(p, wrong);
    EXPECT_EQ(repair_recorded(p, true), std::vector<Write>{count_write(c.count)});
    EXPECT_EQ(difference(read_file(p), apply(wrong, {count_write(c.count)})), "");
    // Now right: a second repair writes nothing.
    EXPECT_EQ(repair_recorded(p, true), std::vector<Write>{});
  }
}

// Extends a file to `size` bytes without writing them: the system keeps the new part as a hole.
bool extend_sparse(const sfs::path& p, uint64_t size) {
#ifdef _WIN32
  HANDLE h =
      CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // Marked sparse where the file system allows it; an unmarked file is extended all the same.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  return ok;
#else
  return ::truncate(p.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

TEST(FixCorruptDbf, SizesBeyond32BitsAreMeasuredIn64) {
  constexpr uint64_t k2G = uint64_t{1} << 31;
  constexpr uint64_t k4G = uint64_t{1} << 32;
  struct Case {
    const char* what;
    uint64_t size;
    uint16_t record_length;
    uint32_t stored;
    uint8_t flag;
    std::vector<Write> writes;
  } cases[] = {
      // 32-bit signed, the size would be negative and so would the count.
      {"2 GiB + 599 bytes", k2G + 599, 50, 10, 1, {count_write(42949683)}},
      // Wrapped to 32 bits, the size would be 599 and the stored 10 would look right.
      {"4 GiB + 599 bytes", k4G + 599, 50, 10, 1, {count_write(85899355)}},
      {"count 2^32 - 1, the largest the header holds", k4G - 1 + 97, 1, 0, 3, {count_write(0xFFFFFFFF), flag_write(1)}},
      // Too many records for the header: nothing at all is written, the wrong flag included.
      {"count 2^32", k4G + 97, 1, 0, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    const sfs::path p = dir / "BIG.DBF";
    const Bytes head = synthetic(640, 98, c.record_length, c.stored, c.flag);
    write_file(p, head);
    ASSERT_TRUE(extend_sparse(p, c.size));
    ASSERT_EQ(sfs::file_size(p), c.size);

    EXPECT_EQ(repair_recorded(p, true), c.writes);
    auto file = open_raw(p);
    ASSERT_TRUE(file);
    Bytes start(head.size());
    ASSERT_EQ(file->read_at(0, start.data(), start.size()), start.size());
    EXPECT_EQ(difference(start, apply(head, c.writes)), "");
    EXPECT_EQ(file->size(), c.size);
  }
}

}  // namespace
}  // namespace tessel::dbfmaint
