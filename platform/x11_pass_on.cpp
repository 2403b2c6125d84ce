// SPDX-License-Identifier: GPL-3.0-or-later
// Handing a pointer event our window took on to the host, as X would have
// delivered it had our window not selected it.
#include "platform/x11_common.h"
#include "platform/x11_display.h"

namespace platform::x11 {

bool passOnToAncestor(::Display* display, ::Window ours, const XEvent& event, long mask) {
  ErrorTrap trap(display);
  // X hands a device event up from the window under the pointer to the first
  // ancestor some client selects it on, unless a window on the way forbids
  // its propagation. The root is left out: what the host does not take is
  // nobody's business.
  ::Window current = ours;
  ::Window below = ours;  // the target's child on the way down to ours
  ::Window target = 0;
  for (int depth = 0; depth < 64 && target == 0; ++depth) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, current, &attributes)) return false;
    if (current != ours && (attributes.all_event_masks & mask) != 0) {
      target = current;
      break;
    }
    if ((attributes.do_not_propagate_mask & mask) != 0) return false;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == 0 || parent == root) return false;
    below = current;
    current = parent;
  }
  if (target == 0) return false;
  XEvent passed = event;
  XButtonEvent& button = passed.xbutton;
  ::Window child = 0;
  if (!XTranslateCoordinates(display, ours, target, event.xbutton.x, event.xbutton.y, &button.x, &button.y, &child)) {
    return false;
  }
  button.window = target;
  button.subwindow = below;
  if (!XSendEvent(display, target, False, mask, &passed)) return false;
  XFlush(display);
  return !trap.failed();
}

}  // namespace platform::x11
