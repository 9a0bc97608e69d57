// The dialog layer: the library's three modal messages (a missing table, a table in exclusive use,
// a missing field) go through here. Windows shows real system message boxes; elsewhere the
// message is written on standard error and an OK-and-Cancel question is asked on the controlling
// terminal, answered Cancel when the process has none, so that a process without a person never
// waits or retries forever.
//
// A host replaces the layer by exporting from its program a function named "TesselDialogHook"
// (see docs/dialogs.md); tests replace it through install_dialog().
#pragma once

#include <string>

#include "tessel/tessel.h"

namespace tessel::platform {

enum class DialogKind {
  ErrorOk,        // error icon, caption "Error", OK
  ErrorOkCancel,  // error icon, caption "Error", OK (default) and Cancel
  PlainOk,        // no icon, the application's title as caption, OK
};

enum class Answer { Ok = 1, Cancel = 2 };

class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual Answer show(DialogKind kind, const std::string& caption, const std::string& text) = 0;
};

// Shows a message through the layer in force and returns the button pressed.
Answer show_dialog(DialogKind kind, const std::string& text);

// The caption a message of this kind carries: "Error", or the application's title.
std::string dialog_caption(DialogKind kind);

// Test seam: installs a layer (null puts the default back) and returns the one it replaces.
Dialog* install_dialog(Dialog* d);

// The platform's own layer and the application's title (the program's file name without folder
// and extension); implemented in dialog_posix.cpp / dialog_windows.cpp.
Dialog& system_dialog();
std::string application_title();

// A host's hook, if its program exports one: int32_t TESSEL_CALL TesselDialogHook(int32_t kind,
// const char* caption, const char* text), kind 0 error with OK, 1 error with OK and Cancel, 2 plain;
// it returns 1 for OK, 2 for Cancel.
using DialogHook = int32_t(TESSEL_CALL*)(int32_t kind, const char* caption, const char* text);
DialogHook find_host_dialog_hook();

}  // namespace tessel::platform
