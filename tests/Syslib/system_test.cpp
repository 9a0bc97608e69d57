// The busy-wait on the tick count (through a counter of our own, so that the wrap after 2^32 ms
// and long waits take no time) and the operating system's version and name.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "Syslib/syslib.hpp"
#include "platform/sys.hpp"

namespace tessel::syslib {
namespace {

// A tick counter that moves on by `step` ms at every reading and counts its readings.
struct FakeTicks {
  uint32_t now;
  uint32_t step;
  int reads = 0;
  uint32_t operator()() {
    ++reads;
    const uint32_t t = now;
    now += step;
    return t;
  }
};

TEST(Delay, WaitsMoreThanTheTimeWhereverTheCountStands) {
  for (uint32_t start : {0u, 12345u, 0x7FFFFFFFu, 0xFFFFFC00u, 0xFFFFFFFFu}) {
    for (int32_t seconds : {0, 1, 2}) {
      FakeTicks t{start, 1};
      delay_on(seconds, std::ref(t));
      // The first reading is the note; the wait ends at the first reading more than
      // seconds * 1000 ms after it, also when the count wrapped on the way.
      const uint32_t last = t.now - t.step;
      EXPECT_EQ(static_cast<uint32_t>(last - start), static_cast<uint32_t>(seconds) * 1000u + 1u)
          << "start " << start << ", " << seconds << " s";
    }
  }
}

TEST(Delay, ZeroWaitsForTheCountToMoveOn) {
  int reads = 0;
  delay_on(0, [&] { return ++reads < 5 ? 777u : 778u; });
  EXPECT_EQ(reads, 5);
}

TEST(Delay, BelowZeroReturnsWithoutReadingTheCount) {
  FakeTicks t{0, 1};
  delay_on(-1, std::ref(t));
  delay_on(INT32_MIN, std::ref(t));
  EXPECT_EQ(t.reads, 0);
}

TEST(Delay, WaitsLongerThanTheCountCanSpan) {
  // 5,000,000 s is more than 2^32 ms: neither the product nor one difference of two readings
  // may be cut to 32 bits. The counter here moves 2^28 ms a reading.
  FakeTicks t{0xF0000000u, 1u << 28};
  delay_on(5000000, std::ref(t));
  const uint64_t wait = 5000000ull * 1000ull;
  const uint64_t passed = static_cast<uint64_t>(t.reads - 1) << 28;
  EXPECT_GT(passed, wait);
  EXPECT_LE(passed - (1ull << 28), wait);
}

TEST(Delay, RealWaitsUseTheSystemCount) {
  delay(0);
  delay(-5);
  const auto before = std::chrono::steady_clock::now();
  delay(1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(990));
}

TEST(OsVersion, TextAndNameFromTheRecord) {
  struct Case {
    sys::OsVersion record;
    const char* text;
    const char* name;
  } cases[] = {
      {{2, 5, 1, 2600, "Service Pack 2"}, "5.1.2600 Service Pack 2", "Windows XP"},
      {{2, 5, 1, 2600, ""}, "5.1.2600 ", "Windows XP"},
      {{2, 5, 2, 3790, "Service Pack 1"}, "5.2.3790 Service Pack 1", "Windows XP"},
      {{2, 5, 0, 2195, ""}, "5.0.2195 ", "Windows 2000"},
      {{2, 6, 0, 6002, "Service Pack 2"}, "6.0.6002 Service Pack 2", "Unknown"},
      {{2, 10, 0, 19045, ""}, "10.0.19045 ", "Unknown"},
      {{2, 4, 0, 1381, "Service Pack 6"}, "4.0.1381 Service Pack 6", "Windows NT 4.0"},
      {{2, 3, 51, 1057, ""}, "3.51.1057 ", "Windows NT 3.51"},
      {{1, 4, 0, 0x040003B6, ""}, "4.0.67109814 ", "Windows 95"},
      {{1, 4, 10, 67766222, " A "}, "4.10.67766222  A ", "Windows 98"},
      {{1, 4, 90, 73010104, " "}, "4.90.73010104  ", "Windows ME"},
      {{1, 4, 3, 0, ""}, "4.3.0 ", "Unknown"},
      {{0, 3, 10, 0, ""}, "3.10.0 ", "Win32s"},
      {{3, 5, 0, 0, ""}, "5.0.0 ", "Unknown"},  // Windows CE
      {{sys::kPlatformPosix, 6, 1, 0, ""}, "6.1.0 ", "Unknown"},
      {{2, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFE, ""}, "-1.-2147483648.-2 ", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os_version_text(c.record), c.text);
    EXPECT_EQ(os_name(c.record), c.name) << c.text;
  }
}

TEST(OsVersion, ServicePackTextEndsAtItsZeroAndWithinItsRecord) {
  sys::OsVersion v{2, 5, 1, 2600, std::string("SP3\0junk", 8)};
  EXPECT_EQ(os_version_text(v), "5.1.2600 SP3");
  v.service_pack = std::string(200, 'x');
  EXPECT_EQ(os_version_text(v), "5.1.2600 " + std::string(128, 'x'));
}

TEST(OsVersion, KernelReleaseNumbers) {
  struct Case {
    const char* release;
    uint32_t major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
      {"4.19", 4, 19, 0},
      {"3", 3, 0, 0},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"6.x.7", 6, 0, 0},
      {"99999999999.4.5", 0xFFFFFFFF, 4, 5},
  };
  for (const Case& c : cases) {
    const sys::OsVersion v = sys::release_numbers(c.release);
    EXPECT_EQ(v.platform_id, sys::kPlatformPosix);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.minor, c.minor) << c.release;
    EXPECT_EQ(v.build, c.build) << c.release;
    EXPECT_EQ(v.service_pack, "");
  }
}

TEST(OsVersion, ThisSystemsRecord) {
  const sys::OsVersion v = sys::os_version();
  const std::string text = os_version_text(v);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(-?\d+\.-?\d+\.-?\d+ .*)"))) << text;
#ifdef _WIN32
  EXPECT_EQ(v.platform_id, 2u);  // every system that runs a 32-bit Windows build is NT-based
#else
  EXPECT_EQ(v.platform_id, sys::kPlatformPosix);
  EXPECT_GT(v.major, 0u);
  EXPECT_EQ(os_name(v), "Unknown");
#endif
}

}  // namespace
}  // namespace tessel::syslib
