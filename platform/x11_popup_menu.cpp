// SPDX-License-Identifier: GPL-3.0-or-later
// Popup menus: one override-redirect window per open menu level, placed in
// screen coordinates and drawn by cairo into a back buffer. The menu is modal:
// it grabs pointer and keyboard and runs its own event loop on the process's
// connection until a choice is made or it is dismissed. Events of our other
// windows that arrive meanwhile are kept and put back for the host's idle,
// except pointer and key events, which belonged to the menu.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/cairo_internal.h"
#include "platform/clock.h"
#include "platform/popup_menu.h"
#include "platform/popup_menu_layout.h"
#include "platform/x11_common.h"
#include "platform/x11_display.h"

namespace platform {
namespace {

// run checks the rest time after each wait of at most 10 ms, so a submenu opens or a deeper level
// closes between about 250 and 260 ms after the pointer settles on an item.
constexpr int kHoverOpenMs = 250;  // pointer rest before a submenu opens or closes
// grab retries every 10 ms within this window, so it makes about 100 attempts before giving up.
constexpr int kGrabRetryMs = 1000;

// Menu colours: kMenuGrey inks items that cannot be chosen, and kLine draws the border, the column
// dividers and the separators.
constexpr Rgb kMenuBack{240, 240, 240};
constexpr Rgb kMenuText{0, 0, 0};
constexpr Rgb kMenuGrey{150, 150, 150};
constexpr Rgb kHighlight{0, 120, 215};
constexpr Rgb kHighlightText{255, 255, 255};
constexpr Rgb kLine{190, 190, 190};

// Only plain and submenu items take the highlight, are reached by the arrow keys and can be
// activated; every other kind is skipped by moveHover and drawn grey.
bool selectable(const PopupItem& item) {
  return item.kind == PopupItem::Kind::plain || item.kind == PopupItem::Kind::submenu;
}

// One open menu level. layout is in window coordinates and x, y in root coordinates. canvas is the
// back buffer that paint draws, and screen is the cairo-xlib surface it is copied onto.
struct MenuWindow {
  const PopupMenu* menu = nullptr;
  MenuLayout layout;
  ::Window window = 0;
  int x = 0;  // screen position
  int y = 0;
  // Index into menu->items, or -1 when nothing is lit.
  int hover = -1;
  // -1 when no deeper level is open; closeLevelsAbove resets it when it removes the deeper levels.
  int openSubmenu = -1;  // item whose submenu is the next level
  std::unique_ptr<Canvas> canvas;
  cairo_surface_t* screen = nullptr;
  bool exposed = false;

  // Half-open in both axes: with x = 100 and width 150, rootX 249 is inside and 250 is not.
  bool contains(int rootX, int rootY) const {
    return rootX >= x && rootY >= y && rootX < x + layout.width && rootY < y + layout.height;
  }
};

// levels_ is a stack: index 0 is the requested menu, and each further level is the submenu of the
// previous level's openSubmenu item. A session runs once; its destructor ungrabs, destroys every
// menu window and puts the kept events back.
class PopupSession {
 public:
  // face_ keeps the face as an owned string, so the c_str handed to each level's font stays valid
  // for the whole session.
  PopupSession(::Display* display, const PopupRequest& request)
      : display_(display), request_(request), face_(request.face ? request.face : kDefaultFace) {}
  ~PopupSession();

  int run(const PopupMenu& menu);

 private:
  bool openLevel(const PopupMenu& menu, int x, int y, int alternateX);
  void closeLevelsAbove(std::size_t level);
  void paint(MenuWindow& level);
  bool grab();
  void handle(XEvent& event);
  void pointerAt(int rootX, int rootY);
  void release(const XButtonEvent& event);
  void keyPress(XKeyEvent& event);
  void openSubmenuOf(std::size_t level, int item, bool hoverFirst);
  void activate(std::size_t level, int item);
  void moveHover(std::size_t level, int direction);
  int levelAt(int rootX, int rootY) const;
  void setHover(std::size_t level, int item);

  ::Display* display_;
  PopupRequest request_;
  std::string face_;
  ::Window transientFor_ = 0;
  // Levels are held by unique_ptr so a MenuWindow reference taken before openLevel pushes a new
  // level stays valid.
  std::vector<std::unique_ptr<MenuWindow>> levels_;
  // Events for windows other than the menus, replayed by the destructor.
  std::vector<XEvent> keptEvents_;
  int result_ = -1;
  bool done_ = false;
  bool moved_ = false;        // the pointer moved since the menu opened
  bool pressInside_ = false;  // a press on one of the menus since it opened
  // Root position of the pointer when the menu opened; moved_ is set once the pointer is more than
  // 2 pixels away from it on either axis.
  int startX_ = 0;
  int startY_ = 0;
  // A submenu opens (or a deeper one closes) once the pointer rests.
  std::size_t pendingLevel_ = 0;
  // -1 when nothing is waiting; pendingSince_ is the monotonicMilliseconds time at which the
  // pointer reached this level and item.
  int pendingItem_ = -1;
  std::uint32_t pendingSince_ = 0;
  // Set when either grab was taken, so the destructor releases both.
  bool grabbed_ = false;
};

// The trap covers windows that may already be gone. Each XPutBackEvent puts its event at the head
// of the queue, so walking from last to first leaves the first kept event first.
PopupSession::~PopupSession() {
  x11::ErrorTrap trap(display_);
  if (grabbed_) {
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
  }
  closeLevelsAbove(0);
  // Events of our other windows go back in their order for the host's idle.
  for (auto it = keptEvents_.rbegin(); it != keptEvents_.rend(); ++it) XPutBackEvent(display_, &*it);
  XFlush(display_);
}

// Removes every level with an index at or above `level`, deepest first. Each cairo surface is
// finished before its window is destroyed. With level 0 all levels go and nothing is repainted.
void PopupSession::closeLevelsAbove(std::size_t level) {
  while (levels_.size() > level) {
    MenuWindow& top = *levels_.back();
    x11::ErrorTrap trap(display_);
    if (top.screen) {
      cairo_surface_finish(top.screen);
      cairo_surface_destroy(top.screen);
    }
    if (top.window) XDestroyWindow(display_, top.window);
    levels_.pop_back();
  }
  if (!levels_.empty()) {
    levels_.back()->openSubmenu = -1;
    paint(*levels_.back());
  }
}

// alternateX is the parent item's left edge in root coordinates, or -1 for the first level.
bool PopupSession::openLevel(const PopupMenu& menu, int x, int y, int alternateX) {
  auto level = std::make_unique<MenuWindow>();
  level->menu = &menu;
  // A 1x1 canvas only measures text for the layout. The real canvas is created at the layout's
  // size and needs the font set again.
  level->canvas = Canvas::create(1, 1);
  if (!level->canvas) return false;
  FontRequest font;
  font.face = face_.c_str();
  font.pixelSize = request_.pixelSize;
  level->canvas->setFont(font);
  level->layout = layoutMenu(menu, request_.pixelSize,
                             [&](const std::string& text) { return level->canvas->measure(text.c_str()).advance; });
  level->canvas = Canvas::create(level->layout.width, level->layout.height);
  if (!level->canvas) return false;
  level->canvas->setFont(font);

  // Keep the menu on the screen: move it left (or to the other side of its
  // parent item) and up when it would pass an edge.
  const int screen = DefaultScreen(display_);
  const int screenWidth = DisplayWidth(display_, screen);
  const int screenHeight = DisplayHeight(display_, screen);
  // Example: with screen width 1920, menu width 200 and x = 1800, a submenu whose parent item
  // starts at 1650 moves to 1450. A first level moves to 1720. The max with 0 then pins a menu
  // wider than the screen to the left edge.
  if (x + level->layout.width > screenWidth)
    x = alternateX >= 0 ? alternateX - level->layout.width : screenWidth - level->layout.width;
  if (y + level->layout.height > screenHeight) y = screenHeight - level->layout.height;
  level->x = std::max(0, x);
  level->y = std::max(0, y);

  // failed() syncs, so an error creating the window is seen before the window is used.
  x11::ErrorTrap trap(display_);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager from placing or decorating the menu. With no
  // background pixmap the server does not clear exposed areas, because paint covers every pixel.
  attributes.override_redirect = True;
  attributes.save_under = True;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | StructureNotifyMask;
  level->window = XCreateWindow(
      display_, DefaultRootWindow(display_), level->x, level->y, static_cast<unsigned>(level->layout.width),
      static_cast<unsigned>(level->layout.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWSaveUnder | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
  if (trap.failed() || !level->window) return false;
  const ::Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
  const ::Atom popupType = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  XChangeProperty(display_, level->window, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&popupType), 1);
  // Ties the menu to the owner's top-level window found in run.
  if (transientFor_) XSetTransientForHint(display_, level->window, transientFor_);
  XStoreName(display_, level->window, "Menu");
  level->screen = cairo_xlib_surface_create(display_, level->window, DefaultVisual(display_, screen),
                                            level->layout.width, level->layout.height);
  XMapRaised(display_, level->window);
  XFlush(display_);
  levels_.push_back(std::move(level));
  return true;
}

// Redraws the whole level into the canvas and presents all of it. PixelRect right and bottom are
// exclusive, so the border runs along right - 1 and bottom - 1.
void PopupSession::paint(MenuWindow& level) {
  if (!level.screen) return;
  Canvas& canvas = *level.canvas;
  const PixelRect all{0, 0, level.layout.width, level.layout.height};
  canvas.setClip(all);
  canvas.setBrushColor(kMenuBack);
  canvas.fillRect(all);
  canvas.setPenColor(kLine);
  canvas.line(0, 0, all.right - 1, 0);
  canvas.line(all.right - 1, 0, all.right - 1, all.bottom - 1);
  canvas.line(all.right - 1, all.bottom - 1, 0, all.bottom - 1);
  canvas.line(0, all.bottom - 1, 0, 0);
  for (int column = 1; column < static_cast<int>(level.layout.columnLefts.size()); ++column) {
    // Each column after the first gets a divider one pixel left of its start.
    const int x = level.layout.columnLefts[static_cast<std::size_t>(column)] - 1;
    canvas.line(x, 2, x, all.bottom - 2);
  }
  for (std::size_t i = 0; i < level.menu->items.size(); ++i) {
    const PopupItem& item = level.menu->items[i];
    const PixelRect box = level.layout.boxes[i];
    if (item.kind == PopupItem::Kind::separator) {
      const int middle = (box.top + box.bottom) / 2;
      canvas.setPenColor(kLine);
      canvas.line(box.left + 2, middle, box.right - 2, middle);
      continue;
    }
    const bool lit = static_cast<int>(i) == level.hover && selectable(item);
    if (lit) {
      canvas.setBrushColor(kHighlight);
      canvas.fillRect(box);
    }
    const Rgb ink = lit ? kHighlightText : selectable(item) ? kMenuText : kMenuGrey;
    canvas.setTextColor(ink);
    canvas.setPenColor(ink);
    // Leaves kMenuCheckWidth on the left for the tick and kMenuArrowWidth on the right for the
    // submenu arrow.
    const PixelRect textBox{box.left + kMenuCheckWidth, box.top, box.right - kMenuArrowWidth, box.bottom};
    canvas.text(item.text.c_str(), textBox, TextAlign::left, false);
    const int middle = (box.top + box.bottom) / 2;
    if (item.checked) {
      // A tick: a short stroke down, a long one up.
      const int cx = box.left + 5;
      canvas.line(cx, middle, cx + 3, middle + 3);
      canvas.line(cx + 3, middle + 3, cx + 9, middle - 3);
      // The same two strokes one pixel lower, making the tick two pixels thick.
      canvas.line(cx, middle + 1, cx + 3, middle + 4);
      canvas.line(cx + 3, middle + 4, cx + 9, middle - 2);
    }
    if (item.kind == PopupItem::Kind::submenu) {
      // Four vertical lines that shrink from 8 pixels (middle - 3 to middle + 4) to 2, forming a
      // triangle that points right.
      const int ax = box.right - 10;
      for (int k = 0; k < 4; ++k) canvas.line(ax + k, middle - 3 + k, ax + k, middle + 4 - k);
    }
  }
  canvas.takeDamage();
  x11::presentCanvas(display_, level.screen, canvas, all);
}

// Retries each grab that has not yet succeeded until both are held or kGrabRetryMs passes. A
// single grab that succeeded on its own is released again, and the menu is then abandoned.
bool PopupSession::grab() {
  // Another client (or the host's own menu) may hold a grab for a moment.
  const ::Window window = levels_.front()->window;
  const std::uint32_t start = monotonicMilliseconds();
  bool pointer = false;
  bool keyboard = false;
  // The unsigned difference stays correct when the millisecond counter wraps.
  while (static_cast<int>(monotonicMilliseconds() - start) < kGrabRetryMs) {
    if (!pointer) {
      pointer =
          XGrabPointer(display_, window, True,
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                       GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    if (!keyboard) {
      keyboard = XGrabKeyboard(display_, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    if (pointer && keyboard) break;
    sleepMilliseconds(10);
  }
  grabbed_ = pointer || keyboard;
  if (pointer && !keyboard) XUngrabPointer(display_, CurrentTime);
  if (keyboard && !pointer) XUngrabKeyboard(display_, CurrentTime);
  return pointer && keyboard;
}

int PopupSession::levelAt(int rootX, int rootY) const {
  // Searches from the deepest level down, so a submenu that overlaps its parent gets the point.
  for (std::size_t k = levels_.size(); k-- > 0;) {
    if (levels_[k]->contains(rootX, rootY)) return static_cast<int>(k);
  }
  return -1;
}

void PopupSession::setHover(std::size_t level, int item) {
  MenuWindow& menu = *levels_[level];
  // Repaints only when the item changes, so motion within one item draws nothing.
  if (menu.hover == item) return;
  menu.hover = item;
  paint(menu);
}

void PopupSession::pointerAt(int rootX, int rootY) {
  if (std::abs(rootX - startX_) > 2 || std::abs(rootY - startY_) > 2) moved_ = true;
  const int level = levelAt(rootX, rootY);
  if (level < 0) {
    // Off the menus: the deepest menu forgets its highlight, unless it leads
    // to an open submenu.
    MenuWindow& deepest = *levels_.back();
    if (deepest.openSubmenu < 0) setHover(levels_.size() - 1, -1);
    pendingItem_ = -1;
    return;
  }
  MenuWindow& menu = *levels_[static_cast<std::size_t>(level)];
  const int item = menu.layout.itemAt(rootX - menu.x, rootY - menu.y);
  setHover(static_cast<std::size_t>(level), item);
  // The rest timer restarts only when the level or item changes; run acts once the same pair has
  // held for kHoverOpenMs.
  if (item != pendingItem_ || static_cast<std::size_t>(level) != pendingLevel_) {
    pendingLevel_ = static_cast<std::size_t>(level);
    pendingItem_ = item;
    pendingSince_ = monotonicMilliseconds();
  }
}

// Does nothing for -1 or an item whose submenu is already open. Otherwise it closes the deeper
// levels first, even when the item has no submenu.
void PopupSession::openSubmenuOf(std::size_t level, int item, bool hoverFirst) {
  MenuWindow& menu = *levels_[level];
  if (item < 0 || menu.openSubmenu == item) return;
  closeLevelsAbove(level + 1);
  const PopupItem& entry = menu.menu->items[static_cast<std::size_t>(item)];
  if (entry.kind != PopupItem::Kind::submenu || !entry.submenu) return;
  const PixelRect box = menu.layout.boxes[static_cast<std::size_t>(item)];
  menu.openSubmenu = item;
  // The submenu starts at the item's right edge, one pixel higher so its border lines up. If it
  // does not fit, it ends at the item's left edge instead.
  if (!openLevel(*entry.submenu, menu.x + box.right, menu.y + box.top - 1, menu.x + box.left)) return;
  // Keyboard opening also lights the submenu's first selectable item.
  if (hoverFirst) moveHover(levels_.size() - 1, 1);
}

void PopupSession::activate(std::size_t level, int item) {
  if (item < 0) return;
  const PopupItem& entry = levels_[level]->menu->items[static_cast<std::size_t>(item)];
  if (entry.kind == PopupItem::Kind::submenu) {
    openSubmenuOf(level, item, true);
  } else if (entry.kind == PopupItem::Kind::plain) {
    result_ = entry.id;
    done_ = true;
  }
}

void PopupSession::moveHover(std::size_t level, int direction) {
  MenuWindow& menu = *levels_[level];
  const auto count = static_cast<int>(menu.menu->items.size());
  if (count == 0) return;
  int item = menu.hover;
  for (int step = 0; step < count; ++step) {
    // Wraps around the item list. From -1, moving down starts at 0 and moving up at count - 1.
    // Example: count 4, hover 3, direction +1 gives 0. The count-step limit leaves hover unchanged
    // in a menu with no selectable item.
    item = item < 0 ? (direction > 0 ? 0 : count - 1) : (item + direction + count) % count;
    if (selectable(menu.menu->items[static_cast<std::size_t>(item)])) {
      setHover(level, item);
      return;
    }
  }
}

void PopupSession::release(const XButtonEvent& event) {
  // Button 3 chooses only when the request tracks the right button; a release outside every level
  // is ignored.
  const bool chooses = event.button == Button1 || (event.button == Button3 && request_.trackRightButton);
  if (!chooses) return;
  const int level = levelAt(event.x_root, event.y_root);
  if (level < 0) return;
  // The release of the click that opened the menu chooses nothing unless the
  // pointer travelled to an item first.
  if (!moved_ && !pressInside_) return;
  MenuWindow& menu = *levels_[static_cast<std::size_t>(level)];
  activate(static_cast<std::size_t>(level), menu.layout.itemAt(event.x_root - menu.x, event.y_root - menu.y));
}

void PopupSession::keyPress(XKeyEvent& event) {
  KeySym keysym = NoSymbol;
  // No buffer is given: only the keysym is wanted.
  XLookupString(&event, nullptr, 0, &keysym, nullptr);
  // Keys act on the deepest open level only.
  const std::size_t level = levels_.size() - 1;
  MenuWindow& menu = *levels_[level];
  switch (keysym) {
    case XK_Up:
    case XK_KP_Up: moveHover(level, -1); break;
    case XK_Down:
    case XK_KP_Down: moveHover(level, 1); break;
    case XK_Right:
    case XK_KP_Right:
      if (menu.hover >= 0) openSubmenuOf(level, menu.hover, true);
      break;
    case XK_Left:
    case XK_KP_Left:
      // Left at the first level does nothing; Escape there ends the menu with result_ still -1.
      if (level > 0) closeLevelsAbove(level);
      break;
    case XK_Return:
    case XK_KP_Enter:
    case XK_space: activate(level, menu.hover); break;
    case XK_Escape:
      if (level > 0) {
        closeLevelsAbove(level);
      } else {
        done_ = true;
      }
      break;
    default: break;
  }
}

// Pointer events are handled by root coordinates, because under the grab they name the grab window
// rather than the menu under the pointer.
void PopupSession::handle(XEvent& event) {
  MenuWindow* target = nullptr;
  for (auto& level : levels_) {
    if (level->window == event.xany.window) target = level.get();
  }
  switch (event.type) {
    case Expose:
      if (target) {
        target->exposed = true;
        // Paints once per run of exposes, at the last one (count 0).
        if (event.xexpose.count == 0) paint(*target);
      } else {
        keptEvents_.push_back(event);
      }
      break;
    case MotionNotify: pointerAt(event.xmotion.x_root, event.xmotion.y_root); break;
    case ButtonPress:
      if (levelAt(event.xbutton.x_root, event.xbutton.y_root) < 0) {
        done_ = true;  // a click outside dismisses the menu
      } else {
        pressInside_ = true;
        pointerAt(event.xbutton.x_root, event.xbutton.y_root);
      }
      break;
    case ButtonRelease: release(event.xbutton); break;
    case KeyPress: keyPress(event.xkey); break;
    case DestroyNotify:
      if (target) done_ = true;  // destroyed under us
      break;
    case KeyRelease:
    case EnterNotify:
    // Pointer and key events not handled above are dropped, not kept.
    case LeaveNotify: break;
    default:
      // Events of other windows are kept. Other events on menu windows, such as the structure
      // events from StructureNotifyMask, are dropped.
      if (!target) keptEvents_.push_back(event);
      break;
  }
}

// Returns the chosen item's id, or -1 when the menu is dismissed or cannot open or grab.
int PopupSession::run(const PopupMenu& menu) {
  if (menu.items.empty()) return -1;
  // The popup belongs to the top-level window that holds ours.
  if (request_.ownerWindow) transientFor_ = x11::findTopLevel(display_, static_cast<::Window>(request_.ownerWindow));
  if (!openLevel(menu, request_.x, request_.y, -1)) return -1;
  {
    ::Window root = 0;
    ::Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    // Records where the pointer starts, so pointerAt can tell a real move from jitter.
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &startX_, &startY_, &wx, &wy, &mask);
  }
  // Grab once the menu is on the screen: a grab on an unmapped window fails.
  XSync(display_, False);
  if (!grab()) return -1;
  while (!done_) {
    // Handles everything already queued before checking the hover timer.
    while (!done_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    if (done_) break;
    // pendingLevel_ is checked against the level count because the level may have closed since the
    // timer started.
    if (pendingItem_ >= 0 && pendingLevel_ < levels_.size() &&
        static_cast<int>(monotonicMilliseconds() - pendingSince_) >= kHoverOpenMs) {
      MenuWindow& pending = *levels_[pendingLevel_];
      const PopupItem& item = pending.menu->items[static_cast<std::size_t>(pendingItem_)];
      if (item.kind == PopupItem::Kind::submenu) {
        openSubmenuOf(pendingLevel_, pendingItem_, false);
      } else if (pending.openSubmenu >= 0) {
        closeLevelsAbove(pendingLevel_ + 1);
      }
      pendingItem_ = -1;
    }
    // Waits at most 10 ms, so the hover timer is checked even when no events arrive.
    x11::waitForInput(display_, 10);
  }
  return result_;
}

}  // namespace

int runPopupMenu(const PopupMenu& menu, const PopupRequest& request) {
  // Our own hold on the connection for the time the menu is open.
  x11::Connection* connection = x11::acquire();
  if (!connection) return -1;
  int result = -1;
  {
    PopupSession session(connection->display, request);
    result = session.run(menu);
  }
  x11::release();
  return result;
}

}  // namespace platform
