// The POSIX default layer: a question with no person to answer it is answered Cancel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dialog.hpp"

namespace tessel::platform {
namespace {

TEST(TerminalDialog, NoControllingTerminalAnswersCancel) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    Answer a = system_dialog().show(DialogKind::ErrorOkCancel, "Error", "File in exclusive use");
    _exit(a == Answer::Cancel ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessel::platform
