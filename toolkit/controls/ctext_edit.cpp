// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/controls/ctext_edit.h"

#include <cstring>

#include "toolkit/button_state.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"
#include "toolkit/controls/native_widgets.h"
#include "toolkit/view_messages.h"

namespace toolkit {
namespace {

// Sent to the parent view, or to the frame when there is none, once an edit ends.
const char kMsgLooseFocus[] = "LooseFocus";

platform::TextAlign fieldAlign(int align) {
  if (align == kAlignLeft) return platform::TextAlign::left;
  if (align == kAlignRight) return platform::TextAlign::right;
  // Any other alignment value opens a centred field.
  return platform::TextAlign::center;
}

// The host's key as the field's key; false for one the field has no use for.
bool fieldKeyOf(const vst::VstKeyCode& keyCode, platform::HostKey& key) {
  key.shift = (keyCode.modifier & vst::MODIFIER_SHIFT) != 0;
  key.control = (keyCode.modifier & vst::MODIFIER_CONTROL) != 0;
  switch (keyCode.virt) {
    // virt 0 carries a plain character; zero or negative characters are not passed on.
    case 0:
      if (keyCode.character <= 0) return false;
      key.key = platform::FieldKey::character;
      key.character = static_cast<std::uint32_t>(keyCode.character);
      return true;
    case vst::VKEY_SPACE:
      key.key = platform::FieldKey::character;
      key.character = ' ';
      return true;
    case vst::VKEY_BACK: key.key = platform::FieldKey::backspace; return true;
    case vst::VKEY_DELETE: key.key = platform::FieldKey::deleteForward; return true;
    case vst::VKEY_LEFT: key.key = platform::FieldKey::left; return true;
    case vst::VKEY_RIGHT: key.key = platform::FieldKey::right; return true;
    case vst::VKEY_HOME: key.key = platform::FieldKey::home; return true;
    case vst::VKEY_END: key.key = platform::FieldKey::end; return true;
    // Return and Enter both map to the field's enter key.
    case vst::VKEY_RETURN:
    case vst::VKEY_ENTER: key.key = platform::FieldKey::enter; return true;
    case vst::VKEY_ESCAPE: key.key = platform::FieldKey::escape; return true;
    default: return false;
  }
}

}  // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* editListener, int editTag, const char* initialText)
    : CParamDisplay(size, nullptr, 0) {
  listener = editListener;
  tag = editTag;
  if (initialText) copyTextBuffer(text, initialText);
  // Lets the frame give this control the focus.
  setAcceptsFocus(true);
}

CTextEdit::~CTextEdit() = default;

bool CTextEdit::isOfClass(const char* className) const {
  return isClassName(className, "CTextEdit") || CParamDisplay::isOfClass(className);
}

void CTextEdit::setText(const char* newText) {
  if (newText) {
    // Setting the same text again causes no redraw; null clears the text and redraws only if it
    // was not already empty.
    if (std::strcmp(newText, text) == 0) return;
    copyTextBuffer(text, newText);
    setDirty(true);
  } else if (text[0] != 0) {
    text[0] = 0;
    setDirty(true);
  }
}

void CTextEdit::getText(char* buffer) const {
  // Copies the text with its terminator, so buffer needs room for up to kTextBufferSize bytes.
  if (buffer) std::memcpy(buffer, text, std::strlen(text) + 1);
}

void CTextEdit::setTextFormatterWithData(TextFormatterWithData formatter, void* data) {
  textFormatterWithData = formatter;
  formatterData = data;
}

void CTextEdit::draw(CDrawContext* context) {
  if (editing) {
    // The open field shows the text itself.
    setDirty(false);
    return;
  }
  // Zero-filled, so a formatter that writes nothing shows an empty box.
  char shown[kTextBufferSize] = {};
  // A text formatter with data takes precedence over a plain one, and both over a value formatter;
  // with none of these, the stored text is shown as it is.
  if (textFormatterWithData) {
    textFormatterWithData(text, shown, formatterData);
  } else if (textFormatter) {
    textFormatter(text, shown);
  } else if (valueFormatterWithData || valueFormatter) {
    formatValue(shown);
    // With only a value formatter, the formatted value also becomes the stored text.
    copyTextBuffer(text, shown);
  } else {
    std::memcpy(shown, text, sizeof shown);
  }
  shown[kTextBufferSize - 1] = 0;
  drawDisplay(context, shown);
  setDirty(false);
}

void CTextEdit::onMouseDown(CDrawContext* context, CPoint, int buttons) {
  if (!isMouseEnabled()) return;
  if (buttons == kButtonsQuery) buttons = CDrawContext::queryButtons();
  if (listener && hasModifier(buttons) && listener->onModifierClick(context, this, buttons) != 0) return;
  if (!(buttons & kButtonLeft)) return;
  // A click on the control that already holds the focus is ignored.
  if (parentFrame && parentFrame->getFocusView() == this) return;
  // With kDoubleClickToEdit, a single click does nothing.
  if ((style & kDoubleClickToEdit) && !isDoubleClick()) return;
  beginEdit();
  onFocusGained(context);
}

int CTextEdit::fieldFontSize(int fontSize, int boxHeight) {
  // Keeps the font one pixel clear of each edge and at least 1: size 14 in a box 12 high gives 10,
  // and a box 2 high gives 1.
  const int limit = boxHeight - 2;
  int size = fontSize < limit ? fontSize : limit;
  return size < 1 ? 1 : size;
}

void CTextEdit::onFocusGained(CDrawContext* context) {
  if (editing || !parentFrame) return;
  CRect r = bounds;
  // Each view-container ancestor adds its top-left corner, then the context offset is added,
  // giving the field's place in the window.
  for (CView* ancestor = parentView; ancestor; ancestor = ancestor->getParentView()) {
    if (ancestor->notify(this, kMsgCheckIfViewContainer) == 1) {
      CRect outer;
      ancestor->getBounds(outer);
      r.offset(outer.left, outer.top);
    }
  }
  if (context) r.offset(context->offset.h, context->offset.v);

  platform::TextFieldLook look;
  look.area = platform::PixelRect{r.left, r.top, r.right, r.bottom};
  look.text = text;
  const FontInfo& font = fontInfo(fontId);
  look.face = font.face;
  look.pixelSize = fieldFontSize(font.defaultSize, r.height());
  look.align = fieldAlign(textAlign);
  look.textColor = platform::Rgb{fontColor.red, fontColor.green, fontColor.blue};
  look.backColor = platform::Rgb{backColor.red, backColor.green, backColor.blue};
  // The field accepts at most 255 bytes, so its text fits the buffer with a terminator.
  look.maxBytes = kTextBufferSize - 1;
  nativeEdit = nativeWidgets().openTextField(parentFrame->getWindowId(), look, this);
  if (!nativeEdit) {
    // No field could open: end the edit at once rather than hold the focus.
    if (parentFrame->getFocusView() == this) {
      parentFrame->setFocusView(nullptr);
    } else {
      endEdit();
    }
    return;
  }
  editing = true;
}

std::int32_t CTextEdit::onKeyDown(vst::VstKeyCode& keyCode) {
  platform::HostKey key;
  // Keys are refused when no field is open, while the edit is closing, or when the key means
  // nothing to the field; 1 means handled.
  if (!nativeEdit || closing || !fieldKeyOf(keyCode, key)) return -1;
  // Enter commits and closes the field inside this call: nothing of the
  // field is touched after it.
  return nativeEdit->takeHostKey(key) ? 1 : -1;
}

// Ends the edit as a focus loss would, with no draw context.
void CTextEdit::textFieldEnded() { onFocusLost(nullptr); }

void CTextEdit::onFocusLost(CDrawContext* context) {
  // Clearing the frame's focus view below calls us again: the outer call
  // does the work, so the host sees one end of the edit.
  if (closing) return;
  // closing is set before endEdit and the focus change, so the reentrant call returns at once.
  closing = true;
  endEdit();
  if (parentFrame && parentFrame->getFocusView() == this) parentFrame->setFocusView(nullptr);
  // With no open field, there is no typed text to take back.
  if (!nativeEdit) {
    closing = false;
    return;
  }
  char oldText[kTextBufferSize];
  // The old text is kept to decide below whether the listener is told.
  std::memcpy(oldText, text, sizeof oldText);
  // The typed text is read before the field is destroyed.
  const std::string typed = nativeEdit->text();
  copyTextBuffer(text, typed.c_str());
  nativeEdit.reset();

  CDrawContext* drawContext = context;
  bool offsetChanged = false;
  CPoint savedOffset;
  if (drawContext) {
    // Retained so that the single release below balances both a given and a created context.
    drawContext->retain();
  } else if (parentFrame) {
    drawContext = parentFrame->createDrawContext();
    if (drawContext && parentView) {
      savedOffset = drawContext->offset;
      CRect parentBounds;
      parentView->getBounds(parentBounds);
      CPoint origin(0, 0);
      parentView->mapToFrame(origin);
      // A created context is offset to the parent's place in the frame while the listener runs,
      // then restored before release.
      drawContext->offset = CPoint(parentBounds.left + origin.h, parentBounds.top + origin.v);
      offsetChanged = true;
    }
  }
  const bool changed = std::strcmp(text, oldText) != 0;
  if (changed && listener) listener->valueChanged(drawContext, this);
  // editing is still true during valueChanged, so a draw from the listener only clears the dirty
  // flag.
  editing = false;
  if (drawContext) {
    if (offsetChanged) drawContext->offset = savedOffset;
    drawContext->release();
  }
  if (changed) doIdleWork();
  if (parentView) {
    parentView->notify(this, kMsgLooseFocus);
  } else if (parentFrame) {
    parentFrame->notify(this, kMsgLooseFocus);
  }
  // Cleared last, after the parent has been notified.
  closing = false;
}

}  // namespace toolkit
