// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/cview.h"

#include <cstring>

#include "toolkit/cbitmap.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"
#include "toolkit/cview_container.h"
#include "toolkit/input_source.h"
#include "toolkit/view_messages.h"

namespace toolkit {

// A null className gives false without reaching strcmp.
bool isClassName(const char* className, const char* name) { return className && std::strcmp(className, name) == 0; }

// The mouse area starts equal to the bounds, but setBounds never moves it, so hit tests keep the
// old area until setMouseArea is called.
CView::CView(const CRect& size) : bounds(size), mouseArea(size) {}

// Drops the one reference that setBackgroundBitmap took.
CView::~CView() {
  if (backgroundBitmap) backgroundBitmap->release();
}

// The bitmap is drawn over bounds from its top-left corner; with a null context nothing is drawn,
// yet the view is still marked clean.
void CView::draw(CDrawContext* context) {
  if (backgroundBitmap && context) {
    if (transparent) {
      backgroundBitmap->drawTransparent(context, bounds, CPoint(0, 0));
    } else {
      backgroundBitmap->draw(context, bounds, CPoint(0, 0));
    }
  }
  setDirty(false);
}

// The area is ignored and the whole view is drawn.
void CView::drawArea(CDrawContext* context, const CRect&) { draw(context); }

bool CView::overlaps(const CRect& rect) const { return bounds.rectOverlap(rect); }

void CView::onMouseDown(CDrawContext*, CPoint, int) {}

void CView::setBackgroundBitmap(CBitmap* bitmap) {
  // Retain first: setting the bitmap the view already holds must keep it alive.
  if (bitmap) bitmap->retain();
  if (backgroundBitmap) backgroundBitmap->release();
  backgroundBitmap = bitmap;
  setDirty(true);
}

// -1 means the key was not taken, which lets a container offer it to the next child.
std::int32_t CView::onKeyDown(vst::VstKeyCode&) { return -1; }
std::int32_t CView::onKeyUp(vst::VstKeyCode&) { return -1; }

// The axis is dropped, so a subclass that overrides only onWheel receives wheel input from every
// axis.
bool CView::onWheelAxis(CDrawContext* context, CPoint where, int, float distance) {
  return onWheel(context, where, distance);
}

bool CView::onWheel(CDrawContext*, CPoint, float) { return false; }
bool CView::onDrop(CDrawContext*, CDragContainer*, CPoint) { return false; }
void CView::onDragEnter(CDrawContext*, CDragContainer*, CPoint) {}
void CView::onDragLeave(CDrawContext*, CDragContainer*, CPoint) {}
void CView::onDragOver(CDrawContext*, CDragContainer*, CPoint) {}
void CView::onFocusLost(CDrawContext*) {}
void CView::onFocusGained(CDrawContext*) {}

// Tests mouseArea, not bounds, with all edges inside: an area from left 0 to right 10 accepts h
// from 0 through 10.
bool CView::hitTest(CPoint where, int) { return mouseArea.pointInside(where); }

void CView::setBounds(const CRect& rect) {
  bounds = rect;
  setDirty(true);
}

bool CView::onRemoved(CView*) { return true; }
bool CView::onAttached(CView*) { return true; }

void CView::getMousePosition(CDrawContext* context, CPoint& point) {
  if (!context) return;
  // Only a container answers 1 to this message; with no parent, or a plain parent, the screen
  // pointer is converted by subtracting the context's window origin, and point stays unchanged if
  // the pointer cannot be read.
  if (!parentView || parentView->notify(this, kMsgCheckIfViewContainer) != 1) {
    CPoint screen;
    if (!inputSource().pointerPosition(screen)) return;
    point = CPoint(screen.h - context->windowOrigin.h, screen.v - context->windowOrigin.v);
    return;
  }
  CRect parentBounds;
  parentView->getBounds(parentBounds);
  // Saved so that the caller's context is the same after the recursion as before it.
  const CPoint savedOrigin = context->windowOrigin;
  const CPoint savedOffset = context->offset;
  context->windowOrigin.offset(parentBounds.left, parentBounds.top);
  context->offset.offset(parentBounds.left, parentBounds.top);
  parentView->getMousePosition(context, point);
  context->windowOrigin = savedOrigin;
  context->offset = savedOffset;
}

// A plain view adds no offset of its own; only the containers up the chain shift the point.
void CView::mapFromFrame(CPoint& point) {
  if (parentView && parentView->isOfClass("CViewContainer")) parentView->mapFromFrame(point);
}

void CView::mapToFrame(CPoint& point) {
  if (parentView && parentView->isOfClass("CViewContainer")) parentView->mapToFrame(point);
}

AEffGUIEditor* CView::getEditor() { return parentFrame ? parentFrame->getEditor() : nullptr; }

int CView::notify(CView*, const char*) { return 0; }

// Hands the area to the first ancestor: the parent container if there is one, else the frame; a
// detached view does nothing.
void CView::redrawArea(CDrawContext* context, const CRect& area) {
  if (parentView) {
    parentView->redrawArea(context, area);
  } else if (parentFrame) {
    parentFrame->drawArea(context, area);
  }
}

bool CView::isOfClass(const char* className) const { return isClassName(className, "CView"); }

// With a context the redraw goes up the parent chain; without one the frame draws this view.
// Either way the flag is cleared.
void CView::redrawIfDirty(CDrawContext* context) {
  if (!isDirty()) return;
  if (context) {
    redrawArea(context, bounds);
  } else if (parentFrame) {
    parentFrame->drawView(this);
  }
  setDirty(false);
}

}  // namespace toolkit
