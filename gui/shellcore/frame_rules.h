// What the MDI child frames compute without drawing: default placements,
// the order of the edit frames and the search by file name, the recent-file
// record of a closing editor, the tab-size change, and the text the
// add-watch command takes from a window.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "envsettings.h"
#include "frame_editor.h"
#include "window_placement.h"

namespace vl {

// ---------------------------------------------------------------- placement

struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const FrameRect&) const = default;
};

// The bottom third of the MDI area whose client rectangle is width x height
// (in the area's own coordinates): y = height * 2 / 3 to the bottom.
FrameRect BottomThirdOf(int width, int height);

// What a frame adds around the text it shows, in pixels: its own borders and
// caption, and the text window's frame, scroll bars and margins.
struct FrameExtras {
    int width = 0;
    int height = 0;
};

// A frame whose text shows rows x columns character cells of the client's
// font, at left, top: the cells and what the frame adds around them.
FrameRect DefaultSizeOf(int left, int top, int rows, int columns, int characterWidth, int lineHeight,
                        FrameExtras extras);

// Where a new width x height window goes in a width x height MDI area that
// already shows the windows `others` (their frames' rectangles): at the
// place where it hides least of them, each counted by the part of it that is
// hidden, so that a small window is not covered to spare a little of a large
// editor. The places tried lie against the
// area's edges and the others' edges, with the window whole inside the area;
// of equally good places the rightmost, then the topmost wins, so that new
// windows line up along the right edge and leave the left of a large editor,
// where its text starts, in view. A window wider (taller) than the area
// starts at its left (top) edge.
FrameRect PlaceBesideOthers(int areaWidth, int areaHeight, int width, int height, const std::vector<FrameRect>& others);

// Where a new child window goes without a placement of its own, in a
// width x height MDI area that already holds `children` windows: the steps
// of the cascade are `step` pixels (a caption's height), the area holds a
// third of its height in steps, and the child takes what is left of the area
// below and right of the last step, so that every place of the cascade shows
// the same size. The n-th child starts at step n, counted round the cascade.
FrameRect CascadedChildOf(int width, int height, int children, int step);

// The normal-position rectangle of a record as x, y, width, height.
FrameRect NormalRectOf(const WindowPlacementRecord& record);

// ---------------------------------------------------------------- move and size by keys

// A child window moved or sized by keys, as its window menu's Move and Size
// start it. Each arrow moves the whole window (Move) or its right or bottom
// edge (Size) one step, a large step with Shift. A move keeps `keepInView`
// pixels of the caption inside the MDI area, so that the window can always be
// reached again; a size keeps the smallest frame and grows no further than
// the area's right and bottom edges. A limit only ever stops a step: a window
// that already lies beyond one is not pulled back by an arrow.
enum class TrackKind { Move, Size };
enum class TrackArrow { Left, Right, Up, Down };

struct TrackBounds {
    int areaWidth = 0;
    int areaHeight = 0;
    int minWidth = 0;
    int minHeight = 0;
    int keepInView = 0;
};

class KeyboardTrack {
public:
    static constexpr int kStep = 8;
    static constexpr int kLargeStep = 40;

    KeyboardTrack(TrackKind kind, FrameRect start, TrackBounds bounds)
        : kind_(kind), start_(start), current_(start), bounds_(bounds) {}

    // The rectangle after one more arrow.
    FrameRect Arrow(TrackArrow arrow, bool large);
    // Where the window was before the first arrow (Escape puts it back there).
    FrameRect Start() const { return start_; }

private:
    TrackKind kind_;
    FrameRect start_;
    FrameRect current_;
    TrackBounds bounds_;
};

// ---------------------------------------------------------------- edit frames

// Frames in the order they were last activated, the most recent first.
template <class Frame>
class MostRecentList {
public:
    // A new frame goes to the head.
    void Add(Frame* frame) {
        Remove(frame);
        frames_.insert(frames_.begin(), frame);
    }
    void MoveToHead(Frame* frame) { Add(frame); }
    void Remove(Frame* frame) { frames_.erase(std::remove(frames_.begin(), frames_.end(), frame), frames_.end()); }
    Frame* Head() const { return frames_.empty() ? nullptr : frames_.front(); }
    Frame* Tail() const { return frames_.empty() ? nullptr : frames_.back(); }
    bool Empty() const { return frames_.empty(); }
    // A copy: callers may close frames while they walk it.
    std::vector<Frame*> InOrder() const { return frames_; }

private:
    std::vector<Frame*> frames_;
};

// The first of the editors (most recently activated first) whose file is
// `path`; the walk stops at a frame without editor (a null entry). Gives the
// index into `editors`, or nothing.
std::optional<std::size_t> FindEditorByFileName(const std::vector<const FrameEditor*>& editors,
                                                std::string_view path);

// Fills the recent-file record of a closing editor: the frame's normal
// rectangle from `placement`, whether it is maximized, the editor's top row
// and caret (line in the high, column in the low 16 bits). The path is the
// list's own.
void FillRecentRecord(FileWindowRecord& record, const WindowPlacementRecord& placement, bool maximized,
                      const FrameEditor& editor);

// ---------------------------------------------------------------- add watch

// The watch text a selection gives: from the start to the end of the
// selection when both lie on one line, else from the start to the end of the
// start line. Nothing without a selection (anchor == caret) or when that
// part is empty.
std::optional<std::string> WatchTextOfSelection(int32_t anchor, int32_t caret,
                                                const std::function<std::string(int line)>& lineText);

}  // namespace vl
