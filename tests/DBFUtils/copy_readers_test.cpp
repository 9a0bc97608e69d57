// Leaves copies of fixture tables for the independent readers of tests/scripts/copy_readers.cmake
// (Python dbfread and dbf, Perl XBase with its CDX reader): a CopyTable copy, a CopyStru copy and
// a table emptied by cbzap, each beside the original. Skipped unless TESSEL_COPY_READERS_OUT names
// the folder to leave them in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CBase/nav_tables.hpp"
#include "DBFUtils/copy.hpp"

namespace tessel::dbfutils {
namespace {

namespace fs = std::filesystem;

TEST(CopyReadersExport, CopiesForTheReaders) {
  const char* out = std::getenv("TESSEL_COPY_READERS_OUT");
  if (!out || !*out) GTEST_SKIP() << "TESSEL_COPY_READERS_OUT not set: run by the copy_readers test";
  TESSEL_NEED_FIXTURES();
  const fs::path root(out);
  for (const char* table : {"DATA1", "DBF", "STUDENT", "PEOPLE", "PERSON2", "allTypes"}) {
    const fs::path folder = root / table;
    fs::create_directories(folder / "src");
    for (const auto& entry : fs::directory_iterator(test::fixtures_dir()))
      if (entry.path().stem().string() == table)
        fs::copy_file(entry.path(), folder / "src" / entry.path().filename(), fs::copy_options::overwrite_existing);
    const fs::path src = folder / "src" / (std::string(table) + (std::string(table) == "allTypes" ? ".dbf" : ".DBF"));
    ASSERT_TRUE(fs::exists(src)) << src;
    const std::string source = test::caller_name(src);
    for (const char* sub : {"copy", "stru", "zap"}) fs::create_directories(folder / sub);
    copy_table(EngineText(source), EngineText(test::caller_name(folder / "copy" / "T.DBF")));
    copy_structure(EngineText(source), EngineText(test::caller_name(folder / "stru" / "T.DBF")));
    copy_table(EngineText(source), EngineText(test::caller_name(folder / "zap" / "T.DBF")));
    EXPECT_TRUE(zap(EngineText(test::caller_name(folder / "zap" / "T.DBF"))));
  }
  // Whether the copies carry index files the readers must find.
  std::ofstream(root / "index.txt") << (test::engine_has_index() ? "1\n" : "0\n");
}

}  // namespace
}  // namespace tessel::dbfutils
