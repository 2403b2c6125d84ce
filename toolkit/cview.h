// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every visible element: a rectangle in its parent container's
// coordinates, with a dirty flag, mouse settings and an optional background
// bitmap. UI thread only.
#pragma once

#include "toolkit/crect.h"
#include "toolkit/creference_counter.h"
#include "vst/vst_key_code.h"

class AEffGUIEditor;

namespace toolkit {

class CBitmap;
class CDrawContext;
class CDragContainer;
class CFrame;
class CViewContainer;

// Reference counted: a container retains each child in addView and releases it on removal, so the
// creator's own reference has to be given up separately.
class CView : public CReferenceCounter {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  void release() override { CReferenceCounter::release(); }
  void retain() override { CReferenceCounter::retain(); }

  virtual void draw(CDrawContext* context);
  virtual void drawArea(CDrawContext* context, const CRect& area);
  virtual bool overlaps(const CRect& rect) const;
  virtual void onMouseDown(CDrawContext* context, CPoint where, int buttons);
  virtual void setBackgroundBitmap(CBitmap* bitmap);
  // Returns the pointer without retaining it; a caller that keeps it must retain it.
  virtual CBitmap* getBackgroundBitmap() const { return backgroundBitmap; }
  virtual std::int32_t onKeyDown(vst::VstKeyCode& keyCode);
  virtual std::int32_t onKeyUp(vst::VstKeyCode& keyCode);
  virtual bool onWheelAxis(CDrawContext* context, CPoint where, int axis, float distance);
  virtual bool onWheel(CDrawContext* context, CPoint where, float distance);
  virtual bool onDrop(CDrawContext* context, CDragContainer* drag, CPoint where);
  virtual void onDragEnter(CDrawContext* context, CDragContainer* drag, CPoint where);
  virtual void onDragLeave(CDrawContext* context, CDragContainer* drag, CPoint where);
  virtual void onDragOver(CDrawContext* context, CDragContainer* drag, CPoint where);
  virtual void onFocusLost(CDrawContext* context);
  virtual void onFocusGained(CDrawContext* context);
  // Containers override this to also report dirty children that are visible.
  virtual bool isDirty() const { return dirty; }
  virtual void setDirty(bool flag) { dirty = flag; }
  virtual void setMouseEnabled(bool flag) { mouseEnabled = flag; }
  virtual bool isMouseEnabled() const { return mouseEnabled; }
  // Kept separately from the bounds; setBounds does not update it.
  virtual void setMouseArea(const CRect& rect) { mouseArea = rect; }
  virtual void getMouseArea(CRect& rect) const { rect = mouseArea; }
  virtual bool hitTest(CPoint where, int buttons);
  virtual void setTransparent(bool flag) { transparent = flag; }
  virtual bool isTransparent() const { return transparent; }
  virtual void setBounds(const CRect& rect);
  virtual void getBounds(CRect& rect) const { rect = bounds; }
  virtual bool onRemoved(CView* parent);
  virtual bool onAttached(CView* parent);
  // Writes the pointer position in the coordinates of the context's window, leaving point as it
  // was when the position cannot be read.
  virtual void getMousePosition(CDrawContext* context, CPoint& point);
  virtual void mapFromFrame(CPoint& point);
  virtual void mapToFrame(CPoint& point);
  virtual AEffGUIEditor* getEditor();
  // Returns 0 here; containers answer 1 to kMsgCheckIfViewContainer, which is how other code tells
  // them apart.
  virtual int notify(CView* sender, const char* message);
  virtual void redrawArea(CDrawContext* context, const CRect& area);
  // False by default; moveFocus stops only at views that return true.
  virtual bool acceptsFocus() const { return focusable; }
  virtual void setAcceptsFocus(bool flag) { focusable = flag; }
  virtual bool isOfClass(const char* className) const;
  virtual void redrawIfDirty(CDrawContext* context);

  // Set by the container that adds the view; the view never changes them.
  void setParentFrame(CFrame* frame) { parentFrame = frame; }
  void setParentView(CViewContainer* view) { parentView = view; }
  CFrame* getFrame() const { return parentFrame; }
  CViewContainer* getParentView() const { return parentView; }
  const CRect& getViewSize() const { return bounds; }

 protected:
  // In the parent container's coordinates; drawing, overlap and redraw requests use it.
  CRect bounds;
  // Same coordinates as bounds; hitTest and the container's point lookups use this, not bounds.
  CRect mouseArea;
  // Neither parent pointer is retained; the container sets both in addView.
  CFrame* parentFrame = nullptr;
  CViewContainer* parentView = nullptr;
  bool dirty = false;
  bool mouseEnabled = true;
  bool transparent = false;
  bool focusable = false;
  // Holds one reference, taken in setBackgroundBitmap and dropped on replacement or destruction.
  CBitmap* backgroundBitmap = nullptr;
};

// True when a class name is one of the given names (exact, case-sensitive).
bool isClassName(const char* className, const char* name);

}  // namespace toolkit
