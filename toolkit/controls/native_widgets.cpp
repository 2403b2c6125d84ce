// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/controls/native_widgets.h"

namespace toolkit {
namespace {

// Forwards each request unchanged to the platform's own functions; nativeWidgets hands out this
// instance whenever no replacement is installed.
class PlatformWidgets final : public NativeWidgets {
 public:
  std::unique_ptr<platform::TextField> openTextField(std::uintptr_t parentWindow, const platform::TextFieldLook& look,
                                                     platform::TextFieldEvents* events) override {
    return platform::openTextField(parentWindow, look, events);
  }
  int runPopupMenu(const platform::PopupMenu& menu, const platform::PopupRequest& request) override {
    return platform::runPopupMenu(menu, request);
  }
};

PlatformWidgets platformWidgets;
// The installed replacement, not owned here; nullptr selects platformWidgets.
NativeWidgets* active = nullptr;

}  // namespace

// Checked on every call, so installing or clearing a replacement affects only widgets opened
// afterwards.
NativeWidgets& nativeWidgets() {
  if (active) return *active;
  return platformWidgets;
}

void setNativeWidgets(NativeWidgets* widgets) { active = widgets; }

}  // namespace toolkit
