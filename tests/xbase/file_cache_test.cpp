// The block cache of tables that others may not write: after any mix of reads, writes that
// change and grow the file, cuts and failed (torn) writes, every read gives exactly what the file
// itself holds, byte for byte and in length.
#include <gtest/gtest.h>

#include <random>

#include "support/xbase_support.hpp"
#include "xbase/env/file_cache.hpp"

namespace tessel::xb {
namespace {

constexpr size_t kB = CachedFile::kBlock;

std::unique_ptr<File> open_file(Env& env, const char* name) {
  std::unique_ptr<File> f;
  EXPECT_TRUE(env.open(name, OpenMode::kCreate, Share::kDenyWrite, false, &f).ok());
  return f;
}

// Reads [offset, offset + n) through both and expects the same bytes and the same length.
void expect_same_read(File& cached, File& plain, uint64_t offset, size_t n) {
  std::vector<uint8_t> a(n, 0xEE), b(n, 0xEE);
  size_t got_a = 0, got_b = 0;
  ASSERT_TRUE(cached.read_at(offset, a.data(), n, &got_a).ok());
  ASSERT_TRUE(plain.read_at(offset, b.data(), n, &got_b).ok());
  ASSERT_EQ(got_a, got_b) << "read at " << offset << " of " << n;
  a.resize(got_a);
  b.resize(got_b);
  ASSERT_EQ(a, b) << "read at " << offset << " of " << n;
}

// Small budgets make the cache let go of its runs often (one block, a run of three, two runs of
// sixteen over a file of forty blocks); the large one never does.
TEST(CachedFile, ReadsAlwaysMatchTheFile) {
  const struct {
    size_t budget, file;
  } cases[] = {{kB, 5 * kB + 123},
               {3 * kB, 5 * kB + 123},
               {2 * CachedFile::kRunBlocks * kB, 40 * kB + 77},
               {size_t{1} << 20, 5 * kB + 123}};
  for (const auto& one : cases) {
    const size_t budget = one.budget;
    SCOPED_TRACE(budget);
    MemEnv env;
    CachedFile cached(open_file(env, "a.dbf"), budget);
    std::unique_ptr<File> plain = open_file(env, "b.dbf");
    // The same writes to both files: "a" through the cache, "b" directly.
    auto write_both = [&](uint64_t off, const std::vector<uint8_t>& bytes) {
      ASSERT_TRUE(cached.write_at(off, bytes.data(), bytes.size()).ok());
      ASSERT_TRUE(plain->write_at(off, bytes.data(), bytes.size()).ok());
    };
    std::mt19937 rng(11);
    std::vector<uint8_t> bytes(one.file);
    for (auto& c : bytes) c = static_cast<uint8_t>(rng());
    write_both(0, bytes);
    uint64_t size = bytes.size();
    for (int step = 0; step < 4000; ++step) {
      const unsigned what = static_cast<unsigned>(rng() % 100);
      const uint64_t off = rng() % (size + kB);
      if (what < 5) {
        uint64_t a = 0, b = 0;
        ASSERT_TRUE(cached.size(&a).ok());
        ASSERT_TRUE(plain->size(&b).ok());
        ASSERT_EQ(a, b);
      } else if (what < 60) {
        // Mostly record-sized reads, some across blocks, past the end, or larger than a block.
        const size_t n = what < 50 ? 1 + rng() % 200 : rng() % (3 * kB);
        expect_same_read(cached, *plain, off, n);
      } else if (what < 97) {
        std::vector<uint8_t> w(1 + rng() % (what < 90 ? 64 : 2 * kB));
        for (auto& c : w) c = static_cast<uint8_t>(rng());
        write_both(off, w);
        size = std::max<uint64_t>(size, off + w.size());
      } else {
        const uint64_t cut = rng() % (size + 1);
        ASSERT_TRUE(cached.truncate(cut).ok());
        ASSERT_TRUE(plain->truncate(cut).ok());
        size = cut;
      }
      if (HasFatalFailure()) return;
    }
    for (uint64_t off = 0; off < size + kB; off += 97) expect_same_read(cached, *plain, off, 150);
  }
}

// What the caches keep counts against the process's budget, never beyond it, until they go.
TEST(CachedFile, KeptBytesGoBackToTheProcessBudget) {
  MemEnv env;
  const size_t before = CachedFile::process_kept();
  {
    CachedFile cached(open_file(env, "a.dbf"), 4 * CachedFile::kRunBlocks * kB);
    std::vector<uint8_t> bytes(10 * CachedFile::kRunBlocks * kB, 7), seen(100);
    ASSERT_TRUE(cached.write_at(0, bytes.data(), bytes.size()).ok());
    size_t got = 0;
    for (size_t off = 0; off < bytes.size(); off += kB)
      ASSERT_TRUE(cached.read_at(off, seen.data(), seen.size(), &got).ok());
    // Four runs of the ten read are kept: the budget's.
    EXPECT_EQ(cached.blocks_kept(), 4 * CachedFile::kRunBlocks);
    EXPECT_EQ(CachedFile::process_kept(), before + 4 * CachedFile::kRunBlocks * kB);
    EXPECT_LE(CachedFile::process_kept(), CachedFile::process_budget());
  }
  EXPECT_EQ(CachedFile::process_kept(), before);
}

// A write that fails half-way leaves in the file what reached it; the cache shows the file.
TEST(CachedFile, FailedWriteShowsWhatTheFileHolds) {
  MemEnv mem;
  FaultEnv env(mem);
  std::unique_ptr<File> f;
  ASSERT_TRUE(env.open("t.dbf", OpenMode::kCreate, Share::kDenyAll, false, &f).ok());
  CachedFile cached(std::move(f));
  std::vector<uint8_t> zeros(3 * kB, 0), ones(2 * kB, 1);
  ASSERT_TRUE(cached.write_at(0, zeros.data(), zeros.size()).ok());
  std::vector<uint8_t> seen(3 * kB);
  size_t got = 0;
  for (size_t off = 0; off < 3 * kB; off += 512) ASSERT_TRUE(cached.read_at(off, &seen[off], 512, &got).ok());
  EXPECT_EQ(cached.blocks_kept(), 3u);

  env.arm(1, FaultEnv::kWrite, /*torn=*/true);
  EXPECT_FALSE(cached.write_at(kB / 2, ones.data(), ones.size()).ok());
  env.disarm();
  std::vector<uint8_t> file;
  ASSERT_TRUE(mem.get_file("t.dbf", &file));
  for (uint64_t off = 0; off < 3 * kB; off += 256) {
    std::vector<uint8_t> part(256);
    ASSERT_TRUE(cached.read_at(off, part.data(), part.size(), &got).ok());
    ASSERT_EQ(got, part.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), file.begin() + static_cast<std::ptrdiff_t>(off))) << off;
  }
}

}  // namespace
}  // namespace tessel::xb
