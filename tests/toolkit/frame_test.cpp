// SPDX-License-Identifier: GPL-3.0-or-later
// The frame without a window: idle redraws, modal and focus rules, keys,
// clicks, wheel, size and the settings it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "tests/toolkit/scripted_input.h"
#include "tests/toolkit/test_views.h"
#include "toolkit/button_state.h"
#include "toolkit/cframe.h"
#include "toolkit/knob_mode.h"

using namespace toolkit;
using toolkit_test::PaintView;

namespace {

// Fill colour for every PaintView in this file; IdleRedrawsOnlyTheDirtyView reads pixel (15, 15)
// back as Rgb {0, 200, 0}, which shows that a redraw really reached the frame's image.
constexpr CColor kGreen{0, 200, 0, 255};

// Each test gets a fresh 170x150 frame, and all views made with add() write into the one shared
// log, so tests can compare the order of draws, focus losses and clicks across views.
class FrameTest : public ::testing::Test {
 protected:
  // Null parent and null editor make the frame headless: later tests show getTicks returning 0,
  // getSize failing and the window-only calls returning false in this state.
  void SetUp() override { frame = new CFrame(CRect(0, 0, 170, 150), nullptr, nullptr); }
  // Deleting the frame also releases every view added with add(), so no test deletes those views
  // itself.
  void TearDown() override { delete frame; }
  // The frame keeps the returned view until it is deleted, and the caller must not release it; the
  // name prefixes the view's log entries, as in "draw a" or "click button".
  PaintView* add(const CRect& r, const std::string& name) {
    auto* view = new PaintView(r, kGreen, &log, name);
    frame->addView(view);
    return view;
  }
  // What the window's first expose does.
  void firstPaint() { frame->drawArea(nullptr, CRect(0, 0, 170, 150)); }
  // Drawing operations on the frame's own image so far.
  std::uint64_t drawn() {
    // The draw operation count keeps growing over the frame's life, so tests compare a snapshot
    // taken before a step with one taken after it rather than expecting zero.
    CDrawContext* context = frame->createDrawContext();
    const auto n = context->getDevice()->drawOperations();
    // Each createDrawContext here is paired with a release, which keeps the context's reference
    // count balanced.
    context->release();
    return n;
  }
  CFrame* frame = nullptr;
  std::vector<std::string> log;
};

// With no window, every window operation is refused and returns false, yet isOpen still holds, and
// getFrame returns the frame itself.
TEST_F(FrameTest, IsAContainerAndItsOwnFrame) {
  EXPECT_TRUE(frame->isOfClass("CFrame"));
  EXPECT_TRUE(frame->isOfClass("CViewContainer"));
  EXPECT_TRUE(frame->isOfClass("CView"));
  EXPECT_EQ(frame->getFrame(), frame);
  EXPECT_TRUE(frame->isOpen());
  EXPECT_FALSE(frame->openOwnWindow(CPoint()));
  EXPECT_FALSE(frame->closeOwnWindow());
  EXPECT_FALSE(frame->setPosition(1, 2));
  EXPECT_FALSE(frame->enableDrop(true));  // no window to register
}

// idle stays silent until drawArea has done the first paint, even when a child is already dirty.
TEST_F(FrameTest, IdleDrawsNothingBeforeTheFirstPaint) {
  add(CRect(10, 10, 20, 20), "a");
  EXPECT_TRUE(frame->isFirstPaintPending());
  const auto before = drawn();
  frame->idle();
  EXPECT_EQ(drawn(), before);
  EXPECT_TRUE(log.empty());
  firstPaint();
  EXPECT_FALSE(frame->isFirstPaintPending());
  EXPECT_EQ(log, (std::vector<std::string>{"draw a"}));
}

TEST_F(FrameTest, IdleWithNothingDirtyDrawsNothingAtAll) {
  add(CRect(10, 10, 20, 20), "a");
  firstPaint();
  frame->idle();  // the frame itself was dirty from construction
  // This snapshot is taken after the frame's own dirtiness from construction was cleared by the
  // idle call just above.
  const auto before = drawn();
  log.clear();
  frame->idle();
  frame->idle();
  EXPECT_EQ(drawn(), before);
  EXPECT_TRUE(log.empty());
}

TEST_F(FrameTest, IdleRedrawsOnlyTheDirtyView) {
  PaintView* a = add(CRect(10, 10, 20, 20), "a");
  add(CRect(30, 10, 40, 20), "b");
  firstPaint();
  frame->idle();
  log.clear();
  a->setDirty(true);
  frame->idle();
  EXPECT_EQ(log, (std::vector<std::string>{"draw a"}));
  CDrawContext* context = frame->createDrawContext();
  // The pixel at (15, 15) lies inside a (10..20), so reading it shows the redraw reached the image
  // and not only the log.
  EXPECT_EQ(context->getDevice()->pixel(15, 15), (platform::Rgb{0, 200, 0}));
  context->release();
}

// A view that gets dirty while updates are suspended or the window is closed is still dirty
// afterwards, and the next idle draws it.
TEST_F(FrameTest, SuspendedUpdatesAndAClosedWindowStopRedraws) {
  PaintView* a = add(CRect(10, 10, 20, 20), "a");
  firstPaint();
  frame->idle();
  log.clear();
  // suspendUpdates returns the state that was in force before the call: false here because nothing
  // was suspended, then true when the frame resumes.
  EXPECT_FALSE(frame->suspendUpdates(true));
  a->setDirty(true);
  frame->idle();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(frame->suspendUpdates(false));
  frame->setWindowOpen(false);
  frame->idle();
  EXPECT_TRUE(log.empty());
  // setSize is refused while the window is closed.
  EXPECT_FALSE(frame->setSize(200, 200));
  frame->setWindowOpen(true);
  frame->idle();
  EXPECT_EQ(log, (std::vector<std::string>{"draw a"}));
}

// A click on another view takes the focus away first, with a null context, and only then delivers
// the click.
TEST_F(FrameTest, AClickFirstTakesTheFocusAwayThenArrives) {
  PaintView* field = add(CRect(0, 0, 50, 20), "field");
  PaintView* button = add(CRect(0, 50, 50, 70), "button");
  field->setAcceptsFocus(true);
  frame->setFocusView(field);
  toolkit_test::ScriptedInput input;
  input.buttonState = kButtonLeft | kModControl;
  CDrawContext* context = frame->createDrawContext();
  // Passing kButtonsQuery makes the frame read the buttons from the scripted input, so the button
  // records kButtonLeft | kModControl instead.
  frame->onMouseDown(context, CPoint(10, 60), kButtonsQuery);
  context->release();
  EXPECT_EQ(log, (std::vector<std::string>{"focusLost field", "click button"}));
  EXPECT_EQ(field->focusLostContexts, (std::vector<CDrawContext*>{nullptr}));
  EXPECT_EQ(frame->getFocusView(), nullptr);
  EXPECT_EQ(button->clickButtons, (std::vector<int>{kButtonLeft | kModControl}));
  EXPECT_EQ(button->clicks[0], CPoint(10, 60));  // the frame's coordinates: its parent's
}

// Only one modal view at a time: setting it puts it into the frame, and a second request is
// refused until the first is cleared with null.
TEST_F(FrameTest, AModalViewTakesAllClicksAndOnlyOneCanBeModal) {
  PaintView* under = add(CRect(0, 0, 170, 150), "under");
  PaintView* modal = new PaintView(CRect(50, 50, 80, 80), kGreen, &log, "modal");
  PaintView* other = new PaintView(CRect(0, 0, 10, 10), kGreen, &log, "other");
  EXPECT_TRUE(frame->setModalView(modal));
  EXPECT_TRUE(frame->containsView(modal));
  EXPECT_FALSE(frame->setModalView(other));
  // The point (5, 5) is outside the modal view (50..80), so the click goes nowhere, not even to
  // the full-size view beneath.
  frame->onMouseDown(nullptr, CPoint(5, 5), kButtonLeft);  // outside the modal view
  EXPECT_TRUE(under->clicks.empty());
  EXPECT_TRUE(modal->clicks.empty());
  frame->onMouseDown(nullptr, CPoint(60, 60), kButtonLeft);
  EXPECT_EQ(modal->clicks.size(), 1u);
  EXPECT_EQ(frame->viewUnderPointer(), modal);
  // moveFocus is refused while a modal view is set.
  EXPECT_FALSE(frame->moveFocus(nullptr, false));
  EXPECT_TRUE(frame->setModalView(nullptr));
  EXPECT_FALSE(frame->containsView(modal));
  // Clearing the modal view removes it and drops only the frame's reference, so the test must
  // release the last one itself.
  EXPECT_EQ(modal->getNbReference(), 1);  // the creator's reference is left
  EXPECT_TRUE(frame->setModalView(other));
  EXPECT_TRUE(frame->setModalView(nullptr));
  modal->release();
  other->release();
}

// b does not accept focus, so Tab goes from a to c. Past c the focus clears and onKeyDown returns
// -1, and Shift+Tab from no focus starts again at the last focusable view.
TEST_F(FrameTest, KeysGoToFocusThenModalThenTabMovesTheFocus) {
  PaintView* a = add(CRect(), "a");
  PaintView* b = add(CRect(), "b");
  PaintView* c = add(CRect(), "c");
  a->setAcceptsFocus(true);
  c->setAcceptsFocus(true);
  vst::VstKeyCode tab{0, vst::VKEY_TAB, 0};
  vst::VstKeyCode shiftTab{0, vst::VKEY_TAB, vst::MODIFIER_SHIFT};
  EXPECT_EQ(frame->onKeyDown(tab), 1);
  EXPECT_EQ(frame->getFocusView(), a);
  EXPECT_EQ(frame->onKeyDown(tab), 1);
  EXPECT_EQ(frame->getFocusView(), c);
  EXPECT_EQ(frame->onKeyDown(tab), -1);  // past the last: no focus
  EXPECT_EQ(frame->getFocusView(), nullptr);
  EXPECT_EQ(frame->onKeyDown(shiftTab), 1);
  EXPECT_EQ(frame->getFocusView(), c);
  EXPECT_EQ(frame->onKeyDown(shiftTab), 1);
  EXPECT_EQ(frame->getFocusView(), a);
  // The focus view answers first; a handled key never moves the focus.
  a->keyAnswer = 1;
  const auto keysBefore = a->keys.size();
  EXPECT_EQ(frame->onKeyDown(tab), 1);
  EXPECT_EQ(frame->getFocusView(), a);
  EXPECT_EQ(a->keys.size(), keysBefore + 1);
  EXPECT_TRUE(b->keys.empty());
  // Once the focus view answers -1 to this key, nobody else handles it and the frame also returns
  // -1.
  vst::VstKeyCode other{'q', 0, 0};
  a->keyAnswer = -1;
  EXPECT_EQ(frame->onKeyDown(other), -1);
}

// Changing the focus marks both the old and the new focus view dirty; only the loss is logged.
TEST_F(FrameTest, SettingTheFocusMarksOldAndNewFocusableViewsDirty) {
  PaintView* a = add(CRect(), "a");
  PaintView* b = add(CRect(), "b");
  a->setAcceptsFocus(true);
  b->setAcceptsFocus(true);
  frame->setFocusView(a);
  // Clearing a's dirty flag first proves that the second setFocusView call sets it again.
  a->setDirty(false);
  frame->setFocusView(b);
  EXPECT_TRUE(a->isDirty());
  EXPECT_TRUE(b->isDirty());
  EXPECT_EQ(log, (std::vector<std::string>{"focusLost a"}));
}

// The frame's origin is (0, 0), so the view receives the point (20, 30) unchanged. A point over no
// child returns false.
TEST_F(FrameTest, WheelGoesToTheViewAtThePointWithThePointUnchanged) {
  PaintView* a = add(CRect(10, 10, 50, 50), "a");
  EXPECT_TRUE(frame->onWheel(nullptr, CPoint(20, 30), 1.0f));
  EXPECT_EQ(a->wheels, (std::vector<float>{1.0f}));
  EXPECT_EQ(a->wheelPoints[0], CPoint(20, 30));
  EXPECT_FALSE(frame->onWheel(nullptr, CPoint(100, 100), 1.0f));
}

TEST_F(FrameTest, InvalidateMarksOverlappingChildrenDirtyWithoutDrawing) {
  PaintView* a = add(CRect(0, 0, 10, 10), "a");
  PaintView* b = add(CRect(50, 50, 60, 60), "b");
  firstPaint();
  // a spans 0..10, so this rect only meets it at the corner (10, 10), and that still counts as an
  // overlap; draws stays 1 from the first paint because invalidate only marks views dirty.
  frame->invalidate(CRect(10, 10, 20, 20));  // touches a's corner only
  EXPECT_TRUE(a->isDirty());
  EXPECT_FALSE(b->isDirty());
  EXPECT_EQ(a->draws, 1);
}

TEST_F(FrameTest, SetSizeRefusesTheCurrentSizeAndResizesWithoutAHost) {
  // A request for the current size is refused. With no host, a new size resizes the frame directly
  // and marks it dirty.
  EXPECT_FALSE(frame->setSize(170, 150));
  EXPECT_TRUE(frame->setSize(200, 120));
  CRect bounds;
  frame->getBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, 200, 120));
  EXPECT_TRUE(frame->isDirty());
  frame->setBounds(CRect(0, 0, 170, 150));
  frame->getBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, 170, 150));
  CRect size;
  // getSize measures the host window, so it fails when there is none.
  EXPECT_FALSE(frame->getSize(size));  // no host window to measure
}

TEST_F(FrameTest, TicksNeedAnEditorAndTheKnobModeIsProcessWide) {
  toolkit_test::ScriptedInput input;
  input.now = 12345;
  // With no editor the frame reads no clock, so getTicks is 0 even though input.now is set.
  EXPECT_EQ(frame->getTicks(), 0u);
  setKnobMode(2);
  EXPECT_EQ(frame->getKnobMode(), 2);
  // The knob mode is process-wide, so this test resets it to 0 to keep later tests at the default.
  setKnobMode(0);
}

TEST_F(FrameTest, PointerPositionWithoutAWindowIsTheScreenPosition) {
  toolkit_test::ScriptedInput input;
  input.pointer = CPoint(321, 123);
  CPoint where;
  // With no window the pointer position is the scripted screen position unchanged, and (321, 123)
  // lies inside a (300..330, 100..130).
  EXPECT_TRUE(frame->getPointerPosition(where));
  EXPECT_EQ(where, CPoint(321, 123));
  PaintView* a = add(CRect(300, 100, 330, 130), "a");
  EXPECT_EQ(frame->viewUnderPointer(), a);
}

// drawView draws only the given view when it is a direct child. For any other view it draws every
// child in order.
TEST_F(FrameTest, DrawViewDrawsADirectChildOrElseTheWholeFrame) {
  PaintView* a = add(CRect(0, 0, 10, 10), "a");
  add(CRect(20, 0, 30, 10), "b");
  frame->drawView(a);
  EXPECT_EQ(log, (std::vector<std::string>{"draw a"}));
  log.clear();
  // stranger is on the stack and is never added, so the frame does not own it.
  PaintView stranger(CRect(), kGreen);
  frame->drawView(&stranger);
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw b"}));
}

// Deleting the frame releases each view it holds once. A modal view also keeps the reference taken
// by its creator.
TEST(FrameLifetime, DestroyingTheFrameReleasesEveryChildOnce) {
  bool aGone = false;
  bool modalGone = false;
  CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* a = new PaintView(CRect(), kGreen);
  a->destroyed = &aGone;
  frame->addView(a);
  auto* modal = new PaintView(CRect(), kGreen);
  modal->destroyed = &modalGone;
  frame->setModalView(modal);
  delete frame;
  EXPECT_TRUE(aGone);
  EXPECT_FALSE(modalGone);  // its creator's reference is still held
  modal->release();
  EXPECT_TRUE(modalGone);
}

}  // namespace
