// cTextDisplayCore: everything a text window computes without drawing.
//
// A subclass supplies the lines (LockLine, UnlockLine, LineCount); the core
// keeps the view (first visible and limit display positions, the character
// cell), the caret, the selection and the coloured ranges, turns keys, mouse
// and scroll requests into changes of them, and tells the screen what to
// repaint through a TextSurface. Painting is a list of fills and texts the
// widget carries out.
//
// Two coordinate systems share the packed form of textpos.h: buffer
// positions (line from 0, byte index from 0) and display positions (line
// from 1, column from 1 with tabs expanded; column 0 is the left margin).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charclass.h"
#include "msgbox.h"
#include "rangetree.h"
#include "textpos.h"
#include "textstate.h"
#include "textsurface.h"

// Scroll request codes, as the scroll bars deliver them.
enum ScrollCode : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};

enum class TextKey { PageUp, PageDown, End, Home, Left, Right, Up, Down };

// One drawing step of a paint: a fill of the rectangle, or the text drawn
// from (x, y) in a fixed-pitch font (one byte, one cell).
struct PaintOp {
    enum Kind { Fill, Text } kind = Fill;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    COLORREF color = 0;       // fill colour, or the text colour
    COLORREF background = 0;  // behind a text
    std::string text;
};

class cTextDisplayCore {
public:
    static constexpr int kMaxFirstColumn = 1000;
    static constexpr uint32_t kPositionEnd = cRangeTree::kEnd;

    cTextDisplayCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes, vl::MessageBoxes& boxes);
    virtual ~cTextDisplayCore();
    cTextDisplayCore(const cTextDisplayCore&) = delete;
    cTextDisplayCore& operator=(const cTextDisplayCore&) = delete;

    // --- the lines, from the subclass
    virtual const char* LockLine(int line) = 0;
    virtual void UnlockLine(int line) { (void)line; }
    virtual int LineCount() { return 0x7FFF; }
    int LineLength(int line);
    virtual void CaretLineChanged() {}
    virtual void Scroll(int code, int position);
    virtual void LineDown();
    virtual void LineUp();
    virtual void PageUp();
    virtual void PageDown();

    // --- view geometry
    // A new font's cell (width of "AAAA" / 4, its height): origin x = cell / 2.
    void SetCell(int width, int height);
    // The client area changed (and at set-up): scroll range and visible limit.
    void Resize(int width, int height);
    void HorizontalScroll(int code, int position);
    void UpdateScrollRange();

    // --- caret and focus
    void SetCaret(int32_t position);
    // Shows the text as it was left: `topLine` (from 1) at the top and the
    // caret at `caret`. A place that does not lie in this text (it was taken
    // from a longer one whose changes were not kept) would show nothing of
    // it: the caret then stops at the text's end and the view shows the
    // text's last page.
    void RestorePlace(int topLine, int32_t caret);
    int32_t GetCaret() const { return caret_; }
    void SetCaretShape(bool narrow, bool grey);
    void FocusIn();
    void FocusOut();

    // --- coordinates, characters and words
    int32_t BufferToDisplay(int32_t position, int startIndex, int startColumn);
    int32_t DisplayToBuffer(int32_t& display, bool snap);
    bool IsCharBoundary(int32_t position);
    int32_t PrevCharPosition(int32_t position);
    int32_t NextCharPosition(int32_t position);
    int32_t WordLeft(int32_t position);
    int32_t WordRight(int32_t position);
    bool FindWordAt(int32_t position, int32_t& start, int32_t& end);
    std::optional<std::string> GetWordAt(int32_t position);

    // --- selection
    bool SetSelection(int32_t anchor, int32_t caret);
    void ClearSelection();
    void ExtendSelection();
    bool HasSelection() const { return anchor_ != selectionEnd_; }
    int32_t SelectionStart() const { return anchor_ < selectionEnd_ ? anchor_ : selectionEnd_; }
    int32_t SelectionEnd() const { return anchor_ < selectionEnd_ ? selectionEnd_ : anchor_; }
    int32_t Anchor() const { return anchor_; }
    void InvalidateRange(int32_t from, int32_t to);

    // --- coloured ranges
    void AddHighlight(int32_t from, int32_t to, COLORREF background, COLORREF foreground, bool redraw);
    void RemoveHighlight(int32_t start, bool redraw);
    void ClearHighlights(bool redraw);
    void ShiftHighlights(int lines);

    // --- colours: the resolved text, background and selection colours
    void SetColorValues(COLORREF text, COLORREF background, COLORREF selectionText, COLORREF selectionBackground);
    void SetMonochrome(bool monochrome) { monochrome_ = monochrome; }

    // --- input
    void MouseDown(int x, int y, bool shift);
    void MouseMove(int x, int y);
    void MouseUp();
    void DoubleClick(int x, int y);
    void SelectionTimer(int x, int y);  // x, y: the last mouse position seen
    // False when the key is not one the window handles.
    bool KeyDown(TextKey key, bool ctrl, bool shift);
    void StopMouseSelection();

    // --- commands
    void CmFunctionLookup(FunctionLookup& lookup);

    // --- painting: the operations that repaint the pixel rectangle
    std::vector<PaintOp> Paint(int left, int top, int right, int bottom);

    // --- state the widget and the subclasses read or set
    int32_t FirstVisible() const { return first_; }
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int OriginX() const { return originX_; }
    bool followCaret = true;
    bool keepSelection = false;
    int lookupOnly = 1;
    int linesPerPage = 0;
    int32_t savedAnchor = -1;
    int32_t savedEnd = -1;
    // Caret point of a display position (pixels).
    int CaretX(int32_t display) const;
    int CaretY(int32_t display) const;
    int TabWidth() const { return shared_.TabSize > 0 ? shared_.TabSize : 1; }
    int32_t PointToDisplay(int x, int y) const;
    // Where the pane's failures are shown.
    vl::MessageBoxes& Boxes() { return boxes_; }

protected:
    TextSurface& Surface() { return surface_; }
    TextWindowsState& Shared() { return shared_; }
    // Bytes of the character at text: a lead byte of the character classes brings its second byte.
    int CharLength(const char* text) const;
    bool IsWordChar(char c) const;

private:
    friend class TextDisplayCoreProbe;

    void ComputeLimit();
    void RectOfColumns(int line, int fromColumn, int toColumn);
    void PaintLine(std::vector<PaintOp>& ops, int line, int fromColumn, int toColumn);
    void DrawRun(std::vector<PaintOp>& ops, int line, int fromColumn, int toColumn, int32_t from, int32_t to,
                 COLORREF text, COLORREF background);
    void PlaceScreenCaret();

    TextSurface& surface_;
    TextWindowsState& shared_;
    vl::MessageBoxes& boxes_;
    CharClassMasks classes_;
    int32_t first_ = PackPosition(1, 1);
    int32_t limit_ = PackPosition(1, 1);
    int originX_ = -1;
    int originY_ = -1;
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    int32_t selectionEnd_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int verticalMaximum_ = 0;
    COLORREF textColor_ = 0;
    COLORREF backgroundColor_ = 0xFFFFFF;
    COLORREF selectionTextColor_ = 0xFFFFFF;
    COLORREF selectionBackgroundColor_ = 0;
    std::unique_ptr<cRangeTree> ranges_;
    bool greyCaret_ = false;
    bool narrowCaret_ = true;
    bool mouseSelecting_ = false;
    bool buttonDown_ = false;
    bool monochrome_ = false;
};
