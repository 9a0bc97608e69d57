// mOpen against a table that a real second process holds exclusively (the table holder): quiet
// retries while it lets go within three seconds, then one exclusive-use message per failed
// attempt, Cancel giving up and OK trying again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "DBFUtils/tables.hpp"
#include "support/table_holder.hpp"
#include "tables_test_support.hpp"

namespace tessel::dbfutils {
namespace {

using platform::Answer;
using platform::DialogKind;
using Clock = std::chrono::steady_clock;

// Counts the engine's open attempts while forwarding them to the engine.
std::atomic<int> g_attempts{0};
TesselTable TESSEL_CALL counting_d4open(TesselEngine e, const char* name) {
  ++g_attempts;
  return engine::module_api().d4open(e, name);
}

class ExclusiveUse : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSEL_NEED_FIXTURES();
    test::copy_fixtures(dir_, {"PEOPLE.DBF", "PEOPLE.FPT", "PEOPLE.CDX"});
    table_ = (dir_ / "PEOPLE.DBF").string();
    engine::Api a = engine::module_api();
    a.d4open = counting_d4open;
    old_ = engine::install(a);
    installed_ = true;
    g_attempts = 0;
  }
  // Only what SetUp installed is undone: a skipped SetUp leaves the engine's table alone.
  void TearDown() override {
    if (installed_) engine::install(old_);
  }

  int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }
  void expect_exclusive_message(const test::ShownMessage& m) {
    EXPECT_EQ(m.kind, DialogKind::ErrorOkCancel);
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.text, "File in exclusive use, please wait a few moments then press OK.");
  }

  test::ScratchDir dir_;
  std::string table_;
  engine::Api old_;
  bool installed_ = false;
  test::DialogScope dialogs_;
  test::Engine engine_;
};

TEST_F(ExclusiveUse, TheHolderItselfShutsOthersOut) {
  test::TableHolder holder(table_, 20000, dir_ / "ready", dir_ / "release");
  ASSERT_EQ(holder.wait_ready(), 0);
  const engine::Api& xb = engine::api();
  EXPECT_EQ(xb.d4open(engine_, table_.c_str()), 0u);
  EXPECT_EQ(xb.code4errorCode(engine_, -5), TESSEL_XB_EXCLUSIVE);
}

TEST_F(ExclusiveUse, ReleasedWithinThreeSecondsOpensWithoutAMessage) {
  test::TableHolder holder(table_, 1000, dir_ / "ready");
  ASSERT_EQ(holder.wait_ready(), 0);
  const auto start = Clock::now();
  const TesselTable t = m_open(engine_, table_, "");
  const int64_t waited = ms_since(start);
  EXPECT_NE(t, 0u);
  EXPECT_TRUE(dialogs_.dialog.shown.empty());
  EXPECT_GT(g_attempts.load(), 1) << "the first attempt met the holder";
  EXPECT_GE(waited, 500) << "it opened only once the holder let go";
  EXPECT_EQ(engine::api().code4errorCode(engine_, -5), 0);
  EXPECT_EQ(holder.wait(), 0);
}

TEST_F(ExclusiveUse, HeldPastThreeSecondsCancelGivesUp) {
  test::TableHolder holder(table_, 30000, dir_ / "ready", dir_ / "release");
  ASSERT_EQ(holder.wait_ready(), 0);
  dialogs_.dialog.answers = {Answer::Cancel};
  const engine::Api& xb = engine::api();
  xb.code4errOpen(engine_, 1);
  const auto start = Clock::now();
  EXPECT_EQ(m_open(engine_, table_, "PPL_NAME"), 0u);
  ASSERT_EQ(dialogs_.dialog.shown.size(), 1u);
  expect_exclusive_message(dialogs_.dialog.shown[0]);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(dialogs_.dialog.shown[0].when - start).count(), 3000);
  EXPECT_EQ(xb.code4errorCode(engine_, -5), TESSEL_XB_EXCLUSIVE);
  EXPECT_EQ(xb.code4errOpen(engine_, 1), 1) << "the error-on-open switch is as it was";
}

TEST_F(ExclusiveUse, HeldPastThreeSecondsOkTriesAgainUntilTheHolderLetsGo) {
  const auto release = dir_ / "release";
  test::TableHolder holder(table_, 30000, dir_ / "ready", release);
  ASSERT_EQ(holder.wait_ready(), 0);
  std::vector<int> attempts_at_message;
  dialogs_.dialog.on_show = [&](size_t index) {
    attempts_at_message.push_back(g_attempts.load());
    if (index == 2) {  // the third message: the other user lets go before OK is pressed
      std::ofstream(release) << "release\n";
      EXPECT_EQ(holder.wait(), 0);
    }
    return Answer::Ok;
  };
  const auto start = Clock::now();
  const TesselTable t = m_open(engine_, table_, "PPL_NAME");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(dialogs_.dialog.shown.size(), 3u);
  for (const auto& m : dialogs_.dialog.shown) {
    expect_exclusive_message(m);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(m.when - start).count(), 3000);
  }
  // After the first message each attempt waits for an answer: one attempt per message, then the
  // one that opened.
  EXPECT_EQ(attempts_at_message[1], attempts_at_message[0] + 1);
  EXPECT_EQ(attempts_at_message[2], attempts_at_message[1] + 1);
  EXPECT_EQ(g_attempts.load(), attempts_at_message[2] + 1);
  // The tag was selected on the table that opened: its first record in PPL_NAME order
  // (l_name+f_name) is John Albridge, in record order Sarah Webber.
  ASSERT_EQ(engine::api().d4top(t), 0);
  if (test::index_part_present()) {
    EXPECT_EQ(test::text_of(fetch(t, "F_NAME")), "John");
  }
}

}  // namespace
}  // namespace tessel::dbfutils
