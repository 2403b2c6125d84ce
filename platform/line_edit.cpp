// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line_edit.h"

#include <utility>

namespace platform {
namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, while ASCII and lead bytes do not, so
// skipping these bytes moves from one character boundary to the next.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Tests one byte at a time. Every byte of a multibyte character is 0x80 or above, so a whole
// non-ASCII character counts as word bytes, and word moves only need to look at the byte before or
// at an offset.
bool isWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Letters, digits, underscore and every non-ASCII character form words.
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

}  // namespace

// Steps back one whole character. An offset past the end is first clamped to the size, then the
// scan moves left over continuation bytes to the lead byte. For "aé" (61 C3 A9), starting from 3
// it returns 1.
std::size_t utf8Previous(const std::string& text, std::size_t at) {
  if (at > text.size()) at = text.size();
  if (at == 0) return 0;
  --at;
  while (at > 0 && isContinuation(text[at])) --at;
  return at;
}

// At or past the end it returns the size, so repeated calls stop there. Otherwise it passes the
// lead byte and any continuation bytes after it. For "éb", starting from 0 it returns 2.
std::size_t utf8Next(const std::string& text, std::size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && isContinuation(text[at])) ++at;
  return at;
}

// Backs limit off continuation bytes until it sits on a lead byte or ASCII, so cutting to the
// result never splits a character. For "aé" with limit 2, byte 2 is a continuation byte, so the
// result is 1.
std::size_t utf8Floor(const std::string& text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && isContinuation(text[limit])) --limit;
  return limit;
}

bool utf8Valid(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // The lead byte's high bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx
    // is 3 and 11110xxx is 4. Any other byte, including a stray continuation byte, gives 0, and
    // the text is rejected.
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Encodes by range in 1 to 4 bytes. Surrogates and values from 0x110000 up give an empty string,
// which callers read as a refusal. For 0xE9 the bytes are 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string codepointToUtf8(unsigned long codepoint) {
  std::string out;
  if (codepoint < 0x80) {
    out.push_back(static_cast<char>(codepoint));
  } else if (codepoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codepoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
  } else if (codepoint < 0x10000) {
    if (codepoint >= 0xD800 && codepoint <= 0xDFFF) return {};
    out.push_back(static_cast<char>(0xE0 | (codepoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
  } else if (codepoint < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (codepoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
  }
  return out;
}

// Each byte is taken as the code point of the same value, so bytes 0x80 to 0xFF become two-byte
// sequences and the result can be up to twice as long as the input.
std::string latin1ToUtf8(const std::string& text) {
  std::string out;
  for (char c : text) out += codepointToUtf8(static_cast<unsigned char>(c));
  return out;
}

// original_ keeps the raw bytes, cut to maxBytes, before any conversion. text_ is cut again after
// the Latin-1 conversion, because that conversion can make it longer than the limit.
LineEdit::LineEdit(std::string initial, std::size_t maxBytes)
    : text_(std::move(initial)), original_(text_.substr(0, maxBytes)), maxBytes_(maxBytes) {
  // Shown as Latin-1 when it is not UTF-8 (a text from another system);
  // committed as it came until the person edits it.
  if (!utf8Valid(text_)) text_ = latin1ToUtf8(text_);
  text_.resize(utf8Floor(text_, maxBytes_));
  // Anchor 0 and caret at the end mean the first typed character replaces the whole initial text.
  selectAll();
}

std::string LineEdit::selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }

bool LineEdit::insert(const std::string& typed) {
  if (!utf8Valid(typed)) return false;
  std::string clean;
  for (char c : typed) {
    // Drops C0 control bytes and 0x7F one by one. Multibyte sequences pass whole, because all of
    // their bytes are 0x80 or above.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
  }
  // Room is the limit minus the bytes that stay, since the selection is about to be replaced. The
  // guard gives 0 instead of wrapping around. Example: limit 10, 9 bytes of text and no selection
  // leave room 1, so "é" (2 bytes) floors to 0 and is refused.
  const std::size_t kept = text_.size() - (selectionEnd() - selectionStart());
  const std::size_t room = maxBytes_ > kept ? maxBytes_ - kept : 0;
  clean.resize(utf8Floor(clean, room));
  if (clean.empty()) return false;
  const std::size_t start = selectionStart();
  text_.replace(start, selectionEnd() - start, clean);
  caret_ = anchor_ = start + clean.size();
  edited_ = true;
  return true;
}

void LineEdit::eraseSelection() {
  const std::size_t start = selectionStart();
  // edited_ is set only when bytes really go; an empty range erases nothing.
  if (start != selectionEnd()) edited_ = true;
  text_.erase(start, selectionEnd() - start);
  caret_ = anchor_ = start;
}

void LineEdit::backspace() {
  // With no selection, the anchor is moved one character to make a selection that eraseSelection
  // removes. At the start of the text utf8Previous returns 0, so the range is empty and nothing
  // changes.
  if (!hasSelection()) anchor_ = utf8Previous(text_, caret_);
  eraseSelection();
}

void LineEdit::deleteForward() {
  if (!hasSelection()) anchor_ = utf8Next(text_, caret_);
  eraseSelection();
}

void LineEdit::left(bool extend, bool byWord) {
  std::size_t to = caret_;
  // A plain arrow press with a selection collapses it to its left edge instead of moving. A word
  // move skips non-word bytes and then the word itself, so it lands on the word's first byte; in
  // "foo bar" it goes from 7 to 4.
  if (hasSelection() && !extend && !byWord) {
    to = selectionStart();
  } else if (byWord) {
    while (to > 0 && !isWordByte(text_[to - 1])) to = utf8Previous(text_, to);
    while (to > 0 && isWordByte(text_[to - 1])) to = utf8Previous(text_, to);
  } else {
    to = utf8Previous(text_, to);
  }
  placeCaret(to, extend);
}

void LineEdit::right(bool extend, bool byWord) {
  std::size_t to = caret_;
  // A word move skips the rest of the current word and then the gap after it, so it lands on the
  // next word's start; in "foo bar" it goes from 0 to 4.
  if (hasSelection() && !extend && !byWord) {
    to = selectionEnd();
  } else if (byWord) {
    while (to < text_.size() && isWordByte(text_[to])) to = utf8Next(text_, to);
    while (to < text_.size() && !isWordByte(text_[to])) to = utf8Next(text_, to);
  } else {
    to = utf8Next(text_, to);
  }
  placeCaret(to, extend);
}

void LineEdit::home(bool extend) { placeCaret(0, extend); }

void LineEdit::end(bool extend) { placeCaret(text_.size(), extend); }

void LineEdit::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void LineEdit::placeCaret(std::size_t index, bool extend) {
  caret_ = utf8Floor(text_, index);
  if (!extend) anchor_ = caret_;
}

void LineEdit::selectWordAt(std::size_t index) {
  index = utf8Floor(text_, index);
  std::size_t start = index;
  std::size_t stop = index;
  // The kind of byte at index (non-word at the end) decides what both scans extend over, so a
  // click in a run of spaces selects that run. In "ab cd", index 1 gives 0 to 2.
  const bool word = index < text_.size() && isWordByte(text_[index]);
  while (start > 0 && isWordByte(text_[start - 1]) == word) start = utf8Previous(text_, start);
  while (stop < text_.size() && isWordByte(text_[stop]) == word) stop = utf8Next(text_, stop);
  anchor_ = start;
  caret_ = stop;
}

HostKeyOutcome applyHostKey(LineEdit& edit, const HostKey& key) {
  switch (key.key) {
    case FieldKey::character: {
      // A printable character the field would take from the keyboard; one
      // over the byte limit is still the field's key, refused like a typed one.
      if (key.control || key.character < 0x20 || (key.character >= 0x7F && key.character < 0xA0)) {
        return HostKeyOutcome::ignored;
      }
      const std::string typed = codepointToUtf8(key.character);
      if (typed.empty()) return HostKeyOutcome::ignored;
      edit.insert(typed);
      return HostKeyOutcome::taken;
    }
    case FieldKey::backspace: edit.backspace(); return HostKeyOutcome::taken;
    case FieldKey::deleteForward: edit.deleteForward(); return HostKeyOutcome::taken;
    case FieldKey::left: edit.left(key.shift, key.control); return HostKeyOutcome::taken;
    case FieldKey::right: edit.right(key.shift, key.control); return HostKeyOutcome::taken;
    case FieldKey::home: edit.home(key.shift); return HostKeyOutcome::taken;
    case FieldKey::end: edit.end(key.shift); return HostKeyOutcome::taken;
    case FieldKey::enter: return HostKeyOutcome::ends;
    case FieldKey::escape: return HostKeyOutcome::taken;  // no cancel key: taken, changes nothing
  }
  // Reached only for a key value outside the listed enumerators.
  return HostKeyOutcome::ignored;
}

}  // namespace platform
