/*
 * Checks both arrangements against rectangles worked out by hand.
 */
#include "window_arrange.h"

#include <gtest/gtest.h>

namespace {

using vl::FrameRect;

TEST(WindowArrange, TilesCoverTheAreaWithoutGaps) {
    EXPECT_EQ(vl::TileRects(3, 600, 400, true),
              (std::vector<FrameRect>{{0, 0, 600, 133}, {0, 133, 600, 133}, {0, 266, 600, 134}}));
    // 601 / 2 gives 300, so the last column starts at 300 and is 301 wide.
    EXPECT_EQ(vl::TileRects(2, 601, 400, false), (std::vector<FrameRect>{{0, 0, 300, 400}, {300, 0, 301, 400}}));
    EXPECT_EQ(vl::TileRects(1, 50, 40, true), (std::vector<FrameRect>{{0, 0, 50, 40}}));
    EXPECT_TRUE(vl::TileRects(0, 50, 40, true).empty());
}

TEST(WindowArrange, IconsFillRowsFromTheBottomLeft) {
    // 250 / 100 gives two per row, so the third icon starts a new row at 300 - 2 * 30 = 240.
    EXPECT_EQ(vl::IconRowRects(3, 100, 30, 250, 300),
              (std::vector<FrameRect>{{0, 270, 100, 30}, {100, 270, 100, 30}, {0, 240, 100, 30}}));
    EXPECT_EQ(vl::IconRowRects(1, 300, 30, 200, 300), (std::vector<FrameRect>{{0, 270, 300, 30}}))
        << "an area narrower than one icon still takes one per row";
}

}  // namespace
