/*
 * Holds the view logic of a text window: scrolling, caret, selection, highlights, mouse, keys and
 * painting, with window work passed to a TextSurface. Buffer positions count lines and bytes from
 * 0, while display positions count lines and columns from 1 with tabs widened; BufferToDisplay and
 * DisplayToBuffer convert between them. first_ is the top left visible cell and limit_ lies one
 * past the last, so whatever moves one must move the other. Input ends in SetCaret, which clamps
 * and scrolls, and then in the selection calls. Paint turns a pixel rectangle into drawing
 * operations. Each LockLine is matched by an UnlockLine, even when it gave null.
 */
#include "textdisplay_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "xerr.h"

namespace {

// Rounds down where C++ division rounds toward zero: -1 by 8 gives -1, not 0, so a point just left
// of the origin falls in the cell before it. A zero divisor gives 0 instead of trapping.
int FloorDiv(int value, int divisor) {
    if (divisor == 0) return 0;
    int quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

// For a positive divisor the result is never negative: -1 by 8 gives 7.
int FloorMod(int value, int divisor) { return value - FloorDiv(value, divisor) * divisor; }

int Line(int32_t p) { return PositionLine(p); }
int Index(int32_t p) { return PositionIndex(p); }

int Brightness(COLORREF c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); }

}  // namespace

cTextDisplayCore::cTextDisplayCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes,
                                   vl::MessageBoxes& boxes)
    : surface_(surface), shared_(shared), boxes_(boxes), classes_(classes) {}

cTextDisplayCore::~cTextDisplayCore() = default;

// Reads the byte after the character as well, so text must point at a character before the
// terminating NUL, never past it.
int cTextDisplayCore::CharLength(const char* text) const {
    return static_cast<int>(CharacterWidth(classes_[static_cast<unsigned char>(*text)], static_cast<unsigned char>(text[1])));
}

bool cTextDisplayCore::IsWordChar(char c) const {
    return (classes_[static_cast<unsigned char>(c)] & kIdentifierChar) != 0;
}

int cTextDisplayCore::LineLength(int line) {
    const char* text = LockLine(line);
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    UnlockLine(line);
    return length;
}

// ---------------------------------------------------------------- geometry

void cTextDisplayCore::SetCell(int width, int height) {
    cellWidth_ = width;
    cellHeight_ = height;
    // Half a cell is left free as a margin before column 1.
    originX_ = width / 2;
    originY_ = 0;
    ComputeLimit();
    // The caret takes its size from the cell, so it has to be created again; a grey caret turns
    // normal here.
    SetCaretShape(narrowCaret_, false);
    surface_.InvalidateAll();
}

void cTextDisplayCore::Resize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    UpdateScrollRange();
    ComputeLimit();
}

void cTextDisplayCore::ComputeLimit() {
    // The limit is exclusive and counts a partly visible cell. With client width 100, origin 4,
    // cell width 8 and first column 1, 95 / 8 = 11 gives limit 13, so columns 1 to 12 show; one
    // pixel more gives 14.
    const int column = FloorDiv(clientWidth_ - originX_ - 1, cellWidth_) + Index(first_) + 1;
    const int line = FloorDiv(clientHeight_ - originY_ - 1, cellHeight_) + Line(first_) + 1;
    limit_ = PackPosition(line, column);
}

void cTextDisplayCore::UpdateScrollRange() {
    const int maximum = std::max(LineCount(), 2);
    // The surface hears of the range just when it changes; a text of 0 or 1 lines still reports 2.
    if (maximum == verticalMaximum_) return;
    verticalMaximum_ = maximum;
    surface_.SetVerticalRange(maximum);
}

int cTextDisplayCore::CaretX(int32_t display) const { return originX_ + cellWidth_ * (Index(display) - Index(first_)); }
int cTextDisplayCore::CaretY(int32_t display) const { return originY_ + cellHeight_ * (Line(display) - Line(first_)); }

int32_t cTextDisplayCore::PointToDisplay(int x, int y) const {
    // Adding half a cell picks the nearest gap between characters, as a caret needs: with cell
    // width 8 and origin 4, x = 7 gives column 1 and x = 8 gives column 2. Lines are not rounded.
    // There is no upper bound here; SetCaret clamps to the text.
    const int column = std::max(FloorDiv(x + cellWidth_ / 2 - originX_, cellWidth_) + Index(first_), 1);
    const int line = std::max(FloorDiv(y - originY_, cellHeight_) + Line(first_), 1);
    return PackPosition(line, column);
}

// ---------------------------------------------------------------- scrolling

void cTextDisplayCore::Scroll(int code, int position) {
    const int firstLine = Line(first_);
    const int rows = Line(limit_) - firstLine;
    int top = firstLine;
    switch (code) {
    case kScrollLineUp: top = firstLine - 1; break;
    case kScrollLineDown: top = firstLine + 1; break;
    case kScrollPageUp: top = firstLine - (rows - 2); break;
    case kScrollPageDown: top = firstLine + rows - 2; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: top = position; break;
    case kScrollTop: top = 1; break;
    case kScrollBottom: top = LineCount(); break;
    default: break;
    }
    top = std::max(std::min(top, LineCount()), 1);
    first_ = PackPosition(top, Index(first_));
    // The limit moves along with the top line, so the number of rows stays the same, and both are
    // set before anything is redrawn or the caret placed.
    limit_ = PackPosition(top + rows, Index(limit_));
    surface_.SetVerticalPosition(top);
    const int delta = firstLine - top;
    const bool focused = surface_.HasFocus();
    // The caret is hidden while the pixels move, so that its image is not copied along with them.
    if (focused) surface_.HideCaret();
    // After a jump of more than the visible rows, no pixels on screen can be reused, so all is
    // repainted. The end -1 has a negative line, which InvalidateRange takes as the end of the
    // view.
    if (code == kScrollThumbTrack || std::abs(delta) > rows) {
        InvalidateRange(0, -1);
    } else if (delta != 0) {
        surface_.ScrollPixels(0, delta * cellHeight_);
    }
    if (focused) {
        const int caretLine = Line(BufferToDisplay(caret_, 0, 1));
        // A caret outside the view is parked off the window, and it is parked during thumb
        // tracking in any case.
        if (code == kScrollThumbTrack || caretLine < top || caretLine >= Line(limit_))
            surface_.MoveCaret(-100, -100);
        else
            PlaceScreenCaret();
        surface_.ShowCaret();
    }
}

void cTextDisplayCore::HorizontalScroll(int code, int position) {
    const int column = Index(first_);
    int next = column;
    switch (code) {
    case kScrollLineUp: next = column - 1; break;
    case kScrollLineDown: next = column + 1; break;
    // Sideways, a page is one tab width. kScrollBottom has no case here and leaves the column as
    // it is.
    case kScrollPageUp: next = column - TabWidth(); break;
    case kScrollPageDown: next = column + TabWidth(); break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: next = position; break;
    case kScrollTop: next = 1; break;
    default: break;
    }
    next = std::max(std::min(next, kMaxFirstColumn), 1);
    first_ = PackPosition(Line(first_), next);
    // The right limit shifts by the same number of columns as the left one, which keeps the width.
    limit_ = PackPosition(Line(limit_), Index(limit_) + next - column);
    surface_.SetHorizontalPosition(next);
    const int dx = cellWidth_ * (column - next);
    const bool focused = surface_.HasFocus();
    if (focused) surface_.HideCaret();
    if (code == kScrollThumbTrack)
        surface_.InvalidateAll();
    else if (dx != 0)
        surface_.ScrollPixels(dx, 0);
    if (focused) {
        PlaceScreenCaret();
        surface_.ShowCaret();
    }
}

void cTextDisplayCore::LineUp() {
    int32_t display = BufferToDisplay(caret_, 0, 1);
    display = PackPosition(Line(display) - 1, Index(display));
    SetCaret(DisplayToBuffer(display, false));
}

void cTextDisplayCore::LineDown() {
    int32_t display = BufferToDisplay(caret_, 0, 1);
    // Below the last line SetCaret moves to the end of the last line.
    display = PackPosition(Line(display) + 1, Index(display));
    SetCaret(DisplayToBuffer(display, false));
}

void cTextDisplayCore::PageUp() {
    const int page = Line(limit_) - Line(first_) - 2;
    // Scrolling as thumb tracking repaints the view and parks the caret, which SetCaret then
    // places. The caret moves by as many lines as the view is asked to, and keeps its byte index,
    // not its display column.
    Scroll(kScrollThumbTrack, Line(first_) - page);
    SetCaret(PackPosition(Line(caret_) - page, Index(caret_)));
}

void cTextDisplayCore::PageDown() {
    const int page = Line(limit_) - Line(first_) - 2;
    Scroll(kScrollThumbTrack, Line(first_) + page);
    SetCaret(PackPosition(Line(caret_) + page, Index(caret_)));
}

// ---------------------------------------------------------------- caret

void cTextDisplayCore::PlaceScreenCaret() {
    const int32_t display = BufferToDisplay(caret_, 0, 1);
    surface_.MoveCaret(CaretX(display), CaretY(display));
}

void cTextDisplayCore::SetCaret(int32_t position) {
    int line = Line(position);
    int index = Index(position);
    if (line < 0) line = 0;
    const int count = LineCount();
    // A line past the text means the end of the last line; otherwise just the index is cut to the
    // line's length.
    if (line >= count) {
        line = count > 0 ? count - 1 : 0;
        index = LineLength(line);
    } else {
        index = std::min(index, LineLength(line));
    }
    int32_t p = PackPosition(line, index);
    // The index may fall on the second byte of a wide character, so one step back is tried. If
    // that is no boundary either, the caret stays where it was.
    if (!IsCharBoundary(p)) {
        p = PackPosition(line, index - 1);
        if (!IsCharBoundary(p)) return;
    }
    caret_ = p;
    // With followCaret off, caret_ changes but nothing scrolls, the caret on screen stays put and
    // CaretLineChanged is not called.
    if (!followCaret) return;

    const int32_t display = BufferToDisplay(caret_, 0, 1);
    if (Line(display) < Line(first_))
        Scroll(kScrollThumbPosition, Line(display));
    else if (Line(display) > Line(limit_) - 3)
        Scroll(kScrollThumbPosition, Line(display) - (Line(limit_) - Line(first_)) + 3);
    // The view moves left once the caret is within three columns of the left edge, unless column 1
    // already shows, and right once it comes within one column of the limit.
    if (Index(first_) > 1 && Index(display) < Index(first_) + 3)
        HorizontalScroll(kScrollThumbPosition, Index(display) - 1);
    else if (Index(display) > Index(limit_) - 2)
        HorizontalScroll(kScrollThumbPosition, Index(display) - (Index(limit_) - Index(first_)) + 2);
    if (surface_.HasFocus()) {
        surface_.ReportCaret(true, Line(display), Index(display));
        surface_.HideCaret();
        surface_.MoveCaret(CaretX(display), CaretY(display));
        surface_.ShowCaret();
    }
    CaretLineChanged();
}

void cTextDisplayCore::RestorePlace(int topLine, int32_t caret) {
    const int lines = LineCount();
    if (topLine > lines || Line(caret) >= lines) {
        const int rows = std::max(Line(limit_) - Line(first_), 1);
        topLine = std::min(topLine, std::max(lines - rows + 1, 1));
    }
    // The view comes first, because SetCaret may scroll again to bring the caret into it.
    Scroll(kScrollThumbPosition, topLine);
    SetCaret(caret);
}

void cTextDisplayCore::SetCaretShape(bool narrow, bool grey) {
    narrowCaret_ = narrow;
    greyCaret_ = grey;
    surface_.CreateCaret(narrow ? 2 : cellWidth_, cellHeight_, grey);
    PlaceScreenCaret();
    surface_.ShowCaret();
}

void cTextDisplayCore::FocusIn() {
    // FocusOut destroys the caret, so it is created anew with the shape last asked for.
    surface_.CreateCaret(narrowCaret_ ? 2 : cellWidth_, cellHeight_, greyCaret_);
    PlaceScreenCaret();
    surface_.ShowCaret();
    const int32_t display = BufferToDisplay(caret_, 0, 1);
    surface_.ReportCaret(true, Line(display), Index(display));
}

void cTextDisplayCore::FocusOut() {
    surface_.DestroyCaret();
    if (!keepSelection) ClearSelection();
    surface_.ReportCaret(false, 0, 0);
}

// ---------------------------------------------------------------- coordinates

int32_t cTextDisplayCore::BufferToDisplay(int32_t position, int startIndex, int startColumn) {
    const int line = Line(position);
    const int width = TabWidth();
    int column = startColumn;
    const char* text = LockLine(line);
    if (text) {
        int remaining = Index(position) - startIndex;
        // The walk may begin in mid-line, when startColumn is the column of startIndex. toStop
        // counts the cells to the next tab stop: with tab width 4, "ab\tc" leaves 2 after "ab", so
        // the tab goes from column 3 to 5 and "c" has column 5.
        int toStop = width - FloorMod(column - 1, width);
        for (const char* at = text + startIndex; remaining > 0 && *at;) {
            if (*at == '\t') {
                column += toStop;
                toStop = width;
                ++at;
                --remaining;
                continue;
            }
            const int length = CharLength(at);
            // A position inside a wide character gives the column where that character starts.
            if (length > remaining) break;
            column += length;
            toStop -= length;
            while (toStop <= 0) toStop += width;
            at += length;
            remaining -= length;
        }
    }
    UnlockLine(line);
    // Buffer lines count from 0 and display lines from 1. When the line has no text, the column is
    // still startColumn.
    return PackPosition(line + 1, column);
}

int32_t cTextDisplayCore::DisplayToBuffer(int32_t& display, bool snap) {
    const int line = Line(display) - 1;
    const int wanted = Index(display);
    const int width = TabWidth();
    const char* text = LockLine(line);
    if (!text) {
        UnlockLine(line);
        if (snap) display = PackPosition(Line(display), 1);
        return PackPosition(line, 0);
    }
    int column = 1;
    int index = 0;
    bool found = false;
    while (text[index]) {
        const int length = text[index] == '\t' ? 1 : CharLength(text + index);
        // The character wanted is the one whose cells cover the column. With tab width 4, the tab
        // in "ab\tc" covers columns 3 and 4, so column 4 gives index 2. The column must be at
        // least 1: 0 matches no character and gives the end of the line.
        const int end = text[index] == '\t' ? column + width - FloorMod(column - 1, width) : column + length;
        if (column <= wanted && end > wanted) {
            found = true;
            break;
        }
        column = end;
        index += length;
    }
    UnlockLine(line);
    // Snapping moves the column back to the first cell of the character found, from 4 to 3 in that
    // tab. Past the end of the text nothing is found and the column stays.
    if (snap && found) display = PackPosition(Line(display), column);
    return PackPosition(line, index);
}

// ---------------------------------------------------------------- characters and words

bool cTextDisplayCore::IsCharBoundary(int32_t position) {
    const int line = Line(position);
    const int index = Index(position);
    const char* text = LockLine(line);
    // Without a line to read, position 0 alone counts as a boundary.
    bool boundary = text ? index == 0 : position == 0;
    if (text && !boundary) {
        // The walk has to start at the beginning of the line, since a byte alone does not tell
        // whether it begins a character. An index past the end fails too, because the walk stops
        // at the NUL.
        int at = 0;
        while (at < index && text[at]) at += CharLength(text + at);
        boundary = at == index;
    }
    UnlockLine(line);
    return boundary;
}

int32_t cTextDisplayCore::PrevCharPosition(int32_t position) {
    const int line = Line(position);
    const int index = Index(position);
    int32_t candidate = position;
    if (index > 0) {
        candidate = PackPosition(line, index - 1);
        // One byte back was the second half of a wide character, so its start lies two back.
        if (!IsCharBoundary(candidate)) candidate = PackPosition(line, index - 2);
    } else if (line > 0) {
        // From the start of a line the step goes to the end of the line before; at position 0 the
        // candidate stays the position itself.
        candidate = PackPosition(line - 1, LineLength(line - 1));
    }
    return IsCharBoundary(candidate) ? candidate : position;
}

int32_t cTextDisplayCore::NextCharPosition(int32_t position) {
    const int line = Line(position);
    const int index = Index(position);
    int32_t candidate = position;
    if (index < LineLength(line)) {
        candidate = PackPosition(line, index + 1);
        if (!IsCharBoundary(candidate)) candidate = PackPosition(line, index + 2);
    } else if (line < LineCount() - 1) {
        // The end of a line leads to the start of the next one, and the end of the last line to
        // itself.
        candidate = PackPosition(line + 1, 0);
    }
    return IsCharBoundary(candidate) ? candidate : position;
}

int32_t cTextDisplayCore::WordRight(int32_t position) {
    const int line = Line(position);
    const char* text = LockLine(line);
    if (!text) {
        UnlockLine(line);
        return position;
    }
    const int length = static_cast<int>(std::strlen(text));
    int index = Index(position);
    if (index >= length) {
        // The lock is given up before NextCharPosition, which locks lines itself. This is the one
        // way to the next line; otherwise the search stops at the end of the line.
        UnlockLine(line);
        return NextCharPosition(position);
    }
    while (text[index] && IsWordChar(text[index])) index += CharLength(text + index);
    while (text[index] && !IsWordChar(text[index])) index += CharLength(text + index);
    UnlockLine(line);
    return PackPosition(line, index);
}

int32_t cTextDisplayCore::WordLeft(int32_t position) {
    if (Index(position) == 0) return PrevCharPosition(position);
    int32_t last = PackPosition(Line(position), 0);
    // Words are found going forward from the start of the line, because characters cannot be told
    // apart backwards. In "foo  bar" from index 7 the stops are 0, 5 and 8, so 5 is the answer.
    // The test against last ends the loop if a step makes no progress.
    for (int32_t next = WordRight(last); next < position && next != last; next = WordRight(last)) last = next;
    return last;
}

bool cTextDisplayCore::FindWordAt(int32_t position, int32_t& start, int32_t& end) {
    // One character is stepped over first, so that a position at the start of a word finds that
    // word: in "foo bar", index 4 becomes 5 and WordLeft gives 4, where starting from 4 it would
    // give 0.
    int32_t next = NextCharPosition(position);
    if (Line(next) != Line(position)) next = position;
    const int32_t wordStart = WordLeft(next);
    if (Line(wordStart) != Line(position)) return false;
    const char* text = LockLine(Line(wordStart));
    int count = 0;
    if (text) {
        const int length = static_cast<int>(std::strlen(text));
        for (int at = Index(wordStart); at < length && IsWordChar(text[at]); ++at) ++count;
    }
    UnlockLine(Line(wordStart));
    // A position up to one byte past the word's end still belongs to it. In "foo    bar" index 4
    // finds "foo", but index 5 finds nothing, as 0 + 3 < 4.
    if (count < 1 || Index(wordStart) + count < Index(position) - 1) return false;
    start = wordStart;
    end = PackPosition(Line(wordStart), Index(wordStart) + count);
    return true;
}

std::optional<std::string> cTextDisplayCore::GetWordAt(int32_t position) {
    int32_t start = 0;
    int32_t end = 0;
    if (!FindWordAt(position, start, end)) return std::nullopt;
    const char* text = LockLine(Line(start));
    std::string word = text ? std::string(text + Index(start), Index(end) - Index(start)) : std::string();
    UnlockLine(Line(start));
    return word;
}

// ---------------------------------------------------------------- selection

void cTextDisplayCore::ClearSelection() {
    // The old range has to be invalidated before both ends collapse onto the caret, as its extent
    // is lost afterwards.
    if (HasSelection() && surface_.IsShown()) InvalidateRange(SelectionStart(), SelectionEnd());
    anchor_ = selectionEnd_ = caret_;
}

void cTextDisplayCore::ExtendSelection() {
    if (selectionEnd_ == caret_) return;
    // Just the stretch between the old and the new end changes its look, so the rest of the
    // selection is not repainted. The anchor stays.
    InvalidateRange(std::min(selectionEnd_, caret_), std::max(selectionEnd_, caret_));
    selectionEnd_ = caret_;
}

bool cTextDisplayCore::SetSelection(int32_t anchor, int32_t caret) {
    // Both ends are checked before anything changes, so a false answer leaves caret and selection
    // as they were.
    if (!IsCharBoundary(anchor) || !IsCharBoundary(caret)) return false;
    if (HasSelection()) ClearSelection();
    anchor_ = selectionEnd_ = anchor;
    SetCaret(caret);
    ExtendSelection();
    return true;
}

void cTextDisplayCore::RectOfColumns(int line, int fromColumn, int toColumn) {
    const int x = originX_ + cellWidth_ * (fromColumn - Index(first_));
    const int y = originY_ + cellHeight_ * (line - Line(first_));
    surface_.InvalidateRect(x, y, cellWidth_ * (toColumn - fromColumn), cellHeight_);
}

void cTextDisplayCore::InvalidateRange(int32_t from, int32_t to) {
    int32_t f = BufferToDisplay(from, 0, 1);
    int32_t t = Line(to) < 0 ? limit_ : BufferToDisplay(to, 0, 1);
    // Packed positions compare by line first and column second, so these tests drop a range that
    // lies wholly before or after the view.
    if (first_ >= t || f >= limit_) return;
    // From here the end line is exclusive, like that of limit_, which allows the plain minimum
    // below.
    t = PackPosition(Line(t) + 1, Index(t));
    f = std::max(f, first_);
    t = std::min(t, limit_);
    int fromColumn = Index(f);
    // Column 0 stands for the margin, so it is repainted together with column 1.
    if (fromColumn == 1) fromColumn = 0;
    const int fromLine = Line(f);
    const int toLine = Line(t);
    const int toColumn = Index(t);
    if (toLine == fromLine + 1) {
        if (toColumn > fromColumn) RectOfColumns(fromLine, fromColumn, toColumn);
        return;
    }
    RectOfColumns(fromLine, fromColumn, Index(limit_));
    if (toLine - 2 >= fromLine + 1) {
        const int y = originY_ + cellHeight_ * (fromLine + 1 - Line(first_));
        const int x = originX_ + cellWidth_ * (0 - Index(first_));
        surface_.InvalidateRect(x, y, cellWidth_ * Index(limit_), cellHeight_ * (toLine - 2 - fromLine));
    }
    if (toColumn > 0) RectOfColumns(toLine - 1, 0, toColumn);
}

// ---------------------------------------------------------------- coloured ranges

void cTextDisplayCore::AddHighlight(int32_t from, int32_t to, COLORREF background, COLORREF foreground,
                                    bool redraw) {
    if (!ranges_) ranges_ = std::make_unique<cRangeTree>();
    // A refused range returns before a colour pair is allocated.
    if (from < 0 || to < 0 || from == to) return;
    ranges_->Insert(static_cast<uint32_t>(from), static_cast<uint32_t>(to), new cColorPair(background, foreground));
    if (redraw) InvalidateRange(from, to);
}

void cTextDisplayCore::RemoveHighlight(int32_t start, bool redraw) {
    if (!ranges_) return;
    uint32_t end = 0;
    if (!ranges_->GetRange(static_cast<uint32_t>(start), &end, nullptr)) return;
    const uint32_t oldEnd = ranges_->Remove(static_cast<uint32_t>(start));
    if (redraw && oldEnd != 0) InvalidateRange(start, static_cast<int32_t>(oldEnd));
}

void cTextDisplayCore::ClearHighlights(bool redraw) {
    if (!ranges_) return;
    // The redraw needs the ranges, so it walks them before the tree is dropped. Where GetRange
    // finds none, the walk goes on from the end it stored, and it stops if that end does not
    // advance.
    if (redraw) {
        uint32_t position = 0;
        while (position != kPositionEnd) {
            uint32_t end = kPositionEnd;
            if (ranges_->GetRange(position, &end, nullptr))
                InvalidateRange(static_cast<int32_t>(position), static_cast<int32_t>(end));
            if (end <= position) break;
            position = end;
        }
    }
    ranges_.reset();
}

void cTextDisplayCore::ShiftHighlights(int lines) {
    // A packed position holds the line above its low 16 bits, so 65536 is one line and the index
    // is untouched.
    if (ranges_) ranges_->Shift(lines * 65536);
}

void cTextDisplayCore::SetColorValues(COLORREF text, COLORREF background, COLORREF selectionText,
                                      COLORREF selectionBackground) {
    textColor_ = text;
    backgroundColor_ = background;
    selectionTextColor_ = selectionText;
    selectionBackgroundColor_ = selectionBackground;
    surface_.InvalidateAll();
}

// ---------------------------------------------------------------- mouse and keys

void cTextDisplayCore::MouseDown(int x, int y, bool shift) {
    if (buttonDown_) return;
    // Saved before SetCaret moves the caret: a shift click without a selection selects from the
    // old caret to the click.
    const int32_t before = caret_;
    // Stays hidden for the whole drag; MouseUp shows the caret again. The buttonDown_ test on both
    // sides keeps the two calls in pairs.
    surface_.HideCaret();
    int32_t display = PointToDisplay(x, y);
    SetCaret(DisplayToBuffer(display, false));
    if (shift) {
        if (!HasSelection()) anchor_ = selectionEnd_ = before;
        ExtendSelection();
    } else {
        ClearSelection();
    }
    mouseSelecting_ = true;
    if (!HasSelection()) anchor_ = selectionEnd_ = caret_;
    ExtendSelection();
    surface_.StartSelectionTimer();
    buttonDown_ = true;
}

void cTextDisplayCore::MouseMove(int x, int y) {
    if (!mouseSelecting_) return;
    int32_t display = PointToDisplay(x, y);
    const int line = Line(display);
    const int column = Index(display);
    // Points outside the view are left to SelectionTimer, so that scrolling goes at the pace of
    // the timer and not of the mouse.
    if (line < Line(first_) || line >= Line(limit_) || column < Index(first_) || column >= Index(limit_)) return;
    SetCaret(DisplayToBuffer(display, false));
    ExtendSelection();
}

void cTextDisplayCore::SelectionTimer(int x, int y) {
    if (!mouseSelecting_) return;
    const int32_t point = PointToDisplay(x, y);
    // The line may leave the view by a little, up to three lines above it or one past the limit,
    // so SetCaret scrolls a few lines with each tick however far away the mouse is.
    const int line = std::min(std::max(Line(point), Line(first_) - 3), Line(limit_) + 1);
    const int column = std::min(std::max(Index(point), Index(first_)), Index(limit_) - 1);
    int32_t display = PackPosition(line, column);
    SetCaret(DisplayToBuffer(display, false));
    ExtendSelection();
}

void cTextDisplayCore::StopMouseSelection() {
    // Ends the drag but leaves buttonDown_ and the selection alone; MouseUp does the rest.
    if (mouseSelecting_) surface_.StopSelectionTimer();
    mouseSelecting_ = false;
}

void cTextDisplayCore::MouseUp() {
    if (!buttonDown_) return;
    StopMouseSelection();
    surface_.ShowCaret();
    buttonDown_ = false;
}

void cTextDisplayCore::DoubleClick(int x, int y) {
    if (buttonDown_) return;
    surface_.HideCaret();
    int32_t display = PointToDisplay(x, y);
    const int32_t at = DisplayToBuffer(display, false);
    int32_t start = 0;
    int32_t end = 0;
    if (FindWordAt(at, start, end))
        SetSelection(start, end);
    else
        SetCaret(at);
    // Makes MouseUp show the caret hidden above. mouseSelecting_ is not set, so moving the mouse
    // does not change the selected word.
    buttonDown_ = true;
}

bool cTextDisplayCore::KeyDown(TextKey key, bool ctrl, bool shift) {
    const int32_t before = caret_;
    try {
        switch (key) {
        case TextKey::PageUp:
            // False tells the caller that the key was not used.
            if (ctrl) return false;
            PageUp();
            break;
        case TextKey::PageDown:
            if (ctrl) return false;
            PageDown();
            break;
        case TextKey::End:
            if (ctrl) {
                const int last = LineCount() - 1;
                SetCaret(PackPosition(last, LineLength(last)));
            } else {
                SetCaret(PackPosition(Line(caret_), LineLength(Line(caret_))));
            }
            break;
        case TextKey::Home: SetCaret(ctrl ? 0 : PackPosition(Line(caret_), 0)); break;
        case TextKey::Left: SetCaret(ctrl ? WordLeft(caret_) : PrevCharPosition(caret_)); break;
        case TextKey::Right: SetCaret(ctrl ? WordRight(caret_) : NextCharPosition(caret_)); break;
        case TextKey::Up:
            if (!ctrl) {
                LineUp();
                break;
            }
            Scroll(kScrollLineUp, 0);
            if (int32_t display = BufferToDisplay(caret_, 0, 1); Line(display) > Line(limit_) - 2) {
                display = PackPosition(Line(limit_) - 2, Index(display));
                SetCaret(DisplayToBuffer(display, false));
            }
            break;
        case TextKey::Down:
            if (!ctrl) {
                LineDown();
                break;
            }
            // The view scrolls under the caret, which moves just when its line has left at the
            // top; then it goes to the first visible line in the same display column.
            Scroll(kScrollLineDown, 0);
            if (int32_t display = BufferToDisplay(caret_, 0, 1); Line(display) < Line(first_)) {
                display = PackPosition(Line(first_), Index(display));
                SetCaret(DisplayToBuffer(display, false));
            }
            break;
        }
    } catch (xErr& error) {
        // The key counts as handled, but the selection is not touched, as the code below is
        // skipped.
        error.ShowError(boxes_);
        return true;
    }
    if (shift) {
        // The first shifted move anchors the selection where the caret stood before the key; later
        // ones keep that anchor. A handled key without shift drops the selection.
        if (!HasSelection()) anchor_ = selectionEnd_ = before;
        ExtendSelection();
    } else if (HasSelection()) {
        ClearSelection();
    }
    return true;
}

void cTextDisplayCore::CmFunctionLookup(FunctionLookup& lookup) {
    const std::optional<std::string> word = GetWordAt(caret_);
    // The pointer refers to the local word and is good just for the duration of the call; it is
    // null when there is no word at the caret.
    lookup.Lookup(word ? &*word : nullptr, lookupOnly, caret_);
}

// ---------------------------------------------------------------- painting

std::vector<PaintOp> cTextDisplayCore::Paint(int left, int top, int right, int bottom) {
    std::vector<PaintOp> ops;
    if (cellWidth_ <= 0 || cellHeight_ <= 0) return ops;
    const int firstColumn = std::max(FloorDiv(left - originX_, cellWidth_) + Index(first_), 1);
    const int firstLine = std::max(FloorDiv(top - originY_, cellHeight_) + Line(first_), 1);
    // The right and bottom edges are exclusive, so the last pixel inside decides the last cell.
    const int lastColumn = std::max(FloorDiv(right - 1 - originX_, cellWidth_) + Index(first_), 1);
    const int lastLine = std::max(FloorDiv(bottom - 1 - originY_, cellHeight_) + Line(first_), 1);
    for (int line = firstLine; line <= lastLine; ++line) PaintLine(ops, line, firstColumn, lastColumn + 1);
    return ops;
}

void cTextDisplayCore::PaintLine(std::vector<PaintOp>& ops, int line, int fromColumn, int toColumn) {
    int32_t from = PackPosition(line, fromColumn);
    // Snapped, so that a tab or wide character cut by the left edge is painted from its first
    // cell.
    int32_t b1 = DisplayToBuffer(from, true);
    fromColumn = Index(from);
    int32_t to = PackPosition(line, toColumn);
    const int32_t b2 = DisplayToBuffer(to, false);
    const bool selection = HasSelection();
    const int32_t selectionStart = SelectionStart();
    const int32_t selectionEnd = SelectionEnd();
    // Each pass draws one stretch of a single colour pair, and the selection wins over a
    // highlight. On the first line with a highlight over 0 to 5 and a selection over 3 to 8, the
    // stretches are 0 to 3 highlighted, 3 to 8 selected and the rest plain.
    while (fromColumn < toColumn) {
        COLORREF text = textColor_;
        COLORREF background = backgroundColor_;
        uint32_t end = kPositionEnd;
        if (ranges_) {
            cRangeData* data = nullptr;
            if (ranges_->GetRange(static_cast<uint32_t>(b1), &end, &data)) {
                const auto* pair = static_cast<const cColorPair*>(data);
                text = pair->foreground;
                background = pair->background;
                // In monochrome, a pair whose text is at least as bright as its background is
                // shown as reversed normal colours.
                if (monochrome_ && Brightness(pair->foreground) >= Brightness(pair->background)) {
                    text = backgroundColor_;
                    background = textColor_;
                }
            }
        }
        if (selection && b1 < selectionEnd && b2 >= selectionStart) {
            if (b1 >= selectionStart) {
                text = selectionTextColor_;
                background = selectionBackgroundColor_;
                end = static_cast<uint32_t>(selectionEnd);
            } else if (end == kPositionEnd || end > static_cast<uint32_t>(selectionStart)) {
                end = static_cast<uint32_t>(selectionStart);
            }
        }
        int segmentColumn = toColumn;
        int32_t segmentEnd = b2;
        // An end past b2, or negative as a signed number, leaves the stretch running to the right
        // edge.
        if (static_cast<int32_t>(end) >= 0 && static_cast<int32_t>(end) <= b2) {
            // Counts on from the current index and column instead of walking the line from its
            // start again.
            const int column = Index(BufferToDisplay(static_cast<int32_t>(end), Index(b1), fromColumn));
            if (column >= fromColumn) {
                segmentColumn = column;
                segmentEnd = static_cast<int32_t>(end);
            }
        }
        // A stretch without any progress would repeat forever, so the rest of the row is drawn in
        // one go.
        if (segmentColumn <= fromColumn && segmentEnd <= b1) {
            segmentColumn = toColumn;
            segmentEnd = b2;
        }
        DrawRun(ops, line, fromColumn, segmentColumn, b1, segmentEnd, text, background);
        fromColumn = segmentColumn;
        b1 = segmentEnd;
    }
}

void cTextDisplayCore::DrawRun(std::vector<PaintOp>& ops, int line, int fromColumn, int toColumn, int32_t from,
                               int32_t to, COLORREF text, COLORREF background) {
    const int firstColumn = Index(first_);
    const int runX = originX_ + cellWidth_ * (fromColumn - firstColumn);
    const int y = originY_ + cellHeight_ * (line - Line(first_));
    const int right = originX_ + cellWidth_ * (toColumn - firstColumn);
    const int bottom = y + cellHeight_;
    int x = runX;
    const char* lineText = LockLine(PositionLine(from));
    if (lineText && Index(to) > Index(from)) {
        // Tab stops stay at columns 1, 1 + w, ... whatever the scroll.
        int column = fromColumn;
        std::string piece;
        int pieceX = x;
        const int width = TabWidth();
        for (int at = Index(from); at < Index(to) && lineText[at]; ++at) {
            // A tab ends the text gathered so far and becomes a fill up to the next stop. With tab
            // width 4, "ab\tc" from column 1 gives the text "ab", a fill over columns 3 and 4, and
            // the text "c" at column 5.
            if (lineText[at] == '\t') {
                if (!piece.empty()) ops.push_back({PaintOp::Text, pieceX, y, 0, cellHeight_, text, background, piece});
                piece.clear();
                const int next = column + width - FloorMod(column - 1, width);
                ops.push_back({PaintOp::Fill, originX_ + cellWidth_ * (column - firstColumn), y,
                               cellWidth_ * (next - column), cellHeight_, background, background, {}});
                column = next;
                pieceX = originX_ + cellWidth_ * (column - firstColumn);
                continue;
            }
            piece += lineText[at];
            // Each byte takes one cell, which agrees with the columns that BufferToDisplay counts.
            ++column;
        }
        if (!piece.empty()) ops.push_back({PaintOp::Text, pieceX, y, 0, cellHeight_, text, background, piece});
        x = originX_ + cellWidth_ * (column - firstColumn);
    }
    UnlockLine(PositionLine(from));
    // Fills what the text leaves free up to the end of the run, such as the space behind a short
    // line or a row below the text.
    if (x < right) ops.push_back({PaintOp::Fill, x, y, right - x, bottom - y, background, background, {}});
    // The run with column 1 also clears the margin to its left. Scrolled sideways, runX is not
    // positive and no margin shows.
    if (fromColumn < 2 && runX > 0) ops.push_back({PaintOp::Fill, 0, y, runX, bottom - y, background, background, {}});
}
