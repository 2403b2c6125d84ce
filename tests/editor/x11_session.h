// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of an X server for the editor's tests: its own display
// connection, top-level windows for the editor to live in, real input through
// XTest, and window contents read back. No X11 types here, so gtest sources
// can include it. One session per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor_test {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, top row first
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

struct WindowBox {
  unsigned long id = 0;
  int x = 0;  // on the screen
  int y = 0;
  int width = 0;
  int height = 0;
};

// A key, button or motion event a host window received, in that window's
// coordinates.
struct HostInput {
  enum Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion } kind = keyPress;
  unsigned int detail = 0;  // the keycode or the button; 0 for motion
  int x = 0;
  int y = 0;
  unsigned long subwindow = 0;  // the child on the way to where it happened
  bool sent = false;            // handed on by another client, not from the server
};

class X11Session {
 public:
  X11Session();  // connects to $DISPLAY
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool ok() const { return display_ != nullptr; }
  bool hasXTest();

  // A mapped top-level window, as a host's editor window would be.
  unsigned long makeHostWindow(int x, int y, int width, int height);
  // A mapped child window, as the container a host puts an editor in.
  unsigned long makeChildWindow(unsigned long parent, int x, int y, int width, int height);
  // Selects key, button and motion events on `window`, as a host's own
  // window does.
  void listenForInput(unsigned long window);
  // The key, button and motion events `window` received so far, oldest first.
  std::vector<HostInput> takeInput(unsigned long window);
  void destroyWindow(unsigned long window);
  std::vector<unsigned long> childrenOf(unsigned long window);
  // The mapped override-redirect windows on the root (popup menus).
  std::vector<WindowBox> popups();
  // Every viewable window of the screen named `name` (XStoreName), however
  // deep in another program's tree.
  std::vector<WindowBox> viewableWindowsNamed(const std::string& name);
  // The name of the top-level window (a child of the root) holding `window`;
  // empty when it has none or `window` is gone.
  std::string topLevelName(unsigned long window);
  // The innermost window under the pointer (0 for the root alone).
  unsigned long windowAtPointer();
  // The window a key typed now goes to before it is handed on to ancestors:
  // the one under the pointer when the focus is PointerRoot or contains it,
  // else the focus window; 0 when keys go nowhere.
  unsigned long keyEventWindow();
  Image capture(unsigned long window, int x, int y, int width, int height);

  // Gives `window` the keyboard focus, as a window manager does for the
  // active top-level window.
  void focus(unsigned long window);
  void pointerTo(unsigned long window, int x, int y);
  void pointerToScreen(int x, int y);
  void button(unsigned int button, bool down);
  void click(unsigned int button = 1);
  // The keycode of a keysym on this server.
  unsigned int keycodeOf(unsigned long keysym);
  // Presses and releases the key of an X keysym, with Shift where the keysym
  // needs it.
  void key(unsigned long keysym);
  void type(const std::string& text);  // printable ASCII
  void sync();

 private:
  void* display_ = nullptr;
};

}  // namespace editor_test
