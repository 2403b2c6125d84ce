// SPDX-License-Identifier: GPL-3.0-or-later
// The option menu: its entry model (add, insert, remove, prefixes, current
// entry, checks), the popup it builds (ids, columns, check marks,
// submenus), what a choice reports, and values that are not indices.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/controls/control_fixture.h"
#include "tests/controls/fake_widgets.h"
#include "toolkit/button_state.h"
#include "toolkit/controls/coption_menu.h"

using namespace toolkit;
using controls_test::ControlFixture;
using controls_test::FakeWidgets;
using Kind = platform::PopupItem::Kind;

namespace {

// Owns one reference to an option menu with no listener and tag 3, released when the helper goes
// out of scope; operator-> lets the tests call the menu directly, and the two readers turn its
// C-string getters into std::string for comparison.
struct Menu {
  COptionMenu* menu = new COptionMenu(CRect(18, 101, 52, 117), nullptr, 3);
  ~Menu() { menu->release(); }
  COptionMenu* operator->() const { return menu; }
  std::string entry(int index) const {
    // Zero-filled so that a failed getEntry, which the EXPECT reports as a test failure, still
    // yields an empty string rather than stale bytes.
    char buffer[256] = {};
    EXPECT_TRUE(menu->getEntry(index, buffer));
    return buffer;
  }
  std::string current() const {
    char buffer[256] = {};
    menu->getCurrent(buffer);
    return buffer;
  }
};

TEST(OptionMenuModel, EntriesAddedAtTheEndMakeTheFirstCurrent) {
  Menu m;
  // An empty menu has no current entry, so getCurrent gives -1; the first addEntry makes index 0
  // current and later appends leave it there.
  EXPECT_EQ(m->getCurrent(), -1);
  for (const char* text : {"256", "512", "1024", "2048", "4096", "8192"}) ASSERT_TRUE(m->addEntry(text));
  EXPECT_EQ(m->getEntryCount(), 6);
  EXPECT_EQ(m->getCurrent(), 0);
  EXPECT_EQ(m.current(), "256");
  EXPECT_EQ(m->findEntry("2048"), 3);
  // findEntry matches whole texts only: "204" is a prefix of "2048" at index 3 yet finds nothing,
  // and a null text also gives -1.
  EXPECT_EQ(m->findEntry("204"), -1);
  EXPECT_EQ(m->findEntry(nullptr), -1);
}

TEST(OptionMenuModel, InsertingBeforeTheCurrentEntryKeepsItCurrent) {
  Menu m;
  m->addEntry("a");
  m->addEntry("b");
  m->setCurrent(1);
  // Inserting "z" at index 0 shifts "a" and "b" up by one, and the current index follows its entry
  // from 1 to 2, so the current text stays "b".
  ASSERT_TRUE(m->addEntry("z", 0));
  EXPECT_EQ(m.entry(0), "z");
  EXPECT_EQ(m.entry(1), "a");
  EXPECT_EQ(m.entry(2), "b");
  EXPECT_EQ(m->getCurrent(), 2);
  EXPECT_EQ(m.current(), "b");
  ASSERT_TRUE(m->addEntry("end", 99));  // beyond the end: appended
  EXPECT_EQ(m.entry(3), "end");
}

TEST(OptionMenuModel, RemovingTheCurrentEntryMakesTheOneBeforeCurrent) {
  Menu m;
  for (const char* text : {"a", "b", "c"}) m->addEntry(text);
  // The check is set on "c" at index 2 before anything moves, so the later read at index 1 shows
  // that checks travel with their entry.
  m->checkEntry(2, true);
  m->setCurrent(1);
  ASSERT_TRUE(m->removeEntry(1));
  EXPECT_EQ(m->getEntryCount(), 2);
  EXPECT_EQ(m.entry(1), "c");
  EXPECT_TRUE(m->isEntryChecked(1));  // the check moved with its entry
  EXPECT_EQ(m->getCurrent(), 0);
  // After the removal the count is 2, so index 2 is one past the end and is refused like -1;
  // emptying the menu then returns the current index to -1.
  EXPECT_FALSE(m->removeEntry(2));
  EXPECT_FALSE(m->removeEntry(-1));
  m->removeEntry(0);
  m->removeEntry(0);
  EXPECT_EQ(m->getCurrent(), -1);
  EXPECT_EQ(m->getEntryCount(), 0);
}

// One prefix setting: digits goes to setPrefixNumbers, and the three strings are the stored texts
// expected for entry 0, entry 9 and the submenu entry added as the eleventh.
struct PrefixCase {
  int digits;
  const char* first;
  const char* tenth;
  const char* submenu;
};

class OptionMenuPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(OptionMenuPrefix, EntriesCarryTheirNumberAndTheDisplaySkipsIt) {
  Menu m;
  m->setPrefixNumbers(GetParam().digits);
  for (int i = 0; i < 10; ++i) m->addEntry(i == 0 ? "a" : "x");
  // The submenu starts with the test's reference and addSubmenu takes its own, so the release
  // below leaves the menu as the sole owner.
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 0);
  m->addSubmenu(sub, "more");
  sub->release();
  EXPECT_EQ(m.entry(0), GetParam().first);
  EXPECT_EQ(m.entry(9), GetParam().tenth);
  EXPECT_EQ(m.entry(10), GetParam().submenu);
}

// From the cases, 0 and 5 add no prefix, while 2, 3 and 4 pad the number with zeros to one, two
// and three digits, so entry 0 reads "1 a", "01 a" or "001 a"; a wider number such as 10 is not
// cut, and on a submenu entry the number goes after the "-M" marker, as in "-M11 more".
INSTANTIATE_TEST_SUITE_P(Digits, OptionMenuPrefix,
                         ::testing::Values(PrefixCase{0, "a", "x", "-Mmore"}, PrefixCase{2, "1 a", "10 x", "-M11 more"},
                                           PrefixCase{3, "01 a", "10 x", "-M11 more"},
                                           PrefixCase{4, "001 a", "010 x", "-M011 more"},
                                           PrefixCase{5, "a", "x", "-Mmore"}));

// Only "plain" and "last", at raw indices 1 and 3, are counted entries; the title and the
// separator are not. The second argument of setCurrent and getCurrent picks raw indices when true
// and counted ones when false, so counted index 1 is raw index 3.
TEST(OptionMenuModel, SetCurrentByRawAndCountedIndex) {
  Menu m;
  for (const char* text : {"-Ttitle", "plain", "-", "last"}) m->addEntry(text);
  EXPECT_TRUE(m->setCurrent(1, false));
  EXPECT_EQ(m->getCurrent(nullptr, true), 3);
  EXPECT_EQ(m->getCurrent(nullptr, false), 1);
  // Raw index 2 is the separator, which is refused and leaves raw 3 current.
  EXPECT_FALSE(m->setCurrent(2, true));  // a separator
  EXPECT_EQ(m->getCurrent(), 3);
  // A title is accepted by raw index, and reading it back as a counted index gives 0.
  EXPECT_TRUE(m->setCurrent(0, true));  // a title may be current by raw index
  EXPECT_EQ(m->getCurrent(nullptr, false), 0);
  // Counted index 3 is beyond the two counted entries, and the last one, raw 3, is taken instead
  // of failing; raw 4 and -1 do fail.
  EXPECT_TRUE(m->setCurrent(3, false));  // beyond the counted entries: the last
  EXPECT_EQ(m->getCurrent(), 3);
  EXPECT_FALSE(m->setCurrent(4, true));
  EXPECT_FALSE(m->setCurrent(-1, false));
}

TEST(OptionMenuModel, ChecksAndTheirRanges) {
  Menu m;
  for (const char* text : {"a", "b", "c"}) m->addEntry(text);
  EXPECT_TRUE(m->checkEntry(0, true));
  EXPECT_TRUE(m->checkEntry(2, true));
  // checkEntryAlone checks index 1 and clears the checks set on 0 and 2.
  EXPECT_TRUE(m->checkEntryAlone(1));
  EXPECT_FALSE(m->isEntryChecked(0));
  EXPECT_TRUE(m->isEntryChecked(1));
  EXPECT_FALSE(m->isEntryChecked(2));
  // Out-of-range indices such as 3, -1 and 7 are refused by all three calls, and isEntryChecked
  // answers false for them.
  EXPECT_FALSE(m->checkEntry(3, true));
  EXPECT_FALSE(m->checkEntryAlone(-1));
  EXPECT_FALSE(m->isEntryChecked(7));
  // With kMultipleCheck, making an entry current toggles its check, so two calls with the same
  // index leave it unchecked again.
  m->setStyle(kMultipleCheck);
  m->setCurrent(2);
  EXPECT_TRUE(m->isEntryChecked(2));
  m->setCurrent(2);
  EXPECT_FALSE(m->isEntryChecked(2));
}

TEST(OptionMenuModel, EntryTextsAreCutTo255Bytes) {
  Menu m;
  const std::string longText(300, 'q');
  m->addEntry(longText.c_str());
  // Stored texts keep at most 255 bytes, so 300 bytes come back as 255.
  EXPECT_EQ(m.entry(0).size(), 255u);
  m->setPrefixNumbers(4);
  m->addEntry(longText.c_str());
  // The prefix is part of the stored text and counts toward the limit: "002 " plus 251 of the 300
  // characters gives 255.
  EXPECT_EQ(m.entry(1).size(), 255u);
  EXPECT_EQ(m.entry(1).substr(0, 4), "002 ");
  EXPECT_TRUE(m->setEntry(0, "short"));
  EXPECT_EQ(m.entry(0), "short");
  // setEntry only replaces existing entries; index 2 equals the count and is refused.
  EXPECT_FALSE(m->setEntry(2, "x"));
}

TEST(OptionMenuModel, At1024EntriesNothingMoreIsAdded) {
  Menu m;
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(m->addEntry("e"));
  // 1024 entries is the cap; a further entry of either kind is refused and the count stays 1024.
  EXPECT_FALSE(m->addEntry("one too many"));
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 0);
  EXPECT_FALSE(m->addSubmenu(sub, "sub"));
  // The refused submenu keeps only the test's own reference, so the release below frees it.
  EXPECT_EQ(sub->getNbReference(), 1);  // not retained
  sub->release();
  EXPECT_EQ(m->getEntryCount(), 1024);
}

TEST(OptionMenuModel, SubmenusAreRetainedAndReleased) {
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 0);
  {
    Menu m;
    // A null menu or a null text is refused before any reference is taken.
    EXPECT_FALSE(m->addSubmenu(nullptr, "x"));
    EXPECT_FALSE(m->addSubmenu(sub, nullptr));
    EXPECT_TRUE(m->addSubmenu(sub, "sub"));
    EXPECT_EQ(sub->getNbReference(), 2);
    // Removing the entry leaves the submenu in the menu's submenu list and still retained; its
    // reference is dropped only when the menu is released at the end of the block, taking the
    // count from 2 back to 1.
    m->removeEntry(0);  // the submenu itself stays
    EXPECT_EQ(m->getSubmenuCount(), 1);
  }
  EXPECT_EQ(sub->getNbReference(), 1);
  sub->release();
}

struct ValueCase {
  float value;
  int expectedIndex;  // -1: nothing changes
};

class OptionMenuSetValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionMenuSetValue, CutsTheFractionTowardZeroAndIgnoresWhatIsNoIndex) {
  Menu m;
  for (int i = 0; i < 6; ++i) m->addEntry("e");
  // Index 1 is made current first so that a refused value can be told apart from one that moves to
  // 0.
  m->setValue(1.0f);
  m->setValue(GetParam().value);
  if (GetParam().expectedIndex < 0) {
    EXPECT_EQ(m->getCurrent(), 1);
    EXPECT_EQ(m->getValue(), 1.0f);
  } else {
    EXPECT_EQ(m->getCurrent(), GetParam().expectedIndex);
    // An accepted value is stored as given, so 2.9 reads back as 2.9 while the current index is 2.
    EXPECT_EQ(m->getValue(), GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, OptionMenuSetValue,
                         ::testing::Values(ValueCase{2.9f, 2}, ValueCase{-0.5f, 0}, ValueCase{5.0f, 5},
                                           ValueCase{6.0f, -1}, ValueCase{-1.0f, -1},
                                           ValueCase{std::numeric_limits<float>::quiet_NaN(), -1},
                                           ValueCase{std::numeric_limits<float>::infinity(), -1},
                                           ValueCase{-std::numeric_limits<float>::infinity(), -1},
                                           ValueCase{3.0e9f, -1}, ValueCase{-3.0e9f, -1},
                                           ValueCase{std::numeric_limits<float>::max(), -1}));

TEST(OptionMenuModel, SetValueWithMultipleCheckTogglesTheEntry) {
  Menu m;
  m->setStyle(kMultipleCheck);
  for (int i = 0; i < 3; ++i) m->addEntry("e");
  // Under kMultipleCheck setValue toggles the check of the entry it selects, as setCurrent does.
  m->setValue(2.0f);
  EXPECT_TRUE(m->isEntryChecked(2));
  m->setValue(2.0f);
  EXPECT_FALSE(m->isEntryChecked(2));
}

TEST(OptionMenuPopup, ItemsPerColumnStartsNewColumnsBelow160Entries) {
  // Each pair is an entry count and the item positions expected to carry a column break at 10
  // items per column: 25 entries break at 10 and 20, 159 break at every tenth item from 10 to 150,
  // and 160 get no breaks at all.
  for (const auto& [entries, breaks] :
       {std::pair{25, std::vector<int>{10, 20}}, std::pair{160, std::vector<int>{}},
        std::pair{159, std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}}}) {
    Menu m;
    m->setItemsPerColumn(10);
    for (int i = 0; i < entries; ++i) m->addEntry("e");
    int idBase = 0;
    // buildNativeMenu numbers items from idBase and advances it past the ids it used, so starting
    // at 0 the ids equal item positions and idBase ends at the entry count.
    auto popup = m->buildNativeMenu(idBase);
    ASSERT_TRUE(popup);
    EXPECT_EQ(idBase, entries);
    std::vector<int> seen;
    for (std::size_t i = 0; i < popup->items.size(); ++i) {
      EXPECT_EQ(popup->items[i].id, static_cast<int>(i));
      if (popup->items[i].columnBreak) seen.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(seen, breaks) << entries << " entries";
  }
}

TEST(OptionMenuPopup, KindsTextsAndCheckMarks) {
  Menu m;
  m->setStyle(kCheckCurrent);
  // The "-T" and "-G" markers pick the title and greyed kinds and are stripped from the shown
  // text; a lone "-" becomes a separator with empty text.
  for (const char* text : {"-Ttitle", "one", "-", "-Ggrey", "two"}) m->addEntry(text);
  // Under kCheckCurrent only the current entry, index 4, is marked.
  m->setCurrent(4);
  int idBase = 0;
  auto popup = m->buildNativeMenu(idBase);
  ASSERT_EQ(popup->items.size(), 5u);
  const Kind kinds[] = {Kind::title, Kind::plain, Kind::separator, Kind::greyed, Kind::plain};
  const char* texts[] = {"title", "one", "", "grey", "two"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(popup->items[i].kind, kinds[i]) << i;
    EXPECT_EQ(popup->items[i].text, texts[i]) << i;
    EXPECT_EQ(popup->items[i].checked, i == 4) << i;
  }
  // Under kMultipleCheck the marks come from the entry checks instead, so index 4 is unmarked even
  // though it is still current.
  m->setStyle(kMultipleCheck);
  m->checkEntry(1, true);
  m->checkEntry(4, false);
  idBase = 0;
  popup = m->buildNativeMenu(idBase);
  EXPECT_TRUE(popup->items[1].checked);
  EXPECT_FALSE(popup->items[4].checked);
}

// A top menu (3 entries, the middle one a submenu of 2) and a second submenu
// entry at the end, each submenu with its own ids after the top menu's.
struct MenuTree {
  // The top menu ends up with four entries: "a", the submenu "first" with tag 11, "b" and the
  // submenu "second" with tag 12.
  Menu top;
  COptionMenu* first = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 11);
  COptionMenu* second = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 12);
  MenuTree() {
    top->addEntry("a");
    top->addSubmenu(first, "first");
    top->addEntry("b");
    top->addSubmenu(second, "second");
    first->addEntry("f0");
    first->addEntry("f1");
    second->addEntry("s0");
    second->addEntry("s1");
    second->addEntry("s2");
    // The submenus were retained by addSubmenu, so dropping the constructor's references leaves
    // the top menu as their only owner.
    first->release();
    second->release();
  }
};

TEST(OptionMenuPopup, SubmenusTakeTheIdsAfterTheirParents) {
  MenuTree tree;
  int idBase = 0;
  auto popup = tree.top->buildNativeMenu(idBase);
  // Top items take ids 0 to 3, then "first" takes 4 and 5 and "second" 6 to 8, leaving idBase at
  // 9.
  EXPECT_EQ(idBase, 4 + 2 + 3);
  ASSERT_EQ(popup->items.size(), 4u);
  ASSERT_TRUE(popup->items[1].submenu);
  EXPECT_EQ(popup->items[1].text, "first");
  EXPECT_EQ(popup->items[1].submenu->items[0].id, 4);
  EXPECT_EQ(popup->items[1].submenu->items[1].id, 5);
  EXPECT_EQ(popup->items[3].submenu->items[2].id, 8);
  EXPECT_EQ(tree.top->getNativeMenu(), popup.get());
  // destroyNativeMenus clears the popup of the top menu and of its submenus.
  tree.top->destroyNativeMenus();
  EXPECT_EQ(tree.top->getNativeMenu(), nullptr);
  EXPECT_EQ(tree.first->getNativeMenu(), nullptr);
}

TEST(OptionMenuPopup, MenuForItemFindsTheHoldingMenu) {
  MenuTree tree;
  struct Case {
    int id;
    COptionMenu* owner;
    int index;
  };
  const Case cases[] = {{0, tree.top.menu, 0}, {3, tree.top.menu, 3}, {4, tree.first, 0},
                        {5, tree.first, 1},    {6, tree.second, 0},   {8, tree.second, 2}};
  for (const Case& c : cases) {
    // Preset to -7 so the check shows that menuForItem writes the index within the owning menu.
    int index = -7;
    int idBase = 0;
    EXPECT_EQ(tree.top->menuForItem(c.id, index, idBase), c.owner) << c.id;
    EXPECT_EQ(index, c.index) << c.id;
  }
  int index = 0;
  int idBase = 0;
  // Id 9 is one past the last id the tree hands out, so no menu holds it.
  EXPECT_EQ(tree.top->menuForItem(9, index, idBase), nullptr);
}

TEST(OptionMenuPopup, AMenuInsideItselfEndsTheWalk) {
  Menu m;
  m->addEntry("a");
  // The menu now holds a reference on itself through its own submenu entry.
  m->addSubmenu(m.menu, "me");
  int idBase = 0;
  auto popup = m->buildNativeMenu(idBase);
  ASSERT_EQ(popup->items.size(), 1u);  // the entry that would recurse gets no item
  int index = 0;
  idBase = 0;
  // The walk through submenus stops at the menu met again, so an id beyond the one plain item
  // finds no owner.
  EXPECT_EQ(m->menuForItem(50, index, idBase), nullptr);
  m->removeAllEntries();  // drop the reference the menu holds on itself
}

// Each menu sits at (18,101)-(52,117) with the fixture listener and tag 3, holds six entries and
// is drawn once so later checks start from a clean control; the fake widgets answer popups and
// record their requests.
class OptionMenuClick : public ControlFixture {
 protected:
  ~OptionMenuClick() override { closeFrame(); }
  COptionMenu* make() {
    auto* menu = add(new COptionMenu(CRect(18, 101, 52, 117), &listener, 3));
    for (const char* text : {"256", "512", "1024", "2048", "4096", "8192"}) menu->addEntry(text);
    menu->draw(context);
    return menu;
  }
  FakeWidgets widgets;
};

TEST_F(OptionMenuClick, ChoosingTheFourthEntryReportsThreeOnce) {
  COptionMenu* menu = make();
  // The fake popup answers with item 3, the fourth entry, "2048".
  widgets.popupAnswer = 3;
  context->windowOrigin = CPoint(300, 200);
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  EXPECT_EQ(widgets.popupsRun, 1);
  // The popup opens at the control's bottom-left corner in window coordinates: x is 300 + 18 and y
  // is 200 + 117.
  EXPECT_EQ(widgets.lastRequest.x, 318);
  EXPECT_EQ(widgets.lastRequest.y, 317);  // below the control
  EXPECT_FALSE(widgets.lastRequest.trackRightButton);
  EXPECT_EQ(listener.reports, std::vector<float>{3.0f});
  EXPECT_EQ(listener.controls, std::vector<CControl*>{menu});
  EXPECT_EQ(menu->getCurrent(), 3);
  // The choice is framed by the begin and end of an edit with tag 3, after which focus is cleared
  // and the popup is destroyed.
  EXPECT_EQ(edits(), (std::vector<std::string>{"begin 3", "end 3"}));
  EXPECT_EQ(frame->getFocusView(), nullptr);
  EXPECT_EQ(menu->getNativeMenu(), nullptr);
}

TEST_F(OptionMenuClick, PopupAtTopOpensOnTheTopEdge) {
  COptionMenu* menu = make();
  menu->setStyle(kPopupAtTop);
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  // With kPopupAtTop the request uses the top edge, 101, with the window origin left at its
  // default.
  EXPECT_EQ(widgets.lastRequest.y, 101);
}

TEST_F(OptionMenuClick, ClosingWithoutAChoiceReportsNothingButEndsTheEdit) {
  COptionMenu* menu = make();
  // -1 stands for a popup closed with no item chosen.
  widgets.popupAnswer = -1;
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(menu->getCurrent(), 0);
  EXPECT_EQ(edits(), (std::vector<std::string>{"begin 3", "end 3"}));
  EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(OptionMenuClick, RightClickTracksTheRightButtonAndMiddleDoesNothing) {
  COptionMenu* menu = make();
  menu->onMouseDown(context, CPoint(20, 105), kButtonMiddle);
  EXPECT_EQ(widgets.popupsRun, 0);
  menu->onMouseDown(context, CPoint(20, 105), kButtonRight);
  EXPECT_EQ(widgets.popupsRun, 1);
  EXPECT_TRUE(widgets.lastRequest.trackRightButton);
  // The buttons of the last click are kept, so getLastButtons shows the right button.
  EXPECT_EQ(menu->getLastButtons(), kButtonRight);
}

TEST_F(OptionMenuClick, ModifierClickTakenByTheListenerOpensNothing) {
  COptionMenu* menu = make();
  // A nonzero answer from the listener takes the modifier click, so no popup runs and no edit
  // begins.
  listener.modifierAnswer = 1;
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft | kModShift);
  EXPECT_EQ(widgets.popupsRun, 0);
  EXPECT_TRUE(log.lines.empty());
  menu->onMouseDown(nullptr, CPoint(20, 105), kButtonLeft);  // no context: nothing
  EXPECT_EQ(widgets.popupsRun, 0);
}

TEST_F(OptionMenuClick, ASubmenuItemReportsToTheTopListenerWithTheSubmenu) {
  COptionMenu* menu = make();
  auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 40);
  sub->addEntry("x");
  sub->addEntry("y");
  menu->addSubmenu(sub, "more");
  sub->release();
  // The top menu's seven items take ids 0 to 6, so the submenu's "x" and "y" get 7 and 8.
  widgets.popupAnswer = 7 + 1;  // the top menu has 7 entries; the submenu's second item
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  ASSERT_EQ(listener.controls.size(), 1u);
  EXPECT_EQ(listener.controls[0], sub);
  EXPECT_EQ(listener.reports[0], 1.0f);
  // The choice becomes current in the submenu while the top menu keeps entry 0.
  EXPECT_EQ(sub->getCurrent(), 1);
  EXPECT_EQ(menu->getCurrent(), 0);
}

TEST_F(OptionMenuClick, ChoosingWithMultipleCheckTogglesTheChosenEntry) {
  COptionMenu* menu = make();
  menu->setStyle(kMultipleCheck);
  widgets.popupAnswer = 2;
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  EXPECT_TRUE(menu->isEntryChecked(2));
  menu->onMouseDown(context, CPoint(20, 105), kButtonLeft);
  EXPECT_FALSE(menu->isEntryChecked(2));
  // After two popups of six entries each, the recorded items show entry 2 checked by the first
  // choice and entry 3 unchecked.
  ASSERT_EQ(widgets.seen.size(), 6u);
  EXPECT_TRUE(widgets.seen[2].checked);  // the second popup showed the first choice
  EXPECT_FALSE(widgets.seen[3].checked);
}

}  // namespace
