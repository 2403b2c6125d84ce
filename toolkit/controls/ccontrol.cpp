// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/controls/ccontrol.h"

#include "toolkit/button_state.h"
#include "toolkit/cframe.h"

namespace toolkit {

CControl::CControl(const CRect& size, CControlListener* controlListener, int controlTag, CBitmap* background)
    : CView(size), listener(controlListener), tag(controlTag) {
  setBackgroundBitmap(background);
  setDirty(true);
}

CControl::~CControl() = default;

bool CControl::isDirty() const {
  // An unordered comparison (NaN) counts as a change.
  return !(value == drawnValue) || CView::isDirty();
}

void CControl::setDirty(bool flag) {
  CView::setDirty(flag);
  // Setting the flag moves drawnValue away from value, so isDirty turns true. For example, value
  // 0.5 gives drawnValue -1, and value -1 gives 0.
  if (flag) {
    drawnValue = value == -1.0f ? 0.0f : -1.0f;
  } else {
    // Clearing the flag records the current value as drawn.
    drawnValue = value;
  }
}

bool CControl::isOfClass(const char* className) const {
  return isClassName(className, "CControl") || CView::isOfClass(className);
}

void CControl::doIdleWork() {
  if (parentFrame) parentFrame->doIdleWork();
}

void CControl::beginEdit() {
  if (!parentFrame) return;
  parentFrame->setFocusView(this);
  parentFrame->beginEdit(tag);
}

void CControl::endEdit() {
  if (parentFrame) parentFrame->endEdit(tag);
}

void CControl::clampValue() {
  // A NaN value fails both comparisons and is kept as it is.
  if (value > maximum) {
    value = maximum;
  } else if (value < minimum) {
    value = minimum;
  }
}

bool CControl::resetOnControlClick(CDrawContext* context, int buttons) {
  // The test is for equality, so only left plus control alone counts; any extra button or modifier
  // bit returns false.
  if (buttons != (kButtonLeft | kModControl)) return false;
  beginEdit();
  value = getDefaultValue();
  // The listener hears of the reset only if the default differs from the drawn value.
  if (isDirty() && listener) listener->valueChanged(context, this);
  endEdit();
  return true;
}

bool CControl::isDoubleClick() {
  // Without a frame the ticks are 0.
  const auto ticks = static_cast<std::int32_t>(parentFrame ? parentFrame->getTicks() : 0u);
  // Wrapping difference, so a tick count that crosses 2^31 still compares.
  if (lastClickTicks > 0 && static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) -
                                                      static_cast<std::uint32_t>(lastClickTicks)) < doubleClickTime) {
    lastClickTicks = 0;
    return true;
  }
  lastClickTicks = ticks;
  return false;
}

}  // namespace toolkit
