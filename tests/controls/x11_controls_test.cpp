// SPDX-License-Identifier: GPL-3.0-or-later
// The edit field and the popup menu in a real X server, used as a person
// would: real pointer and key events through XTest, the frame's events
// pumped by the editor's idle as a host calls it. A popup is modal, so while
// one is open a second thread, with a connection of its own, plays the user.
// gtest first: X11's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11_windows.h"
#include "toolkit/aeff_gui_editor.h"
#include "toolkit/button_state.h"
#include "toolkit/cframe.h"
#include "toolkit/controls/coption_menu.h"
#include "toolkit/controls/ctext_edit.h"

using namespace toolkit;
using Clock = std::chrono::steady_clock;

namespace {

// The host window sits at this root position, and each click adds it to a frame point: the field
// click at root (70, 55) is frame point (60, 35), inside kEditBox.
constexpr int kHostX = 10;
constexpr int kHostY = 20;
// Left 50, top 25, right 150, bottom 45, so the open field is expected at (50, 25) with a size of
// 100 by 20.
const CRect kEditBox(50, 25, 150, 45);
// clickMenu clicks root (35, 128), which is frame point (25, 108) inside this box; the popup is
// expected at root (28, 137), the box's left and bottom moved by the host's position.
const CRect kMenuBox(18, 101, 52, 117);
// 20 pixels per row, so itemCenterY(3) = 2 + 3 * 20 + 10 = 72 pixels below the popup's top edge.
constexpr int kMenuItemHeight = 12 + 8;  // the popup's font size plus padding
constexpr int kMenuBorder = 2;

// Records the edit brackets in order; the menu tests take "end 3" (the menu's tag) as the sign
// that the popup has closed.
class LoggingEditor : public AEffGUIEditor {
 public:
  LoggingEditor() : AEffGUIEditor(nullptr) {}
  // TearDown and the closing test reset this to nullptr before the frame is deleted.
  void setFrame(CFrame* f) { frame = f; }
  void beginEdit(int index) override { log.push_back("begin " + std::to_string(index)); }
  void endEdit(int index) override { log.push_back("end " + std::to_string(index)); }
  std::vector<std::string> log;
};

// Keeps every valueChanged in arrival order; texts gains an entry only for text edits, so it can
// be shorter than values.
class Listener : public CControlListener {
 public:
  void valueChanged(CDrawContext*, CControl* control) override {
    controls.push_back(control);
    values.push_back(control->getValue());
    if (control->isOfClass("CTextEdit")) {
      // Zeroed, so the buffer is a valid empty string even if getText writes nothing.
      char text[kTextBufferSize] = {};
      static_cast<CTextEdit*>(control)->getText(text);
      texts.emplace_back(text);
    }
  }
  std::vector<CControl*> controls;
  std::vector<float> values;
  std::vector<std::string> texts;
};

// A connection of the test's own, for XTest input and looking at windows.
struct Driver {
  // Opened at construction and possibly null; the fixture's SetUp asserts on it before anything
  // else runs.
  Display* display = XOpenDisplay(nullptr);
  ~Driver() {
    if (display) XCloseDisplay(display);
  }
  // Root coordinates on the default screen; XSync returns only after the server has handled the
  // motion, so the next event starts from this point.
  void moveTo(int rootX, int rootY) {
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
  }
  // Button 1 is the left button, 3 the right, and 4 to 7 the wheel and its tilt; the 20 ms between
  // press and release gives the receiver two separate events.
  void click(int rootX, int rootY, unsigned int button = 1) {
    moveTo(rootX, rootY);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
    usleep(20000);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
  }
  // The modifier is pressed before the key and released after it; 0 means no modifier.
  void key(KeySym keysym, KeySym modifier = 0) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    const KeyCode mod = modifier ? XKeysymToKeycode(display, modifier) : 0;
    if (mod) XTestFakeKeyEvent(display, mod, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(display, mod, False, CurrentTime);
    XSync(display, False);
  }
  // Goes through unsigned char so bytes above 127 do not sign-extend; each character is sent as
  // the keysym of the same value with no Shift, e.g. 'x' as XK_x.
  void type(const std::string& text) {
    for (char c : text) key(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }
  std::vector<Window> childrenOf(Window window) { return toolkit_test::childWindows(display, window); }
  // Mapped popup menus on the screen, in stacking order.
  std::vector<XWindowAttributes> popups() {
    std::vector<XWindowAttributes> found;
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    for (Window window : childrenOf(DefaultRootWindow(display))) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, window, &attributes)) continue;
      if (!attributes.override_redirect || attributes.map_state != IsViewable) continue;
      Atom actual = 0;
      int format = 0;
      unsigned long count = 0;
      unsigned long remaining = 0;
      unsigned char* data = nullptr;
      // Asks for one item of the type property; data can be null even on Success when the window
      // has no such property, so both are checked.
      if (XGetWindowProperty(display, window, type, 0, 1, False, XA_ATOM, &actual, &format, &count, &remaining,
                             &data) == Success &&
          data) {
        const bool isPopup = count == 1 && *reinterpret_cast<Atom*>(data) == popup;
        XFree(data);
        if (isPopup) found.push_back(attributes);
      }
    }
    return found;
  }
  // Rescans every 10 ms for up to 3 s until at least count popups show; out keeps the last scan
  // even when this returns false.
  bool waitForPopups(std::size_t count, std::vector<XWindowAttributes>& out) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
      out = popups();
      if (out.size() >= count) {
        usleep(150000);  // let the menu take its grab
        return true;
      }
      usleep(10000);
    }
    return false;
  }
  Window focus() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    return window;
  }
  // Compares the low 24 bits of each pixel with rgb, so the top byte of the pixel value is
  // ignored; returns -1 if the attributes or the image cannot be had.
  int countPixels(Window window, unsigned long rgb) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return -1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int count = 0;
    for (int y = 0; y < attributes.height; ++y) {
      for (int x = 0; x < attributes.width; ++x) count += (XGetPixel(image, x, y) & 0xFFFFFF) == rgb ? 1 : 0;
    }
    XDestroyImage(image);
    return count;
  }
};

// Offers a text on the CLIPBOARD from a window of its own, as another
// program would, until it is destroyed.
class ClipboardOwner {
 public:
  // XSync before the thread starts, so the ownership is already in place when the caller checks
  // owns() or pastes.
  explicit ClipboardOwner(std::string text) : text_(std::move(text)) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ is set and the thread joined first, because serve keeps using the display and the window
  // until it returns.
  ~ClipboardOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool owns() { return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False)) == window_; }

 private:
  // Only UTF8_STRING and STRING requests get the text, written into the requestor's property; any
  // other target is answered with property None, which refuses it.
  void serve() {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.target == utf8 || request.target == XA_STRING) {
          XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
          reply.property = request.property;
        }
        // Event mask 0 sends the notify to the client that created the requestor window.
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
      }
      usleep(5000);
    }
  }
  std::string text_;
  Display* display_ = nullptr;
  Window window_ = 0;
  // Atomic because the destructor writes it on one thread while serve reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class X11Controls : public ::testing::Test {
 protected:
  // Order matters: the host must be mapped before the frame builds its window inside it, and views
  // are added before the first idle so the first paint includes them.
  void SetUp() override {
    ASSERT_NE(driver.display, nullptr);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    ASSERT_TRUE(XTestQueryExtension(driver.display, &event, &error, &major, &minor));
    hostWindow =
        XCreateSimpleWindow(driver.display, DefaultRootWindow(driver.display), kHostX, kHostY, 300, 250, 0, 0, 0);
    XSelectInput(driver.display, hostWindow, StructureNotifyMask);
    XMapWindow(driver.display, hostWindow);
    XEvent mapped;
    // XWindowEvent blocks; other StructureNotify events such as ConfigureNotify are skipped until
    // MapNotify comes.
    do {
      XWindowEvent(driver.display, hostWindow, StructureNotifyMask, &mapped);
    } while (mapped.type != MapNotify);
    frame = new CFrame(CRect(0, 0, 170, 150), reinterpret_cast<void*>(hostWindow), &editor);
    ASSERT_NE(frame->getWindowId(), 0u);
    editor.setFrame(frame);
    // Tag 5 with the text "pd-link"; the edit-bracket log shows this tag as "begin 5" and "end 5".
    edit = new CTextEdit(kEditBox, &listener, 5, "pd-link");
    edit->setFont(kFontLarge);
    edit->setTextAlign(kAlignLeft);
    edit->setFontColor(kColorBlack);
    edit->setBackColor(kColorWhite);
    frame->addView(edit);
    // Tag 3; the menu tests wait for "end 3".
    menu = new COptionMenu(kMenuBox, &listener, 3);
    frame->addView(menu);
    idleUntil([&] { return !frame->isFirstPaintPending(); });
  }

  void TearDown() override {
    // The editor must let go of the frame before it is deleted.
    editor.setFrame(nullptr);
    delete frame;
    if (hostWindow) XDestroyWindow(driver.display, hostWindow);
    XSync(driver.display, False);
  }

  // The host's idle until the condition holds or two seconds pass.
  bool idleUntil(const std::function<bool()>& condition, int milliseconds = 2000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      editor.idle();
      if (condition()) return true;
      usleep(5000);
    }
    return false;
  }
  // The condition never holds, so this pumps for the whole time.
  void idleFor(int milliseconds) {
    idleUntil([] { return false; }, milliseconds);
  }

  // The frame window's first child is taken as the open field; 0 means no field is open.
  Window fieldWindow() {
    const auto children = driver.childrenOf(static_cast<Window>(frame->getWindowId()));
    return children.empty() ? 0 : children[0];
  }

  // Clicks frame point (60, 35) inside the edit box, then waits both for editing to start and for
  // the X focus to reach the field window.
  void openField() {
    driver.click(kHostX + 60, kHostY + 35);
    ASSERT_TRUE(idleUntil([&] { return edit->isEditing(); }));
    ASSERT_TRUE(idleUntil([&] { return driver.focus() == fieldWindow() && fieldWindow() != 0; }));
  }

  std::string editText() {
    char text[kTextBufferSize] = {};
    edit->getText(text);
    return text;
  }

  // Declared first, so it is built before and destroyed after the other members.
  Driver driver;
  LoggingEditor editor;
  Listener listener;
  Window hostWindow = 0;
  CFrame* frame = nullptr;
  CTextEdit* edit = nullptr;
  COptionMenu* menu = nullptr;
};

// A view that keeps the wheel notches it is given.
class WheelView : public CView {
 public:
  struct Notch {
    int axis;
    float distance;
    CPoint where;
  };
  explicit WheelView(const CRect& size) : CView(size) {}
  // Returns true as if handled; the wheel test still expects the host to get the same event.
  bool onWheelAxis(CDrawContext*, CPoint where, int axis, float distance) override {
    notches.push_back(Notch{axis, distance, where});
    return true;
  }
  std::vector<Notch> notches;
};

// Buttons 4 and 5 are the wheel in each direction, 6 and 7 its tilt; distance is the sign the view
// should see.
struct WheelCase {
  unsigned int button;
  int axis;  // 1: the wheel, 0: its tilt
  float distance;
};

// The view under the pointer has each notch, then the host's window gets it
// too, where it happened and once, so a host keeps scrolling over us.
TEST_F(X11Controls, TheViewUnderThePointerAndThenTheHostHaveTheWheel) {
  // Spans frame points (60, 60) to (120, 90); the click at root (80, 95) lands on frame point (70,
  // 75) inside it.
  auto* view = new WheelView(CRect(60, 60, 120, 90));
  frame->addView(view);
  // Lets the test's own connection see the button events that reach the host window.
  XSelectInput(driver.display, hostWindow, StructureNotifyMask | ButtonPressMask | ButtonReleaseMask);
  XSync(driver.display, False);
  const WheelCase cases[] = {{4, 1, 1.0f}, {5, 1, -1.0f}, {6, 0, -1.0f}, {7, 0, 1.0f}};
  for (const WheelCase& c : cases) {
    SCOPED_TRACE("button " + std::to_string(c.button));
    view->notches.clear();
    std::vector<XButtonEvent> hostGot;
    driver.click(kHostX + 70, kHostY + 75, c.button);
    // Drains the host's button events on every pass and waits for a press, a release and at least
    // one notch.
    idleUntil([&] {
      XEvent event;
      while (XCheckWindowEvent(driver.display, hostWindow, ButtonPressMask | ButtonReleaseMask, &event)) {
        hostGot.push_back(event.xbutton);
      }
      return hostGot.size() >= 2 && !view->notches.empty();
    });
    // A further 50 ms of pumping, so a second notch or a repeated host event would show in the
    // counts.
    idleFor(50);
    ASSERT_EQ(view->notches.size(), 1u);
    EXPECT_EQ(view->notches[0].axis, c.axis);
    EXPECT_EQ(view->notches[0].distance, c.distance);
    EXPECT_EQ(view->notches[0].where.h, 70);
    EXPECT_EQ(view->notches[0].where.v, 75);
    ASSERT_EQ(hostGot.size(), 2u);
    EXPECT_EQ(hostGot[0].type, ButtonPress);
    EXPECT_EQ(hostGot[1].type, ButtonRelease);
    for (const XButtonEvent& got : hostGot) {
      EXPECT_EQ(got.button, c.button);
      EXPECT_EQ(got.x, 70);
      EXPECT_EQ(got.y, 75);
      // The host sees the event as coming through the frame's window, at the same point as in the
      // frame, because the frame sits at (0, 0).
      EXPECT_EQ(got.subwindow, static_cast<Window>(frame->getWindowId()));
    }
  }
}

TEST_F(X11Controls, FieldOpensOverTheControlWithTheTextSelectedAndTheFocus) {
  openField();
  const Window field = fieldWindow();
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(driver.display, field, &attributes));
  EXPECT_EQ(attributes.x, 50);
  EXPECT_EQ(attributes.y, 25);
  EXPECT_EQ(attributes.width, 100);
  EXPECT_EQ(attributes.height, 20);
  EXPECT_EQ(attributes.map_state, IsViewable);
  // Selected text shows reversed, on a black band as wide as the text.
  EXPECT_GT(driver.countPixels(field, 0x000000u), 300);
  driver.type("x");
  // Typing replaced the selection: one black glyph and the caret are left.
  ASSERT_TRUE(idleUntil([&] { return driver.countPixels(field, 0x000000u) < 80; }));
  EXPECT_GT(driver.countPixels(field, 0x000000u), 5);
  // Only the begin: the field is still open, so no end has been logged yet.
  EXPECT_EQ(editor.log, std::vector<std::string>{"begin 5"});
}

TEST_F(X11Controls, TypedTextAndEnterCommitOnce) {
  openField();
  driver.type("studio-a");
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  idleFor(100);
  // One report only, although the field's window and the focus also went away afterwards.
  EXPECT_EQ(listener.texts, std::vector<std::string>{"studio-a"});
  EXPECT_EQ(editText(), "studio-a");
  EXPECT_EQ(fieldWindow(), 0u);
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 5", "end 5"}));
  EXPECT_EQ(frame->getFocusView(), nullptr);
}

// Bytes that are not UTF-8 (a text saved elsewhere) are shown as Latin-1;
// Enter on the untouched field reports nothing and keeps the bytes, while a
// typed character commits what the field shows.
TEST_F(X11Controls, AnUntouchedLatin1TextIsCommittedAsItCame) {
  edit->setText("caf\xE9");
  openField();
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  idleFor(50);
  EXPECT_TRUE(listener.texts.empty());
  EXPECT_EQ(editText(), "caf\xE9");
  openField();
  driver.key(XK_End);
  driver.type("s");
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  idleFor(50);
  // After End and "s", the commit holds the UTF-8 form of the byte the field showed, followed by
  // "s".
  EXPECT_EQ(listener.texts, std::vector<std::string>{"caf\xC3\xA9s"});
}

TEST_F(X11Controls, AClickElsewhereCommits) {
  openField();
  driver.type("zz");
  idleFor(50);
  // Frame point (100, 140) lies below the edit box and right of the menu box, on no control.
  driver.click(kHostX + 100, kHostY + 140);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  idleFor(100);
  EXPECT_EQ(listener.texts, std::vector<std::string>{"zz"});
  EXPECT_EQ(fieldWindow(), 0u);
}

// After Escape and 200 ms the field is still open and the typed "q" is kept; Enter then commits
// "pd-link" with "q" after it.
TEST_F(X11Controls, EscapeNeitherCancelsNorInserts) {
  openField();
  driver.key(XK_End);
  driver.type("q");
  driver.key(XK_Escape);
  idleFor(200);
  EXPECT_TRUE(edit->isEditing());
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  EXPECT_EQ(listener.texts, std::vector<std::string>{"pd-linkq"});
}

TEST_F(X11Controls, TheByteAfterTheLimitIsRefused) {
  // 253 bytes leave room for two more: "b" and "c" make 255, and "d" is the refused byte.
  edit->setText(std::string(253, 'a').c_str());
  openField();
  driver.key(XK_End);
  driver.type("bcd");
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0], std::string(253, 'a') + "bc");
}

// Trace: "abcd|"; two Lefts give "ab|cd"; Backspace gives "a|cd"; Home and Shift+Right select "a";
// "x" gives "x|cd"; Delete at the end removes nothing; Ctrl+A and Right put the caret at the end;
// "." gives "xcd.".
TEST_F(X11Controls, EditingKeysWorkAsExpected) {
  openField();
  driver.type("abcd");
  driver.key(XK_Left);
  driver.key(XK_Left);
  driver.key(XK_BackSpace);  // ab|cd -> a|cd
  driver.key(XK_Home);
  driver.key(XK_Right, XK_Shift_L);  // select "a"
  driver.type("x");                  // replaces it
  driver.key(XK_End);
  driver.key(XK_Delete);           // nothing after the caret
  driver.key(XK_a, XK_Control_L);  // select all ...
  driver.key(XK_Right);            // ... and collapse to the end
  driver.type(".");
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  EXPECT_EQ(listener.texts, std::vector<std::string>{"xcd."});
}

TEST_F(X11Controls, PasteFromTheClipboard) {
  // Must own the clipboard before the field opens; the paste replaces the selected "pd-link", so
  // only the clipboard text is committed.
  ClipboardOwner owner("from-clipboard");
  ASSERT_TRUE(owner.owns());
  openField();
  driver.key(XK_v, XK_Control_L);
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  EXPECT_EQ(listener.texts, std::vector<std::string>{"from-clipboard"});
}

// The frame goes while the field holds typed text; nothing is reported and the host is left with
// no child windows.
TEST_F(X11Controls, ClosingTheEditorWhileTheFieldIsOpenIsSafe) {
  openField();
  driver.type("lost");
  idleFor(50);
  editor.setFrame(nullptr);
  delete frame;
  frame = nullptr;
  XSync(driver.display, False);
  EXPECT_TRUE(listener.texts.empty());
  EXPECT_TRUE(driver.childrenOf(hostWindow).empty());
  // A new frame, so TearDown has one to delete.
  frame = new CFrame(CRect(0, 0, 170, 150), reinterpret_cast<void*>(hostWindow), &editor);  // for TearDown
}

TEST_F(X11Controls, LosingTheKeyboardFocusCommits) {
  openField();
  driver.type("elsewhere");
  idleFor(50);
  // Another program takes the focus, as a window manager would give it.
  XSetInputFocus(driver.display, hostWindow, RevertToParent, CurrentTime);
  XSync(driver.display, False);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  EXPECT_EQ(listener.texts, std::vector<std::string>{"elsewhere"});
  EXPECT_EQ(driver.focus(), hostWindow);  // the focus stays where it went
}

TEST_F(X11Controls, NonAsciiKeysArriveAsUtf8) {
  // Put e-acute on a key nobody uses, as a French keyboard would have it.
  int low = 0;
  int high = 0;
  XDisplayKeycodes(driver.display, &low, &high);
  KeyCode spare = 0;
  // Searches from the highest keycode down for the first keycode whose every keysym is NoSymbol.
  for (int code = high; code >= low && !spare; --code) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(driver.display, static_cast<KeyCode>(code), 1, &perCode);
    bool unused = true;
    for (int k = 0; k < perCode; ++k) unused = unused && syms[k] == NoSymbol;
    if (unused) spare = static_cast<KeyCode>(code);
    XFree(syms);
  }
  ASSERT_NE(spare, 0);
  KeySym eacute = XK_eacute;
  XChangeKeyboardMapping(driver.display, spare, 1, &eacute, 1);
  XSync(driver.display, False);
  idleFor(100);  // our connection learns of the new mapping
  openField();
  driver.type("caf");
  // The raw keycode is sent directly, without a keysym lookup.
  XTestFakeKeyEvent(driver.display, spare, True, CurrentTime);
  XTestFakeKeyEvent(driver.display, spare, False, CurrentTime);
  driver.key(XK_Return);
  ASSERT_TRUE(idleUntil([&] { return !edit->isEditing(); }));
  KeySym none = NoSymbol;
  // Puts the spare key back to no symbol, so later tests see the mapping as it was.
  XChangeKeyboardMapping(driver.display, spare, 1, &none, 1);
  XSync(driver.display, False);
  // The e-acute key arrives as its two-byte UTF-8 form after "caf".
  EXPECT_EQ(listener.texts, std::vector<std::string>{"caf\xC3\xA9"});
}

// Runs the user's part on its own thread while the menu blocks this one.
class User {
 public:
  explicit User(std::function<void(Driver&)> part) : thread_([this, part] { part(driver_); }) {}
  ~User() { thread_.join(); }

 private:
  // Declared before thread_, so it is built before the thread starts using it.
  Driver driver_;
  std::thread thread_;
};

class X11Menu : public X11Controls {
 protected:
  // Entry i is named "entry i" and reports the value i when chosen.
  void fill(int entries) {
    menu->removeAllEntries();
    for (int i = 0; i < entries; ++i) menu->addEntry(("entry " + std::to_string(i)).c_str());
  }
  // Clicks the menu control and pumps until the popup has come and gone.
  void clickMenu(std::function<void(Driver&)> user) {
    User player(std::move(user));
    driver.click(kHostX + 25, kHostY + 108);
    idleUntil([&] { return !editor.log.empty() && editor.log.back() == "end 3"; }, 6000);
  }
  // Border plus full rows above plus half a row, measured from the popup's top edge.
  static int itemCenterY(int index) { return kMenuBorder + index * kMenuItemHeight + kMenuItemHeight / 2; }
};

TEST_F(X11Menu, OpensBelowTheControlAndTheFourthItemReportsThree) {
  fill(6);
  std::vector<XWindowAttributes> seen;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    // Row 3 of the popup, which is the fourth entry.
    user.click(seen[0].x + 20, seen[0].y + itemCenterY(3));
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, kHostX + kMenuBox.left);
  EXPECT_EQ(seen[0].y, kHostY + kMenuBox.bottom);
  EXPECT_EQ(listener.values, std::vector<float>{3.0f});
  EXPECT_EQ(listener.controls, std::vector<CControl*>{menu});
  EXPECT_EQ(menu->getCurrent(), 3);
  EXPECT_TRUE(driver.popups().empty());
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 3", "end 3"}));
}

TEST_F(X11Menu, AClickOutsideReportsNothing) {
  fill(6);
  std::vector<XWindowAttributes> seen;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    // A point far from the host and its popup.
    user.click(900, 700);
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(listener.values.empty());
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 3", "end 3"}));
  EXPECT_TRUE(driver.popups().empty());
}

TEST_F(X11Menu, KeyboardChoosesWithDownAndEnter) {
  fill(6);
  std::vector<XWindowAttributes> seen;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    user.key(XK_Down);
    user.key(XK_Down);
    user.key(XK_Return);
  });
  // Since the result is entry 1, the first Down lands on entry 0 and the second on entry 1.
  EXPECT_EQ(listener.values, std::vector<float>{1.0f});
}

TEST_F(X11Menu, EscapeClosesWithoutAChoice) {
  fill(6);
  std::vector<XWindowAttributes> seen;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    user.key(XK_Down);
    user.key(XK_Escape);
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(listener.values.empty());
}

// The submenu has tag 40 and no listener of its own; it becomes the fourth row, "more", and the
// test drops its own reference after adding it.
TEST_F(X11Menu, SubmenuItemsReportToTheTopListenerWithTheSubmenu) {
  fill(3);
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 40);
  sub->addEntry("x");
  sub->addEntry("y");
  menu->addSubmenu(sub, "more");
  sub->release();
  std::vector<XWindowAttributes> seen;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    user.moveTo(seen[0].x + 20, seen[0].y + itemCenterY(3));  // rest on "more"
    if (!user.waitForPopups(2, seen)) return;
    // The submenu's popup is taken to be the one further right.
    const XWindowAttributes& second = seen[0].x > seen[1].x ? seen[0] : seen[1];
    // Moving onto the item before clicking lets the submenu track the pointer first.
    user.moveTo(second.x + 15, second.y + itemCenterY(1));
    user.click(second.x + 20, second.y + itemCenterY(1));
  });
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(listener.controls.size(), 1u);
  EXPECT_EQ(listener.controls[0], sub);
  EXPECT_EQ(listener.values[0], 1.0f);
  EXPECT_EQ(sub->getCurrent(), 1);
}

TEST_F(X11Menu, ARightClickOpensAMenuThatTheRightButtonChoosesFrom) {
  fill(6);
  std::vector<XWindowAttributes> seen;
  // The user is started before the right click, because the click opens the modal popup on this
  // thread.
  User player([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    user.click(seen[0].x + 20, seen[0].y + itemCenterY(4), 3);
  });
  driver.click(kHostX + 25, kHostY + 108, 3);
  idleUntil([&] { return !editor.log.empty() && editor.log.back() == "end 3"; }, 6000);
  EXPECT_EQ(listener.values, std::vector<float>{4.0f});
}

// Two entries plus "more" at index 2; three Downs reach it, the first landing on entry 0.
TEST_F(X11Menu, RightOpensASubmenuAndLeftClosesIt) {
  fill(2);
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 40);
  sub->addEntry("x");
  menu->addSubmenu(sub, "more");
  sub->release();
  std::vector<XWindowAttributes> seen;
  std::size_t openWithSubmenu = 0;
  std::size_t openAfterLeft = 0;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    user.moveTo(900, 700);                          // keep the pointer out of the way
    for (int i = 0; i < 3; ++i) user.key(XK_Down);  // onto "more"
    user.key(XK_Right);
    std::vector<XWindowAttributes> both;
    user.waitForPopups(2, both);
    openWithSubmenu = both.size();
    user.key(XK_Left);
    usleep(150000);
    openAfterLeft = user.popups().size();
    user.key(XK_Up);  // back on the second entry of the top menu
    user.key(XK_Return);
  });
  EXPECT_EQ(openWithSubmenu, 2u);
  EXPECT_EQ(openAfterLeft, 1u);
  EXPECT_EQ(listener.controls, std::vector<CControl*>{menu});
  EXPECT_EQ(listener.values, std::vector<float>{1.0f});
}

TEST_F(X11Menu, TwentyFiveEntriesAtTenPerColumnMakeThreeColumns) {
  fill(25);
  // 25 entries at 10 per column give columns of 10, 10 and 5, with the popup 10 rows high.
  menu->setItemsPerColumn(10);
  std::vector<XWindowAttributes> seen;
  int width = 0;
  clickMenu([&](Driver& user) {
    if (!user.waitForPopups(1, seen)) return;
    width = seen[0].width;
    // The second item of the third column.
    user.click(seen[0].x + seen[0].width - 20, seen[0].y + itemCenterY(1));
  });
  ASSERT_EQ(seen.size(), 1u);
  // 2 * 2 + 10 * 20 = 204 pixels.
  EXPECT_EQ(seen[0].height, 2 * kMenuBorder + 10 * kMenuItemHeight);
  EXPECT_EQ(listener.values, std::vector<float>{21.0f});
  EXPECT_GT(width, 0);
}

}  // namespace
