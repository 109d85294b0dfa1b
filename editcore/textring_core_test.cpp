/*
 * Checks the ring through its public calls on a recording surface: the size limit, reading and
 * writing of rows, rotation with highlights and caret, and the selected text. Ring builds a pane
 * with its own shared state for each case, and the probes reach what the pane does not publish.
 */
#include "textring_core.h"

#include <gtest/gtest.h>

#include "editcore/textcore_test_support.h"
#include "recording_message_boxes.h"
#include "textdisplay_core_probe.h"
#include "textring_core_probe.h"

namespace {

using namespace textcore_test;

struct Ring {
    Ring(int rows, int columns, int minimum) : ring(surface, state, WordClasses(), boxes, rows, columns, minimum) {
        ring.SetCell(8, 16);
        ring.Resize(800, 160);
    }
    // Shows a refused row as "<null>", so that it differs from an empty one.
    std::string Row(int row) {
        const char* text = ring.LockLine(row);
        return text ? text : "<null>";
    }
    RecordingSurface surface;
    TextWindowsState state;
    vl::RecordingMessageBoxes boxes;
    cTextRingCore ring;
};

TEST(TextRingCore, RingSizeIsCutToItsLimit) {
    struct Case {
        int rows, columns;
        std::size_t bytes;
        int capacity;
    };
    // 10000 rows of 81 bytes fit in 810000; 30000 rows of 201 bytes do not, and the buffer stops
    // at 4194304 bytes.
    for (const Case& c : {Case{10000, 80, 810000, 10000}, Case{30000, 200, 4194304, 20867}}) {
        Ring r(c.rows, c.columns, c.rows);
        EXPECT_EQ(TextRingCoreProbe::RingBytes(r.ring), c.bytes);
        EXPECT_EQ(r.ring.Capacity(), c.capacity);
        EXPECT_EQ(r.ring.LineCount(), c.capacity + 1) << "the minimum is cut to the capacity";
    }
}

TEST(TextRingCore, FreshPaneHasOneEmptyRow) {
    Ring r(10, 20, 0);
    EXPECT_EQ(r.ring.LineCount(), 1);
    // No row is in use yet; row 0 is the empty one that LockLine gives past the end.
    EXPECT_EQ(r.Row(0), "");
    EXPECT_EQ(r.Row(1), "<null>");
    EXPECT_EQ(r.Row(-1), "<null>");
}

TEST(TextRingCore, SetLineKeepsColumnsLessOneAndIgnoresBadRows) {
    Ring r(10, 12, 0);
    r.ring.SetLine(0, "0123456789abcdef");
    EXPECT_EQ(r.Row(0), "0123456789a");
    r.ring.SetLine(-1, "negative");
    r.ring.SetLine(10, "beyond");
    r.ring.SetLine(1, nullptr);
    EXPECT_EQ(r.ring.LineCount(), 2);
    r.ring.SetLine(4, "four");
    EXPECT_EQ(r.ring.LineCount(), 6);
    EXPECT_EQ(r.Row(2), std::string(12, ' ')) << "rows in between keep their blanks";
}

TEST(TextRingCore, AppendingToAFullRingRotatesItAndItsHighlights) {
    Ring r(100, 20, 0);
    for (int i = 0; i < 100; ++i) r.ring.AppendLine(("row " + std::to_string(i)).c_str());
    // The highlight on row 5 must be found on row 4 after one more append has turned the full
    // ring.
    r.ring.AddHighlight(PackPosition(5, 0), PackPosition(5, 3), 0xFF, 0, false);
    r.ring.AppendLine("newest");
    EXPECT_EQ(r.Row(0), "row 1");
    EXPECT_EQ(r.Row(99), "newest");
    EXPECT_EQ(r.ring.LineCount(), 101);
    EXPECT_TRUE(TextDisplayCoreProbe::Highlights(r.ring)->GetRange(PackPosition(4, 1), nullptr, nullptr));
    EXPECT_FALSE(TextDisplayCoreProbe::Highlights(r.ring)->GetRange(PackPosition(5, 1), nullptr, nullptr));
    EXPECT_EQ(r.ring.GetCaret(), PackPosition(99, 0));
}

TEST(TextRingCore, FixedScreenRotatesOnTheFirstAppend) {
    // With the minimum equal to the capacity the ring counts as full from the start, so the first
    // append already drops "top".
    Ring r(100, 20, 100);
    r.ring.SetLine(0, "top");
    r.ring.AppendLine("first");
    EXPECT_EQ(r.Row(99), "first");
    EXPECT_EQ(r.Row(0), std::string(20, ' '));
    EXPECT_EQ(r.Row(98), std::string(20, ' '));
    r.ring.Clear();
    EXPECT_EQ(r.Row(99), std::string(20, ' '));
    EXPECT_EQ(r.ring.LineCount(), 101);
}

TEST(TextRingCore, SelectedTextJoinsRowsWithLineFeeds) {
    Ring r(10, 20, 0);
    for (const char* row : {"row zero", "row one", "row two", "row three", "row four"}) r.ring.AppendLine(row);
    EXPECT_EQ(r.ring.SelectedText(), "");
    r.ring.SetSelection(PackPosition(2, 4), PackPosition(4, 5));
    // Index 4 of "row two" starts at "two", and index 5 of "row four" ends after "row f".
    EXPECT_EQ(r.ring.SelectedText(), "two\nrow three\nrow f");
}

}  // namespace
