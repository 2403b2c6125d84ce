// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/cview_container.h"

#include <vector>

#include "toolkit/cbitmap.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"
#include "toolkit/coffscreen_context.h"
#include "toolkit/view_messages.h"

namespace toolkit {

// The frame is set directly because no parent container passes one in; setBackgroundBitmap retains
// the background and marks the container dirty.
CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
  parentFrame = frame;
  setBackgroundBitmap(background);
}

// With withRelease each child is released twice: once for addView's retain and once for the
// reference its creator handed over.
CViewContainer::~CViewContainer() {
  removeAllViews(true);
  releaseOffscreen();
}

// Made only when offscreen drawing is on and no buffer exists yet; it is sized to the bounds at
// that moment, which is why setBounds rebuilds it.
void CViewContainer::makeOffscreen() {
  if (offscreen || !drawOffscreen) return;
  offscreen = new COffscreenContext(parentFrame, bounds.width(), bounds.height(), kColorBlack);
}

void CViewContainer::releaseOffscreen() {
  if (offscreen) offscreen->release();
  offscreen = nullptr;
}

// Offscreen, children draw into the buffer from 0,0; otherwise the caller's context is shifted by
// the bounds so local coordinates land in place, and finishTarget undoes the shift from the saved
// values.
CViewContainer::DrawTarget CViewContainer::beginTarget(CDrawContext* context) {
  makeOffscreen();
  DrawTarget t{context, context->offset, context->windowOrigin, CRect(), CRect(), false};
  if (drawOffscreen && offscreen) {
    t.target = offscreen;
    t.offscreen = true;
  } else {
    context->offset.offset(bounds.left, bounds.top);
    context->windowOrigin.offset(bounds.left, bounds.top);
  }
  context->getClipRect(t.givenClip);
  t.clip = t.givenClip;
  // An offscreen container other than the frame gets the given clip's size placed at the origin: a
  // clip of (100,50,300,150) becomes (0,0,200,100).
  if (t.offscreen && static_cast<CView*>(parentFrame) != this) {
    t.clip = CRect(0, 0, t.givenClip.width(), t.givenClip.height());
  }
  return t;
}

void CViewContainer::finishTarget(CDrawContext* context, const DrawTarget& t) {
  // The offscreen path never shifted the context, so there is nothing to restore.
  if (!t.offscreen) {
    context->offset = t.savedOffset;
    context->windowOrigin = t.savedOrigin;
  }
}

void CViewContainer::draw(CDrawContext* context) {
  // With no context the container is only marked clean.
  if (!context) {
    setDirty(false);
    return;
  }
  const DrawTarget t = beginTarget(context);
  CDrawContext* target = t.target;
  const CRect local = localSize();
  CRect clip = t.clip;
  clip.bound(local);
  target->setClipRect(clip);

  if (backgroundBitmap) {
    if (transparent) {
      backgroundBitmap->drawTransparent(target, local, backgroundOffset);
    } else {
      backgroundBitmap->draw(target, local, backgroundOffset);
    }
  } else if (!transparent) {
    target->setFillColor(backgroundColor);
    target->fillRect(local);
  }

  // Children are drawn in list order, so later ones paint over earlier ones; mouse and key
  // dispatch walk backwards so the topmost child gets input first.
  for (CView* child : children) {
    CRect childClip;
    child->getBounds(childClip);
    // Each child is clipped to its own bounds within the target clip, not within the background
    // clip.
    childClip.bound(t.clip);
    target->setClipRect(childClip);
    child->draw(target);
  }
  target->setClipRect(t.givenClip);

  // Copies the buffer to the container's position in the caller's context.
  if (t.offscreen) {
    offscreen->copyTo(context,
                      CRect(bounds.left, bounds.top, bounds.left + local.width(), bounds.top + local.height()));
  }
  finishTarget(context, t);
  setDirty(false);
}

// The area is in the parent's coordinates: with bounds (100,100,300,200), area (50,150,150,250) is
// trimmed to (100,150,150,200) and becomes local (0,50,50,100).
void CViewContainer::drawArea(CDrawContext* context, const CRect& area) {
  if (!context) {
    setDirty(false);
    return;
  }
  const DrawTarget t = beginTarget(context);
  CDrawContext* target = t.target;
  CRect visible = area;
  visible.bound(bounds);
  CRect localArea = visible;
  localArea.offset(-bounds.left, -bounds.top);
  CRect drawClip = localArea;
  drawClip.bound(t.clip);
  target->setClipRect(drawClip);

  drawBackgroundArea(target, localArea);

  for (CView* child : children) {
    // Children whose bounds do not touch the area are skipped, and so are those whose clip comes
    // out empty.
    if (!child->overlaps(localArea)) continue;
    CRect childBounds;
    child->getBounds(childBounds);
    CRect childClip = childBounds;
    childClip.bound(drawClip);
    if (childClip.width() == 0 || childClip.height() == 0) continue;
    target->setClipRect(childClip);
    // Read before drawing, because drawing a child clears its dirty flag.
    const bool wasDirty = child->isDirty();
    child->drawArea(target, localArea);
    // A partly drawn dirty child stays dirty so that it is drawn whole later.
    if (wasDirty && childClip != childBounds) child->setDirty(true);
  }
  target->setClipRect(t.givenClip);

  // Copies only the visible part, taken from the buffer at the local position of the area.
  if (t.offscreen) {
    offscreen->copyTo(context,
                      CRect(visible.left, visible.top, visible.left + visible.width(), visible.top + visible.height()),
                      CPoint(localArea.left, localArea.top));
  }
  finishTarget(context, t);
  setDirty(false);
}

// The whole bitmap is drawn from backgroundOffset but clipped to the area within the current clip,
// and that clip is restored afterwards.
void CViewContainer::drawBackgroundArea(CDrawContext* context, const CRect& area) {
  if (!context) return;
  if (backgroundBitmap) {
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip = area;
    clip.bound(oldClip);
    context->setClipRect(clip);
    const CRect whole(0, 0, backgroundBitmap->getWidth(), backgroundBitmap->getHeight());
    if (transparent) {
      backgroundBitmap->drawTransparent(context, whole, backgroundOffset);
    } else {
      backgroundBitmap->draw(context, whole, backgroundOffset);
    }
    context->setClipRect(oldClip);
  } else if (!transparent) {
    context->setFillColor(backgroundColor);
    context->fillRect(area);
  }
}

void CViewContainer::onMouseDown(CDrawContext* context, CPoint where, int buttons) {
  // Children take local coordinates; -1 buttons means the current state is queried from the
  // system.
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  if (buttons == -1 && context) buttons = CDrawContext::queryButtons();
  // The last-added child that is enabled and hit gets the click; no other child sees it, even if
  // that child ignores it.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (child->isMouseEnabled() && child->hitTest(local, buttons)) {
      child->onMouseDown(context, local, buttons);
      return;
    }
  }
}

std::int32_t CViewContainer::onKeyDown(vst::VstKeyCode& keyCode) {
  // Offered to children, last added first, until one returns something other than -1.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const std::int32_t result = (*it)->onKeyDown(keyCode);
    if (result != -1) return result;
  }
  return -1;
}

std::int32_t CViewContainer::onKeyUp(vst::VstKeyCode& keyCode) {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const std::int32_t result = (*it)->onKeyUp(keyCode);
    if (result != -1) return result;
  }
  return -1;
}

bool CViewContainer::onWheelAxis(CDrawContext* context, CPoint where, int axis, float distance) {
  // viewAtPoint subtracts the bounds itself, so it gets the unconverted point, while the child is
  // given local coordinates.
  CView* child = viewAtPoint(where, false);
  if (!child) return false;
  CPoint savedOrigin;
  CPoint savedOffset;
  if (context) {
    savedOrigin = context->windowOrigin;
    savedOffset = context->offset;
    context->windowOrigin.offset(bounds.left, bounds.top);
    context->offset.offset(bounds.left, bounds.top);
  }
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  const bool result = child->onWheelAxis(context, local, axis, distance);
  if (context) {
    context->windowOrigin = savedOrigin;
    context->offset = savedOffset;
  }
  return result;
}

bool CViewContainer::onWheel(CDrawContext* context, CPoint where, float distance) {
  // A plain wheel event is treated as axis 1.
  return onWheelAxis(context, where, 1, distance);
}

namespace {

// Moves a context into a container's coordinates for one drag call.
class ShiftedContext {
 public:
  // The destructor restores the context, so every return path of a drag call leaves it as it was
  // found.
  ShiftedContext(CDrawContext* context, const CRect& bounds) : context_(context) {
    if (!context_) return;
    origin_ = context_->windowOrigin;
    offset_ = context_->offset;
    context_->windowOrigin.offset(bounds.left, bounds.top);
    context_->offset.offset(bounds.left, bounds.top);
  }
  ~ShiftedContext() {
    if (!context_) return;
    context_->windowOrigin = origin_;
    context_->offset = offset_;
  }
  ShiftedContext(const ShiftedContext&) = delete;
  ShiftedContext& operator=(const ShiftedContext&) = delete;

 private:
  CDrawContext* context_;
  CPoint origin_;
  CPoint offset_;
};

}  // namespace

bool CViewContainer::onDrop(CDrawContext* context, CDragContainer* drag, CPoint where) {
  // Without a frame viewAtPoint finds nothing, so the drag is ignored.
  if (!parentFrame) return false;
  ShiftedContext shift(context, bounds);
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  CView* child = viewAtPoint(where, false);
  // A pointer that moved onto another child first ends the drag over the old one.
  if (child != dragTarget) {
    if (dragTarget) dragTarget->onDragLeave(context, drag, local);
    dragTarget = child;
  }
  bool result = false;
  if (dragTarget) {
    result = dragTarget->onDrop(context, drag, local);
    // The drop target also gets a leave afterwards, and the container then forgets it.
    dragTarget->onDragLeave(context, drag, local);
  }
  dragTarget = nullptr;
  return result;
}

void CViewContainer::onDragEnter(CDrawContext* context, CDragContainer* drag, CPoint where) {
  if (!parentFrame) return;
  ShiftedContext shift(context, bounds);
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  if (dragTarget) dragTarget->onDragLeave(context, drag, local);
  // The child under the pointer becomes the target even if a leave was just sent to it.
  dragTarget = viewAtPoint(where, false);
  if (dragTarget) dragTarget->onDragEnter(context, drag, local);
}

void CViewContainer::onDragLeave(CDrawContext* context, CDragContainer* drag, CPoint where) {
  if (!parentFrame) return;
  ShiftedContext shift(context, bounds);
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  if (dragTarget) dragTarget->onDragLeave(context, drag, local);
  dragTarget = nullptr;
}

void CViewContainer::onDragOver(CDrawContext* context, CDragContainer* drag, CPoint where) {
  if (!parentFrame) return;
  ShiftedContext shift(context, bounds);
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  CView* child = viewAtPoint(where, false);
  // On a change of child the old one gets a leave and the new one an enter; onDragOver goes only
  // to a target that stayed the same.
  if (child != dragTarget) {
    if (dragTarget) dragTarget->onDragLeave(context, drag, local);
    if (child) child->onDragEnter(context, drag, local);
    dragTarget = child;
  } else if (dragTarget) {
    dragTarget->onDragOver(context, drag, local);
  }
}

void CViewContainer::onFocusLost(CDrawContext* context) {
  // Sent to every child, not only to the one with focus.
  for (CView* child : children) child->onFocusLost(context);
}

void CViewContainer::onFocusGained(CDrawContext* context) {
  for (CView* child : children) child->onFocusGained(context);
}

// A dirty child counts only if part of it lies inside the container: bounds (300,0,350,20) in a
// container 200 wide shrink to zero width and are ignored.
bool CViewContainer::isDirty() const {
  if (dirty) return true;
  const CRect local = localSize();
  for (CView* child : children) {
    if (!child->isDirty()) continue;
    CRect visible;
    child->getBounds(visible);
    visible.bound(local);
    if (visible.width() > 0 && visible.height() > 0) return true;
  }
  return false;
}

void CViewContainer::setBounds(const CRect& rect) {
  bounds = rect;
  setDirty(true);
  // Rebuilt at the new size only when a buffer already exists.
  if (offscreen && drawOffscreen) {
    releaseOffscreen();
    makeOffscreen();
  }
}

// The buffer is freed while detached and made again on attach.
bool CViewContainer::onRemoved(CView*) {
  releaseOffscreen();
  return true;
}

bool CViewContainer::onAttached(CView*) {
  makeOffscreen();
  return true;
}

// Removes this container's offset, then each ancestor's in turn, up to the frame.
void CViewContainer::mapFromFrame(CPoint& point) {
  point.offset(-bounds.left, -bounds.top);
  if (parentView && parentView->isOfClass("CViewContainer")) parentView->mapFromFrame(point);
}

void CViewContainer::mapToFrame(CPoint& point) {
  point.offset(bounds.left, bounds.top);
  if (parentView && parentView->isOfClass("CViewContainer")) parentView->mapToFrame(point);
}

// Compares pointers, not contents, so only the kMsgCheckIfViewContainer object itself matches.
int CViewContainer::notify(CView*, const char* message) { return message == kMsgCheckIfViewContainer ? 1 : 0; }

// The area is local; moved into the parent's coordinates. A transparent container needs its parent
// to paint what shows through, so the request goes up instead.
void CViewContainer::redrawArea(CDrawContext* context, const CRect& area) {
  CRect moved = area;
  moved.offset(bounds.left, bounds.top);
  if (transparent) {
    if (parentView) {
      parentView->redrawArea(context, moved);
    } else if (parentFrame) {
      parentFrame->drawArea(context, moved);
    }
    return;
  }
  // An opaque container does nothing without a context.
  if (!context) return;
  CPoint savedOrigin = context->windowOrigin;
  CPoint savedOffset = context->offset;
  // The context is shifted to the parent's position in the frame, since drawArea expects the
  // parent's coordinates.
  if (parentView) {
    CPoint origin(0, 0);
    parentView->mapToFrame(origin);
    context->windowOrigin.offset(origin.h, origin.v);
    context->offset.offset(origin.h, origin.v);
  }
  drawArea(context, moved);
  context->windowOrigin = savedOrigin;
  context->offset = savedOffset;
}

bool CViewContainer::isOfClass(const char* className) const {
  return isClassName(className, "CViewContainer") || CView::isOfClass(className);
}

void CViewContainer::redrawIfDirty(CDrawContext* context) {
  const CRect local = localSize();
  // In kRedrawAll mode, or kRedrawDirtyOnly with the container itself dirty, the whole container
  // is redrawn, but only if isDirty finds something to draw.
  if (redrawMode == kRedrawAll || (redrawMode == kRedrawDirtyOnly && dirty)) {
    if (!isDirty()) return;
    redrawArea(context, local);
    setDirty(false);
    return;
  }
  // Any other mode returns without drawing or clearing the flag.
  if (redrawMode != kRedrawDirtyOnly) return;
  // Copy: a child's redraw may change the list.
  const std::vector<CView*> snapshot(children.begin(), children.end());
  for (CView* child : snapshot) {
    if (!child->isDirty() || !child->overlaps(local)) continue;
    // Child containers redraw only their own dirty parts; other children redraw their bounds
    // trimmed to the container.
    if (child->notify(this, kMsgCheckIfViewContainer)) {
      child->redrawIfDirty(context);
    } else {
      CRect area;
      child->getBounds(area);
      area.bound(local);
      child->redrawArea(context, area);
    }
  }
  setDirty(false);
}

void CViewContainer::addView(CView* view, const CRect& viewMouseArea, bool viewMouseEnabled) {
  if (!view) return;
  // The mouse settings are applied before the view is attached.
  view->setMouseEnabled(viewMouseEnabled);
  view->setMouseArea(viewMouseArea);
  addView(view);
}

void CViewContainer::addView(CView* view) {
  if (!view) return;
  // The container holds one reference per child; the parent pointers are set before onAttached so
  // that a child container can build its buffer for the frame.
  view->retain();
  view->setParentFrame(parentFrame);
  view->setParentView(this);
  children.push_back(view);
  view->onAttached(this);
  view->setDirty(true);
}

void CViewContainer::removeView(CView* view, bool withRelease) {
  // Focus is cleared first, even when the view is not a child here.
  if (parentFrame && parentFrame->getFocusView() == view) parentFrame->setFocusView(nullptr);
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (*it != view) continue;
    // Drops the container's reference, and with withRelease the caller's as well; a view that is
    // not a child is left alone.
    children.erase(it);
    if (dragTarget == view) dragTarget = nullptr;
    view->onRemoved(this);
    if (withRelease) view->release();
    view->release();
    return;
  }
}

void CViewContainer::removeAllViews(bool withRelease) {
  std::list<CView*> removed;
  // Swapped out first, so the list is already empty while the children are notified and released.
  removed.swap(children);
  dragTarget = nullptr;
  for (CView* view : removed) {
    view->onRemoved(this);
    if (withRelease) view->release();
    view->release();
  }
}

bool CViewContainer::containsView(CView* view) const {
  for (CView* child : children) {
    if (child == view) return true;
  }
  return false;
}

int CViewContainer::viewCount() const { return static_cast<int>(children.size()); }

CView* CViewContainer::viewAt(int index) const {
  // A walk through the list; a negative index or one past the end gives nullptr.
  if (index < 0) return nullptr;
  for (CView* child : children) {
    if (index-- == 0) return child;
  }
  return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
  backgroundColor = color;
  setDirty(true);
}

void CViewContainer::setDrawOffscreen(bool flag) {
  // Turning it off frees the buffer; turning it on builds one only at the next draw or attach.
  drawOffscreen = flag;
  if (!flag) releaseOffscreen();
}

// The topmost child whose mouse area holds the pointer, after mapping the frame position into this
// container.
CView* CViewContainer::viewUnderPointer() {
  if (!parentFrame) return nullptr;
  CPoint where;
  parentFrame->getPointerPosition(where);
  mapFromFrame(where);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CRect area;
    (*it)->getMouseArea(area);
    if (area.pointInside(where)) return *it;
  }
  return nullptr;
}

// where is in the parent's coordinates. A deep search returns nullptr when the point hits a child
// container but none of its children, rather than that container.
CView* CViewContainer::viewAtPoint(CPoint where, bool deep) {
  if (!parentFrame) return nullptr;
  const CPoint local(where.h - bounds.left, where.v - bounds.top);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    CRect area;
    child->getMouseArea(area);
    if (!area.pointInside(local)) continue;
    if (deep && child->isOfClass("CViewContainer")) {
      return static_cast<CViewContainer*>(child)->viewAtPoint(local, deep);
    }
    return child;
  }
  return nullptr;
}

// Looks at the children after from, in reverse order when going backwards, or from the start when
// from is null; with children A, B and C and from A, B is tried first.
bool CViewContainer::moveFocus(CView* from, bool backwards) {
  std::vector<CView*> order(children.begin(), children.end());
  if (backwards) order.assign(children.rbegin(), children.rend());
  bool candidate = from == nullptr;
  for (CView* child : order) {
    if (!candidate) {
      if (child == from) candidate = true;
      continue;
    }
    // The first focusable child gets the focus; a child container is searched from its start.
    if (child->acceptsFocus()) {
      if (parentFrame) parentFrame->setFocusView(child);
      return true;
    }
    if (child->isOfClass("CViewContainer") && static_cast<CViewContainer*>(child)->moveFocus(nullptr, backwards)) {
      return true;
    }
  }
  // Nothing is found when from is not a child or nothing after it accepts focus; the search does
  // not go up to the parent.
  return false;
}

}  // namespace toolkit
