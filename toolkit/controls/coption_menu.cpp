// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/controls/coption_menu.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/native_window.h"
#include "toolkit/button_state.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"
#include "toolkit/controls/native_widgets.h"
#include "toolkit/controls/text_buffer.h"
#include "toolkit/font_table.h"
#include "toolkit/view_messages.h"
#include "vst/float_conversion.h"

namespace toolkit {
namespace {

// Only the exact text "-" is a separator; longer texts that start with '-' are matched by
// hasMarker instead.
bool isSeparator(const char* text) { return std::strcmp(text, "-") == 0; }
// The second byte is read only when the first is '-', so an empty text stops at its terminator.
bool hasMarker(const char* text, char marker) { return text[0] == '-' && text[1] == marker; }
bool isTitle(const char* text) { return hasMarker(text, 'T'); }
// Separators and titles are not counted where selectable entries are counted.
bool isCounted(const char* text) { return !isSeparator(text) && !isTitle(text); }

// The entry text with its numbered prefix, cut to 255 bytes.
void writeEntry(char* destination, const char* marker, int prefixNumbers, int number, const char* text) {
  std::string formatted;
  char prefix[32] = {};
  // prefixNumbers sets the prefix width, space included: for number 7, a value of 2 gives "7 ", 3
  // gives "07 " and 4 gives "007 ". Any other value adds no prefix, and draw skips the same width
  // again.
  switch (prefixNumbers) {
    case 2: std::snprintf(prefix, sizeof prefix, "%1d ", number); break;
    case 3: std::snprintf(prefix, sizeof prefix, "%02d ", number); break;
    case 4: std::snprintf(prefix, sizeof prefix, "%03d ", number); break;
    default: break;
  }
  // The marker comes before the prefix, so a submenu titled "Osc" at entry 5 with prefixNumbers 3
  // is stored as "-M05 Osc".
  formatted.append(marker).append(prefix).append(text);
  copyTextBuffer(destination, formatted.c_str());
}

}  // namespace

// The base gets no picture and style 0; listener and tag are set on the inherited fields instead.
COptionMenu::COptionMenu(const CRect& size, CControlListener* menuListener, int menuTag)
    : CParamDisplay(size, nullptr, 0) {
  listener = menuListener;
  tag = menuTag;
}

// Releases the retained submenus along with the texts.
COptionMenu::~COptionMenu() { removeAllEntries(); }

bool COptionMenu::isOfClass(const char* className) const {
  return isClassName(className, "COptionMenu") || CParamDisplay::isOfClass(className);
}

bool COptionMenu::growEntries() {
  // Both arrays grow by 32 slots, and only when every slot is in use.
  if (entryCount < entryCapacity) return true;
  try {
    const auto capacity = static_cast<std::size_t>(entryCapacity) + 32;
    // Both reserves happen first, so a bad_alloc leaves entries and checks at their old, equal
    // length; the resizes then fit the reserved space, with new text slots null and new check
    // flags 0.
    entries.reserve(capacity);
    checks.reserve(capacity);
    entries.resize(capacity);
    checks.resize(capacity, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The capacity counts only slots that were really added.
  entryCapacity += 32;
  return true;
}

bool COptionMenu::addEntry(const char* text, int position) {
  if (entryCount >= kMaxEntries || !growEntries()) return false;
  auto buffer = std::unique_ptr<char[]>(new (std::nothrow) char[kTextBufferSize]);
  if (!buffer) return false;
  buffer[0] = 0;
  // The new buffer takes the free slot at the end. When inserting, the loop below copies texts up
  // into it and the insertion slot is then cleared for reuse.
  entries[static_cast<std::size_t>(entryCount)] = std::move(buffer);
  int i = entryCount;
  if (position >= 0) {
    // Texts move up one place; the check flags stay where they are.
    for (int k = entryCount; k > position; --k) std::memcpy(entryText(k), entryText(k - 1), kTextBufferSize);
    // A position at or past the end appends. Example: with A, B, C and position 1, C is copied to
    // slot 3 and B to slot 2, then slot 1 takes the new text.
    if (position < entryCount) i = position;
    // Keeps the same entry current after the shift.
    if (currentIndex >= position) ++currentIndex;
  }
  entryText(i)[0] = 0;
  // The prefix number is the entry's place at insertion plus one; entries moved by the shift keep
  // the number they were written with.
  if (text) writeEntry(entryText(i), "", prefixNumbers, i + 1, text);
  ++entryCount;
  // The first entry added becomes current.
  if (currentIndex == -1) currentIndex = 0;
  return true;
}

bool COptionMenu::addSubmenu(COptionMenu* submenu, const char* title) {
  if (entryCount >= kMaxEntries || !submenu || !title) return false;
  if (!growEntries()) return false;
  // Submenu slots grow by 10 at a time, separately from entry slots.
  if (submenuCount >= submenuCapacity) {
    try {
      submenus.resize(static_cast<std::size_t>(submenuCapacity) + 10, nullptr);
    } catch (const std::bad_alloc&) {
      return false;
    }
    submenuCapacity += 10;
  }
  auto buffer = std::unique_ptr<char[]>(new (std::nothrow) char[kTextBufferSize]);
  if (!buffer) return false;
  // A submenu entry always goes at the end, with "-M" ahead of the prefix. When the popup is
  // built, the n-th "-M" entry is paired with the n-th submenu slot.
  writeEntry(buffer.get(), "-M", prefixNumbers, entryCount + 1, title);
  entries[static_cast<std::size_t>(entryCount)] = std::move(buffer);
  submenus[static_cast<std::size_t>(submenuCount++)] = submenu;
  // Each addSubmenu retains once, and removeAllEntries releases once per slot.
  submenu->retain();
  ++entryCount;
  if (currentIndex == -1) currentIndex = 0;
  return true;
}

int COptionMenu::getCurrent(char* buffer, bool rawIndex) const {
  if (!inRange(currentIndex)) return -1;
  if (buffer) copyTextBuffer(buffer, entryText(currentIndex));
  if (rawIndex) return currentIndex;
  // Without rawIndex, the result counts only the selectable entries before the current one: for
  // "-TTitle", "A", "-", "B" with B current (raw 3), it returns 1.
  int counted = 0;
  for (int k = 0; k < currentIndex; ++k) {
    if (isCounted(entryText(k))) ++counted;
  }
  return counted;
}

bool COptionMenu::setCurrent(int index, bool rawIndex) {
  if (!inRange(index)) return false;
  if (rawIndex) {
    // Only separators are refused here; title, greyed and submenu entries can become current by
    // raw index.
    if (isSeparator(entryText(index))) return false;
    currentIndex = index;
  } else {
    int counted = 0;
    // inRange has already limited index to below entryCount. When there are fewer selectable
    // entries than that, the last entry is chosen.
    int chosen = entryCount - 1;
    for (int k = 0; k < entryCount; ++k) {
      if (isCounted(entryText(k)) && ++counted == index + 1) {
        chosen = k;
        break;
      }
    }
    currentIndex = chosen;
  }
  // With kMultipleCheck, each selection toggles the entry's check rather than setting it.
  if (style & kMultipleCheck) checks[static_cast<std::size_t>(currentIndex)] ^= 1;
  setDirty(true);
  return true;
}

bool COptionMenu::getEntry(int index, char* buffer) const {
  if (!inRange(index)) return false;
  if (buffer) copyTextBuffer(buffer, entryText(index));
  return true;
}

bool COptionMenu::setEntry(int index, const char* text) {
  if (!inRange(index)) return false;
  // Stores the text exactly as given, with no prefix added; a null text changes nothing but still
  // succeeds.
  if (text) copyTextBuffer(entryText(index), text);
  return true;
}

bool COptionMenu::removeEntry(int index) {
  if (!inRange(index)) return false;
  // Texts and check flags shift down together here, unlike in addEntry.
  --entryCount;
  for (int k = index; k < entryCount; ++k) {
    std::memcpy(entryText(k), entryText(k + 1), kTextBufferSize);
    checks[static_cast<std::size_t>(k)] = checks[static_cast<std::size_t>(k) + 1];
  }
  // An entry after the removed one stays current; removing the current entry moves the current
  // index one place back.
  if (currentIndex >= index) --currentIndex;
  // Frees the last buffer, which is no longer used; the slot stays within the capacity.
  entries[static_cast<std::size_t>(entryCount)].reset();
  checks[static_cast<std::size_t>(entryCount)] = 0;
  if (entryCount == 0) currentIndex = -1;
  return true;
}

bool COptionMenu::removeAllEntries() {
  entries.clear();
  entries.shrink_to_fit();
  checks.clear();
  checks.shrink_to_fit();
  entryCount = 0;
  currentIndex = -1;
  // Releases each submenu once, matching the retain in addSubmenu; the submenus' own entries are
  // left as they are.
  for (int k = 0; k < submenuCount; ++k) submenus[static_cast<std::size_t>(k)]->release();
  submenus.clear();
  submenus.shrink_to_fit();
  submenuCount = 0;
  // Capacities return to 0, so the next add grows from empty.
  entryCapacity = 0;
  submenuCapacity = 0;
  return true;
}

int COptionMenu::findEntry(const char* text) const {
  if (!text) return -1;
  for (int k = 0; k < entryCount; ++k) {
    // Matches against the stored text, so the search text must include any marker and number
    // prefix.
    if (std::strcmp(entryText(k), text) == 0) return k;
  }
  return -1;
}

bool COptionMenu::checkEntry(int index, bool state) {
  if (!inRange(index)) return false;
  checks[static_cast<std::size_t>(index)] = state ? 1 : 0;
  return true;
}

bool COptionMenu::checkEntryAlone(int index) {
  if (!inRange(index)) return false;
  // Clears every slot, including spare capacity beyond entryCount.
  for (auto& check : checks) check = 0;
  checks[static_cast<std::size_t>(index)] = 1;
  return true;
}

bool COptionMenu::isEntryChecked(int index) const {
  return inRange(index) && checks[static_cast<std::size_t>(index)] != 0;
}

COptionMenu* COptionMenu::getSubmenu(int index) const {
  return index >= 0 && index < submenuCount ? submenus[static_cast<std::size_t>(index)] : nullptr;
}

void COptionMenu::setValue(float newValue) {
  // NaN, infinities and values beyond int32 select nothing, like any other
  // index outside the entries.
  const std::optional<std::int32_t> index = truncateToInt32(newValue);
  if (!index || !inRange(*index)) return;
  // value is stored only for an accepted index, so a rejected value leaves both value and the
  // current entry unchanged.
  currentIndex = *index;
  if (style & kMultipleCheck) checks[static_cast<std::size_t>(currentIndex)] ^= 1;
  value = newValue;
  setDirty(true);
}

void COptionMenu::draw(CDrawContext* context) {
  if (!inRange(currentIndex)) {
    // With nothing current, the box is drawn without text.
    drawDisplay(context, nullptr);
    return;
  }
  const char* text = entryText(currentIndex);
  // Skips the number prefix that writeEntry added, or the whole text if it is shorter than the
  // prefix.
  const int skip = prefixNumbers >= 2 && prefixNumbers <= 4 ? prefixNumbers : 0;
  const auto length = static_cast<int>(std::strlen(text));
  drawDisplay(context, text + (skip < length ? skip : length));
}

void COptionMenu::onMouseDown(CDrawContext* context, CPoint, int buttons) {
  if (!isMouseEnabled() || !parentFrame || !context) return;
  // kButtonsQuery asks for the buttons held right now.
  lastButtons = buttons == kButtonsQuery ? CDrawContext::queryButtons() : buttons;
  // A modifier click that the listener handles does not open the popup.
  if (listener && hasModifier(lastButtons) && listener->onModifierClick(context, this, lastButtons) != 0) return;
  if (!(lastButtons & (kButtonLeft | kButtonRight | 64))) return;
  // Pairs with the endEdit at the end of onFocusGained, which runs the modal popup and returns
  // once it closes.
  beginEdit();
  onFocusGained(context);
}

void COptionMenu::onFocusLost(CDrawContext*) { nativeMenu = nullptr; }

void COptionMenu::onFocusGained(CDrawContext* context) {
  if (!parentFrame) return;
  CPoint origin;
  if (context) {
    origin = context->windowOrigin;
  } else if (platform::NativeWindow* window = parentFrame->getNativeWindow()) {
    int x = 0;
    int y = 0;
    if (window->screenOrigin(x, y)) origin = CPoint(x, y);
  }
  // Each ancestor that reports itself a view container adds its top-left corner to the origin.
  for (CView* ancestor = parentView; ancestor; ancestor = ancestor->getParentView()) {
    if (ancestor->notify(this, kMsgCheckIfViewContainer) == 1) {
      CRect outer;
      ancestor->getBounds(outer);
      origin.offset(outer.left, outer.top);
    }
  }
  int idBase = 0;
  // Ids start at 0 for this menu and continue through its submenus.
  std::unique_ptr<platform::PopupMenu> popup = buildNativeMenu(idBase);

  platform::PopupRequest request;
  request.ownerWindow = parentFrame->getWindowId();
  request.x = bounds.left + origin.h;
  // The popup opens at the box's left edge, below the box or, with kPopupAtTop, at its top.
  request.y = ((style & kPopupAtTop) ? bounds.top : bounds.bottom) + origin.v;
  request.trackRightButton = (lastButtons & kButtonRight) != 0;
  const FontInfo& font = fontInfo(kFontNormal);
  request.face = font.face;
  request.pixelSize = font.defaultSize;
  // Having no popup is handled like a cancelled one (-1).
  const int result = popup ? nativeWidgets().runPopupMenu(*popup, request) : -1;
  // Clears every nativeMenu pointer in the tree before the popup, which owns the submenu popups,
  // is freed.
  destroyNativeMenus();
  popup.reset();

  if (result != -1) {
    CDrawContext* reportContext = context;
    // Without a context, one is created for the listener and released afterwards.
    if (!reportContext) reportContext = parentFrame->createDrawContext();
    int index = 0;
    int base = 0;
    // The item may belong to a submenu, which then takes the value and is passed to this menu's
    // listener. Example: a 3-entry menu whose entry 1 is a 2-entry submenu uses ids 0–2 itself and
    // 3–4 for the submenu, so id 4 sets the submenu to 1.
    if (COptionMenu* owner = menuForItem(result, index, base)) {
      owner->setValue(static_cast<float>(index));
      if (listener) listener->valueChanged(reportContext, owner);
    }
    if (reportContext && reportContext != context) reportContext->release();
  }
  // Clears the focus view, then closes the edit.
  if (parentFrame) parentFrame->setFocusView(nullptr);
  endEdit();
}

std::unique_ptr<platform::PopupMenu> COptionMenu::buildNativeMenu(int& idBase) {
  if (visiting) return nullptr;  // a menu inside itself gets no item there
  auto menu = std::make_unique<platform::PopupMenu>();
  visiting = true;
  const int base = idBase;
  // This menu takes ids base to base+entryCount-1, one per entry including separators; submenus
  // built below continue from there, in the same order menuForItem walks.
  idBase = base + entryCount;
  int nextSubmenu = 0;
  for (int i = 0; i < entryCount; ++i) {
    const char* text = entryText(i);
    const int id = base + i;
    // Counts the items added so far, separators included but dropped submenus not; the column
    // breaks are based on this count.
    const auto appended = static_cast<int>(menu->items.size());
    platform::PopupItem item;
    if (isSeparator(text)) {
      item.kind = platform::PopupItem::Kind::separator;
      menu->items.push_back(std::move(item));
      continue;
    }
    // With itemsPerColumn 10, new columns start at the 11th, 21st and later items; menus of 160 or
    // more entries never break.
    item.columnBreak =
        entryCount < kSingleColumnEntries && itemsPerColumn > 0 && appended > 0 && appended % itemsPerColumn == 0;
    item.id = id;
    if (hasMarker(text, 'M')) {
      COptionMenu* submenu = getSubmenu(nextSubmenu++);
      // A missing or unbuildable submenu drops its entry from the popup, while nextSubmenu still
      // advances so later "-M" entries keep their pairing.
      if (!submenu) continue;
      auto child = submenu->buildNativeMenu(idBase);
      if (!child) continue;
      item.kind = platform::PopupItem::Kind::submenu;
      // Skips the two-byte marker; the number prefix stays in the shown text.
      item.text = text + 2;
      item.submenu = std::move(child);
    } else if (hasMarker(text, 'G')) {
      item.kind = platform::PopupItem::Kind::greyed;
      item.text = text + 2;
    } else if (hasMarker(text, 'T')) {
      item.kind = platform::PopupItem::Kind::title;
      item.text = text + 2;
    } else {
      item.kind = platform::PopupItem::Kind::plain;
      item.text = text;
      // kMultipleCheck shows each entry's own flag and takes precedence over kCheckCurrent, which
      // marks only the current entry.
      if (style & kMultipleCheck) {
        item.checked = checks[static_cast<std::size_t>(i)] != 0;
      } else if (style & kCheckCurrent) {
        item.checked = i == currentIndex;
      }
    }
    menu->items.push_back(std::move(item));
  }
  visiting = false;
  // Each menu in the tree points at its own popup; a submenu's popup is owned by its parent's
  // item.
  nativeMenu = menu.get();
  return menu;
}

void COptionMenu::destroyNativeMenus() {
  // A menu already being visited is not walked again.
  if (visiting) return;
  visiting = true;
  for (int k = 0; k < submenuCount; ++k) submenus[static_cast<std::size_t>(k)]->destroyNativeMenus();
  visiting = false;
  nativeMenu = nullptr;
}

COptionMenu* COptionMenu::menuForItem(int id, int& index, int& idBase) {
  // Returns nothing without advancing idBase, just as buildNativeMenu does for the same menu.
  if (visiting) return nullptr;
  const int base = idBase;
  idBase = base + entryCount;
  // Ids below this menu's end belong to it. Submenus are searched in slot order, each advancing
  // idBase past its own range.
  if (id < idBase) {
    index = id - base;
    return this;
  }
  visiting = true;
  COptionMenu* found = nullptr;
  for (int k = 0; k < submenuCount && !found; ++k) {
    found = submenus[static_cast<std::size_t>(k)]->menuForItem(id, index, idBase);
  }
  visiting = false;
  return found;
}

}  // namespace toolkit
