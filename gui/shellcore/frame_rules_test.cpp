/*
 * Checks the frame computations with plain numbers and fake editors, so no window is needed. Most
 * tests walk a table of cases and attach the case's name or input to a failure, which tells the
 * rows apart. The placement and key-tracking tests compare whole rectangles, so a wrong size fails
 * as well as a wrong position. The file-name tests create real files in a temporary folder where
 * the case on disk matters, and use bare paths where only the order of the editors does.
 */
#include "frame_rules.h"

#include <gtest/gtest.h>

#include "gui/shellcore/fake_frame_editor.h"
#include "temp_folder.h"

namespace {

using namespace vl;

// Heights that do not divide by three show the rounding: 2 gives y = 4 / 3 = 1 and leaves 1 pixel,
// so y and height still add up to the area.
TEST(FramePlacement, TheBottomThirdIsMeasuredInTheAreasOwnRectangle) {
    struct Case {
        int width, height;
        FrameRect expected;
    };
    for (const Case& c : {Case{600, 450, {0, 300, 600, 150}}, Case{640, 481, {0, 320, 640, 161}},
                          Case{100, 2, {0, 1, 100, 1}}, Case{0, 0, {0, 0, 0, 0}}}) {
        EXPECT_EQ(BottomThirdOf(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(FramePlacement, DefaultSizeCountsCellsAndAddsWhatTheFrameAddsAroundThem) {
    // 81 columns of 7 pixels make 567 and 26 rows of 15 make 390; swapping rows and columns would
    // show here.
    EXPECT_EQ(DefaultSizeOf(0, 0, 26, 81, 7, 15, {0, 0}), (FrameRect{0, 0, 567, 390}));
    // Borders, caption, scroll bar and margin of 30 x 40 pixels.
    EXPECT_EQ(DefaultSizeOf(5, 9, 12, 14, 8, 16, {30, 40}), (FrameRect{5, 9, 142, 232}));
}

TEST(FramePlacement, ANewWindowGoesWhereItHidesLeastOfTheOthers) {
    struct Case {
        const char* what;
        std::vector<FrameRect> others;
        int width, height;
        FrameRect expected;
    };
    const FrameRect editor{0, 0, 700, 500};  // most of an 800 x 600 area
    const FrameRect registers{500, 0, 300, 200};
    // The expected places follow from the share hidden. A 300 x 200 window at 500, 400 covers 200
    // x 100 of the 700 x 500 editor, about 0.06 of it. In the case with a large and a small
    // window, x = 700, y = 200 would cover only 10000 pixels, but a third of the small one; x =
    // 600 covers 40000 pixels, yet under a tenth of the large one, and wins.
    const Case cases[] = {
        {"an empty area: its top right corner", {}, 300, 200, {500, 0, 300, 200}},
        {"below the first along the right edge", {registers}, 120, 200, {680, 200, 120, 200}},
        {"left of it when below is too short", {registers}, 200, 500, {300, 0, 200, 500}},
        {"over a large editor: where it covers least of it", {editor}, 300, 200, {500, 400, 300, 200}},
        {"the editor and a window at the right: below both", {editor, registers}, 120, 200, {680, 400, 120, 200}},
        {"no free place: the least covered one", {FrameRect{0, 0, 800, 400}}, 300, 300, {500, 300, 300, 300}},
        {"a little of a large window rather than much of a small one",
         {FrameRect{0, 0, 700, 600}, FrameRect{700, 0, 100, 300}}, 100, 400, {600, 0, 100, 400}},
        {"wider than the area: at its left edge", {}, 900, 100, {0, 0, 900, 100}},
        {"taller than the area: at its top", {registers}, 100, 700, {400, 0, 100, 700}},
    };
    // The order of `others` carries no meaning: their shares are summed and ties are settled by
    // position alone.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBesideOthers(800, 600, c.width, c.height, c.others), c.expected) << c.what;
}

TEST(FramePlacement, NewChildrenCascadeOverMostOfTheArea) {
    struct Case {
        int width, height, children, step;
        FrameRect expected;
    };
    for (const Case& c : {
             // 1000 x 600 with 24-pixel steps: eight steps, the child 808 x 408.
             Case{1000, 600, 0, 24, {0, 0, 808, 408}},
             Case{1000, 600, 1, 24, {24, 24, 808, 408}},
             // The last step still fits the area; the next child starts over.
             Case{1000, 600, 8, 24, {192, 192, 808, 408}},
             Case{1000, 600, 9, 24, {0, 0, 808, 408}},
             // Too low for a step: the whole area, every child at the origin.
             Case{300, 50, 3, 24, {0, 0, 300, 50}},
             Case{0, 0, 0, 24, {0, 0, 0, 0}},
             // A step of 0 is taken as 1 pixel.
             Case{30, 30, 2, 0, {2, 2, 20, 20}},
         }) {
        // Eight steps come from 600 / (3 * 24) = 8 in whole numbers, and the child loses 8 * 24 =
        // 192 pixels each way. Child 9 gets 9 % 9 = 0 and is back at the origin.
        const FrameRect r = CascadedChildOf(c.width, c.height, c.children, c.step);
        EXPECT_EQ(r, c.expected) << c.width << "x" << c.height << " child " << c.children;
        // Holds for the last step too, where 192 + 808 is exactly 1000. The empty area needs a
        // child of size 0 here, so the 1-pixel minimum must not apply to it.
        EXPECT_LE(r.x + r.width, c.width);
        EXPECT_LE(r.y + r.height, c.height);
    }
}

TEST(FramePlacement, TheNormalRectangleGivesWidthAndHeightFromItsEdges) {
    WindowPlacementRecord record;
    // The record holds edges, left, top, right and bottom, so the width is 310 - 10 and not 310.
    record.normalPosition = {10, 20, 310, 220};
    EXPECT_EQ(NormalRectOf(record), (FrameRect{10, 20, 300, 200}));
}

// A 600 x 400 area, frames at least 100 x 60, 20 pixels of a caption kept in
// view; the arrows go from the start rectangle in order.
TEST(KeyboardTrack, ArrowsMoveOrSizeInStepsAndStopAtTheAreasLimits) {
    // For the 200 x 150 window these bounds let x run from 20 - 200 = -180 to 600 - 20 = 580, and
    // y from 0 to 400 - 20 = 380. Sizing at 100, 50 stops at 600 - 100 = 500 wide and 400 - 50 =
    // 350 high.
    const TrackBounds bounds{600, 400, 100, 60, 20};
    using A = TrackArrow;
    struct Arrow {
        A arrow;
        bool large;
    };
    struct Case {
        const char* name;
        TrackKind kind;
        FrameRect start;
        std::vector<Arrow> arrows;
        FrameRect expected;
    };
    const Case cases[] = {
        {"move right and down", TrackKind::Move, {100, 50, 200, 150}, {{A::Right, false}, {A::Down, false}},
         {108, 58, 200, 150}},
        {"a large step", TrackKind::Move, {100, 50, 200, 150}, {{A::Left, true}}, {60, 50, 200, 150}},
        {"there and back", TrackKind::Move, {100, 50, 200, 150}, {{A::Up, false}, {A::Down, false}},
         {100, 50, 200, 150}},
        {"left until 20 pixels show", TrackKind::Move, {-170, 50, 200, 150}, {{A::Left, true}}, {-180, 50, 200, 150}},
        {"right until 20 pixels show", TrackKind::Move, {570, 50, 200, 150}, {{A::Right, true}}, {580, 50, 200, 150}},
        {"the caption stays below the top", TrackKind::Move, {100, 5, 200, 150}, {{A::Up, false}},
         {100, 0, 200, 150}},
        {"and above the bottom", TrackKind::Move, {100, 375, 200, 150}, {{A::Down, true}}, {100, 380, 200, 150}},
        {"size: the right and bottom edges", TrackKind::Size, {100, 50, 200, 150},
         {{A::Right, false}, {A::Down, true}, {A::Up, false}}, {100, 50, 208, 182}},
        {"no narrower than the smallest frame", TrackKind::Size, {100, 50, 104, 150}, {{A::Left, false}},
         {100, 50, 100, 150}},
        {"no wider than the area", TrackKind::Size, {100, 50, 495, 150}, {{A::Right, true}}, {100, 50, 500, 150}},
        {"no lower than the area", TrackKind::Size, {100, 50, 200, 345}, {{A::Down, false}}, {100, 50, 200, 350}},
        {"a frame beyond a limit stays", TrackKind::Size, {100, 50, 700, 150}, {{A::Right, false}},
         {100, 50, 700, 150}},
        {"and shrinks from there", TrackKind::Size, {100, 50, 700, 150}, {{A::Left, false}}, {100, 50, 692, 150}},
    };
    for (const Case& c : cases) {
        KeyboardTrack track(c.kind, c.start, bounds);
        FrameRect last = c.start;
        // One track takes all the arrows of a case, so the steps add up: a large Down and a small
        // Up turn the height 150 into 150 + 40 - 8 = 182.
        for (const Arrow& arrow : c.arrows) last = track.Arrow(arrow.arrow, arrow.large);
        EXPECT_EQ(last, c.expected) << c.name;
        // The start must survive the arrows, since Escape restores the window from it.
        EXPECT_EQ(track.Start(), c.start) << c.name;
    }
}

TEST(MostRecentList, AddingAndActivatingPutFramesAtTheHead) {
    int a = 0, b = 0, c = 0;
    MostRecentList<int> list;
    // An empty list answers with null rather than reading a missing front element.
    EXPECT_EQ(list.Head(), nullptr);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.InOrder(), (std::vector<int*>{&c, &b, &a}));
    // Moves the oldest frame up from the tail; it must leave its old place, or it would be listed
    // twice.
    list.MoveToHead(&a);
    EXPECT_EQ(list.InOrder(), (std::vector<int*>{&a, &c, &b}));
    list.Remove(&c);
    EXPECT_EQ(list.Head(), &a);
    EXPECT_EQ(list.Tail(), &b);
    list.Remove(&a);
    list.Remove(&b);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Tail(), nullptr);
}

TEST(FindByFileName, NamesDifferingOnlyInCaseAreTwoFilesWhenBothExist) {
    TempFolder folder;
    const std::string lower = folder.AddFile("a.c");
    const std::string upper = folder.AddFile("A.C");
    FakeFrameEditor first(lower), second(upper);
    const std::vector<const FrameEditor*> editors{&first, &second};
    // With both spellings on disk each query must find its own entry; a comparison that ignores
    // case would answer 0 for both.
    EXPECT_EQ(FindEditorByFileName(editors, lower), 0u);
    EXPECT_EQ(FindEditorByFileName(editors, upper), 1u);
}

TEST(FindByFileName, ANameIsFoundUnderTheCaseItHasOnDisk) {
    TempFolder folder;
    const std::string onDisk = folder.AddFile("Main.c");
    FakeFrameEditor editor(onDisk);
    const std::vector<const FrameEditor*> editors{&editor};
    // The wanted name differs from the editor's in case only, and matches because one file on disk
    // answers to it.
    EXPECT_EQ(FindEditorByFileName(editors, folder.Path() + "MAIN.C"), 0u);
    // Backslashes name the same file.
    EXPECT_EQ(FindEditorByFileName(editors, folder.Path().substr(0, folder.Path().size() - 1) + "\\main.c"), 0u);
    // A file that does not exist matches only its exact name.
    FakeFrameEditor unsaved(folder.Path() + "new.c");
    // Nothing on disk can settle the case of this name, so NEW.C stays a different file.
    const std::vector<const FrameEditor*> unsavedOnly{&unsaved};
    EXPECT_EQ(FindEditorByFileName(unsavedOnly, folder.Path() + "new.c"), 0u);
    EXPECT_EQ(FindEditorByFileName(unsavedOnly, folder.Path() + "NEW.C"), std::nullopt);
}

TEST(FindByFileName, TheFirstInOrderWinsAndTheWalkStopsAtAFrameWithoutEditor) {
    FakeFrameEditor newer("/x/f.c"), older("/x/f.c"), other("/x/g.c");
    // Entries 1 and 2 share the path, and the lower index, the more recently activated editor, is
    // returned.
    EXPECT_EQ(FindEditorByFileName({&other, &newer, &older}, "/x/f.c"), 1u);
    // The match at index 2 lies behind the null entry at index 1 and is never reached.
    EXPECT_EQ(FindEditorByFileName({&other, nullptr, &newer}, "/x/f.c"), std::nullopt);
    EXPECT_EQ(FindEditorByFileName({}, "/x/f.c"), std::nullopt);
}

TEST(RecentRecord, ACloseFillsPlacementTopRowAndCaret) {
    WindowPlacementRecord placement;
    placement.normalPosition = {30, 40, 330, 240};
    FakeFrameEditor editor("/x/f.c");
    editor.topRow = 12;
    editor.caret = (7 << 16) | 5;
    FileWindowRecord record;
    record.Path = "/x/f.c";
    FillRecentRecord(record, placement, true, editor);
    // Edges 30 to 330 and 40 to 240 become 300 x 200. The path is the one set above, as
    // FillRecentRecord leaves that field alone.
    EXPECT_EQ(record, (FileWindowRecord{"/x/f.c", 30, 40, 300, 200, 1, 12, 7, 5}));
}

TEST(WatchText, ASelectionGivesItsPartOfTheStartLine) {
    const std::vector<std::string> lines{"int count = total;", "x = y;"};
    // Gives an empty string past the last line, as FrameClient::LineText does.
    auto lineText = [&](int line) { return line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : ""; };
    struct Case {
        int32_t anchor, caret;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {(0 << 16) | 4, (0 << 16) | 9, "count"},     // within one line
        {(0 << 16) | 9, (0 << 16) | 4, "count"},     // selected backwards
        {(0 << 16) | 12, (1 << 16) | 3, "total;"},   // to the end of the start line
        {(1 << 16) | 2, (0 << 16) | 12, "total;"},   // backwards across lines
        {(0 << 16) | 4, (0 << 16) | 4, std::nullopt},  // no selection
        {(0 << 16) | 18, (1 << 16) | 0, std::nullopt}, // nothing left on the start line
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WatchTextOfSelection(c.anchor, c.caret, lineText), c.expected) << c.anchor << " " << c.caret;
    }
}

}  // namespace
