// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/cdraw_context.h"

#include "platform/canvas.h"
#include "platform/native_window.h"
#include "toolkit/cframe.h"
#include "toolkit/input_source.h"

namespace toolkit {
namespace {

platform::Rgb rgbOf(const CColor& color) { return platform::Rgb{color.red, color.green, color.blue}; }

platform::PixelRect pixels(const CRect& rect) {
  return platform::PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

CDrawContext::CDrawContext(CFrame* drawFrame, platform::Canvas* drawDevice, platform::NativeWindow* drawWindow)
    : device(drawDevice), window(drawWindow), frame(drawFrame) {
  // The clip starts as the frame's bounds, or a fixed 1000 by 1000 area without a frame. It is
  // already in device coordinates, since offset is still zero here.
  if (frame) {
    frame->getBounds(clipRect);
  } else {
    clipRect = CRect(0, 0, 1000, 1000);
  }
  if (!device && window) device = &window->backBuffer();
  if (device) device->setClip(pixels(clipRect));
  if (window) {
    int x = 0;
    int y = 0;
    // If the window cannot report its screen origin, windowOrigin keeps its default.
    if (window->screenOrigin(x, y)) windowOrigin = CPoint(x, y);
  }
  // The setters skip unchanged values, so these defaults must differ from the members' initial
  // values to reach the device. lineColor and fillColor start all-zero, and lineWidth starts at 0.
  // kColorBlack differs from the zero fill only by alpha, which the comparison counts. fontId
  // starts at kNumFonts for the same reason.
  setLineColor(kColorWhite);
  setLineWidth(1);
  setFillColor(kColorBlack);
  setTextColor(kColorWhite);
  selectFont(kFontSystem, 0, 0);
}

// Destroying a window's context presents its back buffer, so drawing appears only when the context
// goes.
CDrawContext::~CDrawContext() {
  if (window) window->present();
}

void CDrawContext::setLineColor(const CColor& color) {
  if (color == lineColor) return;
  lineColor = color;
  if (device) device->setPenColor(rgbOf(color));
}

void CDrawContext::setLineWidth(int width) {
  if (width == lineWidth) return;
  lineWidth = width;
  // Lines are one pixel whatever the width: the system only ever sets 1.
  if (device) device->setPenColor(rgbOf(lineColor));
}

void CDrawContext::setFillColor(const CColor& color) {
  if (color == fillColor) return;
  fillColor = color;
  if (device) device->setBrushColor(rgbOf(color));
}

void CDrawContext::setTextColor(const CColor& color) {
  textColor = color;
  if (device) device->setTextColor(rgbOf(color));
}

void CDrawContext::selectFont(int id, int size, int style) {
  id = validFontId(id);
  const FontInfo& info = fontInfo(id);
  // Size 0 and the font's explicit default size count as the same, so asking for either after the
  // other changes nothing.
  const int wantedSize = size == 0 ? info.defaultSize : size;
  if (id == fontId && wantedSize == fontSize && style == fontStyle) return;
  fontStyle = style;
  fontId = id;
  fontSize = wantedSize;
  // Without a device the choice is still recorded, and the getters report it.
  if (!device) return;
  platform::FontRequest request;
  request.face = info.face;
  request.pixelSize = wantedSize;
  // Bold is requested when the style asks for it or the font's table entry sets alwaysBold.
  request.bold = (style & kStyleBold) != 0 || info.alwaysBold;
  request.italic = (style & kStyleItalic) != 0;
  request.underline = (style & kStyleUnderline) != 0;
  device->setFont(request);
}

// The clip is given in context coordinates and stored in device coordinates; getClipRect subtracts
// offset back. With offset (10,5), the clip (0,0,20,20) is stored as (10,5,30,25).
void CDrawContext::setClipRect(const CRect& clip) {
  CRect moved = clip;
  moved.offset(offset.h, offset.v);
  if (moved == clipRect) return;
  clipRect = moved;
  if (device) device->setClip(pixels(clipRect));
}

void CDrawContext::getClipRect(CRect& clip) const {
  clip = clipRect;
  clip.offset(-offset.h, -offset.v);
}

// The pen is stored in device coordinates, so changing offset between moveTo and lineTo does not
// move the line's start.
void CDrawContext::moveTo(const CPoint& point) { penPosition = CPoint(point.h + offset.h, point.v + offset.v); }

void CDrawContext::lineTo(const CPoint& point) {
  const CPoint end(point.h + offset.h, point.v + offset.v);
  if (device) device->line(penPosition.h, penPosition.v, end.h, end.v);
  penPosition = end;
}

// Right and bottom are exclusive: the rect (0,0,10,10) outlines the pixels from (0,0) to (9,9).
void CDrawContext::frameRect(const CRect& rect) {
  moveTo(CPoint(rect.left, rect.top));
  lineTo(CPoint(rect.right - 1, rect.top));
  lineTo(CPoint(rect.right - 1, rect.bottom - 1));
  lineTo(CPoint(rect.left, rect.bottom - 1));
  lineTo(CPoint(rect.left, rect.top));
}

void CDrawContext::fillRect(const CRect& rect) {
  if (!device) return;
  // The left column and top row stay unfilled: an outline drawn with
  // frameRect covers them.
  device->fillRect(platform::PixelRect{rect.left + 1 + offset.h, rect.top + 1 + offset.v, rect.right + offset.h,
                                       rect.bottom + offset.v});
}

void CDrawContext::drawText(const char* text, const CRect& rect, bool opaque, int alignment) {
  if (!text || !device) return;
  CRect box = rect;
  box.offset(offset.h, offset.v);
  platform::TextAlign align = platform::TextAlign::left;
  // Left alignment, and any value that is neither centre nor right, indents the box by one pixel.
  // Centred and right-aligned text use the box as it is.
  if (alignment == kAlignCenter) {
    align = platform::TextAlign::center;
  } else if (alignment == kAlignRight) {
    align = platform::TextAlign::right;
  } else {
    box.left += 1;
  }
  device->text(text, pixels(box), align, opaque);
}

// Static and tied to no context, so a control can ask for the button state without having a
// context.
int CDrawContext::queryButtons() { return currentButtons(); }

}  // namespace toolkit
