// mOpen: the existence test under the test name, the retry while the table is held elsewhere
// (scripted engine and clock), the error-on-open switch, the tag selection; and the same on real
// tables through the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include "DBFUtils/datetime.hpp"
#include "DBFUtils/tables.hpp"
#include "fake_engine_support.hpp"
#include "platform/fs.hpp"
#include "platform/table_file.hpp"
#include "tables_test_support.hpp"

namespace tessel::dbfutils {
namespace {

using platform::Answer;
using platform::DialogKind;
using test::fake;
using test::FakeEngine;

constexpr int32_t kHeld = TESSEL_XB_EXCLUSIVE;

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

class MOpenScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(dir_ / "T.DBF");
    name_ = (dir_ / "T.DBF").string();
    fake().clock_day = static_cast<double>(*day_number(2005, 3, 15));
    fake().clock_ms = 10 * 3600000;
  }
  TesselTable open(const std::string& tag = "") { return m_open(FakeEngine::kEngine, name_, tag); }

  test::ScratchDir dir_;
  test::FakeEngineScope engine_;
  test::DialogScope dialogs_;
  std::string name_;
};

TEST_F(MOpenScripted, OpensAtOnceAndPutsTheSwitchBack) {
  fake().err_open = 5;
  EXPECT_EQ(open(), FakeEngine::kTable);
  EXPECT_EQ(fake().err_open, 5);
  const std::vector<std::string> expect = {"code4errOpen(81,0)", "d4open(81," + name_ + ")", "code4errorCode(81,-5)",
                                           "code4errOpen(81,5)", "code4errorCode(81,0)"};
  EXPECT_EQ(fake().calls, expect);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

TEST_F(MOpenScripted, QuietForThreeSecondsThenOneMessagePerFailedAttempt) {
  // Each attempt takes 700 ms: attempts 1-4 end within 3000 ms, 5-8 after it.
  fake().open_step_ms = 700;
  fake().open_codes = {kHeld, kHeld, kHeld, kHeld, kHeld, kHeld, kHeld, kHeld};
  EXPECT_EQ(open(), FakeEngine::kTable);
  EXPECT_EQ(fake().opens, 9);
  ASSERT_EQ(dialogs_.dialog.shown.size(), 4u);
  for (const auto& m : dialogs_.dialog.shown) {
    EXPECT_EQ(m.kind, DialogKind::ErrorOkCancel);
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.text, "File in exclusive use, please wait a few moments then press OK.");
  }
  EXPECT_EQ(fake().err_open, 1);
}

TEST_F(MOpenScripted, ExactlyThreeSecondsIsStillQuiet) {
  fake().open_step_ms = 1000;
  fake().open_codes = {kHeld, kHeld, kHeld};  // the third ends at 3000 ms: not more than 3000
  EXPECT_EQ(open(), FakeEngine::kTable);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

TEST_F(MOpenScripted, TheWaitCountsAcrossMidnightAndTheYearsEnd) {
  fake().clock_day = static_cast<double>(*day_number(2004, 12, 31));
  fake().clock_ms = 86400000 - 1500;  // 23:59:58.500
  fake().open_step_ms = 700;
  fake().open_codes = {kHeld, kHeld, kHeld, kHeld, kHeld, kHeld};
  EXPECT_EQ(open(), FakeEngine::kTable);
  // Attempts 5 and 6 end 3500 and 4200 ms after the start, on 1 January.
  EXPECT_EQ(dialogs_.dialog.shown.size(), 2u);
  const platform::LocalTime now = test::fake_wall_clock();
  EXPECT_EQ(now.year, 2005);
  EXPECT_EQ(now.day, 1);
}

TEST_F(MOpenScripted, CancelStopsAndPutsTheSwitchBack) {
  fake().open_step_ms = 1000;
  for (int i = 0; i < 50; ++i) fake().open_codes.push_back(kHeld);
  dialogs_.dialog.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};
  EXPECT_EQ(open("TAG"), 0u);
  EXPECT_EQ(fake().opens, 6);  // quiet through 3000 ms, then three answers
  EXPECT_EQ(dialogs_.dialog.shown.size(), 3u);
  EXPECT_EQ(fake().err_open, 1);
  EXPECT_EQ(fake().count("d4tag"), 0) << "no tag without a table";
  EXPECT_EQ(fake().last_code, kHeld) << "the engine's code stays as the last attempt left it";
}

TEST_F(MOpenScripted, OtherCodesAreNotRetried) {
  // Within the first three seconds: no message.
  fake().open_codes = {TESSEL_XB_E_HEADER};
  EXPECT_EQ(open(), 0u);
  EXPECT_EQ(fake().opens, 1);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
  EXPECT_EQ(fake().err_open, 1);

  // After them: the message once, and no further attempt whatever the answer.
  fake().calls.clear();
  fake().opens = 0;
  fake().open_step_ms = 1000;
  fake().open_codes = {kHeld, kHeld, kHeld, TESSEL_XB_E_OPEN};
  EXPECT_EQ(open(), 0u);
  EXPECT_EQ(fake().opens, 4);
  EXPECT_EQ(dialogs_.dialog.shown.size(), 1u);
  EXPECT_EQ(fake().err_open, 1);
}

TEST_F(MOpenScripted, TheSwitchIsPutBackWhenTheMessageFails) {
  fake().err_open = 3;
  fake().open_step_ms = 4000;
  fake().open_codes = {kHeld};
  dialogs_.dialog.on_show = [](size_t) -> Answer { throw std::bad_alloc(); };
  EXPECT_THROW(open(), std::bad_alloc);
  EXPECT_EQ(fake().err_open, 3);
}

TEST_F(MOpenScripted, SelectsTheTagAsGivenWithoutTestingIt) {
  fake().tag_result = 0;  // the table has no such tag: handed on all the same
  EXPECT_EQ(open(" name "), FakeEngine::kTable);
  EXPECT_EQ(fake().count("d4tag(119, name )"), 1);
  EXPECT_EQ(fake().count("d4tagSelectP(119,0)"), 1);

  fake().calls.clear();
  EXPECT_EQ(open(""), FakeEngine::kTable);
  EXPECT_EQ(fake().count("d4tag"), 0) << "an empty tag leaves the engine's order";
}

TEST_F(MOpenScripted, AMissingFileNeverReachesTheEngine) {
  fake().err_open = 4;
  const std::string missing = (dir_ / "NONE.DBF").string();
  EXPECT_EQ(m_open(FakeEngine::kEngine, missing, "TAG"), 0u);
  EXPECT_TRUE(fake().calls.empty());
  EXPECT_EQ(fake().err_open, 4);
  ASSERT_EQ(dialogs_.dialog.shown.size(), 1u);
  EXPECT_EQ(dialogs_.dialog.shown[0].kind, DialogKind::ErrorOk);
  EXPECT_EQ(dialogs_.dialog.shown[0].caption, "Error");
  EXPECT_EQ(dialogs_.dialog.shown[0].text, "Table called " + missing + " does not exists");
}

TEST(WallClock, MillisecondsBetweenTwoReadings) {
  const platform::LocalTime a{2004, 12, 31, 23, 59, 58, 500}, b{2005, 1, 1, 0, 0, 1, 600};
  EXPECT_EQ(wall_clock_ms_between(a, b), 3100);
  EXPECT_EQ(wall_clock_ms_between(b, a), -3100);
  const platform::LocalTime c{2005, 3, 1, 0, 0, 0, 0}, d{2005, 2, 28, 23, 59, 59, 999};
  EXPECT_EQ(wall_clock_ms_between(d, c), 1);
}

// ---- real files, real engine ----------------------------------------------------------------

class MOpenReal : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSEL_NEED_FIXTURES();
    test::copy_fixtures(dir_,
                        {"EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX", "allTypes.dbf", "allTypes.fpt", "allTypes.cdx"});
    std::filesystem::create_directory(dir_ / "FOLDER.DBF");
  }
  test::ScratchDir dir_;
  test::DialogScope dialogs_;
  test::Engine engine_;
};

TEST_F(MOpenReal, TestNamesAndTheMissingTableMessage) {
  test::CurrentDir cd(dir_.path());
  const std::string here = fs::current_folder();
  struct Case {
    std::string name;
    bool opens;
    std::string tested;  // the test name in the message when it does not open
  } cases[] = {
      {"EXAMPLE", true, ""},
      {"example", true, ""},  // the engine and the test both ignore case
      {"EXAMPLE.DBF", true, ""},
      {"  EXAMPLE.DBF  ", true, ""},  // trimmed for the test; the engine drops the blanks itself
      {"ALLTYPES.DBF", true, ""},     // the file is allTypes.dbf
      {(dir_ / "allTypes").string(), true, ""},
      {"CUST", false, "CUST.DBF"},
      {"CUST.DBF", false, here + "\\CUST.DBF"},
      {"  EXAMPLE", false, "  EXAMPLE.DBF"},  // no extension: tested untrimmed
      {"", false, ".DBF"},
      {"FOLDER", false, "FOLDER.DBF"},  // a folder of that name is no table
      {"FOLDER.DBF", false, here + "\\FOLDER.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.name + "]");
    dialogs_.dialog.shown.clear();
    const TesselTable t = m_open(engine_, c.name, "");
    EXPECT_EQ(t != 0, c.opens);
    if (c.opens) {
      EXPECT_TRUE(dialogs_.dialog.shown.empty());
      EXPECT_EQ(engine::api().d4close(t), 0);
    } else {
      ASSERT_EQ(dialogs_.dialog.shown.size(), 1u);
      EXPECT_EQ(dialogs_.dialog.shown[0].kind, DialogKind::ErrorOk);
      EXPECT_EQ(dialogs_.dialog.shown[0].text, "Table called " + c.tested + " does not exists");
    }
  }
}

TEST_F(MOpenReal, TheSwitchIsAsBeforeOnEveryPath) {
  const engine::Api& xb = engine::api();
  for (int32_t before : {0, 1}) {
    xb.code4errOpen(engine_, before);
    const TesselTable t = m_open(engine_, (dir_ / "EXAMPLE.DBF").string(), "");
    EXPECT_NE(t, 0u);
    EXPECT_EQ(xb.code4errOpen(engine_, before), before);
    EXPECT_EQ(m_open(engine_, (dir_ / "NONE.DBF").string(), ""), 0u);
    EXPECT_EQ(xb.code4errOpen(engine_, before), before);
  }
}

TEST_F(MOpenReal, SelectsTheTag) {
  TESSEL_NEEDS_INDEX_PART();
  const engine::Api& xb = engine::api();
  const std::string name = (dir_ / "EXAMPLE").string();
  // Record order: the first record is Fred Jones. Order of tag NAME (l_name+f_name): Sara Abbott.
  TesselTable plain = m_open(engine_, name, "");
  ASSERT_NE(plain, 0u);
  ASSERT_EQ(xb.d4top(plain), 0);
  EXPECT_EQ(test::text_of(fetch(plain, "F_NAME")), "Fred");

  TesselTable by_name = m_open(engine_, name, "NAME");
  ASSERT_NE(by_name, 0u);
  ASSERT_EQ(xb.d4top(by_name), 0);
  EXPECT_EQ(test::text_of(fetch(by_name, "F_NAME")), "Sara");

  // A tag the table lacks is handed to the engine, which keeps record order.
  TesselTable unknown = m_open(engine_, name, "NOSUCHTAG");
  ASSERT_NE(unknown, 0u);
  ASSERT_EQ(xb.d4top(unknown), 0);
  EXPECT_EQ(test::text_of(fetch(unknown, "F_NAME")), "Fred");
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
}

TEST(TableFileExists, FindsFilesWhateverTheCaseButNoFolders) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir / "Data" / "Sub.Dir");
  touch(dir / "Data" / "Sub.Dir" / "cust.dbf");
  const std::string root = dir.path().string();
  EXPECT_TRUE(platform::table_file_exists(root + "/Data/Sub.Dir/cust.dbf"));
  EXPECT_TRUE(platform::table_file_exists(root + "\\DATA\\sub.dir\\CUST.DBF"));
  EXPECT_TRUE(platform::table_file_exists(root + "/data/./SUB.DIR/../Sub.Dir/Cust.Dbf"));
  EXPECT_FALSE(platform::table_file_exists(root + "/DATA/SUB.DIR"));
  EXPECT_FALSE(platform::table_file_exists(root + "/DATA/SUB.DIR/"));
  EXPECT_FALSE(platform::table_file_exists(root + "/DATA/OTHER/CUST.DBF"));
  EXPECT_FALSE(platform::table_file_exists(root + "/DATA/SUB.DIR/CUST.DB"));
  std::string with_zero = root + "/Data/Sub.Dir/cust.dbf";
  with_zero += '\0';
  EXPECT_FALSE(platform::table_file_exists(with_zero)) << "a zero byte: the system would see another name";
  EXPECT_FALSE(platform::table_file_exists(""));
  test::CurrentDir cd(dir.path());
  EXPECT_TRUE(platform::table_file_exists("data\\sub.dir\\CUST.DBF"));
}

}  // namespace
}  // namespace tessel::dbfutils
