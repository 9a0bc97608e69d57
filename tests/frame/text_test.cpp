// Texts at the boundary: layout, counting, constants, receiving variables and the allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/memory.hpp"
#include "frame/text.hpp"

namespace tessel {
namespace {

// Checks how Text and the C helpers share reference-counted blocks, whose count and length sit
// just before the characters. The TextTest fixture routes the library's memory through
// CountingAllocator for the length of a test, so the shared counters tell how many blocks were
// made and freed. The last test, on a constant turned into a result, runs without the fixture and
// reads the new block's count instead.
struct CountingAllocator {
  static inline int allocs = 0, frees = 0;
  static void* TESSEL_CALL alloc(int32_t n) {
    ++allocs;
    return TesselMemAlloc(n);
  }
  static int32_t TESSEL_CALL release(void* p) {
    ++frees;
    return TesselMemFree(p);
  }
  static void* TESSEL_CALL resize(void* p, int32_t n) { return TesselMemRealloc(p, n); }
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are static and outlive a test, so they start again from zero here.
    CountingAllocator::allocs = CountingAllocator::frees = 0;
    old_ = mem::install({&CountingAllocator::alloc, &CountingAllocator::release, &CountingAllocator::resize});
  }
  void TearDown() override { mem::install(old_); }
  mem::Allocator old_{};
};

TEST_F(TextTest, LayoutCountLengthAndTerminator) {
  Text t = Text::copy("ABC");
  const char* p = t.data();
  int32_t count, len;
  // The header takes 8 bytes: for "ABC" the count 1 is at p - 8 and the length 3 at p - 4, with
  // the terminator outside the length.
  std::memcpy(&count, p - 8, 4);
  std::memcpy(&len, p - 4, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(p[3], '\0');
  EXPECT_EQ(tessel_text_len(const_cast<char*>(p)), 3);
}

TEST_F(TextTest, EmptyTextHasNoBlockAndNoAllocation) {
  Text t = Text::copy("");
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.data(), nullptr);
  EXPECT_EQ(CountingAllocator::allocs, 0);
}

TEST_F(TextTest, HeldZeroBytesAreKept) {
  // The explicit length 3 carries the zero byte; a view built from the bare literal would end
  // after "A".
  Text t = Text::copy(std::string_view("A\0B", 3));
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.view(), std::string_view("A\0B", 3));
}

TEST_F(TextTest, CopiesShareOneBlockFreedWithTheLastHolder) {
  {
    Text a = Text::copy("xyz");
    Text b = a;
    Text c = b;
    EXPECT_EQ(a.data(), c.data());
    int32_t count;
    std::memcpy(&count, a.data() - 8, 4);
    EXPECT_EQ(count, 3);
  }
  EXPECT_EQ(CountingAllocator::allocs, 1);
  EXPECT_EQ(CountingAllocator::frees, 1);
}

TEST_F(TextTest, ConstantIsNeverCountedOrFreed) {
  // A constant text as an application would pass it: count -1, not from the allocator.
  struct {
    // Laid out like an allocated block: two 4-byte fields put chars at offset 8, so the header is
    // found just before the characters.
    int32_t count = -1, len = 2;
    char chars[3] = "OK";
  } constant;
  {
    Text a = Text::borrow(constant.chars);
    Text b = a;
    EXPECT_EQ(b.view(), "OK");
  }
  EXPECT_EQ(constant.count, -1);
  EXPECT_EQ(CountingAllocator::frees, 0);
}

TEST_F(TextTest, AssignToReleasesTheOldValue) {
  TesselText var = tessel_text_new("old", 3);
  Text::copy("new").assign_to(&var);
  EXPECT_EQ(std::string_view(var, 3), "new");
  // Only the block of "old" has gone; the one holding "new" now belongs to var and outlives the
  // temporary Text.
  EXPECT_EQ(CountingAllocator::frees, 1);
  tessel_text_release(&var);
  EXPECT_EQ(var, nullptr);
  EXPECT_EQ(CountingAllocator::frees, 1);  // the host helper frees through the module itself
}

TEST_F(TextTest, HostHelpersMatchTheLibrary) {
  TesselText t = tessel_text_new("hello", 5);
  ASSERT_NE(t, nullptr);
  Text held = Text::borrow(t);
  tessel_text_release(&t);  // the host lets go; the library's reference keeps it alive
  EXPECT_EQ(held.view(), "hello");
  EXPECT_EQ(tessel_text_new("", 0), nullptr);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(TextResult, AConstantIsCopiedWhenItBecomesAResult) {
  struct {
    int32_t count = -1, len = 2;
    char chars[3] = "OK";
  } constant;
  TesselText var = nullptr;
  // The receiving variable must own a counted block that it can release, so the constant's
  // characters go into a new one with count 1.
  Text::borrow(constant.chars).assign_to(&var);
  ASSERT_NE(var, nullptr);
  EXPECT_NE(var, constant.chars);
  EXPECT_EQ(std::string_view(var, 2), "OK");
  int32_t count;
  std::memcpy(&count, var - 8, 4);
  EXPECT_EQ(count, 1);
  tessel_text_release(&var);
  EXPECT_EQ(constant.count, -1);
}

}  // namespace
}  // namespace tessel
