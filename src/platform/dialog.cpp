// Dispatch of the library's messages to the layer in force.
#include "platform/dialog.hpp"

#include <atomic>

namespace tessel::platform {
namespace {
std::atomic<Dialog*> g_installed{nullptr};

class HostHookDialog final : public Dialog {
 public:
  explicit HostHookDialog(DialogHook hook) : hook_(hook) {}
  // Only the value of Answer::Cancel, 2, cancels; every other result from the hook, 0 included,
  // counts as OK.
  Answer show(DialogKind kind, const std::string& caption, const std::string& text) override {
    return hook_(static_cast<int>(kind), caption.c_str(), text.c_str()) == static_cast<int>(Answer::Cancel)
               ? Answer::Cancel
               : Answer::Ok;
  }

 private:
  DialogHook hook_;
};
}  // namespace

// The layer is not owned: nothing here deletes it, so it must outlive its installation and any
// show() still running on it.
Dialog* install_dialog(Dialog* d) { return g_installed.exchange(d); }

std::string dialog_caption(DialogKind kind) {
  return kind == DialogKind::PlainOk ? application_title() : std::string("Error");
}

Answer show_dialog(DialogKind kind, const std::string& text) {
  std::string caption = dialog_caption(kind);
  if (Dialog* d = g_installed.load()) return d->show(kind, caption, text);
  // The hook is looked up at each message and ranks below an installed layer but above the
  // system's own.
  if (DialogHook hook = find_host_dialog_hook()) {
    HostHookDialog host(hook);
    return host.show(kind, caption, text);
  }
  return system_dialog().show(kind, caption, text);
}

}  // namespace tessel::platform
