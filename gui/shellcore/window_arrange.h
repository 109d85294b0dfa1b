// Arrangements of the MDI children: tiles one above another (full-width
// bands) or side by side (full-height columns) over the area, and the
// minimized children in a row along the bottom of the area.
#pragma once
#include <vector>

#include "frame_rules.h"

namespace vl {

// `count` rectangles that cover a width x height area without gaps: bands
// from top to bottom when `horizontal`, else columns from left to right.
// The last one takes what the division leaves.
std::vector<FrameRect> TileRects(int count, int width, int height, bool horizontal);

// Places for `count` minimized frames of iconWidth x iconHeight: from the
// bottom left to the right, a new row above when a row is full.
std::vector<FrameRect> IconRowRects(int count, int iconWidth, int iconHeight, int width, int height);

}  // namespace vl
