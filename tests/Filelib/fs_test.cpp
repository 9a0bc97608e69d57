// The file-system seam under the file helpers: native paths, the wildcard matcher and the
// directory search, file and folder tests, the current folder.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs.hpp"
#include "support/test_support.hpp"

namespace tessel::fs {
namespace {

namespace sfs = std::filesystem;

// A failed conversion is recorded without ending the test, since EXPECT_TRUE is not fatal, and the
// empty path is returned so that an empty optional is not dereferenced. This relies on from("")
// succeeding, which the first test also checks.
NativePath native(std::string_view p) {
  auto n = NativePath::from(p);
  EXPECT_TRUE(n.has_value()) << p;
  return n ? *n : *NativePath::from("");
}

// The stream is a temporary that closes at the end of the statement, so the one-byte file is
// complete before a search looks for it.
void touch(const sfs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

TEST(NativePath, SeparatorsAndZeroBytes) {
#ifdef _WIN32
  EXPECT_EQ(native("C:\\DATA/SUB\\X.DBF").str(), "C:\\DATA/SUB\\X.DBF");  // the system takes both
#else
  EXPECT_EQ(native("C:\\DATA/SUB\\X.DBF").str(), "C:/DATA/SUB/X.DBF");
  // Backslashes are converted one for one, so the leading pair of a share name stays a pair.
  EXPECT_EQ(native("\\\\server\\share").str(), "//server/share");
#endif
  EXPECT_EQ(native("").str(), "");
  // The explicit length keeps the zero byte and the B in the view; built from the literal alone,
  // it would end after A and be an ordinary name.
  EXPECT_FALSE(NativePath::from(std::string_view("A\0B", 3)).has_value());
}

TEST(Wildcards, MatchLikeADirectorySearch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*", "", true},
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"*.txt", "report.txt", true},
      {"*.txt", "report.txt.bak", false},
      {"rep?rt.txt", "report.txt", true},
      {"rep?rt.txt", "reprt.txt", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"[ab].txt", "[ab].txt", true},
      {"[ab].txt", "a.txt", false},  // brackets are plain characters
      {"exact", "exact", true},
      {"exact", "exactly", false},
      {"", "", true},
      {"", "x", false},
      {"??", "ab", true},
      {"??", "abc", false},
  };
  // The false argument turns case folding off for the whole table. The long run of a's contains no
  // b, so a matcher that retried every way of sharing the letters among the stars would need very
  // many steps to answer false.
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name, false), c.match) << c.pattern << " ~ " << c.name;
  }
  EXPECT_TRUE(wildcard_match("*.DBF", "example.dbf", true));
  EXPECT_FALSE(wildcard_match("*.DBF", "example.dbf", false));
  EXPECT_TRUE(wildcard_match("EXAMPLE.FPT", "example.fpt", true));
}

class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(d_ / "REPORT.TXT");
    touch(d_ / "notes.txt");
    sfs::create_directory(d_ / "archive.txt");  // a folder with a file-like name
  }
  // Joins with a backslash on every platform, so outside Windows the tests also depend on native()
  // turning it into a slash.
  std::string in(const std::string& name) const { return d_.path().string() + "\\" + name; }
  test::ScratchDir d_;
};

TEST_F(DirectorySearch, FindsEntriesOfTheKindAsked) {
  // The result is the entry's bare name, without the folder that was searched.
  EXPECT_EQ(find_first(native(in("REPORT.TXT")), EntryKind::file, false), "REPORT.TXT");
  EXPECT_EQ(find_first(native(in("REP*.TXT")), EntryKind::file, false), "REPORT.TXT");
  EXPECT_EQ(find_first(native(in("archive.*")), EntryKind::folder, false), "archive.txt");
  EXPECT_EQ(find_first(native(in("archive.*")), EntryKind::file, false), std::nullopt);
  EXPECT_EQ(find_first(native(in("archive.txt")), EntryKind::any, false), "archive.txt");
  EXPECT_EQ(find_first(native(in("missing.*")), EntryKind::any, false), std::nullopt);
  // A folder that does not exist gives the same empty result as a pattern without a match, not an
  // error.
  EXPECT_EQ(find_first(native(in("nowhere\\*")), EntryKind::any, false), std::nullopt);
  EXPECT_EQ(find_first(native(in("")), EntryKind::any, false), std::nullopt);  // "folder\" names no entry
  // Every match of "*.txt" that is a file is one of the two files; "." and ".." never come back.
  const auto any_file = find_first(native(in("*.txt")), EntryKind::file, false);
  ASSERT_TRUE(any_file.has_value());
  EXPECT_TRUE(*any_file == "notes.txt" || *any_file == "REPORT.TXT") << *any_file;
  // The pattern matches all three entries, so only the kind filter singles out the folder.
  const auto folder = find_first(native(in("*")), EntryKind::folder, false);
  EXPECT_EQ(folder, "archive.txt");
}

TEST_F(DirectorySearch, CaseFolding) {
  // The name comes back as spelled on disk, not as spelled in the pattern.
  EXPECT_EQ(find_first(native(in("report.txt")), EntryKind::file, true), "REPORT.TXT");
  EXPECT_EQ(find_first(native(in("NOTES.*")), EntryKind::file, true), "notes.txt");
#ifndef _WIN32
  // POSIX names differ by case unless folding is asked for (the Windows search always folds).
  EXPECT_EQ(find_first(native(in("report.txt")), EntryKind::file, false), std::nullopt);
  // An exact match is preferred to one that differs in case.
  touch(d_ / "report.txt");
  EXPECT_EQ(find_first(native(in("report.txt")), EntryKind::file, true), "report.txt");
#endif
}

TEST_F(DirectorySearch, InTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and put back below. The
  // checks in between are not fatal, so a failed one still reaches the restore.
  const auto here = sfs::current_path();
  sfs::current_path(d_.path());
  EXPECT_EQ(find_first(native("REPORT.*"), EntryKind::file, false), "REPORT.TXT");
  EXPECT_EQ(sfs::path(current_folder()), d_.path());
  sfs::current_path(here);
  EXPECT_EQ(sfs::path(current_folder()), here);
}

TEST_F(DirectorySearch, FileAndFolderTests) {
  EXPECT_TRUE(is_file(native(in("REPORT.TXT"))));
  EXPECT_FALSE(is_folder(native(in("REPORT.TXT"))));
  EXPECT_TRUE(is_folder(native(in("archive.txt"))));
  EXPECT_FALSE(is_file(native(in("archive.txt"))));
  // A missing path answers false to both tests, so "not a file" does not imply "a folder".
  EXPECT_FALSE(is_file(native(in("missing"))));
  EXPECT_FALSE(is_folder(native(in("missing"))));
}

TEST_F(DirectorySearch, MakeFolderTellsWhyItFailed) {
  EXPECT_EQ(make_folder(native(in("new"))), Status::ok);
  // Depends on the call before it, which created the folder.
  EXPECT_EQ(make_folder(native(in("new"))), Status::already_exists);
  // Only the last component is created; a missing parent is an error and is not made on the way.
  EXPECT_EQ(make_folder(native(in("missing\\child"))), Status::not_found);
}

}  // namespace
}  // namespace tessel::fs
