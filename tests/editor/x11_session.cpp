// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/editor/x11_session.h"
#include "tests/support/x11_windows.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace editor_test {
namespace {

Display* dpy(void* display) { return static_cast<Display*>(display); }

// Another program's windows may vanish between two requests about them: their
// errors are dropped while an instance lives. The handler is process-wide, so
// it is installed only around such requests.
class IgnoredErrors {
 public:
  // Syncing first lets errors from earlier requests reach the previous handler instead of being
  // dropped here.
  explicit IgnoredErrors(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(&ignore);
  }
  ~IgnoredErrors() {
    // Syncing before the old handler is restored makes errors from requests made under the trap
    // arrive while ignore is still installed.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;

 private:
  // Xlib ignores the handler's return value, so 0 only satisfies the signature.
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace

// display_ is null when the connection fails. ok() reports this, and the other methods do not
// check it.
X11Session::X11Session() : display_(XOpenDisplay(nullptr)) {}

X11Session::~X11Session() {
  if (display_) XCloseDisplay(dpy(display_));
}

bool X11Session::hasXTest() {
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Only the extension's presence is used; the event base, error base and version are discarded.
  return XTestQueryExtension(dpy(display_), &event, &error, &major, &minor);
}

unsigned long X11Session::makeHostWindow(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0x404040);
  // Structure events are selected before mapping, so the MapNotify cannot be missed.
  XSelectInput(d, window, StructureNotifyMask);
  XMapWindow(d, window);
  XEvent event;
  // Blocks until the window is mapped. Other structure events for this window, such as a configure
  // from a window manager, are read and skipped.
  do {
    XWindowEvent(d, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  return window;
}

unsigned long X11Session::makeChildWindow(unsigned long parent, int x, int y, int width, int height) {
  Display* d = dpy(display_);
  const Window window =
      XCreateSimpleWindow(d, parent, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0x202020);
  XMapWindow(d, window);
  // Unlike host windows, child windows are not waited on; the sync only makes sure the server has
  // processed the create and map.
  XSync(d, False);
  return window;
}

namespace {
// listenForInput selects this mask and takeInput drains it, so the two always agree on which
// events count.
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
}

void X11Session::listenForInput(unsigned long window) {
  Display* d = dpy(display_);
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, window, &attributes);
  // Event selections are per client, so this client's existing mask, such as StructureNotifyMask
  // from makeHostWindow, is kept by ORing the new bits into it.
  XSelectInput(d, window, attributes.your_event_mask | kInputMask);
  XSync(d, False);
}

std::vector<HostInput> X11Session::takeInput(unsigned long window) {
  Display* d = dpy(display_);
  // Syncing first brings every event the server generated so far into the queue before draining.
  XSync(d, False);
  std::vector<HostInput> seen;
  XEvent event;
  // Does not block, and removes only this window's input events, leaving other events queued.
  while (XCheckWindowEvent(d, window, kInputMask, &event)) {
    HostInput input;
    switch (event.type) {
      case KeyPress: input.kind = HostInput::keyPress; break;
      case KeyRelease: input.kind = HostInput::keyRelease; break;
      case ButtonPress: input.kind = HostInput::buttonPress; break;
      case ButtonRelease: input.kind = HostInput::buttonRelease; break;
      // Given kInputMask, only MotionNotify reaches the default branch.
      default: input.kind = HostInput::motion; break;
    }
    if (event.type == MotionNotify) {
      input.x = event.xmotion.x;
      // Motion has no keycode or button, so detail stays 0.
      input.y = event.xmotion.y;
      input.subwindow = event.xmotion.subwindow;
    } else if (event.type == KeyPress || event.type == KeyRelease) {
      input.detail = event.xkey.keycode;
      input.x = event.xkey.x;
      input.y = event.xkey.y;
      input.subwindow = event.xkey.subwindow;
    } else {
      input.detail = event.xbutton.button;
      input.x = event.xbutton.x;
      input.y = event.xbutton.y;
      input.subwindow = event.xbutton.subwindow;
    }
    // send_event is set for events delivered by another client through XSendEvent.
    input.sent = event.xany.send_event != 0;
    seen.push_back(input);
  }
  return seen;
}

void X11Session::destroyWindow(unsigned long window) {
  XDestroyWindow(dpy(display_), window);
  XSync(dpy(display_), False);
}

std::vector<unsigned long> X11Session::childrenOf(unsigned long window) {
  const std::vector<Window> children = toolkit_test::childWindows(dpy(display_), window);
  return {children.begin(), children.end()};
}

std::vector<WindowBox> X11Session::popups() {
  Display* d = dpy(display_);
  std::vector<WindowBox> result;
  // Only direct children of the root are examined. Their x and y are relative to the root, so they
  // are already screen coordinates.
  for (const unsigned long child : childrenOf(DefaultRootWindow(d))) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, child, &attributes)) continue;
    if (!attributes.override_redirect || attributes.map_state != IsViewable) continue;
    result.push_back(WindowBox{child, attributes.x, attributes.y, attributes.width, attributes.height});
  }
  return result;
}

std::vector<WindowBox> X11Session::viewableWindowsNamed(const std::string& name) {
  Display* d = dpy(display_);
  const IgnoredErrors trap(d);
  std::vector<WindowBox> result;
  // Walks the whole tree depth-first with an explicit stack, so the results follow traversal
  // order, not stacking order.
  std::vector<Window> pending = toolkit_test::childWindows(d, DefaultRootWindow(d));
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    XWindowAttributes attributes{};
    // Another program's window may go at any time: skip what no longer answers.
    if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) continue;
    char* text = nullptr;
    if (XFetchName(d, window, &text) && text) {
      if (name == text) {
        int x = 0;
        int y = 0;
        Window child = 0;
        // Attribute coordinates are relative to the parent, so the window's origin is translated
        // to the root for a screen position.
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        result.push_back(WindowBox{window, x, y, attributes.width, attributes.height});
      }
      XFree(text);
    }
    for (const Window child : toolkit_test::childWindows(d, window)) pending.push_back(child);
  }
  return result;
}

std::string X11Session::topLevelName(unsigned long window) {
  Display* d = dpy(display_);
  const IgnoredErrors trap(d);
  Window current = window;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, current, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
    // Stops at a child of the root. If the root itself is given, its parent is 0, and the next
    // query fails under the trap, so the result is empty.
    if (parent == root) break;
    current = parent;
  }
  std::string name;
  char* text = nullptr;
  if (XFetchName(d, current, &text) && text) {
    name = text;
    XFree(text);
  }
  return name;
}

unsigned long X11Session::windowAtPointer() {
  Display* d = dpy(display_);
  const IgnoredErrors trap(d);
  Window window = DefaultRootWindow(d);
  Window innermost = 0;
  for (;;) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    // Descends one level per query through the child under the pointer. It returns 0 when the
    // pointer is over the root alone, and the last child reached otherwise.
    if (!XQueryPointer(d, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == 0) return innermost;
    innermost = child;
    window = child;
  }
}

unsigned long X11Session::keyEventWindow() {
  Display* d = dpy(display_);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // No focus means keys go nowhere.
  if (focus == None) return 0;
  const Window under = windowAtPointer();
  if (focus == PointerRoot) return under;
  const IgnoredErrors trap(d);
  // Walks up from the window under the pointer and stops below the root. If the focus is that
  // window or one of its ancestors, the key goes to the window under the pointer; otherwise it
  // goes to the focus window.
  for (Window window = under; window != 0;) {
    if (window == focus) return under;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    window = parent == root ? 0 : parent;
  }
  return focus;
}

Image X11Session::capture(unsigned long window, int x, int y, int width, int height) {
  Image image;
  XImage* shot = XGetImage(dpy(display_), window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           AllPlanes, ZPixmap);
  // XGetImage returns null on failure, for example for an area outside the window; an empty image
  // is then returned.
  if (!shot) return image;
  image.width = width;
  image.height = height;
  image.pixels.reserve(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // XGetPixel returns the pixel in the server's format; bits above the lowest 24 are dropped.
      image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, column, row) & 0xffffff));
    }
  }
  XDestroyImage(shot);
  return image;
}

void X11Session::focus(unsigned long window) {
  // RevertToPointerRoot makes the focus fall back to PointerRoot if the window becomes unviewable.
  XSetInputFocus(dpy(display_), window, RevertToPointerRoot, CurrentTime);
  XSync(dpy(display_), False);
}

void X11Session::pointerTo(unsigned long window, int x, int y) {
  Display* d = dpy(display_);
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // XTest motion takes screen coordinates, so the window-relative point is translated to the root
  // first.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
  // The sync makes the server process the fake event before the caller looks for its effects.
  XSync(d, False);
}

void X11Session::pointerToScreen(int x, int y) {
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XSync(d, False);
}

void X11Session::button(unsigned int number, bool down) {
  XTestFakeButtonEvent(dpy(display_), number, down ? True : False, CurrentTime);
  XSync(dpy(display_), False);
}

void X11Session::click(unsigned int number) {
  // Each half syncs separately, so the press is processed before the release is sent.
  button(number, true);
  button(number, false);
}

void X11Session::key(unsigned long keysym) {
  Display* d = dpy(display_);
  const KeyCode code = XKeysymToKeycode(d, keysym);
  // A keycode of 0 means no key on this server produces the keysym, so nothing is sent.
  if (code == 0) return;
  // Keysyms on the second level of their key need Shift.
  const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym && XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  // Shift is pressed before the key and released after it, so the key event arrives with the
  // modifier held.
  if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XSync(d, False);
}

unsigned int X11Session::keycodeOf(unsigned long keysym) { return XKeysymToKeycode(dpy(display_), keysym); }

void X11Session::type(const std::string& text) {
  // The cast to unsigned char keeps bytes above 127 from turning into negative values before
  // widening.
  for (const char c : text) key(static_cast<unsigned char>(c));  // Latin-1 keysyms equal their codes
}

// Flushes pending requests and waits until the server has handled them.
void X11Session::sync() { XSync(dpy(display_), False); }

}  // namespace editor_test
