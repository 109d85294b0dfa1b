/*
 * Splits an area into frame rectangles by integer arithmetic alone, without state.
 */
#include "window_arrange.h"

#include <algorithm>

namespace vl {

std::vector<FrameRect> TileRects(int count, int width, int height, bool horizontal) {
    std::vector<FrameRect> rects;
    if (count <= 0) return rects;
    const int length = horizontal ? height : width;
    const int step = length / count;
    for (int i = 0; i < count; ++i) {
        const int start = i * step;
        // The last tile takes the remainder: 400 / 3 gives step 133, so the sizes are 133, 133 and
        // 400 - 266 = 134.
        const int size = i + 1 == count ? length - start : step;
        rects.push_back(horizontal ? FrameRect{0, start, width, size} : FrameRect{start, 0, size, height});
    }
    return rects;
}

std::vector<FrameRect> IconRowRects(int count, int iconWidth, int iconHeight, int width, int height) {
    std::vector<FrameRect> rects;
    if (iconWidth <= 0 || iconHeight <= 0) return rects;
    // At least one per row: 200 / 300 gives 0, and i / perRow below would divide by it.
    const int perRow = std::max(1, width / iconWidth);
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        rects.push_back({column * iconWidth, height - (row + 1) * iconHeight, iconWidth, iconHeight});
    }
    return rects;
}

}  // namespace vl
