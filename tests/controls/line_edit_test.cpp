// SPDX-License-Identifier: GPL-3.0-or-later
// The edit field's rules without a window: select-all on open, typing over
// the selection, caret moves, shift-selection, deleting, the byte limit in
// whole characters; and the popup's column layout.
#include <gtest/gtest.h>

#include <string>

#include "platform/line_edit.h"
#include "platform/popup_menu_layout.h"

using platform::LineEdit;

namespace {

// Tests drive platform::LineEdit directly: a text and a byte limit go in, methods stand in for
// keys (left and right take shift and word flags, home and end take shift), and text(), caret() in
// bytes, selectedText() and committed() are read back. insert answers whether anything went in;
// the limit counts UTF-8 bytes, but only whole characters are inserted. The popup tests lay out a
// PopupMenu with layoutMenu and a text width callback, then check item boxes, columns and hit
// testing in MenuLayout.
TEST(LineEdit, OpensWithEverythingSelectedAndTypingReplacesIt) {
  LineEdit edit("pd-link", 255);
  EXPECT_EQ(edit.selectedText(), "pd-link");
  EXPECT_TRUE(edit.insert("a"));
  EXPECT_EQ(edit.text(), "a");
  EXPECT_TRUE(edit.insert("bc"));
  EXPECT_EQ(edit.text(), "abc");
  EXPECT_EQ(edit.caret(), 3u);
}

// keys applies the presses; the expected caret is a byte offset.
struct KeyCase {
  const char* name;
  void (*keys)(LineEdit&);
  const char* text;
  std::size_t caret;
  const char* selected;
};

class LineEditKeys : public ::testing::TestWithParam<KeyCase> {};

// Each case starts from "hello world" with everything selected.
TEST_P(LineEditKeys, GiveTheExpectedTextCaretAndSelection) {
  LineEdit edit("hello world", 255);
  GetParam().keys(edit);
  EXPECT_EQ(edit.text(), GetParam().text);
  EXPECT_EQ(edit.caret(), GetParam().caret);
  EXPECT_EQ(edit.selectedText(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditKeys,
    ::testing::Values(
        KeyCase{"LeftCollapsesToTheStart", [](LineEdit& e) { e.left(false, false); }, "hello world", 0, ""},
        KeyCase{"RightCollapsesToTheEnd", [](LineEdit& e) { e.right(false, false); }, "hello world", 11, ""},
        KeyCase{"HomeThenShiftRight",
                [](LineEdit& e) {
                  // Home collapses the selection to the start; the two shift-rights then select
                  // "he", leaving the caret at 2.
                  e.home(false);
                  e.right(true, false);
                  e.right(true, false);
                },
                "hello world", 2, "he"},
        KeyCase{"ShiftHomeFromTheMiddle",
                [](LineEdit& e) {
                  // Caret at 5, just before the space; shift-home selects back to 0.
                  e.placeCaret(5, false);
                  e.home(true);
                },
                "hello world", 0, "hello"},
        KeyCase{"BackspaceAtTheEnd",
                [](LineEdit& e) {
                  e.end(false);
                  e.backspace();
                },
                "hello worl", 10, ""},
        KeyCase{"DeleteAtTheStart",
                [](LineEdit& e) {
                  e.home(false);
                  e.deleteForward();
                },
                "ello world", 0, ""},
        KeyCase{"BackspaceDeletesTheSelection", [](LineEdit& e) { e.backspace(); }, "", 0, ""},
        KeyCase{"BackspaceAtTheStartDoesNothing",
                [](LineEdit& e) {
                  e.home(false);
                  e.backspace();
                },
                "hello world", 0, ""},
        KeyCase{"WordLeftFromTheEnd",
                [](LineEdit& e) {
                  // Word-left from 11 stops at 6, the start of "world".
                  e.end(false);
                  e.left(false, true);
                },
                "hello world", 6, ""},
        KeyCase{"WordRightFromTheStart",
                [](LineEdit& e) {
                  e.home(false);
                  // Word-right from 0 stops at 6, past the space.
                  e.right(false, true);
                },
                "hello world", 6, ""},
        KeyCase{"SelectAllAfterMoving",
                [](LineEdit& e) {
                  e.home(false);
                  // selectAll leaves the caret at the end, 11.
                  e.selectAll();
                },
                "hello world", 11, "hello world"},
        KeyCase{"TypeInTheMiddle",
                [](LineEdit& e) {
                  e.placeCaret(5, false);
                  // The comma goes in at 5 and the caret follows it to 6.
                  e.insert(",");
                },
                "hello, world", 6, ""},
        KeyCase{"DoubleClickWord", [](LineEdit& e) { e.selectWordAt(8); }, "hello world", 11, "world"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LineEdit, MovesAndDeletesWholeUtf8Characters) {
  LineEdit edit("a\xC3\xA9z", 255);  // a, e acute, z
  edit.end(false);
  // From the end at 4, left passes only z and stops at 3.
  edit.left(false, false);
  EXPECT_EQ(edit.caret(), 3u);
  // This left skips both bytes of e acute, from 3 to 1.
  edit.left(false, false);
  EXPECT_EQ(edit.caret(), 1u);
  // deleteForward removes the whole two-byte character.
  edit.deleteForward();
  EXPECT_EQ(edit.text(), "az");
  edit.placeCaret(1, false);
  EXPECT_TRUE(edit.insert("\xE2\x82\xAC"));  // euro sign
  EXPECT_EQ(edit.text(),
            "a\xE2\x82\xAC"
            "z");
  // The euro sign fills bytes 1 to 3, so offset 2 falls inside it.
  edit.placeCaret(2, false);  // inside the euro sign: snapped to its start
  EXPECT_EQ(edit.caret(), 1u);
}

TEST(LineEdit, RefusesTheByteAfterTheLimit) {
  LineEdit edit("", 255);
  // 255 single-byte inserts fill the limit exactly.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(edit.insert("x"));
  EXPECT_FALSE(edit.insert("y"));
  EXPECT_EQ(edit.text().size(), 255u);
  edit.backspace();
  // The backspace freed one byte, which is too little for a two-byte character.
  EXPECT_FALSE(edit.insert("\xC3\xA9"));  // one byte free, the character needs two
  EXPECT_TRUE(edit.insert("z"));
  EXPECT_EQ(edit.text().back(), 'z');
  edit.selectAll();
  EXPECT_TRUE(edit.insert("short"));  // replacing the selection frees room
  EXPECT_EQ(edit.text(), "short");
}

// 250 bytes leave 5 free: two e acutes take 4, the third would need 6, so 254 bytes remain and
// insert still answers true.
TEST(LineEdit, PasteKeepsTheWholeCharactersThatFit) {
  LineEdit edit(std::string(250, 'a'), 255);
  edit.end(false);
  EXPECT_TRUE(edit.insert("\xC3\xA9\xC3\xA9\xC3\xA9"));  // six bytes, four fit
  EXPECT_EQ(edit.text().size(), 254u);
}

TEST(LineEdit, DropsControlCharactersAndInvalidText) {
  LineEdit edit("", 255);
  // Escape and tab alone leave nothing to insert, so both answer false; within a longer text the
  // tab is dropped and the rest goes in.
  EXPECT_FALSE(edit.insert("\x1b"));  // Escape inserts nothing
  EXPECT_FALSE(edit.insert("\t"));
  EXPECT_TRUE(edit.insert("a\tb"));
  EXPECT_EQ(edit.text(), "ab");
  // A lone lead byte is no whole character, so it is refused and the text is unchanged.
  EXPECT_FALSE(edit.insert("\xC3"));  // half a character
  EXPECT_EQ(edit.text(), "ab");
}

TEST(LineEdit, InitialTextIsCutToTheLimit) {
  LineEdit edit(std::string(300, 'q'), 255);
  EXPECT_EQ(edit.text().size(), 255u);
  // The byte 0xE9 does not start valid UTF-8, so it is read as Latin-1 and stored as the two-byte
  // C3 A9.
  LineEdit latin("caf\xE9", 255);  // Latin-1 text becomes UTF-8
  EXPECT_EQ(latin.text(), "caf\xC3\xA9");
}

// A text that is not UTF-8 is shown as Latin-1 but handed back as the
// bytes it came as until it is changed; moving around changes nothing.
struct CommitCase {
  const char* name;
  void (*keys)(LineEdit&);
  const char* committed;
};

class LineEditCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(LineEditCommit, HandsBackTheOpeningBytesUntilTheTextChanges) {
  // The field shows "caf\xC3\xA9-1" but opened from the Latin-1 bytes.
  LineEdit edit("caf\xE9-1", 255);
  GetParam().keys(edit);
  EXPECT_EQ(edit.committed(), GetParam().committed);
}

// Moving, selecting, backspace at the start, delete at the end and a refused insert change no
// text, so the opening bytes come back. Once the text changes, committed gives the UTF-8 text,
// even when typing restores what was shown.
INSTANTIATE_TEST_SUITE_P(
    Latin1, LineEditCommit,
    ::testing::Values(CommitCase{"Untouched", [](LineEdit&) {}, "caf\xE9-1"},
                      CommitCase{"Moves",
                                 [](LineEdit& e) {
                                   e.home(false);
                                   e.right(true, true);
                                   e.end(false);
                                   e.selectWordAt(1);
                                   e.selectAll();
                                 },
                                 "caf\xE9-1"},
                      CommitCase{"NothingToErase",
                                 [](LineEdit& e) {
                                   e.home(false);
                                   e.backspace();
                                   e.end(false);
                                   e.deleteForward();
                                 },
                                 "caf\xE9-1"},
                      CommitCase{"RefusedInsert", [](LineEdit& e) { e.insert("\x01"); }, "caf\xE9-1"},
                      CommitCase{"Typed", [](LineEdit& e) { e.insert("x"); }, "x"},
                      CommitCase{"OneDeleted",
                                 [](LineEdit& e) {
                                   e.end(false);
                                   e.backspace();
                                 },
                                 "caf\xC3\xA9-"},
                      CommitCase{"TypedBackToTheShownText",
                                 [](LineEdit& e) {
                                   e.end(false);
                                   e.backspace();
                                   e.insert("1");
                                 },
                                 "caf\xC3\xA9-1"}),
    [](const ::testing::TestParamInfo<CommitCase>& param) { return std::string(param.param.name); });

// A break on every perColumn-th item after the first; a perColumn of 0 sets no breaks. With 25 and
// 10 the breaks fall on items 10 and 20.
platform::PopupMenu plainMenu(int entries, int perColumn) {
  platform::PopupMenu menu;
  for (int i = 0; i < entries; ++i) {
    platform::PopupItem item;
    item.text = "item";
    item.id = i;
    item.columnBreak = perColumn > 0 && i > 0 && i % perColumn == 0;
    menu.items.push_back(std::move(item));
  }
  return menu;
}

// Columns hold items 0..9, 10..19 and 20..24, each column starts at the same top, and item 24 sits
// on the row of item 4. The height is set by the full first column's last box plus the border.
TEST(PopupLayout, ColumnBreaksMakeColumns) {
  const platform::PopupMenu menu = plainMenu(25, 10);
  const platform::MenuLayout layout = platform::layoutMenu(menu, 12, [](const std::string&) { return 30; });
  ASSERT_EQ(layout.columnLefts.size(), 3u);
  EXPECT_EQ(layout.boxes[0].left, layout.boxes[9].left);
  EXPECT_LT(layout.boxes[9].left, layout.boxes[10].left);
  EXPECT_EQ(layout.boxes[10].top, layout.boxes[0].top);
  EXPECT_EQ(layout.boxes[20].top, layout.boxes[0].top);
  EXPECT_EQ(layout.boxes[24].top, layout.boxes[4].top);
  EXPECT_EQ(layout.height, layout.boxes[9].bottom + platform::kMenuBorder);
  EXPECT_EQ(layout.itemAt(layout.boxes[13].left + 1, layout.boxes[13].top + 1), 13);
  // A point left of the menu hits no item.
  EXPECT_EQ(layout.itemAt(-1, 5), -1);
}

TEST(PopupLayout, SeparatorsAreNeverHit) {
  platform::PopupMenu menu = plainMenu(3, 0);
  menu.items[1].kind = platform::PopupItem::Kind::separator;
  const platform::MenuLayout layout =
      platform::layoutMenu(menu, 12, [](const std::string& t) { return static_cast<int>(t.size()) * 6; });
  ASSERT_EQ(layout.columnLefts.size(), 1u);
  // The separator gets a shorter box than an item, and a point inside it still hits nothing.
  EXPECT_LT(layout.boxes[1].height(), layout.boxes[0].height());
  EXPECT_EQ(layout.itemAt(layout.boxes[1].left + 3, layout.boxes[1].top + 2), -1);
  EXPECT_EQ(layout.itemAt(layout.boxes[2].left + 3, layout.boxes[2].top + 2), 2);
  // The callback gives "item" 4 times 6, that is 24 pixels, and the width must also hold the check
  // and arrow columns.
  EXPECT_GE(layout.width, 24 + platform::kMenuCheckWidth + platform::kMenuArrowWidth);
}

}  // namespace
