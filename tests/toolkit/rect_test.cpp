// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "toolkit/crect.h"

using toolkit::CPoint;
using toolkit::CRect;

namespace {

// One clipping case: `a` is bounded by `b` in place, and `expected` is the result `a` must have
// afterwards.
struct BoundCase {
  CRect a;
  CRect b;
  CRect expected;
};

class RectBound : public ::testing::TestWithParam<BoundCase> {};

// bound() clips the rectangle to `b` in place and must never leave right < left or bottom < top.
// In the disjoint-right case, left becomes max(0, 20) = 20 and right min(10, 30) = 10, which would
// invert, so right is clamped up to 20. The top and bottom still intersect normally, giving {20,
// 0, 20, 10}.
TEST_P(RectBound, IntersectsWithoutEverInverting) {
  CRect r = GetParam().a;
  r.bound(GetParam().b);
  EXPECT_EQ(r, GetParam().expected);
  EXPECT_GE(r.width(), 0);
  EXPECT_GE(r.height(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectBound,
                         ::testing::Values(BoundCase{{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
                                           BoundCase{{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
                                           // disjoint to the right: zero width at the clamped position
                                           BoundCase{{0, 0, 10, 10}, {20, 0, 30, 10}, {20, 0, 20, 10}},
                                           // disjoint below: zero height
                                           BoundCase{{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 20, 10, 20}},
                                           // disjoint on both axes
                                           BoundCase{{30, 30, 40, 40}, {0, 0, 10, 10}, {30, 30, 30, 30}}));

// One point and whether pointInside() must report it as inside the fixed rectangle (10, 20, 30,
// 40).
struct InsideCase {
  CPoint where;
  bool inside;
};

class RectPointInside : public ::testing::TestWithParam<InsideCase> {};

// All four corners count as inside. A point one unit past any edge counts as outside: x = 9 or 31,
// or y = 19 or 41.
TEST_P(RectPointInside, CountsAllFourEdgesAsInside) {
  const CRect r(10, 20, 30, 40);
  EXPECT_EQ(r.pointInside(GetParam().where), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectPointInside,
                         ::testing::Values(InsideCase{{10, 20}, true}, InsideCase{{30, 40}, true},
                                           InsideCase{{30, 20}, true}, InsideCase{{10, 40}, true},
                                           InsideCase{{20, 30}, true}, InsideCase{{9, 30}, false},
                                           InsideCase{{31, 30}, false}, InsideCase{{20, 19}, false},
                                           InsideCase{{20, 41}, false}));

// Rectangles that only share an edge count as overlapping: x = 10 here, and for (-5, -5, 0, 0)
// only the corner (0, 0). A one-unit gap starting at 11 does not. The last check repeats a gap
// case with the receiver swapped, so the result must not depend on which rectangle asks.
TEST(RectOverlap, TouchingEdgesOverlapAndAGapDoesNot) {
  const CRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.rectOverlap(CRect(10, 0, 20, 10)));
  EXPECT_TRUE(r.rectOverlap(CRect(0, 10, 10, 20)));
  EXPECT_TRUE(r.rectOverlap(CRect(-5, -5, 0, 0)));
  EXPECT_FALSE(r.rectOverlap(CRect(11, 0, 20, 10)));
  EXPECT_FALSE(r.rectOverlap(CRect(0, 11, 10, 20)));
  EXPECT_FALSE(CRect(11, 0, 20, 10).rectOverlap(r));
}

}  // namespace
