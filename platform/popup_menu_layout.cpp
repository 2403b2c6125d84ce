// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/popup_menu_layout.h"

#include <algorithm>

namespace platform {

// A linear hit test in menu order. A separator's box is hit but returns -1, like empty space, so a
// separator can never be chosen.
int MenuLayout::itemAt(int x, int y) const {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PixelRect& box = boxes[i];
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
      return items[i]->kind == PopupItem::Kind::separator ? -1 : static_cast<int>(i);
    }
  }
  return -1;
}

MenuLayout layoutMenu(const PopupMenu& menu, int pixelSize, const std::function<int(const std::string&)>& textWidth) {
  MenuLayout layout;
  const int itemHeight = std::max(pixelSize, 1) + 8;
  const int separatorHeight = 8;
  // First pass: which column each item lands in and the widest text there.
  std::vector<int> columnOf;
  std::vector<int> widths(1, 0);
  for (const PopupItem& item : menu.items) {
    // A column break on the first item is ignored, so column 0 is never empty.
    if (item.columnBreak && !columnOf.empty()) widths.push_back(0);
    columnOf.push_back(static_cast<int>(widths.size()) - 1);
    if (item.kind != PopupItem::Kind::separator) widths.back() = std::max(widths.back(), textWidth(item.text));
  }
  int x = kMenuBorder;
  for (int& width : widths) {
    layout.columnLefts.push_back(x);
    // Each column gains the check and arrow widths, and columns are set 1 pixel apart.
    width = kMenuCheckWidth + width + kMenuArrowWidth;
    x += width + 1;  // one pixel for the line between columns
  }
  // After the loop x sits one gap pixel past the last column; the -1 removes it. One column with
  // text 50 wide gives border + check + 50 + arrow + border.
  layout.width = x - 1 + kMenuBorder;
  // Each column stacks its items from the top border on its own, and the menu's height is the
  // tallest column plus the bottom border.
  std::vector<int> nextTop(widths.size(), kMenuBorder);
  int bottom = kMenuBorder;
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const auto column = static_cast<std::size_t>(columnOf[i]);
    const int height = menu.items[i].kind == PopupItem::Kind::separator ? separatorHeight : itemHeight;
    const int left = layout.columnLefts[column];
    layout.boxes.push_back(PixelRect{left, nextTop[column], left + widths[column], nextTop[column] + height});
    layout.items.push_back(&menu.items[i]);
    nextTop[column] += height;
    bottom = std::max(bottom, nextTop[column]);
  }
  layout.height = bottom + kMenuBorder;
  return layout;
}

}  // namespace platform
