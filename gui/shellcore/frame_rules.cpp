/*
 * Computes, without drawing, where MDI child frames go and what is kept or taken from them: the
 * recent-file record and the watch text. The free functions keep nothing between calls;
 * KeyboardTrack alone holds state, a current rectangle that successive arrows change. Rectangles
 * are built as x, y, width and height, so edges are turned into sizes before use. Caret and
 * selection positions arrive packed, and the same two helpers split them for the record and for
 * the watch text.
 */
#include "frame_rules.h"

#include "diskpath.h"

namespace vl {

namespace {

// The halves of a packed position: the line (signed) and the byte index.
int LineOf(int32_t position) { return static_cast<int16_t>(static_cast<uint32_t>(position) >> 16); }
// Unsigned, so byte indexes from 32768 up stay positive, while a line with its top bit set comes
// out negative.
int IndexOf(int32_t position) { return static_cast<uint16_t>(static_cast<uint32_t>(position) & 0xFFFF); }

}  // namespace

FrameRect BottomThirdOf(int width, int height) {
    const int y = height * 2 / 3;
    // The height is what the rounded-down y leaves, so no pixel row is lost: 481 gives y 320 and
    // height 161.
    return {0, y, width, height - y};
}

FrameRect DefaultSizeOf(int left, int top, int rows, int columns, int characterWidth, int lineHeight,
                        FrameExtras extras) {
    return {left, top, columns * characterWidth + extras.width, rows * lineHeight + extras.height};
}

namespace {

// The part of `other` that `place` covers, from 0 to 1.
double HiddenPart(const FrameRect& place, const FrameRect& other) {
    const long long width = std::min(place.x + place.width, other.x + other.width) - std::max(place.x, other.x);
    const long long height = std::min(place.y + place.height, other.y + other.height) - std::max(place.y, other.y);
    const long long area = static_cast<long long>(other.width) * other.height;
    // Windows that only touch have an overlap of 0; the area test also keeps a zero divisor out of
    // the division below.
    if (width <= 0 || height <= 0 || area <= 0) return 0;
    return static_cast<double>(width * height) / static_cast<double>(area);
}

}  // namespace

FrameRect PlaceBesideOthers(int areaWidth, int areaHeight, int width, int height, const std::vector<FrameRect>& others) {
    // A window wider or taller than the area starts at its left or top edge.
    const int maxX = std::max(0, areaWidth - width);
    const int maxY = std::max(0, areaHeight - height);
    std::vector<int> xs = {0, maxX};
    std::vector<int> ys = {0, maxY};
    for (const FrameRect& other : others) {
        xs.insert(xs.end(), {other.x + other.width, other.x - width});
        ys.insert(ys.end(), {other.y + other.height, other.y - height});
    }
    // Sums of fractions can differ by rounding alone; within this tolerance two places count as
    // equal and their position decides.
    constexpr double kSame = 1e-9;
    std::optional<FrameRect> best;
    double bestHidden = 0;
    for (int x : xs) {
        // Candidates outside the area are dropped, but 0 and maxX always pass, so `best` is set by
        // the end even without others.
        if (x < 0 || x > maxX) continue;
        for (int y : ys) {
            if (y < 0 || y > maxY) continue;
            const FrameRect place{x, y, width, height};
            double hidden = 0;
            for (const FrameRect& other : others) hidden += HiddenPart(place, other);
            const bool better = !best || hidden < bestHidden - kSame ||
                                (hidden < bestHidden + kSame && (x > best->x || (x == best->x && y < best->y)));
            if (better) {
                best = place;
                bestHidden = hidden;
            }
        }
    }
    return *best;
}

FrameRect CascadedChildOf(int width, int height, int children, int step) {
    step = std::max(step, 1);
    const int steps = std::max(height / (3 * step), 0);
    const int offset = step * (std::max(children, 0) % (steps + 1));
    // The floor of 1 pixel matters in a narrow, high area: 100 x 600 with 24-pixel steps would
    // otherwise give 100 - 192.
    const int childWidth = std::max(width - steps * step, std::min(width, 1));
    const int childHeight = std::max(height - steps * step, std::min(height, 1));
    return {offset, offset, childWidth, childHeight};
}

FrameRect NormalRectOf(const WindowPlacementRecord& record) {
    const PlacementRect& r = record.normalPosition;
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::optional<std::size_t> FindEditorByFileName(const std::vector<const FrameEditor*>& editors,
                                                std::string_view path) {
    // Both sides go through DiskPathOf, so spellings that it maps to one path compare equal.
    const std::string wanted = DiskPathOf(path);
    for (std::size_t i = 0; i < editors.size(); ++i) {
        if (!editors[i]) break;
        if (DiskPathOf(editors[i]->GetFileName()) == wanted) return i;
    }
    return std::nullopt;
}

void FillRecentRecord(FileWindowRecord& record, const WindowPlacementRecord& placement, bool maximized,
                      const FrameEditor& editor) {
    const FrameRect rect = NormalRectOf(placement);
    record.X = rect.x;
    record.Y = rect.y;
    record.W = rect.width;
    record.H = rect.height;
    record.Maximized = maximized ? 1 : 0;
    record.TopRow = static_cast<int16_t>(editor.TopRow());
    const int32_t caret = editor.GetCaret();
    record.CursorRow = static_cast<int16_t>(LineOf(caret));
    record.CursorCol = static_cast<int16_t>(IndexOf(caret));
}

namespace {

// `value` moved by `delta`, stopped at `low` (going down) or `high` (going
// up) unless it already lies beyond that limit, where it stays.
int StepWithin(int value, int delta, int low, int high) {
    // The inner min or max widens the limit to the current value: at 700 with `high` 500, +8 stays
    // at 700 and -8 gives 692.
    if (delta < 0) return std::max(value + delta, std::min(value, low));
    if (delta > 0) return std::min(value + delta, std::max(value, high));
    return value;
}

}  // namespace

FrameRect KeyboardTrack::Arrow(TrackArrow arrow, bool large) {
    const int step = large ? kLargeStep : kStep;
    const int dx = arrow == TrackArrow::Left ? -step : arrow == TrackArrow::Right ? step : 0;
    const int dy = arrow == TrackArrow::Up ? -step : arrow == TrackArrow::Down ? step : 0;
    FrameRect& r = current_;
    const TrackBounds& b = bounds_;
    if (kind_ == TrackKind::Move) {
        // The left limit may be negative: a 200-pixel window with 20 kept in view can go to x =
        // -180. The top limit is 0, so that the caption never leaves upwards.
        r.x = StepWithin(r.x, dx, b.keepInView - r.width, b.areaWidth - b.keepInView);
        r.y = StepWithin(r.y, dy, 0, b.areaHeight - b.keepInView);
    } else {
        r.width = StepWithin(r.width, dx, b.minWidth, b.areaWidth - r.x);
        r.height = StepWithin(r.height, dy, b.minHeight, b.areaHeight - r.y);
    }
    return r;
}

std::optional<std::string> WatchTextOfSelection(int32_t anchor, int32_t caret,
                                                const std::function<std::string(int line)>& lineText) {
    if (anchor == caret) return std::nullopt;
    // Comparing packed values compares lines first and byte indexes second, so a backward
    // selection is simply swapped.
    const int32_t start = anchor < caret ? anchor : caret;
    const int32_t end = anchor < caret ? caret : anchor;
    const std::string line = lineText(LineOf(start));
    const std::size_t from = static_cast<std::size_t>(IndexOf(start));
    // Must come before substr, which throws for a start past the end.
    if (from >= line.size()) return std::nullopt;
    std::string text = line.substr(from);
    if (LineOf(end) == LineOf(start)) {
        const std::size_t to = static_cast<std::size_t>(IndexOf(end));
        text = line.substr(from, to > from ? to - from : 0);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace vl
