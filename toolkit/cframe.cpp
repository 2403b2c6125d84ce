// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/cframe.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/canvas.h"
#include "platform/native_window.h"
#include "toolkit/aeff_gui_editor.h"
#include "toolkit/button_state.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cdrop_target.h"
#include "toolkit/input_source.h"
#include "toolkit/knob_mode.h"

namespace toolkit {

// Turns the window's events into frame operations, as a window procedure would.
class CFrame::WindowLink final : public platform::WindowEvents {
 public:
  explicit WindowLink(CFrame* frame) : frame_(frame) {}
  void windowExposed(const platform::PixelRect& area) override {
    // A null context makes drawArea create and release a context of its own.
    frame_->drawArea(nullptr, CRect(area.left, area.top, area.right, area.bottom));
  }
  void windowButtonPressed(int x, int y, const platform::PointerButtons& state) override {
    // Converts the platform's flags into the toolkit's button and modifier bit mask that
    // onMouseDown and queryButtons use.
    const int bits = (state.left ? kButtonLeft : 0) | (state.middle ? kButtonMiddle : 0) |
                     (state.right ? kButtonRight : 0) | (state.shift ? kModShift : 0) |
                     (state.control ? kModControl : 0) | (state.alt ? kModAlt : 0);
    frame_->windowButtonPressed(CPoint(x, y), bits);
  }
  void windowWheeled(int x, int y, float notches) override { frame_->windowWheeled(CPoint(x, y), false, notches); }
  void windowTilted(int x, int y, float notches) override { frame_->windowWheeled(CPoint(x, y), true, notches); }
  // Once the window is gone, isOpen is false, so idle, setSize, getPosition and getSize stop
  // working with it.
  void windowDestroyed() override {
    frame_->setWindowOpen(false);
    frame_->systemWindow = nullptr;
  }

 private:
  CFrame* frame_;
};

// The frame passes itself as the container's frame. Without a host window there is no native
// window, no link and no drop target, and drawing goes to the headless canvas instead.
CFrame::CFrame(const CRect& size, void* hostWindow, AEffGUIEditor* owner)
    : CViewContainer(size, this), editor(owner), systemWindow(hostWindow) {
  if (systemWindow) {
    link = std::make_unique<WindowLink>(this);
    window = platform::NativeWindow::create(reinterpret_cast<std::uintptr_t>(systemWindow), size.width(), size.height(),
                                            link.get());
    enableDrop(true);
  }
}

// The modal view is detached with the same call setModalView uses, and modalView is cleared first
// so that removeView sees no modal view.
CFrame::~CFrame() {
  if (modalView) {
    CView* modal = modalView;
    modalView = nullptr;
    removeView(modal, false);
  }
  // Give the window back the cursor it had before we changed it.
  if (cursorChanged && window) window->setCursor(platform::PointerCursor::standard);
  // Revocation happens only if a registration succeeded, because dropTarget is null after a failed
  // one.
  if (dropEnabled && window) {
    if (dropTarget) platform::revokeDragDrop(window->id());
    dropTarget = nullptr;
    dropEnabled = false;
  }
  focusView = nullptr;
  // The window first, so no event reaches a half-destroyed frame; the
  // children go while the frame is still whole.
  window.reset();
  link.reset();
  removeAllViews(true);
}

std::uintptr_t CFrame::getWindowId() const { return window ? window->id() : 0; }

CDrawContext* CFrame::createDrawContext() {
  if (window) return new CDrawContext(this, nullptr, window.get());
  // The headless canvas is created once, at the bounds' size, and reused until the non-host path
  // of setSize resets it.
  if (!headless) headless = platform::Canvas::create(bounds.width(), bounds.height());
  return new CDrawContext(this, headless.get(), nullptr);
}

bool CFrame::dispatchOnePendingPaint() { return platform::NativeWindow::dispatchOneExpose(); }

void CFrame::draw(CDrawContext* context) {
  firstPaintPending = false;
  CViewContainer::draw(context);
}

void CFrame::drawArea(CDrawContext* context, const CRect& area) {
  // Any draw clears this flag, which lets idle start redrawing dirty views.
  firstPaintPending = false;
  CDrawContext* own = nullptr;
  if (!context) {
    own = context = createDrawContext();
    if (!context) return;
  }
  CRect saved;
  // The drawn area is intersected with the context's current clip and the old clip is restored
  // afterwards. For example, area (0,0,100,100) under clip (50,0,200,80) draws only (50,0,100,80).
  context->getClipRect(saved);
  CRect clip = area;
  clip.bound(saved);
  context->setClipRect(clip);
  if (area.width() > 0 && area.height() > 0) CViewContainer::drawArea(context, area);
  context->setClipRect(saved);
  if (own) own->release();
}

void CFrame::drawView(CView* view) {
  CDrawContext* context = createDrawContext();
  if (!context) return;
  // A view that is not a child of this container gets no partial draw; the whole frame is drawn
  // instead.
  if (view && containsView(view)) {
    view->draw(context);
  } else {
    draw(context);
  }
  context->release();
}

void CFrame::windowButtonPressed(CPoint where, int buttons) {
  CDrawContext* context = createDrawContext();
  // The window's bits are set as pending only while onMouseDown runs with kButtonsQuery, which
  // makes it query the buttons itself.
  setPendingPress(buttons);
  onMouseDown(context, where, kButtonsQuery);
  clearPendingPress();
  if (context) context->release();
}

void CFrame::windowWheeled(CPoint where, bool horizontal, float notches) {
  CDrawContext* context = createDrawContext();
  if (horizontal) {
    // A tilt goes to axis 0, while a plain wheel notch goes through onWheel.
    onWheelAxis(context, where, 0, notches);
  } else {
    onWheel(context, where, notches);
  }
  if (context) context->release();
}

void CFrame::onMouseDown(CDrawContext* context, CPoint where, int buttons) {
  // A click always takes the keyboard focus away first (an edit field ends).
  if (focusView) setFocusView(nullptr);
  // Buttons are queried only when a context exists; otherwise kButtonsQuery is passed on
  // unchanged.
  if (buttons == kButtonsQuery && context) buttons = CDrawContext::queryButtons();
  // While a modal view is set, it receives every click, and a click that misses it is dropped.
  if (modalView) {
    if (modalView->hitTest(where, buttons)) modalView->onMouseDown(context, where, buttons);
    return;
  }
  CViewContainer::onMouseDown(context, where, buttons);
}

void CFrame::oweKeyUp(const vst::VstKeyCode& keyCode) {
  // A key that is already owed is not added twice, so auto-repeated downs need a single up.
  for (int i = 0; i < owedKeyUpCount; ++i) {
    if (owedKeyUps[i].character == keyCode.character && owedKeyUps[i].virt == keyCode.virt) return;  // a repeat
  }
  // When all 8 slots are full, the entries shift down by one, the oldest is lost and the new key
  // goes in the last slot.
  if (owedKeyUpCount == kMaxOwedKeyUps) {
    // A host that never sends ups: the oldest is forgotten.
    std::copy(owedKeyUps + 1, owedKeyUps + kMaxOwedKeyUps, owedKeyUps);
    --owedKeyUpCount;
  }
  owedKeyUps[owedKeyUpCount++] = OwedKeyUp{keyCode.character, keyCode.virt};
}

bool CFrame::settleKeyUp(const vst::VstKeyCode& keyCode) {
  // Only the first matching entry is removed, and the order of the rest is kept.
  for (int i = 0; i < owedKeyUpCount; ++i) {
    if (owedKeyUps[i].character == keyCode.character && owedKeyUps[i].virt == keyCode.virt) {
      std::copy(owedKeyUps + i + 1, owedKeyUps + owedKeyUpCount, owedKeyUps + i);
      --owedKeyUpCount;
      return true;
    }
  }
  return false;
}

std::int32_t CFrame::onKeyDown(vst::VstKeyCode& keyCode) {
  if (focusView) {
    const std::int32_t result = focusView->onKeyDown(keyCode);
    // A result of 1 means the view took the key, so its up is owed; -1 passes the key on; any
    // other result is returned as it is.
    if (result == 1) oweKeyUp(keyCode);
    if (result != -1) return result;
  }
  if (modalView) {
    const std::int32_t result = modalView->onKeyDown(keyCode);
    if (result != -1) return result;
  }
  // Tab, or Shift+Tab for backwards, moves the focus; the answer is 1 only if the focus actually
  // moved.
  if (keyCode.virt == vst::VKEY_TAB) {
    return moveFocus(focusView, (keyCode.modifier & vst::MODIFIER_SHIFT) != 0) ? 1 : -1;
  }
  return -1;
}

std::int32_t CFrame::onKeyUp(vst::VstKeyCode& keyCode) {
  // The owed entry is settled first, so it is removed even when the focus view answers the up.
  const bool owed = settleKeyUp(keyCode);
  if (focusView) {
    const std::int32_t result = focusView->onKeyUp(keyCode);
    if (result != -1) return result;
  }
  // An owed up counts as taken even after the focus view is gone, before the modal view is asked.
  if (owed) return 1;
  if (modalView) return modalView->onKeyUp(keyCode);
  return -1;
}

bool CFrame::onWheelAxis(CDrawContext* context, CPoint where, int axis, float distance) {
  // A modal view takes every wheel event wherever the pointer is; otherwise the view under the
  // point gets it.
  CView* target = modalView ? modalView : viewAtPoint(where, false);
  if (!target) return false;
  CDrawContext* own = nullptr;
  if (!context) own = context = createDrawContext();
  const bool result = target->onWheelAxis(context, where, axis, distance);
  if (own) own->release();
  return result;
}

// Only the rectangle's size is used and its origin is ignored.
void CFrame::setBounds(const CRect& rect) { setSize(rect.width(), rect.height()); }

bool CFrame::isOfClass(const char* className) const {
  return isClassName(className, "CFrame") || CViewContainer::isOfClass(className);
}

void CFrame::redrawIfDirty(CDrawContext* context) {
  // A dirty frame is redrawn whole. Otherwise each child redraws with its bounds clipped to the
  // current clip.
  if (!isOpen() || updatesSuspended()) return;
  if (dirty) {
    draw(context);
    setDirty(false);
    return;
  }
  CRect saved;
  if (context) context->getClipRect(saved);
  if (modalView && modalView->isDirty()) modalView->redrawIfDirty(context);
  // The loop runs over a copy, so a child's redraw can add or remove children without upsetting
  // the iteration.
  const std::vector<CView*> snapshot(children.begin(), children.end());
  for (CView* child : snapshot) {
    if (context) {
      CRect clip;
      child->getBounds(clip);
      clip.bound(saved);
      context->setClipRect(clip);
    }
    child->redrawIfDirty(context);
  }
  if (context) context->setClipRect(saved);
}

CView* CFrame::viewUnderPointer() { return modalView ? modalView : CViewContainer::viewUnderPointer(); }

bool CFrame::moveFocus(CView* from, bool backwards) {
  // While a modal view is shown, focus never moves.
  if (modalView) return false;
  if (!from) {
    from = focusView;
    if (!from) return CViewContainer::moveFocus(nullptr, backwards);
  }
  // If a top-level view cannot pass the focus on, the focus is cleared and false is returned.
  if (containsView(from)) {
    if (CViewContainer::moveFocus(from, backwards)) return true;
    setFocusView(nullptr);
    return false;
  }
  // Nested: let each enclosing container try the views after the one we came
  // from, then go on after the top-level container that holds it.
  CView* previous = from;
  CViewContainer* parent = from->getParentView();
  while (parent && parent != this && parent->isOfClass("CViewContainer")) {
    if (parent->moveFocus(previous, backwards)) return true;
    previous = parent;
    parent = parent->getParentView();
  }
  return CViewContainer::moveFocus(previous, backwards);
}

void CFrame::idle() {
  // Nobody else reads our display connection: take its events here (nothing
  // when a tracking loop underneath us asked for this idle).
  if (window) platform::NativeWindow::pumpEvents();
  // Events are pumped even before the first paint, but redrawing waits until some draw has run.
  if (!isOpen() || firstPaintPending) return;
  if (!isDirty()) return;
  CDrawContext* context = createDrawContext();
  if (!context) return;
  redrawIfDirty(context);
  context->release();
}

void CFrame::doIdleWork() {
  if (editor) editor->doIdleWork();
}

// Without an editor the tick count is always 0, which disables the controls' double-click test.
std::uint32_t CFrame::getTicks() { return editor ? inputSource().ticks() : 0; }

int CFrame::getKnobMode() const { return knobMode(); }

bool CFrame::getPosition(int& x, int& y) {
  if (!isOpen() || !window) return false;
  platform::WindowGeometry own;
  if (!platform::NativeWindow::queryGeometry(window->id(), own)) return false;
  // The outermost window that still tightly wraps ours.
  platform::WindowGeometry current = own;
  // The climb goes up while each parent is within 60 pixels of our own size in both dimensions.
  // For example, with ours at 400x300, a 410x330 parent is taken and a 1920x1080 one stops the
  // climb.
  while (current.parent != 0) {
    platform::WindowGeometry parent;
    if (!platform::NativeWindow::queryGeometry(current.parent, parent)) break;
    if (std::abs(parent.width - own.width) > 60 || std::abs(parent.height - own.height) > 60) break;
    current = parent;
  }
  x = current.x;
  y = current.y;
  return true;
}

bool CFrame::setSize(int width, int height) {
  // Requesting the current size is not a change and answers false.
  if (!isOpen() || (width == bounds.width() && height == bounds.height())) return false;
  // When the host resizes its window, only our bounds and our window change; the headless canvas
  // and the container's bounds are left as they are.
  if (editor && editor->sizeHostWindow(width, height)) {
    bounds.right = bounds.left + width;
    bounds.bottom = bounds.top + height;
    if (window) window->resize(width, height);
    return true;
  }
  // X11 has no dialog-frame border to measure: only our own window is resized.
  bounds.right = bounds.left + width;
  bounds.bottom = bounds.top + height;
  if (window) window->resize(width, height);
  headless.reset();
  CViewContainer::setBounds(CRect(0, 0, width, height));
  return true;
}

bool CFrame::getSize(CRect* rect) { return rect ? getSize(*rect) : false; }

bool CFrame::getSize(CRect& rect) {
  if (!isOpen() || !window) return false;
  platform::WindowGeometry own;
  platform::WindowGeometry parent;
  // The rectangle is built from the immediate parent window's geometry, not our own; the answer is
  // false when there is no parent.
  if (!platform::NativeWindow::queryGeometry(window->id(), own) || own.parent == 0) return false;
  if (!platform::NativeWindow::queryGeometry(own.parent, parent)) return false;
  rect = CRect(parent.x, parent.y, parent.x + parent.width, parent.y + parent.height);
  return true;
}

bool CFrame::setModalView(CView* view) {
  // A second modal view is refused. Passing null clears the current one and always succeeds.
  if (view && modalView) return false;
  if (modalView) {
    CView* old = modalView;
    modalView = nullptr;
    removeView(old, false);
  }
  modalView = view;
  if (view) addView(view);
  return true;
}

void CFrame::beginEdit(int index) {
  if (editor) editor->beginEdit(index);
}

void CFrame::endEdit(int index) {
  if (editor) editor->endEdit(index);
}

bool CFrame::getPointerPosition(CPoint& point) {
  CPoint screen;
  // Even when the pointer position is unknown the answer is true, and the point is left unchanged.
  if (!inputSource().pointerPosition(screen)) return true;
  int x = 0;
  int y = 0;
  // Subtracting the window's screen origin gives frame coordinates. For example, pointer (500,400)
  // with origin (100,50) gives (400,350).
  if (window && window->screenOrigin(x, y)) screen.offset(-x, -y);
  point = screen;
  return true;
}

void CFrame::setCursor(int type) {
  platform::PointerCursor shape = platform::PointerCursor::standard;
  switch (type) {
    case kCursorWait: shape = platform::PointerCursor::wait; break;
    case kCursorResizeHorizontal: shape = platform::PointerCursor::resizeHorizontal; break;
    case kCursorResizeVertical: shape = platform::PointerCursor::resizeVertical; break;
    case kCursorResizeAll: shape = platform::PointerCursor::resizeAll; break;
    case kCursorResizeNeSw: shape = platform::PointerCursor::resizeNeSw; break;
    case kCursorResizeNwSe: shape = platform::PointerCursor::resizeNwSe; break;
    case kCursorNotAllowed: shape = platform::PointerCursor::notAllowed; break;
    case kCursorHand: shape = platform::PointerCursor::hand; break;
    default: break;  // kCursorDefault, 7 and anything else: the cursor we found
  }
  // The flag is set for every call, even a standard cursor, so the destructor always restores the
  // cursor after any setCursor.
  cursorChanged = true;
  if (window) window->setCursor(shape);
}

void CFrame::setFocusView(CView* view) {
  CView* old = focusView;
  // focusView already points at the new view when the old view's onFocusLost runs.
  focusView = view;
  if (view && view->acceptsFocus()) view->setDirty(true);
  if (old) {
    old->onFocusLost(nullptr);
    if (old->acceptsFocus()) old->setDirty(true);
  }
}

bool CFrame::enableDrop(bool flag) {
  // Disabling a drop that is already off succeeds even without a window.
  if (!dropEnabled && !flag) return true;
  if (!window) return false;
  // The platform holds the target's references: revoking releases it.
  if (dropTarget) platform::revokeDragDrop(window->id());
  dropTarget = nullptr;
  if (flag) {
    // The count goes from 0 to 1 with our AddRef, and a successful registration adds the
    // platform's reference. Our Release then leaves only the platform's reference, while after a
    // failed registration it reaches 0 and deletes the target.
    auto* target = new CDropTarget(this);
    // Our own reference covers a failed registration, which takes none.
    target->AddRef();
    if (platform::registerDragDrop(window->id(), target)) dropTarget = target;
    target->Release();
  }
  // dropEnabled follows flag even when registration failed and dropTarget stayed null.
  dropEnabled = flag;
  return true;
}

void CFrame::invalidate(const CRect& rect) {
  // Only direct children that overlap the rectangle are marked; nothing is drawn here.
  for (CView* child : children) {
    if (child->overlaps(rect)) child->setDirty(true);
  }
}

bool CFrame::suspendUpdates(bool flag) {
  // The previous setting is returned, so a caller can restore it afterwards.
  const bool previous = updatesOff;
  updatesOff = flag;
  return previous;
}

}  // namespace toolkit
