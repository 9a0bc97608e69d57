// The dialog layer: captions, the installed layer, the host's hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.hpp"

namespace tessel::platform {
namespace {

// Checks that show_dialog passes its requests to the layer set with install_dialog and returns
// that layer's answer, using a scripted layer that records each request and replies from a queue.
struct Shown {
  DialogKind kind;
  std::string caption, text;
};

class ScriptedDialog final : public Dialog {
 public:
  std::vector<Shown> shown;
  std::vector<Answer> answers;
  Answer show(DialogKind kind, const std::string& caption, const std::string& text) override {
    shown.push_back({kind, caption, text});
    // With answers = {Cancel} the first call takes Cancel, and the second finds the queue empty
    // and gets Ok.
    if (answers.empty()) return Answer::Ok;
    Answer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

TEST(DialogLayer, InstalledLayerSeesKindCaptionAndTextAndAnswers) {
  ScriptedDialog d;
  d.answers = {Answer::Cancel};
  Dialog* old = install_dialog(&d);
  EXPECT_EQ(show_dialog(DialogKind::ErrorOkCancel, "File in use"), Answer::Cancel);
  EXPECT_EQ(show_dialog(DialogKind::PlainOk, "Field X of T.DBF does not exist"), Answer::Ok);
  // Restored before the ASSERT below, which returns early on failure and would leave a pointer to
  // the local d installed.
  install_dialog(old);
  ASSERT_EQ(d.shown.size(), 2u);
  EXPECT_EQ(d.shown[0].kind, DialogKind::ErrorOkCancel);
  EXPECT_EQ(d.shown[0].caption, "Error");
  EXPECT_EQ(d.shown[0].text, "File in use");
  EXPECT_EQ(d.shown[1].caption, application_title());
  EXPECT_EQ(application_title(), "test_frame") << "the program's name without folder or extension";
}

}  // namespace
}  // namespace tessel::platform
