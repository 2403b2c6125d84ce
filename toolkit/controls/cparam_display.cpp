// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/controls/cparam_display.h"

#include <cstdio>

#include "toolkit/cbitmap.h"
#include "toolkit/cdraw_context.h"

namespace toolkit {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int displayStyle)
    : CControl(size, nullptr, 0, background), style(displayStyle) {
  // A kNoDraw display starts clean, so it is not queued for a redraw.
  if (style & kNoDraw) setDirty(false);
}

bool CParamDisplay::isOfClass(const char* className) const {
  return isClassName(className, "CParamDisplay") || CControl::isOfClass(className);
}

void CParamDisplay::setFont(int newFontId) {
  // Only a real change marks the display for redraw; the new value is stored either way.
  if (newFontId != fontId) setDirty(true);
  fontId = newFontId;
}

void CParamDisplay::setFontColor(CColor color) {
  if (!(color == fontColor)) setDirty(true);
  fontColor = color;
}

void CParamDisplay::setBackColor(CColor color) {
  if (!(color == backColor)) setDirty(true);
  backColor = color;
}

void CParamDisplay::setFrameColor(CColor color) {
  if (!(color == frameColor)) setDirty(true);
  frameColor = color;
}

void CParamDisplay::setShadowColor(CColor color) {
  if (!(color == shadowColor)) setDirty(true);
  shadowColor = color;
}

void CParamDisplay::setTextAlign(int align) {
  if (align != textAlign) setDirty(true);
  textAlign = align;
}

void CParamDisplay::setValueFormatterWithData(ValueFormatterWithData formatter, void* data) {
  valueFormatterWithData = formatter;
  formatterData = data;
}

void CParamDisplay::setStyle(int newStyle) {
  // An unchanged style is neither stored nor redrawn.
  if (newStyle == style) return;
  style = newStyle;
  setDirty(true);
}

void CParamDisplay::setTextStyle(int newTextStyle) {
  if (newTextStyle != textStyle) setDirty(true);
  textStyle = newTextStyle;
}

void CParamDisplay::formatValue(char* text) const {
  text[0] = 0;
  // The formatter with data takes precedence over the plain one. Without either, the value is
  // shown with two decimals, so 0.5 becomes "0.50".
  if (valueFormatterWithData) {
    valueFormatterWithData(value, text, formatterData);
  } else if (valueFormatter) {
    valueFormatter(value, text);
  } else {
    std::snprintf(text, kTextBufferSize, "%2.2f", static_cast<double>(value));
  }
  text[kTextBufferSize - 1] = 0;  // a formatter that overran its limit still ends here
}

void CParamDisplay::draw(CDrawContext* context) {
  char text[kTextBufferSize];
  formatValue(text);
  drawDisplay(context, text);
}

void CParamDisplay::drawDisplay(CDrawContext* context, const char* text) {
  // Clears the dirty flag first, even when kNoDraw or a null context skips all drawing.
  setDirty(false);
  if ((style & kNoDraw) || !context) return;

  // A background picture replaces both the fill and the plain frame.
  if (backgroundBitmap) {
    if (transparent) {
      backgroundBitmap->drawTransparent(context, bounds, pictureOffset);
    } else {
      backgroundBitmap->draw(context, bounds, pictureOffset);
    }
  } else if (!transparent) {
    context->setFillColor(backColor);
    context->fillRect(bounds);
    // The plain frame is drawn only when no frame style is set.
    if (!(style & (kNoFrame | kOutsetFrame | kInsetFrame))) {
      context->setLineColor(frameColor);
      context->frameRect(bounds);
    }
  }

  if (style & (kInsetFrame | kOutsetFrame)) {
    // right and bottom are pulled in by one pixel so the edges stay inside bounds.
    const int left = bounds.left;
    const int top = bounds.top + 1;
    const int right = bounds.right - 1;
    const int bottom = bounds.bottom - 1;
    // Inset draws the left and top edges in the back colour and the right and bottom edges in the
    // frame colour; outset swaps the two.
    const bool inset = (style & kInsetFrame) != 0;
    context->setLineWidth(1);
    context->setLineColor(inset ? backColor : frameColor);
    context->moveTo(CPoint(left, bottom));
    context->lineTo(CPoint(left, top));
    context->lineTo(CPoint(right, top));
    context->setLineColor(inset ? frameColor : backColor);
    context->moveTo(CPoint(right, top));
    context->lineTo(CPoint(right, bottom));
    context->lineTo(CPoint(left, bottom));
  }

  if ((style & kNoText) || !text) return;

  CRect savedClip;
  context->getClipRect(savedClip);
  // The text is clipped to the box within the existing clip, and the old clip is restored
  // afterwards.
  CRect clip = bounds;
  clip.bound(savedClip);
  context->setClipRect(clip);
  context->selectFont(fontId, 0, textStyle);
  // The shadow is drawn one pixel down and right, before the text, so the text lies on top of it.
  if (style & kShadowText) {
    CRect shadow = bounds;
    shadow.offset(1, 1);
    context->setTextColor(shadowColor);
    context->drawText(text, shadow, !textTransparency, textAlign);
  }
  context->setTextColor(fontColor);
  context->drawText(text, bounds, !textTransparency, textAlign);
  context->setClipRect(savedClip);
}

}  // namespace toolkit
