// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/cdrop_target.h"

#include "toolkit/cdrag_container.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"

namespace toolkit {

CDropTarget::CDropTarget(CFrame* owner) : frame(owner) {}

std::int32_t CDropTarget::AddRef() { return ++referenceCount; }

// The count is decremented before the test, so a count of 1 becomes 0 and the object deletes
// itself; the literal 0 is returned because no member may be read after delete.
std::int32_t CDropTarget::Release() {
  if (--referenceCount > 0) return referenceCount;
  delete this;
  return 0;
}

// A fresh context is created for each call and released afterwards; if creation fails, the
// operation still runs, with a null context and the point (0, 0).
template <typename Operation>
void CDropTarget::atPointer(Operation operation) {
  CDrawContext* context = frame->createDrawContext();
  CPoint where(0, 0);
  if (context) frame->getMousePosition(context, where);
  operation(context, where);
  if (context) context->release();
}

std::int32_t CDropTarget::DragEnter(platform::DragData* data, platform::DropEffect* effect) {
  // A refused drag creates no container, so the later DragOver, DragLeave and Drop calls return
  // early and report nothing.
  if (!data || !frame) {
    if (effect) *effect = platform::DropEffect::none;
    return 0;
  }
  // A drag whose end never reached us is over.
  if (currentDrag) currentDrag->release();
  // The container belongs to this target until DragLeave or Drop releases it and clears the
  // pointer.
  currentDrag = new CDragContainer(data);
  atPointer([this](CDrawContext* context, CPoint where) { frame->onDragEnter(context, currentDrag, where); });
  if (effect) *effect = platform::DropEffect::copy;
  return 0;
}

std::int32_t CDropTarget::DragOver(int, int, platform::DropEffect* effect) {
  if (!currentDrag || !frame) return 0;
  atPointer([this](CDrawContext* context, CPoint where) { frame->onDragOver(context, currentDrag, where); });
  if (effect) *effect = platform::DropEffect::copy;
  return 0;
}

std::int32_t CDropTarget::DragLeave() {
  if (!currentDrag || !frame) return 0;
  atPointer([this](CDrawContext* context, CPoint where) { frame->onDragLeave(context, currentDrag, where); });
  currentDrag->release();
  currentDrag = nullptr;
  return 0;
}

// The data passed here is ignored, because the drop uses the container built at DragEnter.
std::int32_t CDropTarget::Drop(platform::DragData*, platform::DropEffect* effect) {
  if (!currentDrag || !frame) return 0;
  atPointer([this](CDrawContext* context, CPoint where) { frame->onDrop(context, currentDrag, where); });
  currentDrag->release();
  currentDrag = nullptr;
  if (effect) *effect = platform::DropEffect::copy;
  return 0;
}

}  // namespace toolkit
