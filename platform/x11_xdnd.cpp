// SPDX-License-Identifier: GPL-3.0-or-later
// The XDND protocol (version 5) on our windows: the properties that make a
// window a drop site, the client messages of a drag, and the selection
// transfer through which the target reads the source's data.
#include "platform/drag_drop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/x11_common.h"
#include "platform/x11_display.h"

namespace platform {
namespace {

// Highest XDND version the window advertises and accepts, and lowest accepted from a source;
// onEnter reads the source's version from the top byte of l[1], so 0x05000001 gives version 5 with
// the type-list flag set.
constexpr long kXdndVersion = 5;
constexpr long kOldestVersion = 3;
// A data request blocks the host's UI thread: a source that has not answered
// by then is taken as refusing.
constexpr std::chrono::milliseconds kRequestTimeout{1000};
// Longest list of offered types we read from a source.
constexpr long kMaxTypes = 256;

struct Atoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, actionCopy, transfer;
};

// XInternAtoms with only_if_exists False creates any missing atom, so every field comes back set;
// the positional copy below depends on names keeping the field order.
Atoms internAtoms(Display* display) {
  // In the order of the fields of Atoms; one round trip for all of them.
  const char* names[] = {"XdndAware",     "XdndProxy",    "XdndEnter",      "XdndPosition",
                         "XdndStatus",    "XdndLeave",    "XdndDrop",       "XdndFinished",
                         "XdndSelection", "XdndTypeList", "XdndActionCopy", "KELBRA_XDND_DATA"};
  Atom values[std::size(names)] = {};
  XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, values);
  return Atoms{values[0], values[1], values[2], values[3], values[4],  values[5],
               values[6], values[7], values[8], values[9], values[10], values[11]};
}

// Xlib hands format-32 property data back as longs, so the id sits in the first sizeof(long)
// bytes; any other type, format or shorter data counts as absent.
bool readWindowProperty(Display* display, Window window, Atom property, Window& value) {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;
  if (!x11::readProperty(display, window, property, type, format, bytes, 1) || type != XA_WINDOW || format != 32 ||
      bytes.size() < sizeof(long)) {
    return false;
  }
  long id = 0;
  std::copy_n(bytes.data(), sizeof(long), reinterpret_cast<unsigned char*>(&id));
  value = static_cast<Window>(id);
  return true;
}

// One per registered window: handleEvent takes the drag's client messages, and the same object is
// the DragData the target queries. The drag fields stay valid from an accepted enter until a
// leave, a drop or a new enter.
class XdndSite final : public x11::EventTarget, public DragData {
 public:
  XdndSite(Display* display, Window window, DropTargetInterface* target)
      : display_(display), window_(window), target_(target), atoms_(internAtoms(display)) {}

  // Marks window_ aware and its own proxy. If the top-level has neither property, it is pointed at
  // window_ too, so a source looking at the top-level reaches this site. A false return leaves
  // partial properties for withdraw to remove.
  bool install() {
    x11::ErrorTrap trap(display_);
    const long version = kXdndVersion;
    XChangeProperty(display_, window_, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    const long self = static_cast<long>(window_);
    XChangeProperty(display_, window_, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    if (trap.failed()) return false;
    const Window top = x11::findTopLevel(display_, window_);
    // A top-level that speaks XDND itself (or names its own proxy) keeps it.
    if (top && top != window_ && !x11::hasProperty(display_, top, atoms_.aware) &&
        !x11::hasProperty(display_, top, atoms_.proxy)) {
      XChangeProperty(display_, top, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&self), 1);
      // Recorded only when the write went through, so withdraw and the second target registration
      // cover just a proxy that was set.
      if (!trap.failed()) proxiedTopLevel_ = top;
    }
    x11::addProtocolTarget(window_, this);
    if (proxiedTopLevel_) x11::addProtocolTarget(proxiedTopLevel_, this);
    return true;
  }

  // The open drag ends first, so the target gets its DragLeave before the site is unhooked. The
  // top-level's proxy is deleted only while it still names window_; one written by someone else
  // meanwhile stays.
  void withdraw() {
    endDrag();
    x11::removeProtocolTarget(window_);
    if (proxiedTopLevel_) x11::removeProtocolTarget(proxiedTopLevel_);
    x11::ErrorTrap trap(display_);
    XDeleteProperty(display_, window_, atoms_.aware);
    XDeleteProperty(display_, window_, atoms_.proxy);
    Window pointsTo = 0;
    if (proxiedTopLevel_ && readWindowProperty(display_, proxiedTopLevel_, atoms_.proxy, pointsTo) &&
        pointsTo == window_) {
      XDeleteProperty(display_, proxiedTopLevel_, atoms_.proxy);
    }
    proxiedTopLevel_ = 0;
    XFlush(display_);
  }

  Window window() const { return window_; }
  DropTargetInterface* target() const { return target_; }

  // Only format-32 client messages are looked at; a leave from any window but the current source
  // is ignored.
  void handleEvent(XEvent& event) override {
    if (event.type != ClientMessage || event.xclient.format != 32) return;
    const XClientMessageEvent& message = event.xclient;
    if (message.message_type == atoms_.enter) {
      onEnter(message);
    } else if (message.message_type == atoms_.position) {
      onPosition(message);
    } else if (message.message_type == atoms_.leave) {
      if (dragging_ && fromSource(message)) endDrag();
    } else if (message.message_type == atoms_.drop) {
      onDrop(message);
    }
  }

  const std::vector<std::string>& types() const override { return types_; }

  // Converts XdndSelection to the requested type into the site's transfer property, stamped with
  // the last position's time (CurrentTime before one arrives). A source that has not answered
  // within a second gives false and empty bytes.
  bool request(std::string_view type, std::string& bytes) override {
    bytes.clear();
    if (!dragging_ || type.empty()) return false;
    const std::string name(type);
    const Atom target = XInternAtom(display_, name.c_str(), False);
    return x11::readSelection(display_, window_, atoms_.selection, target, atoms_.transfer, time_,
                              std::chrono::steady_clock::now() + kRequestTimeout, bytes);
  }

 private:
  bool fromSource(const XClientMessageEvent& message) const {
    return static_cast<Window>(message.data.l[0]) == source_;
  }

  void onEnter(const XClientMessageEvent& message) {
    // A new drag while one is in progress: its source never sent a leave.
    if (dragging_) endDrag();
    // A version outside 3..5 leaves the site idle, so its positions and drop get refusals.
    const long version = (message.data.l[1] >> 24) & 0xff;
    if (version < kOldestVersion || version > kXdndVersion) return;
    source_ = static_cast<Window>(message.data.l[0]);
    time_ = CurrentTime;
    readTypes(message);
    dragging_ = true;
    DropEffect effect = DropEffect::none;
    // The effect from DragEnter is not used; acceptance is only reported through the status answer
    // to each position.
    target_->DragEnter(this, &effect);
  }

  void onPosition(const XClientMessageEvent& message) {
    const auto replyTo = static_cast<Window>(message.data.l[0]);
    DropEffect effect = DropEffect::none;
    if (dragging_ && fromSource(message)) {
      time_ = static_cast<Time>(message.data.l[3]);
      // l[2] packs x in the high 16 bits and y in the low ones: 0x00640032 gives x 100, y 50.
      const int x = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
      const int y = static_cast<int>(message.data.l[2] & 0xffff);
      target_->DragOver(x, y, &effect);
    }
    // Every position is answered, a refusal included, or the source waits.
    send(replyTo, atoms_.status, message.window, effect == DropEffect::copy ? 3 : 0, 0, 0,
         effect == DropEffect::copy ? static_cast<long>(atoms_.actionCopy) : None);
  }

  void onDrop(const XClientMessageEvent& message) {
    const auto replyTo = static_cast<Window>(message.data.l[0]);
    DropEffect effect = DropEffect::none;
    if (dragging_ && fromSource(message)) {
      // clearDrag rather than endDrag: after a drop the target gets no DragLeave.
      target_->Drop(this, &effect);
      clearDrag();
    }
    // Always answered, so the source can finish its side.
    const bool accepted = effect == DropEffect::copy;
    // l1 bit 0 tells whether the drop was taken, l2 the action performed.
    send(replyTo, atoms_.finished, message.window, accepted ? 1 : 0,
         accepted ? static_cast<long>(atoms_.actionCopy) : None, 0, 0);
  }

  void endDrag() {
    if (!dragging_) return;
    target_->DragLeave();
    clearDrag();
  }

  void clearDrag() {
    dragging_ = false;
    source_ = 0;
    types_.clear();
  }

  // Bit 0 of l[1] means the source lists its types in XdndTypeList on its own window, read up to
  // kMaxTypes atoms; otherwise up to three types come in l[2..4], with None as filler. Names are
  // fetched under an error trap because an unknown atom raises an X error.
  void readTypes(const XClientMessageEvent& message) {
    types_.clear();
    std::vector<Atom> atoms;
    if (message.data.l[1] & 1) {
      Atom type = None;
      int format = 0;
      std::vector<unsigned char> bytes;
      x11::ErrorTrap trap(display_);
      if (x11::readProperty(display_, source_, atoms_.typeList, type, format, bytes, kMaxTypes) && type == XA_ATOM &&
          format == 32) {
        // Items arrive as longs: three atoms make 24 bytes on a 64-bit build, giving count 3.
        const std::size_t count = std::min<std::size_t>(bytes.size() / sizeof(long), kMaxTypes);
        for (std::size_t i = 0; i < count; ++i) {
          long value = 0;
          std::copy_n(bytes.data() + i * sizeof(long), sizeof(long), reinterpret_cast<unsigned char*>(&value));
          atoms.push_back(static_cast<Atom>(value));
        }
      }
    } else {
      for (int i = 2; i <= 4; ++i) atoms.push_back(static_cast<Atom>(message.data.l[i]));
    }
    x11::ErrorTrap trap(display_);
    for (Atom atom : atoms) {
      if (atom == None) continue;
      if (char* name = XGetAtomName(display_, atom)) {
        types_.emplace_back(name);
        XFree(name);
      }
    }
  }

  void send(Window to, Atom type, Window addressed, long l1, long l2, long l3, long l4) {
    // A zero window means the message named no sender, so there is nowhere to answer.
    if (to == 0) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // The source checks that the answer names the window it addressed (ours,
    // or the top-level we are the proxy of).
    event.xclient.data.l[0] = static_cast<long>(addressed);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    x11::ErrorTrap trap(display_);  // the source may be gone
    XSendEvent(display_, to, False, NoEventMask, &event);
    XFlush(display_);
  }

  Display* display_;
  Window window_;
  DropTargetInterface* target_;
  Atoms atoms_;
  // Nonzero only while install's proxy write on that top-level succeeded.
  Window proxiedTopLevel_ = 0;
  bool dragging_ = false;
  Window source_ = 0;
  Time time_ = CurrentTime;
  std::vector<std::string> types_;
};

// One site per registered window; each holds a reference on its target and a hold on the X
// connection until revoked.
std::vector<std::unique_ptr<XdndSite>> sites;

}  // namespace

// Refuses a zero window, a null target, no current connection, or a window already registered. A
// failed install is undone with withdraw, and release balances the acquire; the target's AddRef
// happens only on success.
bool registerDragDrop(std::uintptr_t window, DropTargetInterface* target) {
  if (window == 0 || !target || !x11::current()) return false;
  for (const auto& site : sites) {
    if (site->window() == window) return false;
  }
  x11::Connection* connection = x11::acquire();  // held while the site exists
  auto site = std::make_unique<XdndSite>(connection->display, static_cast<Window>(window), target);
  if (!site->install()) {
    site->withdraw();
    x11::release();
    return false;
  }
  target->AddRef();
  sites.push_back(std::move(site));
  return true;
}

// The site leaves the list before withdraw, and the target pointer is read out before the site is
// destroyed, so Release comes after the site can no longer call the target; the connection hold is
// released last.
bool revokeDragDrop(std::uintptr_t window) {
  const auto found =
      std::find_if(sites.begin(), sites.end(), [window](const auto& site) { return site->window() == window; });
  if (found == sites.end()) return false;
  std::unique_ptr<XdndSite> site = std::move(*found);
  sites.erase(found);
  site->withdraw();
  DropTargetInterface* target = site->target();
  site.reset();
  target->Release();
  x11::release();
  return true;
}

}  // namespace platform
