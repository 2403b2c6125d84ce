// SPDX-License-Identifier: GPL-3.0-or-later
// Containers: drawing order and clipping, offscreen drawing, dirty handling,
// event routing, lookups, focus order and the references they hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "tests/toolkit/canvas_probe.h"
#include "tests/toolkit/test_views.h"
#include "toolkit/button_state.h"
#include "toolkit/cframe.h"

using namespace toolkit;
using toolkit_test::allPixels;
using toolkit_test::PaintView;
using toolkit_test::rgb;

namespace {

constexpr CColor kGreen{0, 200, 0, 255};
constexpr CColor kBlue{0, 0, 200, 255};
constexpr CColor kYellow{200, 200, 0, 255};

// A windowless frame (it draws into an image of its own) holding a container.
class ContainerTest : public ::testing::Test {
 protected:
  // The frame has no parent window and the context draws through it onto its own canvas. The
  // container sits at (10, 10)-(60, 50) in frame coordinates, so its local size is 50 × 40.
  // Deleting the frame in TearDown is expected to free the container and the views added to it.
  void SetUp() override {
    frame = new CFrame(CRect(0, 0, 100, 80), nullptr, nullptr);
    container = new CViewContainer(CRect(10, 10, 60, 50));
    container->setBackgroundColor(kColorGrey);
    frame->addView(container);
    canvas = platform::Canvas::create(100, 80);
    context = new CDrawContext(frame, canvas.get(), nullptr);
  }
  void TearDown() override {
    context->release();
    delete frame;
  }
  // Each PaintView logs "draw <name>" into the shared log. The returned pointer stays usable
  // because the container keeps a reference.
  PaintView* add(CViewContainer* to, const CRect& r, CColor c, const std::string& name) {
    auto* view = new PaintView(r, c, &log, name);
    to->addView(view);
    return view;
  }
  CFrame* frame = nullptr;
  CViewContainer* container = nullptr;
  std::unique_ptr<platform::Canvas> canvas;
  CDrawContext* context = nullptr;
  std::vector<std::string> log;
};

// Later children are drawn over earlier ones. Each pixel check is written as container origin plus
// the local point.
TEST_F(ContainerTest, DrawsChildrenInInsertionOrderEachClippedToItsBounds) {
  add(container, CRect(0, 0, 20, 20), kGreen, "a");
  add(container, CRect(10, 10, 30, 30), kBlue, "b");
  add(container, CRect(15, 0, 25, 12), kYellow, "c");
  container->draw(context);
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw b", "draw c"}));
  // Frame coordinates: container at (10, 10); "b" drew over "a", "c" over "b".
  EXPECT_EQ(canvas->pixel(10 + 5, 10 + 5), rgb(kGreen));
  EXPECT_EQ(canvas->pixel(10 + 12, 10 + 15), rgb(kBlue));
  EXPECT_EQ(canvas->pixel(10 + 16, 10 + 11), rgb(kYellow));
  // Background fill skips its own left column and top row.
  EXPECT_EQ(canvas->pixel(10 + 40, 10 + 35), rgb(kColorGrey));
  // Frame row 10 is the container's local top row, which the background fill leaves black.
  EXPECT_EQ(canvas->pixel(10 + 40, 10), rgb(kColorBlack));
  // Nothing outside the container.
  EXPECT_EQ(canvas->pixel(61, 20), rgb(kColorBlack));
  EXPECT_FALSE(container->isDirty());
}

// The container's local right edge is at 50, which is frame x 60. From there on nothing is drawn,
// though the child's bounds reach 70.
TEST_F(ContainerTest, AChildCannotPaintOutsideItsBoundsOrTheContainer) {
  // Its bounds reach beyond the container's right edge at 50 local.
  add(container, CRect(40, 5, 70, 15), kGreen, "wide");
  container->draw(context);
  EXPECT_EQ(canvas->pixel(10 + 45, 10 + 10), rgb(kGreen));
  EXPECT_TRUE(allPixels(*canvas, CRect(60, 0, 100, 80), rgb(kColorBlack)));
}

// The default path draws offscreen. The second draw goes in place onto a separate canvas, and
// every pixel must match. The in-place path must also put the context's offset back to (0, 0).
TEST_F(ContainerTest, OffscreenAndInPlaceDrawingGiveTheSamePicture) {
  add(container, CRect(0, 0, 20, 20), kGreen, "a");
  add(container, CRect(10, 10, 30, 30), kBlue, "b");
  container->draw(context);
  auto inPlace = platform::Canvas::create(100, 80);
  CDrawContext* other = new CDrawContext(frame, inPlace.get(), nullptr);
  container->setDrawOffscreen(false);
  container->draw(other);
  EXPECT_EQ(other->offset, CPoint(0, 0));  // restored
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(canvas->pixel(x, y), inPlace->pixel(x, y)) << x << "," << y;
  }
  other->release();
}

// The frame area (20, 10, 55, 25) is local (10, 0, 45, 15). "whole" at (30..40, 0..10) lies inside
// it, so it is drawn and cleaned. "partly" is drawn only in part, so it stays dirty. "outside" at
// y 30..40 is not drawn at all. Local (5, 10) lies outside the area and stays black.
TEST_F(ContainerTest, DrawAreaDrawsOnlyTheAreaAndKeepsPartlyDrawnDirtyChildrenDirty) {
  PaintView* partly = add(container, CRect(0, 0, 20, 20), kGreen, "partly");
  PaintView* whole = add(container, CRect(30, 0, 40, 10), kBlue, "whole");
  PaintView* outside = add(container, CRect(0, 30, 10, 40), kYellow, "outside");
  // Area in the frame's coordinates: local (10, 0) to (45, 15).
  container->drawArea(context, CRect(20, 10, 55, 25));
  EXPECT_TRUE(partly->isDirty());
  EXPECT_FALSE(whole->isDirty());
  EXPECT_TRUE(outside->isDirty());
  EXPECT_EQ(outside->draws, 0);
  EXPECT_EQ(canvas->pixel(10 + 15, 10 + 10), rgb(kGreen));
  EXPECT_EQ(canvas->pixel(10 + 5, 10 + 10), rgb(kColorBlack));  // outside the area
  EXPECT_EQ(canvas->pixel(10 + 35, 10 + 5), rgb(kBlue));
}

// A child at (200, 200) lies wholly outside the 50 × 40 container, so its dirty flag does not
// count. Clearing the container's own flag leaves the children's flags as they are.
TEST_F(ContainerTest, IsDirtyIgnoresDirtyChildrenWhollyOutside) {
  container->draw(context);
  EXPECT_FALSE(container->isDirty());
  PaintView* away = add(container, CRect(200, 200, 220, 220), kGreen, "away");
  container->setDirty(false);
  EXPECT_TRUE(away->isDirty());
  EXPECT_FALSE(container->isDirty());
  PaintView* inside = add(container, CRect(5, 5, 10, 10), kGreen, "in");
  container->setDirty(false);
  EXPECT_TRUE(container->isDirty());
  inside->setDirty(false);
  EXPECT_FALSE(container->isDirty());
}

TEST_F(ContainerTest, RedrawDirtyOnlyRedrawsJustTheDirtyChildren) {
  PaintView* a = add(container, CRect(0, 0, 10, 10), kGreen, "a");
  PaintView* b = add(container, CRect(20, 0, 30, 10), kBlue, "b");
  container->draw(context);
  log.clear();
  b->setDirty(true);
  // The frame-wide drawArea stands for the first full paint before redrawIfDirty is tested.
  frame->drawArea(context, CRect(0, 0, 100, 80));  // first paint done
  log.clear();
  b->setDirty(true);
  container->redrawIfDirty(context);
  EXPECT_EQ(log, (std::vector<std::string>{"draw b"}));
  EXPECT_FALSE(a->isDirty());
  EXPECT_FALSE(container->isDirty());
}

// In kRedrawAll mode, a clean container draws nothing. One dirty child makes every child redraw,
// in insertion order.
TEST_F(ContainerTest, RedrawAllRedrawsEverythingWhenAnythingIsDirty) {
  add(container, CRect(0, 0, 10, 10), kGreen, "a");
  PaintView* b = add(container, CRect(20, 0, 30, 10), kBlue, "b");
  container->setRedrawMode(kRedrawAll);
  container->draw(context);
  log.clear();
  container->redrawIfDirty(context);
  EXPECT_TRUE(log.empty());
  b->setDirty(true);
  container->redrawIfDirty(context);
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw b"}));
  EXPECT_EQ(canvas->pixel(10 + 25, 10 + 5), rgb(kBlue));
  container->setRedrawMode(7);  // unknown modes do nothing
  b->setDirty(true);
  log.clear();
  container->redrawIfDirty(context);
  EXPECT_TRUE(log.empty());
}

// The topmost child is the one added last, and click points arrive in container-local coordinates
// rather than the child's own. Hit testing includes a child's right and bottom edge, unlike
// drawing: local (20, 5) lies on a's right edge and reaches a. A disabled child hides nothing, but
// it receives no clicks either.
TEST_F(ContainerTest, ClicksGoToTheTopmostMouseEnabledChildInLocalCoordinates) {
  PaintView* a = add(container, CRect(0, 0, 20, 20), kGreen, "a");
  PaintView* b = add(container, CRect(10, 10, 30, 30), kBlue, "b");
  PaintView* c = add(container, CRect(25, 25, 40, 40), kYellow, "c");
  c->setMouseEnabled(false);
  container->onMouseDown(context, CPoint(10 + 15, 10 + 15), kButtonLeft);
  ASSERT_EQ(b->clicks.size(), 1u);
  EXPECT_EQ(b->clicks[0], CPoint(15, 15));
  EXPECT_TRUE(a->clicks.empty());
  // On the right and bottom edge of "a" only.
  container->onMouseDown(context, CPoint(10 + 20, 10 + 5), kButtonLeft);
  EXPECT_EQ(a->clicks.size(), 1u);
  // Covered only by the disabled child: nobody.
  container->onMouseDown(context, CPoint(10 + 35, 10 + 35), kButtonLeft);
  EXPECT_TRUE(c->clicks.empty());
  EXPECT_EQ(b->clicks.size(), 1u);
}

// With no children the result is -1. c is asked first and does not answer, then b answers 5, so a
// is never asked.
TEST_F(ContainerTest, KeysGoTopmostFirstUntilOneAnswers) {
  vst::VstKeyCode key{'x', 0, 0};
  EXPECT_EQ(container->onKeyDown(key), -1);
  PaintView* a = add(container, CRect(), kGreen, "a");
  PaintView* b = add(container, CRect(), kBlue, "b");
  PaintView* c = add(container, CRect(), kYellow, "c");
  a->keyAnswer = 3;
  b->keyAnswer = 5;
  EXPECT_EQ(container->onKeyDown(key), 5);
  EXPECT_EQ(c->keys.size(), 1u);
  EXPECT_TRUE(a->keys.empty());
}

// With deep set, the search goes on into nested's children. Without it, nested itself is returned.
// A point inside nested but on none of its children gives nullptr in deep mode.
TEST_F(ContainerTest, ViewAtPointWithDeepLooksIntoNestedContainers) {
  CViewContainer* nested = new CViewContainer(CRect(20, 20, 40, 40));
  container->addView(nested);
  PaintView* inner = add(nested, CRect(0, 0, 5, 5), kGreen, "inner");
  PaintView* flat = add(container, CRect(0, 0, 10, 10), kBlue, "flat");
  const CPoint onInner(10 + 20 + 2, 10 + 20 + 2);
  EXPECT_EQ(container->viewAtPoint(onInner, true), inner);
  EXPECT_EQ(container->viewAtPoint(onInner, false), nested);
  // Inside the nested container but on none of its children.
  EXPECT_EQ(container->viewAtPoint(CPoint(10 + 35, 10 + 35), true), nullptr);
  EXPECT_EQ(container->viewAtPoint(CPoint(10 + 10, 10 + 10), false), flat);
}

// Frame point (14, 16) reaches a as container-local (4, 6), which is also a's own origin since a
// sits at (0, 0). After the event the context offset is back at (0, 0). A point on no child
// returns false.
TEST_F(ContainerTest, WheelReachesTheChildAtThePointInItsCoordinates) {
  PaintView* a = add(container, CRect(0, 0, 20, 20), kGreen, "a");
  EXPECT_TRUE(container->onWheel(context, CPoint(10 + 4, 10 + 6), -1.0f));
  ASSERT_EQ(a->wheels.size(), 1u);
  EXPECT_EQ(a->wheelPoints[0], CPoint(4, 6));
  EXPECT_EQ(a->wheelAxes[0], 1);
  EXPECT_EQ(context->offset, CPoint(0, 0));
  EXPECT_FALSE(container->onWheel(context, CPoint(10 + 45, 10 + 35), 1.0f));
}

// Forward from nullptr, focus goes to a, the first child that accepts it; "skip" does not. Forward
// from a, the search recurses into nested and finds n. Forward from nested finds nothing after it.
// Backward from nullptr gives the last candidate, n. Passing n itself fails because only direct
// children are recognised as a starting point.
TEST_F(ContainerTest, MoveFocusFollowsInsertionOrderAndRecursesIntoContainers) {
  PaintView* a = add(container, CRect(), kGreen, "a");
  PaintView* skip = add(container, CRect(), kBlue, "skip");
  CViewContainer* nested = new CViewContainer(CRect());
  container->addView(nested);
  PaintView* n = add(nested, CRect(), kYellow, "n");
  a->setAcceptsFocus(true);
  n->setAcceptsFocus(true);
  (void)skip;
  EXPECT_TRUE(container->moveFocus(nullptr, false));
  EXPECT_EQ(frame->getFocusView(), a);
  EXPECT_TRUE(container->moveFocus(a, false));
  EXPECT_EQ(frame->getFocusView(), n);
  EXPECT_FALSE(container->moveFocus(nested, false));
  EXPECT_TRUE(container->moveFocus(nullptr, true));
  EXPECT_EQ(frame->getFocusView(), n);
  EXPECT_FALSE(container->moveFocus(n, false));  // not a direct child
}

// removeView clears the frame's focus when it removes the focused view, but removeAllViews does
// not, so the focus is reset before b is released. With the container's reference gone, only the
// test's reference remains.
TEST_F(ContainerTest, RemovingTheFocusViewClearsTheFocusButRemoveAllDoesNot) {
  PaintView* a = add(container, CRect(), kGreen, "a");
  a->setAcceptsFocus(true);
  frame->setFocusView(a);
  container->removeView(a, false);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  EXPECT_EQ(a->getNbReference(), 1);
  PaintView* b = add(container, CRect(), kBlue, "b");
  frame->setFocusView(b);
  container->removeAllViews(false);
  EXPECT_EQ(frame->getFocusView(), b);
  frame->setFocusView(nullptr);
  a->release();
  b->release();
}

// After add the count is 2: the test's reference plus the container's. removeView with release
// drops the container's reference. Calling it for a view that is not a child changes nothing.
TEST_F(ContainerTest, RemoveViewWithReleaseDestroysAViewNobodyElseHolds) {
  bool destroyed = false;
  PaintView* a = add(container, CRect(), kGreen, "a");
  a->destroyed = &destroyed;
  EXPECT_EQ(a->getNbReference(), 2);
  container->removeView(a, true);
  EXPECT_TRUE(destroyed);
  PaintView* b = add(container, CRect(), kBlue, "b");
  container->removeView(b, false);
  EXPECT_EQ(b->getNbReference(), 1);
  EXPECT_FALSE(container->containsView(b));
  container->removeView(b, true);  // not a child: left alone
  EXPECT_EQ(b->getNbReference(), 1);
  b->release();
}

// Indexes outside 0..count-1, negative ones included, give nullptr.
TEST_F(ContainerTest, ViewAtCountsAndContainsFollowTheList) {
  PaintView* a = add(container, CRect(), kGreen, "a");
  PaintView* b = add(container, CRect(), kBlue, "b");
  EXPECT_EQ(container->viewCount(), 2);
  EXPECT_EQ(container->viewAt(0), a);
  EXPECT_EQ(container->viewAt(1), b);
  EXPECT_EQ(container->viewAt(2), nullptr);
  EXPECT_EQ(container->viewAt(-1), nullptr);
  EXPECT_TRUE(container->containsView(b));
  EXPECT_EQ(a->getFrame(), frame);
  EXPECT_EQ(a->getParentView(), container);
}

// Each ancestor's origin is subtracted in turn: (100 - 10 - 5, 100 - 10 - 7) = (85, 83).
// mapToFrame adds the origins back.
TEST_F(ContainerTest, MapsPointsBetweenFrameAndLocalCoordinates) {
  CViewContainer* nested = new CViewContainer(CRect(5, 7, 30, 30));
  container->addView(nested);
  CPoint p(100, 100);
  nested->mapFromFrame(p);
  EXPECT_EQ(p, CPoint(100 - 10 - 5, 100 - 10 - 7));
  nested->mapToFrame(p);
  EXPECT_EQ(p, CPoint(100, 100));
}

}  // namespace
