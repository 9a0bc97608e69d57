// The file helpers: transfer folders, copying, creating folders, cutting extensions and waiting
// for files (through a clock of our own where time matters, so the suite stays quick).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "Filelib/filelib.hpp"
#include "frame/settings.hpp"
#include "support/test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessel::filelib {
namespace {

namespace sfs = std::filesystem;

void write_file(const sfs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

std::string read_file(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path in the Windows form callers pass: the scratch folder, then "\" and the name.
std::string win(const test::ScratchDir& d, const std::string& name) { return d.path().string() + "\\" + name; }

constexpr double k2005_03_15 = 38426.0;

class TransferFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings german = english_settings();
    german.short_month_names = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    saved_ = replace_settings(german);
  }
  void TearDown() override { replace_settings(saved_); }
  FormatSettings saved_;
  test::ScratchDir dir_;
};

TEST_F(TransferFolder, NamesAndCreatesTheMonthFolderInEnglish) {
  const std::string base = dir_.path().string();
  EXPECT_EQ(transfer_folder(base, k2005_03_15), base + "\\Mar05");
  EXPECT_TRUE(sfs::is_directory(dir_ / "Mar05"));
  // The library's month names stay English for every later formatting.
  EXPECT_EQ(settings().short_month_names[2], "Mar");
  EXPECT_EQ(settings().short_month_names[9], "Oct");
  EXPECT_EQ(settings().short_month_names[11], "Dec");
}

TEST_F(TransferFolder, MonthsYearsAndTimesOfDay) {
  const std::string base = dir_.path().string();
  struct Case {
    double date;
    const char* folder;
  } cases[] = {
      {36526.0, "Jan00"},       // 2000-01-01
      {2012.0, "Jul05"},        // 1905-07-04: two digits, leading zero
      {40178.999988, "Dec09"},  // 2009-12-31 23:59:59
      {k2005_03_15 + 0.75, "Mar05"},
      {0.0, "Dec99"},        // 1899-12-30
      {-1.25, "Dec99"},      // 1899-12-29 06:00: the whole days count toward zero
      {-693593.0, "Jan01"},  // 0001-01-01
      {2958465.5, "Dec99"},  // 9999-12-31 12:00
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer_folder(base, c.date), base + "\\" + c.folder) << c.date;
    EXPECT_TRUE(sfs::is_directory(dir_ / c.folder)) << c.folder;
  }
}

TEST_F(TransferFolder, BaseIsUsedUnchanged) {
  const std::string base = dir_.path().string() + "\\";
  EXPECT_EQ(transfer_folder(base, k2005_03_15), base + "\\Mar05");  // a doubled "\"
  EXPECT_TRUE(sfs::is_directory(dir_ / "Mar05"));
}

TEST_F(TransferFolder, FolderThatExistsOrCannotBeMadeStillGivesTheName) {
  const std::string base = dir_.path().string();
  sfs::create_directory(dir_ / "Mar05");
  EXPECT_EQ(transfer_folder(base, k2005_03_15), base + "\\Mar05");
  EXPECT_EQ(transfer_folder(win(dir_, "missing"), k2005_03_15), win(dir_, "missing") + "\\Mar05");
  EXPECT_FALSE(sfs::exists(dir_ / "missing"));
}

TEST_F(TransferFolder, DateOutsideTheCalendarGivesNothing) {
  const std::string base = dir_.path().string();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double d : {std::nan(""), kInf, -kInf, 1e300, -693594.0, 2958466.0}) {
    EXPECT_EQ(transfer_folder(base, d), "") << d;
  }
  EXPECT_TRUE(sfs::is_empty(dir_.path()));
  EXPECT_EQ(settings().short_month_names[2], "Mar");  // the names were set all the same
}

TEST(FileCopy, CopiesAndReplaces) {
  test::ScratchDir d;
  write_file(d / "a.txt", "new contents");
  write_file(d / "b.txt", "old contents, and longer than the new ones");
  sfs::last_write_time(d / "a.txt", sfs::last_write_time(d / "a.txt") - std::chrono::hours(48));

  EXPECT_TRUE(copy_file(win(d, "a.txt"), win(d, "c.txt")));
  EXPECT_EQ(read_file(d / "c.txt"), "new contents");
  EXPECT_TRUE(copy_file(win(d, "a.txt"), win(d, "b.txt")));
  EXPECT_EQ(read_file(d / "b.txt"), "new contents");
  // The copy keeps the source's time, as the Windows copy does.
  const auto diff = sfs::last_write_time(d / "b.txt") - sfs::last_write_time(d / "a.txt");
  EXPECT_LT(std::chrono::abs(diff), std::chrono::seconds(2));

  write_file(d / "empty.txt", "");
  EXPECT_TRUE(copy_file(win(d, "empty.txt"), win(d, "b.txt")));
  EXPECT_EQ(read_file(d / "b.txt"), "");
}

TEST(FileCopy, FailuresLeaveTheTargetAlone) {
  test::ScratchDir d;
  write_file(d / "a.txt", "keep me");
  sfs::create_directory(d / "folder");
  EXPECT_FALSE(copy_file(win(d, "missing.txt"), win(d, "a.txt")));
  EXPECT_EQ(read_file(d / "a.txt"), "keep me");
  EXPECT_FALSE(copy_file(win(d, "a.txt"), win(d, "nowhere\\a.txt")));  // target folder missing
  EXPECT_FALSE(copy_file(win(d, "folder"), win(d, "copy")));           // a folder is no file
  EXPECT_FALSE(copy_file(win(d, "a.txt"), win(d, "folder")));          // nor a target
  EXPECT_TRUE(sfs::is_directory(d / "folder"));
  EXPECT_FALSE(copy_file(win(d, "a.txt"), win(d, "a.txt")));  // onto itself
  EXPECT_EQ(read_file(d / "a.txt"), "keep me");
  EXPECT_FALSE(copy_file(win(d, "a.txt") + std::string("\0x", 2), win(d, "b.txt")));
  EXPECT_FALSE(copy_file("", win(d, "b.txt")));
  EXPECT_FALSE(sfs::exists(d / "b.txt"));
}

TEST(MakeDir, CreatesOneLevel) {
  test::ScratchDir d;
  EXPECT_TRUE(make_dir(win(d, "new")));
  EXPECT_TRUE(sfs::is_directory(d / "new"));
  EXPECT_TRUE(make_dir(win(d, "new\\inner")));
  EXPECT_TRUE(sfs::is_directory(d / "new" / "inner"));
  EXPECT_TRUE(make_dir((d / "slashes").string() + "/"));  // "/" separates too, also at the end
  EXPECT_TRUE(sfs::is_directory(d / "slashes"));
}

TEST(MakeDir, FailuresGiveFalse) {
  test::ScratchDir d;
  write_file(d / "file", "x");
  EXPECT_FALSE(make_dir(win(d, "missing\\child")));  // parent missing
  EXPECT_FALSE(sfs::exists(d / "missing"));
  sfs::create_directory(d / "there");
  EXPECT_FALSE(make_dir(win(d, "there")));  // exists
  EXPECT_FALSE(make_dir(win(d, "file")));   // a file of that name
  EXPECT_FALSE(make_dir(""));
  EXPECT_FALSE(make_dir(win(d, "zero") + std::string("\0x", 2)));
  EXPECT_FALSE(sfs::exists(d / "zero"));
}

// The system's access-denied answer counts as success: on POSIX EACCES and EPERM, which /sys
// gives for a new folder also to the superuser (who passes every permission check elsewhere);
// on Windows error 5, which a drive's root gives.
bool refused_as_access_denied(const char* folder) {
#ifdef _WIN32
  if (CreateDirectoryA(folder, nullptr)) {
    RemoveDirectoryA(folder);
    return false;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
#else
  if (::mkdir(folder, 0777) == 0) {
    ::rmdir(folder);
    return false;
  }
  return errno == EACCES || errno == EPERM;
#endif
}

TEST(MakeDir, AccessDeniedCountsAsMade) {
#ifdef _WIN32
  const char* candidates[] = {"C:\\", "Z:\\sys\\tessel-make-dir-probe"};  // the second under Wine
#else
  const char* candidates[] = {"/sys/tessel-make-dir-probe"};
#endif
  for (const char* folder : candidates) {
    if (!refused_as_access_denied(folder)) continue;
    EXPECT_TRUE(make_dir(folder)) << folder;
    return;
  }
  GTEST_SKIP() << "no folder here that the system refuses as access denied";
}

TEST(StripFileExt, UpToTheFirstDot) {
  struct Case {
    const char* name;
    const char* stripped;
  } cases[] = {
      {"REPORT.TXT", "REPORT"},
      {"ARCHIVE.TAR.GZ", "ARCHIVE"},
      {"README", "README"},
      {".HIDDEN", ""},
      {"", ""},
      {"C:\\V1.2\\FILE.TXT", "C:\\V1"},
      {"NAME.", "NAME"},
      {"..\\DATA\\X.DBF", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_file_ext(c.name), c.stripped) << c.name;
  EXPECT_EQ(strip_file_ext(std::string_view("A\0B.C", 5)), std::string_view("A\0B", 3));
}

// The wait's clock: 250 ms pass at every reading.
struct SteppingClock {
  std::chrono::system_clock::time_point t{};
  int reads = 0;
  std::chrono::system_clock::time_point operator()() {
    ++reads;
    t += std::chrono::milliseconds(250);
    return t;
  }
};

TEST(WaitForFile, PollsUntilTheFileAppearsOrTimeRunsOut) {
  SteppingClock clock;
  int looks = 0, pauses = 0;
  EXPECT_TRUE(wait_until_found(
      5, std::ref(clock), [&] { return ++looks == 3; }, [&] { ++pauses; }));
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(pauses, 3);  // the time slice is given up after every look, the last one too

  SteppingClock clock2;
  looks = 0;
  EXPECT_FALSE(wait_until_found(
      2, std::ref(clock2), [&] { return ++looks, false; }, [] {}));
  // The deadline is 2 s after the first reading; readings at +0.25 .. +1.75 s are before it.
  EXPECT_EQ(looks, 7);
}

TEST(WaitForFile, NoTimeMeansNoLook) {
  for (int32_t s : {0, -1, INT32_MIN}) {
    SteppingClock clock;
    int looks = 0;
    EXPECT_FALSE(wait_until_found(
        s, std::ref(clock), [&] { return ++looks, true; }, [] {}));
    EXPECT_EQ(looks, 0);
  }
  test::ScratchDir d;
  write_file(d / "here.txt", "x");
  EXPECT_FALSE(wait_for_file(win(d, "here.txt"), 0));
}

TEST(WaitForFile, LongWaitsDoNotOverflow) {
  SteppingClock clock;
  int looks = 0;
  EXPECT_TRUE(wait_until_found(
      INT32_MAX, std::ref(clock), [&] { return ++looks == 2; }, [] {}));
}

TEST(WaitForFile, ExistingFilesAndWildcardsAreFoundAtOnce) {
  test::ScratchDir d;
  write_file(d / "REPORT.TXT", "x");
  sfs::create_directory(d / "folder.dat");
  for (const char* name : {"REPORT.TXT", "*.TXT", "REP?RT.TXT", "*", "*.*", "R*T"}) {
    EXPECT_TRUE(wait_for_file(win(d, name), 5)) << name;
  }
}

TEST(WaitForFile, FoldersAndMissingFilesAreNotFound) {
  test::ScratchDir d;
  sfs::create_directory(d / "folder.dat");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_file(win(d, "*.dat"), 1));  // a folder does not count
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  // With the real clock the behaviour is the same as above; the polling itself is what the
  // stepping clock cannot show.
}

TEST(WaitForFile, SeesAFileThatAppearsDuringTheWait) {
  test::ScratchDir d;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_file(d / "late.txt", "x");
  });
  EXPECT_TRUE(wait_for_file(win(d, "late.*"), 10));
  writer.join();
}

}  // namespace
}  // namespace tessel::filelib
