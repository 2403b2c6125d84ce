// SPDX-License-Identifier: GPL-3.0-or-later
// Private to platform/: the X11 mechanisms that the frame window, the edit
// field, the popup menus and the drop site share, one helper each: waiting
// for an event with a deadline, presenting a canvas on a window, finding the
// top-level window that holds ours, reading a selection (INCR included), and
// handing a pointer event on to the host's window.
// UI thread only, like the rest of the connection.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/pixel_types.h"

namespace platform {
class Canvas;
}

namespace platform::x11 {

using Deadline = std::chrono::steady_clock::time_point;

// Sleeps until the connection has something to read or `milliseconds` pass,
// whichever comes first.
void waitForInput(::Display* display, int milliseconds);

// An event of `type` for `window`; for SelectionNotify and PropertyNotify also
// the selection or property `atom` (None: any).
struct EventMatch {
  ::Window window;
  int type;
  ::Atom atom;
};

// Takes the first event that matches, from the queue or from the connection
// as it arrives, leaving every other event queued. False when none came
// before the deadline.
bool waitForEvent(::Display* display, const EventMatch& match, XEvent& event, Deadline deadline);
// Takes every matching event that is already queued.
void dropEvents(::Display* display, const EventMatch& match);

// Copies `area` of `canvas` onto `screen`, a cairo-xlib surface of the
// window, replacing what was there, and flushes the connection. Errors (a
// window destroyed under us) are trapped.
void presentCanvas(::Display* display, cairo_surface_t* screen, Canvas& canvas, const PixelRect& area);

// One window property read whole (`maxItems` 32-bit units at most). False
// when it does not exist or the window is gone.
bool readProperty(::Display* display, ::Window window, ::Atom property, ::Atom& type, int& format,
                  std::vector<unsigned char>& bytes, long maxItems = 1L << 24);
bool hasProperty(::Display* display, ::Window window, ::Atom property);

// The top-level window that holds `window` (itself included): the outermost
// one a window manager marks as a client (WM_STATE), else the child of the
// root. 0 when the window is gone.
::Window findTopLevel(::Display* display, ::Window window);

// Asks the owner of `selection` for its data as `target`, delivered to
// `property` of `window`, and reads it whole: at once, or in pieces when the
// owner answers INCR. False when the owner refuses, dies, answers data that
// is not 8-bit or is not done by the deadline.
bool readSelection(::Display* display, ::Window window, ::Atom selection, ::Atom target, ::Atom property, ::Time time,
                   Deadline deadline, std::string& bytes);

// Sends `event` (a ButtonPress or ButtonRelease on `ours`) to the nearest
// ancestor window some client selects `mask` on, in that window's
// coordinates, as X would have propagated it had our window not taken it.
// False when no ancestor below the root wants it or a window forbids it.
bool passOnToAncestor(::Display* display, ::Window ours, const XEvent& event, long mask);

}  // namespace platform::x11
