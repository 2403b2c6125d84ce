// SPDX-License-Identifier: GPL-3.0-or-later
// Drags from another program over the editor's frame window, end to end: a
// host top-level window, a frame inside it, recording views, and our XDND
// source program moving the real pointer and dropping or leaving.
// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/dnd/source_run.h"
#include "tests/dnd/test_views.h"
#include "toolkit/cdrag_container.h"
#include "toolkit/cframe.h"

namespace {

using dnd_test::DragEvent;
using dnd_test::linesStarting;
using dnd_test::SourceRun;
using toolkit::CPoint;
using toolkit::CRect;

// Where the host's top-level window sits on the screen (no window manager
// runs, so it stays there); the frame window is at its top-left corner.
constexpr int kHostX = 100;
// at() adds kHostX and kHostY to frame coordinates, which turns a point in the frame into the root
// position passed to the source with --at.
constexpr int kHostY = 80;

// Each test gets its own display connection and a fresh 300 by 200 host window. The frame, the two
// recording views and the shared log are built only when a test calls openFrame or openFrameIn, so
// a test can first give the host window properties or child windows.
class XdndTest : public testing::Test {
 protected:
  void SetUp() override {
    host = XOpenDisplay(nullptr);
    // A failed ASSERT in SetUp skips the test body but TearDown still runs, which is why TearDown
    // checks host for null.
    ASSERT_NE(host, nullptr);
    hostWindow = XCreateSimpleWindow(host, DefaultRootWindow(host), kHostX, kHostY, 300, 200, 0, 0, 0);
    XMapWindow(host, hostWindow);
    // XSync makes the server create and map the window before any frame is put under it or any
    // property is read from it.
    XSync(host, False);
  }

  // The frame is deleted first, while the host window it sits in still exists. Any drag a test
  // left current, as the --end none tests do, is released so the next test starts with currentDrag
  // null.
  void TearDown() override {
    delete frame;
    frame = nullptr;
    if (toolkit::currentDrag) toolkit::currentDrag->release();
    toolkit::currentDrag = nullptr;
    if (host) {
      // A test that destroys the host window itself sets hostWindow to 0, so it is not destroyed a
      // second time here.
      if (hostWindow) XDestroyWindow(host, hostWindow);
      XCloseDisplay(host);
    }
  }

  // The frame with view "a" at (10, 10, 60, 60) and, inside a container at
  // (80, 10, 160, 140), view "b" at (10, 10, 70, 120) of the container.
  void openFrame() { openFrameIn(hostWindow); }
  void openFrameIn(Window parent) {
    // CRect is left, top, right, bottom. So a covers frame x 10..60, y 10..60; the container
    // covers x 80..160, y 10..140. b's rectangle is relative to the container, which puts it at
    // frame x 90..150, y 20..130.
    frame = new toolkit::CFrame(CRect(0, 0, 170, 150), reinterpret_cast<void*>(parent), nullptr);
    a = new dnd_test::RecordingView(CRect(10, 10, 60, 60), "a", log);
    frame->addView(a);
    auto* box = new toolkit::CViewContainer(CRect(80, 10, 160, 140), frame);
    frame->addView(box);
    b = new dnd_test::RecordingView(CRect(10, 10, 70, 120), "b", log);
    box->addView(b);
    // A zero id means no native window was made, and every XDND check below needs one.
    ASSERT_NE(frame->getWindowId(), 0u);
  }

  // Runs the source while pumping the frame's events from "idle", as a host
  // would.
  SourceRun drag(const std::vector<std::string>& arguments) {
    // runSource calls the lambda while the source runs, so the frame's idle is the only thing that
    // handles the source's messages during the drag.
    return dnd_test::runSource(arguments, [this] { frame->idle(); });
  }

  static std::string at(int frameX, int frameY) {
    // Example: at(20, 20) is "120,100", because the host window sits at (100, 80) and the frame at
    // its origin.
    return std::to_string(kHostX + frameX) + "," + std::to_string(kHostY + frameY);
  }

  // Returns the first 32-bit item of a property, or -1 when the property is missing, has another
  // type or does not hold exactly one item. For format 32, Xlib returns items as longs, hence the
  // cast to long*.
  long readLong(Window window, const char* name, Atom type) {
    const Atom property = XInternAtom(host, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;  // absent
    // Offset 0 and length 1 in 32-bit units; False leaves the property in place.
    if (XGetWindowProperty(host, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && count == 1) {
      value = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return value;
  }

  Display* host = nullptr;
  Window hostWindow = 0;
  toolkit::CFrame* frame = nullptr;
  dnd_test::RecordingView* a = nullptr;
  dnd_test::RecordingView* b = nullptr;
  std::vector<DragEvent> log;
};

// With drop enabled, the frame's window carries XdndAware and an XdndProxy pointing at itself. The
// host's top-level, which is not aware of XDND itself, gets an XdndProxy to the frame's window.
// Disabling drop withdraws all three properties, and enabling it again restores the proxy.
TEST_F(XdndTest, DropEnablingAdvertisesTheWindowAndProxiesTheTopLevel) {
  openFrame();
  const auto ours = static_cast<Window>(frame->getWindowId());
  // XdndAware holds the protocol version the target speaks, 5 here.
  EXPECT_EQ(readLong(ours, "XdndAware", XA_ATOM), 5);
  EXPECT_EQ(readLong(ours, "XdndProxy", XA_WINDOW), static_cast<long>(ours));
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), static_cast<long>(ours));
  EXPECT_TRUE(frame->isDropEnabled());

  EXPECT_TRUE(frame->enableDrop(false));
  EXPECT_EQ(readLong(ours, "XdndAware", XA_ATOM), -1);
  EXPECT_EQ(readLong(ours, "XdndProxy", XA_WINDOW), -1);
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), -1);
  // With the properties gone, the source finds nothing aware at that root position and exits with
  // 1, and no view hears of it.
  const SourceRun refused = drag({"--types", "text/plain", "--at", at(30, 30)});
  EXPECT_EQ(refused.exitCode, 1);  // nothing XDND-aware under the pointer
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(frame->enableDrop(true));
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), static_cast<long>(ours));
  // Deleting the frame withdraws the host's proxy again, even though drop was still enabled.
  delete frame;
  frame = nullptr;
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), -1);
}

// The host window already advertises XDND version 4, so it must not be redirected. The frame puts
// no proxy on it, its own window still advertises 5, and the host's XdndAware is still 4 after the
// frame is gone.
TEST_F(XdndTest, ATopLevelThatSpeaksXdndItselfKeepsItsProperties) {
  const long version = 4;
  // One item of format 32, passed as a long the way Xlib reads format-32 data.
  XChangeProperty(host, hostWindow, XInternAtom(host, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XSync(host, False);
  openFrame();
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), -1);
  EXPECT_EQ(readLong(static_cast<Window>(frame->getWindowId()), "XdndAware", XA_ATOM), 5);
  delete frame;
  frame = nullptr;
  EXPECT_EQ(readLong(hostWindow, "XdndAware", XA_ATOM), 4);
}

// The proxy goes on the nearest ancestor that carries WM_STATE. It does not go on the window
// manager's frame above that ancestor, nor on the frame's direct parent.
TEST_F(XdndTest, UnderAWindowManagerTheClientWindowGetsTheProxy) {
  // root > hostWindow (a window manager's frame) > client (WM_STATE) > editor area > ours
  const Window client = XCreateSimpleWindow(host, hostWindow, 0, 20, 300, 180, 0, 0, 0);
  const Window area = XCreateSimpleWindow(host, client, 0, 0, 200, 160, 0, 0, 0);
  // WM_STATE holds two 32-bit items: the state and an icon window.
  const long state[2] = {1, 0};  // NormalState, no icon
  const Atom wmState = XInternAtom(host, "WM_STATE", False);
  XChangeProperty(host, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state),
                  2);
  XMapWindow(host, area);
  XMapWindow(host, client);
  XSync(host, False);
  openFrameIn(area);
  const auto ours = static_cast<long>(frame->getWindowId());
  EXPECT_EQ(readLong(client, "XdndProxy", XA_WINDOW), ours);
  EXPECT_EQ(readLong(hostWindow, "XdndProxy", XA_WINDOW), -1);
  EXPECT_EQ(readLong(area, "XdndProxy", XA_WINDOW), -1);
  delete frame;
  frame = nullptr;
  EXPECT_EQ(readLong(client, "XdndProxy", XA_WINDOW), -1);
}

// items is the item count the entering view sees in the drag container; it is 0 for an offer that
// holds nothing the frame takes.
struct OfferCase {
  const char* name;
  std::vector<std::string> sourceArguments;
  int items;
};

// gtest calls this to print a case, so failure messages show the case by its name.
void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

class XdndOffer : public XdndTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(XdndOffer, DropMakesAContainerWithTheItemsOffered) {
  openFrame();
  std::vector<std::string> arguments = GetParam().sourceArguments;
  // Both points lie inside a (10..60 each way), so a answers both positions and receives the drop.
  for (const auto& point : {at(20, 20), at(30, 40)}) {
    arguments.push_back("--at");
    arguments.push_back(point);
  }
  const SourceRun run = drag(arguments);
  // Two positions were sent, and the drag ends in a drop.
  dnd_test::expectCopyAnswers(run, 2, true);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), (DragEvent{"a", "enter", CPoint(20, 20)}));
  EXPECT_EQ(log.front().items, GetParam().items);
  // After the drop, the frame holds no current drag.
  EXPECT_EQ(toolkit::currentDrag, nullptr);
}

// Three entries, which is why every file case below expects 3 items.
const char* const kThreeFiles = "file:///tmp/one.wav\\r\\nfile:///tmp/two%20b.wav\\r\\nfile://host/tmp/three.wav\\r\\n";

// The three_files cases must all give 3 items however the list travels: with three types or fewer,
// in an XdndTypeList, or in INCR pieces. The last argument names each instantiated test after the
// case's name field.
INSTANTIATE_TEST_SUITE_P(
    Offers, XdndOffer,
    testing::Values(
        OfferCase{"plain_text", {"--types", "text/plain;charset=utf-8,UTF8_STRING", "--data", "hello"}, 1},
        OfferCase{"three_files", {"--types", "text/uri-list", "--data", kThreeFiles}, 3},
        // More than three types travel in the source's XdndTypeList.
        OfferCase{
            "three_files_in_a_type_list",
            {"--types", "x-special/a,x-special/b,image/png,application/x-kde,text/uri-list", "--data", kThreeFiles},
            3},
        OfferCase{"three_files_in_incr_pieces", {"--types", "text/uri-list", "--data", kThreeFiles, "--incr", "7"}, 3},
        OfferCase{"list_refused", {"--types", "text/uri-list", "--data", kThreeFiles, "--refuse", "1"}, 0},
        OfferCase{"neither_text_nor_files", {"--types", "image/png", "--data", "PNG"}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Four positions are sent and each is answered, then a drop follows. The pointer crosses from a
// into b between the second and third position.
TEST_F(XdndTest, ViewsUnderThePointerGetTheDragInRoutingOrder) {
  openFrame();
  // The messages claim positions far off: the views must get the real pointer.
  const SourceRun run = drag({"--types", "text/plain", "--data", "x", "--claim", "400,300", "--at", at(20, 20), "--at",
                              at(40, 30), "--at", at(100, 50), "--at", at(110, 60)});
  dnd_test::expectCopyAnswers(run, 4, true);
  // b's points are in its container's coordinates (the container is at 80, 10).
  // Every position, the first included, comes as a move.
  const std::vector<DragEvent> expected{{"a", "enter", CPoint(20, 20)}, {"a", "over", CPoint(20, 20)},
                                        {"a", "over", CPoint(40, 30)},  {"a", "leave", CPoint(100, 50)},
                                        {"b", "enter", CPoint(20, 40)}, {"b", "over", CPoint(30, 50)},
                                        {"b", "drop", CPoint(30, 50)},  {"b", "leave", CPoint(30, 50)}};
  // The leave a gets at (100, 50) comes before b's enter at the same frame point. After the drop,
  // b still gets a leave at the drop position.
  ASSERT_EQ(log, expected);
  // All events of the drag carry the same drag container.
  for (const DragEvent& event : log) EXPECT_EQ(event.drag, log.front().drag) << event;
}

// keepDrags makes a hold a reference to each container it is handed. The container of a drag that
// was left therefore outlives the drag, and the next drag must bring a new container instead of
// reusing it.
TEST_F(XdndTest, ALeaveReleasesTheContainerAndTheNextDragStartsWithANewOne) {
  openFrame();
  a->keepDrags = true;
  const SourceRun left = drag(
      {"--types", "text/uri-list", "--data", kThreeFiles, "--at", at(20, 20), "--at", at(30, 30), "--end", "leave"});
  dnd_test::expectCopyAnswers(left, 2, false);
  const std::vector<DragEvent> leaving{{"a", "enter", CPoint(20, 20)},
                                       {"a", "over", CPoint(20, 20)},
                                       {"a", "over", CPoint(30, 30)},
                                       {"a", "leave", CPoint(30, 30)}};
  ASSERT_EQ(log, leaving);
  toolkit::CDragContainer* first = log.front().drag;
  EXPECT_EQ(toolkit::currentDrag, nullptr);
  EXPECT_EQ(first->getNbReference(), 1);  // only the view's own reference is left

  log.clear();
  const SourceRun dropped = drag({"--types", "text/plain", "--at", at(25, 25)});
  dnd_test::expectCopyAnswers(dropped, 1, true);
  ASSERT_FALSE(log.empty());
  // The second drag brings a new container, and the first one keeps its three items.
  EXPECT_NE(log.front().drag, first);
  EXPECT_EQ(log.front().items, 1);
  EXPECT_EQ(first->getItemCount(), 3);
}

// With --end none, the source exits without a leave or a drop, so the drag stays current. The next
// source's enter ends it first: a gets a leave at the new position (30, 30), then the new enter.
TEST_F(XdndTest, ADragWhoseSourceVanishesEndsWhenTheNextOneEnters) {
  openFrame();
  a->keepDrags = true;
  const SourceRun vanished = drag({"--types", "text/plain", "--at", at(20, 20), "--end", "none"});
  dnd_test::expectCopyAnswers(vanished, 1, false);
  ASSERT_NE(toolkit::currentDrag, nullptr);
  toolkit::CDragContainer* first = toolkit::currentDrag;

  const SourceRun next = drag({"--types", "text/plain", "--at", at(30, 30)});
  dnd_test::expectCopyAnswers(next, 1, true);
  // Ending the old drag dropped the frame's reference, so only a's own reference is left.
  EXPECT_EQ(first->getNbReference(), 1);
  EXPECT_EQ(toolkit::currentDrag, nullptr);
  const std::vector<DragEvent> expected{{"a", "enter", CPoint(20, 20)}, {"a", "over", CPoint(20, 20)},
                                        {"a", "leave", CPoint(30, 30)}, {"a", "enter", CPoint(30, 30)},
                                        {"a", "over", CPoint(30, 30)},  {"a", "drop", CPoint(30, 30)},
                                        {"a", "leave", CPoint(30, 30)}};
  EXPECT_EQ(log, expected);
}

// An offer with version 2 is refused. Each of the two positions still gets a status with accept=0
// and action None, the one finished line says nothing was accepted, and the views never hear of
// the drag.
TEST_F(XdndTest, AnUnsupportedVersionIsRefusedButEveryMessageIsAnswered) {
  openFrame();
  const SourceRun run = drag({"--types", "text/plain", "--version", "2", "--at", at(20, 20), "--at", at(30, 30)});
  EXPECT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  const auto statuses = linesStarting(run, "status ");
  ASSERT_EQ(statuses.size(), 2u);
  for (const auto& line : statuses) EXPECT_NE(line.find(" accept=0 action=None"), std::string::npos) << line;
  const auto finished = linesStarting(run, "finished ");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_NE(finished[0].find(" accepted=0 action=None"), std::string::npos) << finished[0];
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(toolkit::currentDrag, nullptr);
}

// Deleting the frame while a drag is current sends a leave to the view under the pointer, at the
// last position, and clears currentDrag.
TEST_F(XdndTest, ClosingTheFrameDuringADragEndsItForTheViews) {
  openFrame();
  const SourceRun run = drag({"--types", "text/plain", "--at", at(20, 20), "--end", "none"});
  dnd_test::expectCopyAnswers(run, 1, false);
  ASSERT_NE(toolkit::currentDrag, nullptr);
  delete frame;
  frame = nullptr;
  EXPECT_EQ(toolkit::currentDrag, nullptr);
  const std::vector<DragEvent> expected{
      {"a", "enter", CPoint(20, 20)}, {"a", "over", CPoint(20, 20)}, {"a", "leave", CPoint(20, 20)}};
  EXPECT_EQ(log, expected);
}

TEST_F(XdndTest, AHostThatDestroysItsWindowFirstLeavesNothingToWithdraw) {
  openFrame();
  // The frame's window is a child of the host window, so it is destroyed too.
  XDestroyWindow(host, hostWindow);  // ours goes with it
  XSync(host, False);
  hostWindow = 0;
  // Several idle passes give the frame the chance to take in the destruction and report itself
  // closed.
  for (int i = 0; i < 5; ++i) frame->idle();
  EXPECT_FALSE(frame->isOpen());
  // Withdrawing the properties from windows that are gone must not reach
  // Xlib's default error handler, which would end the host.
  delete frame;
  frame = nullptr;
  EXPECT_EQ(toolkit::currentDrag, nullptr);
}

}  // namespace
