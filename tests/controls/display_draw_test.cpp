// SPDX-License-Identifier: GPL-3.0-or-later
// What the displays draw, pixel by pixel on an image surface: fill and
// outline, 3D edges, no-draw, transparency, shadow, the default text, the
// clip to bounds, pictures; and which setters ask for a redraw.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/canvas.h"
#include "tests/controls/control_fixture.h"
#include "tests/toolkit/canvas_probe.h"
#include "toolkit/cbitmap.h"
#include "toolkit/controls/cparam_display.h"
#include "toolkit/controls/ctext_label.h"

using namespace toolkit;
using controls_test::ControlFixture;
using toolkit_test::rgb;

namespace {

// Each test draws a display or label into the fixture's context over a canvas already filled with
// kGround, then reads pixels back from the device canvas to see what was painted. kBox spans
// pixels 20..59 across and 20..39 down, so its outline takes those edge rows and columns and its
// fill takes 21..58 by 21..38. The three colours differ in every channel, so any single pixel
// shows whether the ground, the back colour or the frame colour is on top. Redraw checks read
// isDirty() after a draw, which leaves the control clean.
const CRect kBox(20, 20, 60, 40);
constexpr CColor kGround{50, 50, 50, 255};
constexpr CColor kBack{0, 0, 200, 255};
constexpr CColor kFrame{0, 200, 0, 255};

class DisplayDraw : public ControlFixture {
 protected:
  // The rectangle reaches one pixel past every side, so the whole 170 by 150 canvas counted in the
  // no-draw test starts as kGround.
  DisplayDraw() {
    context->setFillColor(kGround);
    context->fillRect(CRect(-1, -1, 171, 151));
  }
  template <typename T>
  T* styled(T* display) {
    display->setBackColor(kBack);
    display->setFrameColor(kFrame);
    display->setFontColor(kColorWhite);
    return display;
  }
  platform::Canvas& canvas() { return *context->getDevice(); }
  // Reads the device canvas directly, so the result reflects the drawing already done and no
  // further draw.
  platform::Rgb at(int x, int y) { return canvas().pixel(x, y); }
};

TEST_F(DisplayDraw, FilledBoxWithOutline) {
  auto* display = styled(new CParamDisplay(kBox, nullptr, kNoText));
  display->draw(context);
  EXPECT_TRUE(toolkit_test::allPixels(canvas(), CRect(21, 21, 59, 39), rgb(kBack)));
  // Four corners plus the middles of the top and left edges: the outline includes the right column
  // 59 and the bottom row 39, and column 60 and row 40 stay ground.
  for (const CPoint p :
       {CPoint(20, 20), CPoint(59, 20), CPoint(59, 39), CPoint(20, 39), CPoint(40, 20), CPoint(20, 30)}) {
    EXPECT_EQ(at(p.h, p.v), rgb(kFrame)) << p.h << "," << p.v;
  }
  EXPECT_EQ(at(60, 30), rgb(kGround));
  EXPECT_EQ(at(40, 40), rgb(kGround));
  EXPECT_FALSE(display->isDirty());
  display->release();
}

TEST_F(DisplayDraw, NoFrameLeavesTheOutlineOut) {
  auto* display = styled(new CParamDisplay(kBox, nullptr, kNoText | kNoFrame));
  display->draw(context);
  // Without the outline, the bottom-right corner shows the fill, not the ground.
  EXPECT_EQ(at(59, 39), rgb(kBack));
  EXPECT_EQ(at(40, 20), rgb(kGround));  // the fill leaves the top row to the outline
  display->release();
}

// A style flag, with the colours its top and left edges and its bottom and right edges should
// have.
struct EdgeCase {
  int style;
  CColor topLeft;
  CColor bottomRight;
};

class DisplayEdges : public DisplayDraw, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(DisplayEdges, ThreeDEdgesUseBackAndFrameColours) {
  auto* display = styled(new CParamDisplay(kBox, nullptr, kNoText | GetParam().style));
  display->draw(context);
  EXPECT_EQ(at(20, 30), rgb(GetParam().topLeft));      // left edge
  EXPECT_EQ(at(40, 21), rgb(GetParam().topLeft));      // top edge, one row down
  EXPECT_EQ(at(20, 39), rgb(GetParam().topLeft));      // where the left edge starts
  EXPECT_EQ(at(59, 30), rgb(GetParam().bottomRight));  // right edge
  EXPECT_EQ(at(40, 39), rgb(GetParam().bottomRight));  // bottom edge
  EXPECT_EQ(at(40, 20), rgb(kGround));                 // the top row stays as it was
  display->release();
}

// Inset paints top and left in the back colour and bottom and right in the frame colour; outset
// swaps the two.
INSTANTIATE_TEST_SUITE_P(Styles, DisplayEdges,
                         ::testing::Values(EdgeCase{kInsetFrame, kBack, kFrame},
                                           EdgeCase{kOutsetFrame, kFrame, kBack}));

// With kNoDraw the display is clean from construction, and drawing leaves all 170 times 150 pixels
// as ground.
TEST_F(DisplayDraw, NoDrawDrawsNothingAndStartsClean) {
  auto* display = new CParamDisplay(kBox, nullptr, kNoDraw);
  EXPECT_FALSE(display->isDirty());
  styled(display);
  display->draw(context);
  EXPECT_EQ(toolkit_test::countPixels(canvas(), rgb(kGround)), 170 * 150);
  display->release();
}

// A value of 0.5 gives it text to draw; the ink box is the extent of every pixel that is no longer
// ground.
TEST_F(DisplayDraw, TransparentDisplayDrawsOnlyItsText) {
  auto* display = styled(new CParamDisplay(kBox));
  display->setTransparent(true);
  display->setValue(0.5f);
  display->draw(context);
  const CRect ink = toolkit_test::inkBox(canvas(), rgb(kGround));
  EXPECT_GT(ink.width(), 0);
  EXPECT_GE(ink.left, kBox.left + 1);
  EXPECT_LE(ink.right, kBox.right - 1);
  EXPECT_EQ(toolkit_test::countPixels(canvas(), rgb(kBack)), 0);
  EXPECT_EQ(toolkit_test::countPixels(canvas(), rgb(kFrame)), 0);
  display->release();
}

TEST_F(DisplayDraw, ShadowTextAddsTheShadowColour) {
  auto* display = styled(new CParamDisplay(kBox));
  display->setValue(0.5f);
  display->draw(context);
  // No red before the shadow style is set, so any red after it comes from the shadow.
  EXPECT_EQ(toolkit_test::countPixels(canvas(), rgb(kColorRed)), 0);
  display->setStyle(kShadowText);
  display->draw(context);
  EXPECT_GT(toolkit_test::countPixels(canvas(), rgb(kColorRed)), 0);
  display->release();
}

// A value and the text it must read as.
struct DefaultTextCase {
  float value;
  const char* text;
};

class DisplayDefaultText : public DisplayDraw, public ::testing::WithParamInterface<DefaultTextCase> {};

// Without a formatter the value reads as "%2.2f": the display draws exactly
// what a label with that text draws.
TEST_P(DisplayDefaultText, ValueIsShownWithTwoDecimals) {
  auto* display = styled(new CParamDisplay(kBox));
  display->setValue(GetParam().value);
  display->draw(context);
  std::vector<platform::Rgb> shown;
  // Saves the display's pixels row by row so the label can be drawn over the same box and compared
  // in the same order.
  for (int y = kBox.top; y < kBox.bottom; ++y) {
    for (int x = kBox.left; x < kBox.right; ++x) shown.push_back(at(x, y));
  }
  // The label is opaque and takes the same box and colours, so its drawing covers everything the
  // display left there.
  auto* label = styled(new CTextLabel(kBox));
  label->setText(GetParam().text);
  label->draw(context);
  std::size_t k = 0;
  int differing = 0;
  for (int y = kBox.top; y < kBox.bottom; ++y) {
    for (int x = kBox.left; x < kBox.right; ++x) differing += at(x, y) == shown[k++] ? 0 : 1;
  }
  EXPECT_EQ(differing, 0);
  // Another text must give at least one differing pixel, or an equal count would prove nothing.
  label->setText("9.99");
  label->draw(context);
  k = 0;
  differing = 0;
  for (int y = kBox.top; y < kBox.bottom; ++y) {
    for (int x = kBox.left; x < kBox.right; ++x) differing += at(x, y) == shown[k++] ? 0 : 1;
  }
  EXPECT_GT(differing, 0);  // the comparison can tell texts apart
  display->release();
  label->release();
}

// The negative case checks that the sign is kept in the two-decimal text.
INSTANTIATE_TEST_SUITE_P(Values, DisplayDefaultText,
                         ::testing::Values(DefaultTextCase{0.5f, "0.50"}, DefaultTextCase{1.0f, "1.00"},
                                           DefaultTextCase{-0.25f, "-0.25"}));

TEST_F(DisplayDraw, LongTextIsClippedToTheBoxAndTheClipIsRestored) {
  auto* label = styled(new CTextLabel(CRect(30, 30, 50, 45)));
  label->setTransparent(true);
  label->setText("WWWWWWWWWWWWWWWWWWWWWWWW");
  CRect before;
  // The clip in force before the draw must be back after it, since the label narrows it to its own
  // box while drawing.
  context->getClipRect(before);
  label->draw(context);
  CRect after;
  context->getClipRect(after);
  EXPECT_EQ(before, after);
  const CRect ink = toolkit_test::inkBox(canvas(), rgb(kGround));
  EXPECT_GE(ink.left, 30);
  EXPECT_LE(ink.right, 50);
  // More than 15 of the box's 20 columns carry ink, so the text did reach the box, and the clip
  // rather than an empty draw keeps it inside 30..50.
  EXPECT_GT(ink.width(), 15);
  label->release();
}

TEST_F(DisplayDraw, LabelWithoutTextDrawsOnlyItsBox) {
  auto* label = styled(new CTextLabel(kBox));
  label->draw(context);
  // With no text set, the whole interior is the back colour.
  EXPECT_TRUE(toolkit_test::allPixels(canvas(), CRect(21, 21, 59, 39), rgb(kBack)));
  label->release();
}

TEST_F(DisplayDraw, PictureReplacesFillAndOutlineButNotTheEdges) {
  // ASSERT ends this test at once if picture 101 fails to load, since every comparison below would
  // then be meaningless.
  auto* picture = new CBitmap(101);
  ASSERT_TRUE(picture->isLoaded());
  auto* display = styled(new CParamDisplay(kBox, picture, kNoText));
  display->setPictureOffset(CPoint(5, 3));
  display->draw(context);
  std::vector<platform::Rgb> drawn;
  for (int y = kBox.top; y < kBox.bottom; ++y) {
    for (int x = kBox.left; x < kBox.right; ++x) drawn.push_back(at(x, y));
  }
  // Drawing the picture itself at the same offset over the box must change no pixel, so the
  // display drew the picture alone, with no fill or outline.
  picture->draw(context, kBox, CPoint(5, 3));
  std::size_t k = 0;
  for (int y = kBox.top; y < kBox.bottom; ++y) {
    for (int x = kBox.left; x < kBox.right; ++x) ASSERT_EQ(at(x, y), drawn[k++]) << x << "," << y;
  }
  // kInsetFrame still adds its edges over the picture: back colour on the left, frame colour on
  // the right.
  display->setStyle(kNoText | kInsetFrame);
  display->draw(context);
  EXPECT_EQ(at(20, 30), rgb(kBack));
  EXPECT_EQ(at(59, 30), rgb(kFrame));
  display->release();
  picture->release();
}

TEST(DisplaySetters, OnlyChangesAskForARedraw) {
  auto* display = new CParamDisplay(kBox);
  // A draw with a null context clears the dirty flag, so each setter below starts from a clean
  // control.
  display->draw(nullptr);
  display->setFontColor(kColorWhite);
  display->setBackColor(kColorBlack);
  display->setFont(kFontNormal);
  display->setTextAlign(kAlignCenter);
  display->setStyle(0);
  display->setTextStyle(0);
  // Every value set above equals the one already held, so none of them asks for a redraw.
  EXPECT_FALSE(display->isDirty());
  // The colour comparison includes alpha: 254 against 255 is enough to mark it dirty.
  display->setFontColor(CColor{255, 255, 255, 254});  // alpha alone differs
  EXPECT_TRUE(display->isDirty());
  display->draw(nullptr);
  display->setTextTransparency(false);
  display->setValueFormatter(nullptr);
  EXPECT_FALSE(display->isDirty());
  display->setTextAlign(kAlignRight);
  EXPECT_TRUE(display->isDirty());
  display->release();
}

// A redraw is asked for by none of these setText calls.
TEST(LabelText, SetTextKeepsACopyAndAsksForNoRedraw) {
  auto* label = new CTextLabel(kBox);
  label->draw(nullptr);
  char source[] = "All succeeded";
  label->setText(source);
  // Changing the caller's buffer after setText leaves the label's text as it was, so the label
  // holds its own copy.
  source[0] = 'X';
  EXPECT_STREQ(label->getText(), "All succeeded");
  EXPECT_FALSE(label->isDirty());
  // Passing the label's own buffer back in must not lose the text.
  label->setText(label->getText());  // its own text
  EXPECT_STREQ(label->getText(), "All succeeded");
  // A null text gives getText() null back, not an empty string.
  label->setText(nullptr);
  EXPECT_EQ(label->getText(), nullptr);
  label->release();
}

}  // namespace
