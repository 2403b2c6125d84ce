// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 mechanisms the windows, edit fields, popup menus and drop sites share.
#include "platform/x11_common.h"

#include <X11/Xatom.h>
#include <cairo-xlib.h>
#include <poll.h>

#include <algorithm>

#include "platform/cairo_internal.h"
#include "platform/x11_display.h"

namespace platform::x11 {
namespace {

// Longest single sleep while waiting for an event: poll wakes on input, so
// this only bounds how late a deadline is noticed.
constexpr long long kWaitSliceMs = 20;

Bool matchesEvent(::Display*, XEvent* event, XPointer arg) {
  const auto* match = reinterpret_cast<const EventMatch*>(arg);
  if (event->type != match->type || event->xany.window != match->window) return False;
  if (match->atom == None) return True;
  if (event->type == SelectionNotify) return event->xselection.selection == match->atom;
  if (event->type == PropertyNotify) {
    return event->xproperty.atom == match->atom && event->xproperty.state == PropertyNewValue;
  }
  return True;
}

}  // namespace

void waitForInput(::Display* display, int milliseconds) {
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  poll(&fd, 1, milliseconds);
}

bool waitForEvent(::Display* display, const EventMatch& match, XEvent& event, Deadline deadline) {
  auto* arg = reinterpret_cast<XPointer>(const_cast<EventMatch*>(&match));
  for (;;) {
    if (XCheckIfEvent(display, &event, matchesEvent, arg)) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    waitForInput(display, static_cast<int>(std::min<long long>(left.count(), kWaitSliceMs)));
  }
}

void dropEvents(::Display* display, const EventMatch& match) {
  XEvent event;
  auto* arg = reinterpret_cast<XPointer>(const_cast<EventMatch*>(&match));
  while (XCheckIfEvent(display, &event, matchesEvent, arg)) {
  }
}

void presentCanvas(::Display* display, cairo_surface_t* screen, Canvas& canvas, const PixelRect& area) {
  if (!screen || area.empty()) return;
  ErrorTrap trap(display);
  cairo_t* cr = cairo_create(screen);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, canvas.impl().surface, 0, 0);
  cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(screen);
  XFlush(display);
}

bool readProperty(::Display* display, ::Window window, ::Atom property, ::Atom& type, int& format,
                  std::vector<unsigned char>& bytes, long maxItems) {
  bytes.clear();
  type = None;
  format = 0;
  long offset = 0;  // in 32-bit units, as the protocol counts
  for (;;) {
    ::Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 65536, False, AnyPropertyType, &actualType, &actualFormat,
                           &count, &after, &data) != Success) {
      return false;
    }
    if (actualType == None) {
      if (data) XFree(data);
      return offset > 0;
    }
    type = actualType;
    format = actualFormat;
    // Xlib hands 32-bit items as longs.
    const std::size_t itemSize = actualFormat == 8 ? 1 : actualFormat == 16 ? sizeof(short) : sizeof(long);
    if (data && count > 0) bytes.insert(bytes.end(), data, data + count * itemSize);
    if (data) XFree(data);
    const unsigned long bytesRead = count * static_cast<unsigned long>(actualFormat / 8);
    offset += static_cast<long>((bytesRead + 3) / 4);
    if (after == 0 || offset >= maxItems) return true;
  }
}

bool hasProperty(::Display* display, ::Window window, ::Atom property) {
  ::Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success) {
    return false;
  }
  if (data) XFree(data);
  return type != None;
}

::Window findTopLevel(::Display* display, ::Window window) {
  const ::Atom wmState = XInternAtom(display, "WM_STATE", False);
  ErrorTrap trap(display);
  ::Window current = window;
  ::Window client = 0;
  // Deep enough for any real tree; a bound, so a broken server cannot loop us.
  for (int depth = 0; depth < 64 && current; ++depth) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (hasProperty(display, current, wmState)) client = current;
    if (parent == 0 || parent == root) return client ? client : current;
    current = parent;
  }
  return client;
}

bool readSelection(::Display* display, ::Window window, ::Atom selection, ::Atom target, ::Atom property, ::Time time,
                   Deadline deadline, std::string& bytes) {
  bytes.clear();
  ErrorTrap trap(display);
  const ::Atom incr = XInternAtom(display, "INCR", False);
  XDeleteProperty(display, window, property);
  XConvertSelection(display, selection, target, property, window, time);
  XFlush(display);
  XEvent event;
  if (!waitForEvent(display, EventMatch{window, SelectionNotify, selection}, event, deadline) ||
      event.xselection.property == None) {
    return false;
  }
  ::Atom type = None;
  int format = 0;
  std::vector<unsigned char> chunk;
  if (!readProperty(display, window, property, type, format, chunk)) return false;
  if (type != incr) {
    XDeleteProperty(display, window, property);
    if (format != 8) return false;
    bytes.assign(chunk.begin(), chunk.end());
    return !trap.failed();
  }
  // Large data comes in pieces: each deletion asks for the next piece, an
  // empty piece ends the transfer. The notice of the INCR value itself came
  // before the SelectionNotify and is still queued: drop it first.
  const EventMatch piece{window, PropertyNotify, property};
  dropEvents(display, piece);
  XDeleteProperty(display, window, property);
  XFlush(display);
  for (;;) {
    if (!waitForEvent(display, piece, event, deadline)) return false;
    // A notice whose value is gone again is stale: wait for the next one.
    if (!readProperty(display, window, property, type, format, chunk)) continue;
    XDeleteProperty(display, window, property);
    XFlush(display);
    if (chunk.empty()) break;
    if (format != 8) return false;
    bytes.append(chunk.begin(), chunk.end());
  }
  return !trap.failed();
}

}  // namespace platform::x11
