// The shipped library as applications see it: loaded by file name, routines found by name and
// (on Windows) by export number, texts crossing the boundary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/module_loader.hpp"
#include "support/test_support.hpp"
#include "tessel/tessel.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace tessel::test {
namespace {

// Checks the built library from outside, against a table of export numbers and names read from the
// source tree. The fixture loads the library for each test, and the tests look routines up by name
// or number and compare the addresses or call them. The text tests read the reference count stored
// in front of the characters to see who still holds a text. The last test concerns symbol look-up
// on systems other than Windows.
std::map<unsigned, std::string> export_table() {
  std::ifstream in(std::filesystem::path(TESSEL_SOURCE_DIR) / "src/frame/exports.txt");
  std::map<unsigned, std::string> table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned number;
    std::string name;
    fields >> number >> name;
    table[number] = name;
  }
  return table;
}

// The count lies 8 bytes before the first character, so the text must not be null.
int32_t count_of(TesselText t) {
  int32_t c;
  std::memcpy(&c, t - 8, 4);
  return c;
}

class LoadedLibrary : public ::testing::Test {
 protected:
  Module lib{bin_dir() / library_file("tessel")};
};

TEST_F(LoadedLibrary, ExportsExactlyTheRoutinesOfTheTable) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto table = export_table();
  // Pins the table's size, so that a table file that cannot be opened, and so reads as empty, does
  // not let the loop below pass without checking anything.
  ASSERT_EQ(table.size(), 86u);
  for (const auto& [number, name] : table) EXPECT_NE(lib.symbol(name.c_str()), nullptr) << name;
  EXPECT_EQ(lib.symbol("dllversion"), nullptr) << "names are case-sensitive";
}

TEST_F(LoadedLibrary, ExportNumbersMatchNamesAndGapsCarryNothing) {
  ASSERT_TRUE(lib.ok()) << lib.error();
#if !defined(_WIN32)
  GTEST_SKIP() << "export numbers exist only in the Windows build";
#else
  auto table = export_table();
  for (unsigned n = 1; n <= 317; ++n) {
    auto it = table.find(n);
    if (it == table.end())
      EXPECT_EQ(lib.ordinal(n), nullptr) << "number " << n << " must carry no routine";
    else
      EXPECT_EQ(lib.ordinal(n), lib.symbol(it->second.c_str())) << it->second << " @" << n;
  }
  // The loop accepts 34 if the table lists it; this line demands a gap there whatever the table
  // says. 318 lies just past the loop's range.
  EXPECT_EQ(lib.ordinal(34), nullptr);
  EXPECT_EQ(lib.ordinal(318), nullptr);
#endif
}

TEST_F(LoadedLibrary, VersionTextIsACountedCopyThatOutlivesTheLibrary) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto version = lib.fn<void(TESSEL_CALL*)(TesselText*)>("DLLVersion");
  ASSERT_NE(version, nullptr);
  // Both start as null because the routine releases whatever text the receiving variable already
  // holds.
  TesselText a = nullptr, b = nullptr;
  version(&a);
  version(&b);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b) << "each call yields a text of its own";
  EXPECT_EQ(count_of(a), 1);
  // From here on the version pointer is dangling, and the texts must be readable and releasable
  // without the library's code being loaded.
  lib.unload();
  EXPECT_EQ(std::string(a, static_cast<size_t>(tessel_text_len(a))), "1.0.0");
  EXPECT_EQ(a[5], '\0');
  tessel_text_release(&a);
  tessel_text_release(&b);
}

TEST_F(LoadedLibrary, ReceivingVariableLetsGoOfItsOldText) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto version = lib.fn<void(TESSEL_CALL*)(TesselText*)>("DLLVersion");
  TesselText old = tessel_text_new("old value", 9);
  TesselText var = old;
  // Raises the count from 1 to 2. The extra reference also keeps the old text allocated after the
  // call, so that reading its count below does not touch freed memory.
  __atomic_add_fetch(reinterpret_cast<int32_t*>(old - 8), 1, __ATOMIC_RELAXED);  // a second holder
  version(&var);
  EXPECT_EQ(count_of(old), 1) << "the variable's reference to the old text was released";
  EXPECT_EQ(std::string(var, 5), "1.0.0");
  tessel_text_release(&var);
  tessel_text_release(&old);
}

#if !defined(_WIN32)
TEST(LibraryLinkage, DoesNotInterposeTheCLibrarysAtoi) {
  // Loaded even into the global scope, the library's atoi stays its own: the process keeps the
  // C library's, a look-up by name alone passes ours over (its version is not the default), and
  // a look-up under the library's version finds it.
  Module lib(bin_dir() / library_file("tessel"));
  ASSERT_TRUE(lib.ok()) << lib.error();
  // A second open of the same library, this time with RTLD_GLOBAL, adds its symbols to the scope
  // that the RTLD_DEFAULT look-ups below search.
  void* global = dlopen((bin_dir() / library_file("tessel")).c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(std::atoi("12abc"), 12);
  auto from_default = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_DEFAULT, "atoi"));
  ASSERT_NE(from_default, nullptr);
  EXPECT_EQ(from_default("12abc"), 12);
  auto ours = reinterpret_cast<TesselAtoiFn>(dlvsym(global, "atoi", "TESSEL_1.0"));
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(ours), lib.symbol("atoi"));
  EXPECT_NE(reinterpret_cast<void*>(ours), reinterpret_cast<void*>(from_default));
  EXPECT_NE(dlsym(global, "atoi"), reinterpret_cast<void*>(ours)) << "only a versioned look-up reaches ours";
  EXPECT_EQ(dlvsym(RTLD_DEFAULT, "atoi", "TESSEL_1.0"), reinterpret_cast<void*>(ours));
  TesselText t = tessel_text_new("12abc", 5);
  // The library's routine gives 0 for text with trailing letters where the C library's gives 12,
  // so the results tell the two apart as well as the addresses do.
  EXPECT_EQ(ours(t), 0);
  tessel_text_release(&t);
  dlclose(global);
}
#endif

}  // namespace
}  // namespace tessel::test
