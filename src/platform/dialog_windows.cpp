// Windows dialog layer: real modal system message boxes.
#include <windows.h>

#include <string>

#include "platform/dialog.hpp"

namespace tessel::platform {
namespace {

class MessageBoxDialog final : public Dialog {
 public:
  Answer show(DialogKind kind, const std::string& caption, const std::string& text) override {
    UINT style = MB_TASKMODAL | MB_SETFOREGROUND;
    switch (kind) {
      case DialogKind::ErrorOk: style |= MB_ICONERROR | MB_OK; break;
      case DialogKind::ErrorOkCancel: style |= MB_ICONERROR | MB_OKCANCEL | MB_DEFBUTTON1; break;
      case DialogKind::PlainOk: style |= MB_OK; break;
    }
    // A message box without an owner window is centred on the screen.
    int pressed = MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
    return pressed == IDCANCEL ? Answer::Cancel : Answer::Ok;
  }
};

}  // namespace

// One stateless object serves every caller; it is built on the first call and never freed by them.
Dialog& system_dialog() {
  static MessageBoxDialog d;
  return d;
}

// Cuts the program's full path down to its bare name: "C:\Apps\Order.Entry.exe" loses the folder,
// then only the last extension, leaving "Order.Entry". When the system call fails, n is 0 and the
// title is empty.
std::string application_title() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, n);
  if (auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// A null module name means the program's own executable, so a hook exported by some other loaded
// DLL is not found. The result is null when there is no such export.
DialogHook find_host_dialog_hook() {
  return reinterpret_cast<DialogHook>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "TesselDialogHook")));
}

}  // namespace tessel::platform
