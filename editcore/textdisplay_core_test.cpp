/*
 * Exercises the text core without a window: panes built from string lists are driven through keys,
 * mouse positions, scroll codes and direct calls, then checked by their positions and by what a
 * recording surface was asked to do. Each test builds its own pane, so no caret, scroll or
 * selection state passes between tests. Expected values mix two systems: buffer positions count
 * lines and bytes from 0, display positions count lines and columns from 1. A probe reads the
 * private visible limit and the range tree. Since the surface accumulates calls, tests that count
 * them clear the record between steps.
 */
#include "textdisplay_core.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editcore/textcore_test_support.h"
#include "recording_message_boxes.h"
#include "textdisplay_core_probe.h"

namespace {

using namespace textcore_test;

// The cell fixes the pixel arithmetic used below: the origin is 8 / 2 = 4, so column c starts at x
// = 4 + 8 * (c - 1) and display line n at y = 16 * (n - 1).
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// The number is part of the text, so lengths grow with the index: "line5" has 5 bytes and "line99"
// has 6. Expected end-of-line positions depend on this.
std::vector<std::string> NumberedLines(int count, const std::string& text = "line") {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(text + std::to_string(i));
    return lines;
}

// A pane of 8 x 16 cells in 800 x 160 pixels: lines 1..10 and columns 1..100 show.
struct Pane {
    // The visible limit needs both the cell and the client size, so both are set before a test
    // starts. Forget then drops what this set-up recorded, otherwise tests that count rectangles
    // or scrolls would see it too.
    explicit Pane(std::vector<std::string> lines) : pane(surface, state, boxes, std::move(lines)) {
        pane.SetCell(kCellWidth, kCellHeight);
        pane.Resize(800, 160);
        surface.Forget();
    }
    // The pane is constructed with the surface, state and boxes, so they must be declared before
    // it: members are built in declaration order and destroyed in reverse, which lets the three
    // outlive the pane.
    RecordingSurface surface;
    TextWindowsState state;
    vl::RecordingMessageBoxes boxes;
    StringPane pane;
};

TEST(TextDisplayCore, VisibleLimitFollowsCellAndClientSize) {
    Pane p({"x"});
    EXPECT_EQ(p.pane.OriginX(), 4);
    EXPECT_EQ(TextDisplayCoreProbe::VisibleLimit(p.pane), PackPosition(11, 101));
    p.pane.Resize(804, 161);
    EXPECT_EQ(TextDisplayCoreProbe::VisibleLimit(p.pane), PackPosition(12, 101));
}

TEST(TextDisplayCore, TabsExpandToStopsOfTheTabWidth) {
    Pane p({"a\tb"});
    // Stops lie three columns apart here: "a" is in column 1, the tab covers columns 2 and 3, and
    // "b" lands in column 4.
    EXPECT_EQ(p.pane.BufferToDisplay(PackPosition(0, 2), 0, 1), PackPosition(1, 4));
    // Both columns of the tab map to the tab's byte, index 1. The display argument is in and out:
    // without snap it keeps the column asked for, with snap it is rewritten to the column where
    // the character starts.
    for (int column : {2, 3}) {
        int32_t display = PackPosition(1, column);
        EXPECT_EQ(p.pane.DisplayToBuffer(display, false), PackPosition(0, 1)) << column;
        EXPECT_EQ(display, PackPosition(1, column));
        EXPECT_EQ(p.pane.DisplayToBuffer(display, true), PackPosition(0, 1));
        EXPECT_EQ(display, PackPosition(1, 2)) << "snaps to the tab's start";
    }
    // A column past the text maps to the line's length, here 3. A line that does not exist maps to
    // index 0, and snapping then moves the column to 1.
    int32_t beyond = PackPosition(1, 40);
    EXPECT_EQ(p.pane.DisplayToBuffer(beyond, false), PackPosition(0, 3));
    int32_t missing = PackPosition(9, 7);
    EXPECT_EQ(p.pane.DisplayToBuffer(missing, true), PackPosition(8, 0));
    EXPECT_EQ(missing, PackPosition(9, 1));
}

TEST(TextDisplayCore, SetCaretClampsToTheText) {
    Pane p(NumberedLines(100, "abcdef"));
    // A line past the end yields the end of the text, not index 0 of the last line: "abcdef99" is
    // 8 bytes long. In an existing line only the index is clamped, as "abcdef3" stops at 7.
    p.pane.SetCaret(PackPosition(500, 0));
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(99, 8));
    p.pane.SetCaret(PackPosition(3, 80));
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(3, 7));
    p.pane.SetCaret(-1);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(0, 7)) << "a negative line is line 0 with the index clamped";
}

TEST(TextDisplayCore, DoubleByteCharactersAreOneStep) {
    // Byte 0x81 leads a two-byte character whose second byte is 0x40, so "z" is at index 3 and
    // index 2 is no caret position. The escape \x40 ends before "z" only because "z" is not a hex
    // digit; a letter from a to f there would be absorbed into it.
    Pane p({"a\x81\x40z"});
    EXPECT_FALSE(p.pane.IsCharBoundary(PackPosition(0, 2)));
    p.pane.SetCaret(PackPosition(0, 2));
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(0, 1));
    EXPECT_EQ(p.pane.NextCharPosition(PackPosition(0, 1)), PackPosition(0, 3));
    EXPECT_EQ(p.pane.PrevCharPosition(PackPosition(0, 3)), PackPosition(0, 1));
    // The double-byte character takes two cells, columns 2 and 3, so "z" is in column 4. A
    // position inside the character reports the column where it starts.
    EXPECT_EQ(p.pane.BufferToDisplay(PackPosition(0, 3), 0, 1), PackPosition(1, 4));
    EXPECT_EQ(p.pane.BufferToDisplay(PackPosition(0, 2), 0, 1), PackPosition(1, 2)) << "inside the character";
}

TEST(TextDisplayCore, LineUpAndDownStopAtTheEnds) {
    Pane p({"first", "second", "last"});
    // With no line above, LineUp goes to the start of the text instead of keeping the column; with
    // no line below, LineDown goes to the end of the last line.
    p.pane.SetCaret(PackPosition(0, 3));
    p.pane.LineUp();
    EXPECT_EQ(p.pane.GetCaret(), 0);
    p.pane.SetCaret(PackPosition(2, 1));
    p.pane.LineDown();
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(2, 4));
}

TEST(TextDisplayCore, LineDownKeepsTheDisplayColumnAcrossTabs) {
    Pane p({"\tx", "abcdefg"});
    p.pane.SetCaret(PackPosition(0, 1));  // column 4
    // The tab puts index 1 in column 4, and column 4 of the line below is index 3. Keeping the
    // byte index instead would give 1.
    p.pane.LineDown();
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(1, 3));
}

TEST(TextDisplayCore, CaretMarginsScrollTheView) {
    Pane p(NumberedLines(100, std::string(300, 'x')));
    p.pane.SetCaret(PackPosition(9, 0));  // display line 10, limit 11
    EXPECT_EQ(PositionLine(p.pane.FirstVisible()), 3);
    EXPECT_EQ(PositionLine(TextDisplayCoreProbe::VisibleLimit(p.pane)) - 3, 10) << "the caret line becomes limit - 3";
    EXPECT_EQ(p.surface.verticalPosition, 3);

    p.pane.SetCaret(PackPosition(9, 250));  // column 251
    // Horizontally the caret column ends up at limit - 2: the limit is 253, and with 100 columns
    // in view the first one is 153.
    EXPECT_EQ(PositionIndex(TextDisplayCoreProbe::VisibleLimit(p.pane)) - 2, 251);
    ASSERT_EQ(PositionIndex(p.pane.FirstVisible()), 153);
    // Column 155 is already visible in a view that starts at 153, yet it lies within the left
    // margin, so the view still moves, to 155 - 1 = 154.
    p.pane.SetCaret(PackPosition(9, 154));  // column 155, left of first + 3
    EXPECT_EQ(PositionIndex(p.pane.FirstVisible()), 154) << "one column from the left edge";
    p.pane.SetCaret(PackPosition(0, 0));
    EXPECT_EQ(p.pane.FirstVisible(), PackPosition(1, 1));
}

// A place restored into the text it was taken from stays as it was; one
// taken from a longer text (changes not kept) shows the last page with the
// caret at the text's end, never a view past the end.
TEST(TextDisplayCore, ARestoredPlaceLiesInTheText) {
    struct Case {
        const char* name;
        int top;
        int32_t caret;
        int shownTop;
        int32_t shownCaret;
    };
    const Case cases[] = {
        {"the place fits", 95, PackPosition(97, 2), 95, PackPosition(97, 2)},
        // The last page, then the caret's margin of three lines below it.
        {"the caret lay past the end", 95, PackPosition(180, 0), 93, PackPosition(99, 6)},
        {"the view lay past the end", 160, PackPosition(99, 0), 93, PackPosition(99, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pane p(NumberedLines(100));
        p.pane.RestorePlace(c.top, c.caret);
        EXPECT_EQ(PositionLine(p.pane.FirstVisible()), c.shownTop);
        EXPECT_EQ(p.pane.GetCaret(), c.shownCaret);
    }
}

TEST(TextDisplayCore, FirstColumnStaysWithinItsRange) {
    struct Request {
        int code;
        int position;
        int start;
        int expected;
    };
    // The first column is held within 1 to kMaxFirstColumn (1000), whichever request moves it. A
    // page is three columns, as 10 becomes 13, so 999 is cut to 1000. Thumb positions are clamped
    // in the same way, and kScrollEnd leaves the column as it was.
    const Request requests[] = {
        {kScrollLineUp, 0, 1, 1},         {kScrollLineDown, 0, 1000, 1000}, {kScrollPageUp, 0, 2, 1},
        {kScrollPageDown, 0, 999, 1000},  {kScrollThumbTrack, 5000, 1, 1000}, {kScrollThumbPosition, -7, 10, 1},
        {kScrollThumbPosition, 0, 10, 1}, {kScrollTop, 0, 500, 1},          {kScrollEnd, 0, 40, 40},
        {kScrollPageDown, 0, 10, 13},
    };
    for (const Request& r : requests) {
        Pane p({"x"});
        // A thumb request serves to set the starting column; the request under test follows on the
        // same pane.
        p.pane.HorizontalScroll(kScrollThumbPosition, r.start);
        p.pane.HorizontalScroll(r.code, r.position);
        EXPECT_EQ(PositionIndex(p.pane.FirstVisible()), r.expected) << r.code << " " << r.position;
        // The limit must move along with the first column, keeping 100 columns between them even
        // at the ends of the range.
        EXPECT_EQ(PositionIndex(TextDisplayCoreProbe::VisibleLimit(p.pane)) - PositionIndex(p.pane.FirstVisible()), 100);
    }
}

TEST(TextDisplayCore, ScrollMovesPixelsWithinAPageAndRepaintsOnAJump) {
    Pane p(NumberedLines(100));
    // A one-line step reuses the pixels already drawn: the content moves up by one cell height,
    // hence the negative y, and the core itself invalidates no rectangle.
    p.pane.Scroll(kScrollLineDown, 0);
    ASSERT_EQ(p.surface.scrolls.size(), 1u);
    EXPECT_EQ(p.surface.scrolls[0].y, -kCellHeight);
    EXPECT_TRUE(p.surface.rects.empty());
    p.surface.Forget();
    // The bottom request puts the last line at the top of the view, not the last page. No drawn
    // line can be reused over such a distance, so the area is invalidated instead of scrolled.
    p.pane.Scroll(kScrollBottom, 0);
    EXPECT_EQ(PositionLine(p.pane.FirstVisible()), 100);
    EXPECT_TRUE(p.surface.scrolls.empty());
    EXPECT_FALSE(p.surface.rects.empty());
}

TEST(TextDisplayCore, ShiftExtendsAndPlainKeysClearTheSelection) {
    Pane p({"hello world", "second"});
    p.pane.SetCaret(PackPosition(0, 2));
    p.pane.KeyDown(TextKey::Right, false, true);
    EXPECT_EQ(p.pane.SelectionStart(), PackPosition(0, 2));
    EXPECT_EQ(p.pane.SelectionEnd(), PackPosition(0, 3));
    // A plain Right both drops the selection and moves on from the caret, from index 3 to 4; it
    // does not stop at the edge of the old selection.
    p.pane.KeyDown(TextKey::Right, false, false);
    EXPECT_FALSE(p.pane.HasSelection());
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(0, 4));

    p.pane.KeyDown(TextKey::End, true, false);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(1, 6));
    // Shift with Home selects backwards from the caret at (1, 6), so the caret is at the start of
    // the selection. SelectionStart and SelectionEnd order the two ends themselves.
    p.pane.KeyDown(TextKey::Home, true, true);
    EXPECT_EQ(p.pane.GetCaret(), 0);
    EXPECT_EQ(p.pane.SelectionEnd(), PackPosition(1, 6));
    // Ctrl with PageUp is not handled, and the false result tells the caller so.
    EXPECT_FALSE(p.pane.KeyDown(TextKey::PageUp, true, false));
}

TEST(TextDisplayCore, PageUpNearTheTopStopsAtLineOne) {
    Pane p(NumberedLines(100));
    p.pane.Scroll(kScrollThumbPosition, 4);
    p.pane.SetCaret(PackPosition(9, 2));
    const int page = PositionLine(TextDisplayCoreProbe::VisibleLimit(p.pane)) - PositionLine(p.pane.FirstVisible()) - 2;
    p.pane.KeyDown(TextKey::PageUp, false, false);
    EXPECT_EQ(PositionLine(p.pane.FirstVisible()), 1);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(9 - page, 2));
    p.pane.KeyDown(TextKey::PageUp, false, false);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(0, 2)) << "clamped to line 0";
    p.pane.KeyDown(TextKey::PageDown, false, false);
    EXPECT_EQ(PositionLine(p.pane.FirstVisible()), 1 + page);
}

TEST(TextDisplayCore, CtrlUpAndDownKeepTheCaretInView) {
    Pane p(NumberedLines(100));
    p.pane.Scroll(kScrollThumbPosition, 20);
    p.pane.SetCaret(PackPosition(19, 3));  // the top line
    // Ctrl with Down scrolls the view by one line. The caret was on the top line and would fall
    // out of view, so it is carried to the new top line with its index kept.
    p.pane.KeyDown(TextKey::Down, true, false);
    EXPECT_EQ(PositionLine(p.pane.FirstVisible()), 21);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(20, 3));
    p.pane.SetCaret(PackPosition(27, 3));  // limit - 2 = display line 29 ... caret display 28
    p.pane.KeyDown(TextKey::Up, true, false);
    const int limit = PositionLine(TextDisplayCoreProbe::VisibleLimit(p.pane));
    EXPECT_LE(PositionLine(p.pane.GetCaret()) + 1, limit - 2);
    EXPECT_GE(PositionLine(p.pane.GetCaret()) + 1, PositionLine(p.pane.FirstVisible()));
}

TEST(TextDisplayCore, FocusReportsTheCaretAndLosingItClearsTheSelection) {
    Pane p({"abc def"});
    p.surface.focused = true;
    p.pane.FocusIn();
    EXPECT_EQ(p.surface.reports.back(), (Report{true, 1, 1}));
    p.pane.SetSelection(0, PackPosition(0, 3));
    // Reports carry display coordinates: the caret at index 3 is column 4. Losing the focus
    // reports false with zeros, whether or not the selection is kept.
    EXPECT_EQ(p.surface.reports.back(), (Report{true, 1, 4}));
    p.pane.keepSelection = true;
    p.pane.FocusOut();
    EXPECT_TRUE(p.pane.HasSelection());
    EXPECT_EQ(p.surface.reports.back(), (Report{false, 0, 0}));
    p.pane.keepSelection = false;
    p.pane.FocusOut();
    EXPECT_FALSE(p.pane.HasSelection());
}

TEST(TextDisplayCore, WordsFollowTheCharacterClasses) {
    Pane p({"  foo_1(bar) "});
    struct Case {
        int index;
        bool found;
        int start, end;
    };
    // A word is also found from its end and from one character beyond it. "foo_1" covers 2 to 7,
    // end exclusive, so 7 still finds it; "bar" ends at 11, so 12 finds it but 13 does not. The
    // search does not look ahead: index 0 stands before "foo_1" and finds nothing.
    const Case cases[] = {{2, true, 2, 7}, {4, true, 2, 7}, {7, true, 2, 7}, {8, true, 8, 11},
                          {12, true, 8, 11}, {0, false, 0, 0}, {13, false, 0, 0}};
    for (const Case& c : cases) {
        int32_t start = -1, end = -1;
        EXPECT_EQ(p.pane.FindWordAt(PackPosition(0, c.index), start, end), c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(start, PackPosition(0, c.start)) << c.index;
            EXPECT_EQ(end, PackPosition(0, c.end)) << c.index;
        }
    }
    // WordRight skips the bracket and stops at the start of the next word. WordLeft from inside a
    // word goes to that word's start, and from a word's start to the start of the one before.
    EXPECT_EQ(p.pane.WordRight(PackPosition(0, 2)), PackPosition(0, 8));
    EXPECT_EQ(p.pane.WordLeft(PackPosition(0, 8)), PackPosition(0, 2));
    EXPECT_EQ(p.pane.WordLeft(PackPosition(0, 5)), PackPosition(0, 2));
    EXPECT_EQ(*p.pane.GetWordAt(PackPosition(0, 9)), "bar");
    EXPECT_FALSE(p.pane.GetWordAt(PackPosition(0, 0)));
}

TEST(TextDisplayCore, MouseSelectsAndDoubleClickPicksWords) {
    Pane p({"abc def", "second"});
    // A click goes to the nearer edge of a cell. Column 2 covers x from 12 to 19, and 17 is in its
    // right half, so the caret lands behind "b" at index 2.
    const int right = 4 + 8 * 1 + 5;  // right half of "b" (column 2)
    p.pane.MouseDown(right, 3, false);
    EXPECT_EQ(p.pane.GetCaret(), PackPosition(0, 2));
    EXPECT_TRUE(p.surface.timer);
    p.pane.MouseMove(4 + 8 * 6 + 1, 20);
    EXPECT_EQ(p.pane.SelectionStart(), PackPosition(0, 2));
    EXPECT_EQ(p.pane.SelectionEnd(), PackPosition(1, 6));
    p.pane.MouseUp();
    EXPECT_FALSE(p.surface.timer);
    EXPECT_EQ(p.surface.hidden, 0);

    struct Click {
        int column;  // display column clicked (left half)
        bool selects;
    };
    // The columns give indexes 5, 7 and 3: inside "def", at its end, and at the space directly
    // behind "abc". The last two select because a word is also found from its end.
    for (const Click& c : {Click{6, true}, Click{8, true}, Click{4, true}}) {
        p.pane.DoubleClick(4 + 8 * (c.column - 1) + 1, 3);
        p.pane.MouseUp();
        EXPECT_TRUE(p.pane.HasSelection()) << c.column;
    }
    Pane blank({"ab      cd"});
    // Column 6 is index 5, three characters past the end of "ab" and before "cd", so no word is
    // found and only the caret moves.
    blank.pane.DoubleClick(4 + 8 * 5 + 1, 3);
    blank.pane.MouseUp();
    EXPECT_FALSE(blank.pane.HasSelection());
    EXPECT_EQ(blank.pane.GetCaret(), PackPosition(0, 5));
}

TEST(TextDisplayCore, SelectionTimerScrollsTowardsTheMouse) {
    Pane p(NumberedLines(100));
    p.pane.MouseDown(5, 5, false);
    // The view is 160 pixels high, so y = 400 lies below it. Each tick works from the last mouse
    // position; the mouse need not move for the selection to grow past the ten lines first shown.
    p.pane.SelectionTimer(5, 400);  // below the view
    p.pane.SelectionTimer(5, 400);
    EXPECT_GT(PositionLine(p.pane.FirstVisible()), 1);
    EXPECT_GT(p.pane.SelectionEnd(), PackPosition(10, 0));
    p.pane.MouseUp();
    const int32_t first = p.pane.FirstVisible();
    p.pane.SelectionTimer(5, 400);
    EXPECT_EQ(p.pane.FirstVisible(), first) << "the timer does nothing once the button is up";
}

TEST(TextDisplayCore, InvalidateRangeCoversThreeAreas) {
    Pane p(NumberedLines(20));
    p.pane.InvalidateRange(PackPosition(1, 2), PackPosition(4, 3));
    // A range over several lines splits into the rest of its first line, the full lines between as
    // one rectangle, and the start of its last line. Parts that begin at a line start include
    // column 0, the left margin, so their x is 4 - 8 = -4. The end column is exclusive: 8 * 4
    // covers columns 0 to 3.
    const Rect expected[] = {
        {4 + 8 * 2, 16, 8 * (101 - 3), 16},  // line 2 from column 3
        {4 - 8, 32, 8 * 101, 32},            // lines 3 and 4
        {4 - 8, 64, 8 * 4, 16},              // line 5 up to column 4
    };
    ASSERT_EQ(p.surface.rects.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.surface.rects[i], expected[i]) << i;
    p.surface.Forget();
    p.pane.InvalidateRange(PackPosition(50, 0), -1);
    EXPECT_TRUE(p.surface.rects.empty()) << "below the view";
}

TEST(TextDisplayCore, HighlightsAddOnlyIntoUncolouredText) {
    Pane p(NumberedLines(5));
    p.pane.AddHighlight(PackPosition(1, 0), PackPosition(1, 4), 0xFF, 0, true);
    p.pane.AddHighlight(PackPosition(1, 2), PackPosition(2, 0), 0xFF00, 0, true);
    uint32_t end = 0;
    cRangeData* data = nullptr;
    ASSERT_TRUE(TextDisplayCoreProbe::Highlights(p.pane)->GetRange(PackPosition(1, 3), &end, &data));
    EXPECT_EQ(static_cast<cColorPair*>(data)->background, 0xFFu);
    // Index 5 lies outside the first range but inside the second, and it has no colour: an
    // overlapping range is refused as a whole, not cut to its free part.
    EXPECT_FALSE(TextDisplayCoreProbe::Highlights(p.pane)->GetRange(PackPosition(1, 5), nullptr, nullptr)) << "the overlap is dropped";

    p.surface.Forget();
    // Clearing releases the tree itself, not just its entries. With redraw false the caller has to
    // see to the repaint.
    p.pane.ClearHighlights(false);
    EXPECT_EQ(TextDisplayCoreProbe::Highlights(p.pane), nullptr);
    EXPECT_TRUE(p.surface.rects.empty());
    EXPECT_EQ(p.surface.wholeInvalidations, 0);
}

TEST(TextDisplayCore, PaintDrawsRangesSelectionAndTabStops) {
    Pane p({"a\tbcdef"});
    p.pane.SetColorValues(0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000);
    p.pane.AddHighlight(PackPosition(0, 3), PackPosition(0, 5), 0x0000FF, 0x00FF00, false);
    p.pane.SetSelection(PackPosition(0, 5), PackPosition(0, 6));
    const std::vector<PaintOp> ops = p.pane.Paint(0, 0, 800, 16);
    std::vector<std::pair<int, std::string>> texts;
    for (const PaintOp& op : ops)
        if (op.kind == PaintOp::Text) texts.push_back({(op.x - 4) / 8 + 1, op.text});
    // Text is cut wherever the colours change and at tabs, and a tab produces no text of its own.
    // Bytes 3 and 4 carry the highlight ("cd"), byte 5 the selection ("e"); the start column is
    // computed back from x.
    const std::vector<std::pair<int, std::string>> expected = {{1, "a"}, {4, "b"}, {5, "cd"}, {7, "e"}, {8, "f"}};
    EXPECT_EQ(texts, expected);
    for (const PaintOp& op : ops) {
        if (op.kind != PaintOp::Text) continue;
        if (op.text == "cd") {
            EXPECT_EQ(op.background, 0x0000FFu);
        }
        if (op.text == "e") {
            EXPECT_EQ(op.background, 0x000000u);
        }
        if (op.text == "f") {
            EXPECT_EQ(op.background, 0xFFFFFFu);
        }
    }
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const PaintOp& op) {
        return op.kind == PaintOp::Fill && op.x == 0 && op.width == 4;
    })) << "the left margin is filled";
}

TEST(TextDisplayCore, MonochromeDrawsBrightRangesInverted) {
    Pane p({"abc"});
    p.pane.SetColorValues(0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000);
    p.pane.SetMonochrome(true);
    // The range's own background, 0x000010, must not appear in the output; in monochrome its text
    // stands on plain black.
    p.pane.AddHighlight(0, PackPosition(0, 3), 0x000010, 0xFFFFFF, false);
    for (const PaintOp& op : p.pane.Paint(0, 0, 800, 16))
        if (op.kind == PaintOp::Text) {
            EXPECT_EQ(op.background, 0x000000u);
        }
}

TEST(TextDisplayCore, FunctionLookupGetsTheWordAtTheCaret) {
    // The word arrives as a pointer that is null when there is none, so the recorder stores a copy
    // of the text or a marker.
    struct Recorder final : FunctionLookup {
        void Lookup(const std::string* word, int mode, int32_t caret) override {
            words.push_back(word ? *word : "<none>");
            modes.push_back(mode);
            (void)caret;
        }
        std::vector<std::string> words;
        std::vector<int> modes;
    } lookup;
    Pane p({"x = strlen(s);"});
    p.pane.SetCaret(PackPosition(0, 6));
    p.pane.CmFunctionLookup(lookup);
    // Index 3 is two characters past the end of "x" and just before "strlen", so no word is found;
    // the lookup is still called, with a null word.
    p.pane.SetCaret(PackPosition(0, 3));
    p.pane.CmFunctionLookup(lookup);
    EXPECT_EQ(lookup.words, (std::vector<std::string>{"strlen", "<none>"}));
    EXPECT_EQ(lookup.modes, (std::vector<int>{1, 1}));
}

}  // namespace
