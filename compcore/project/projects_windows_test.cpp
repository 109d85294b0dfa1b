/*
 * Tests that the recent-files list and the open editor windows survive being saved to a project
 * file and loaded again. WriteWindows takes its input from the fixture's recentFiles and
 * windows.frames; Load puts the list back into recentFiles and hands each open file to the
 * fixture's windows, which note it in reopened or refuse it when it is set up as missing. Most
 * saves and loads use separate project objects on the same file, so what comes back has passed
 * through the file. The later tests feed in edited lists and files that cannot be reopened.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "project_fixture.h"

namespace {

// Builds a frame 300 wide and 200 high: for left 10 the top is 11, the right 310 and the bottom
// 211. Left and top differ so that swapped coordinates are noticed. The caret holds the row in its
// upper 16 bits and the column in the lower 16.
EditorFrameInfo Frame(const std::string& path, int32_t left, uint32_t caret = 0) {
    EditorFrameInfo frame;
    frame.path = path;
    frame.left = left;
    frame.top = left + 1;
    frame.right = left + 300;
    frame.bottom = left + 201;
    frame.topLine = 12;
    frame.caret = caret;
    return frame;
}

// The record expected back from a Frame with the same path and left edge, with the edges turned
// into width and height. Caret and maximized state keep their defaults, so a test that uses them
// must set them itself.
FileWindowRecord Recorded(const std::string& path, int32_t x) {
    FileWindowRecord record;
    record.Path = path;
    record.X = x;
    record.Y = x + 1;
    record.W = 300;
    record.H = 200;
    record.TopRow = 12;
    return record;
}

TEST(ProjectWindows, AProjectWithoutWindowSectionsRestoresNothing) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    // A leftover entry from before the load; it must be gone afterwards even though the project
    // file has no list to replace it with.
    fx.recentFiles.Slot(0).Path = "stale.c";
    fx.recentFiles.SetOrder("A");
    ASSERT_TRUE(fx.Project("p.vlp", "[COMM]\r\nport=1\r\n")->Load());
    EXPECT_EQ(fx.recentFiles.Order(), "");
    EXPECT_TRUE(fx.windows.reopened.empty());
}

TEST(ProjectWindows, OpenFramesAreSavedInChildOrderWithoutUntitledOnes) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    EditorFrameInfo untitled = Frame("Untitled1", 5);
    untitled.untitled = true;
    // Row 7 in the upper half and column 3 in the lower.
    EditorFrameInfo maximized = Frame("/src/b.c", 40, 0x00070003);
    maximized.maximized = true;
    // The untitled frame stands in the middle so that numbering is tested as well: b.c must become
    // entry 2, not 3, because loading stops at the first number without a path.
    fx.windows.frames = {Frame("/src/a.c", 10), untitled, maximized};
    fx.Project("p.vlp")->WriteWindows();

    EXPECT_EQ(fx.Value("p.vlp", "Open Files", "Number Open"), "2");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 1", "OpenFile 1"), "/src/a.c");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2"), "/src/b.c");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 X"), "40");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 W"), "300");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 H"), "200");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 Maximized"), "1");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 Cursor Row"), "7");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 2", "OpenFile 2 Cursor Col"), "3");
    // No third entry may exist, which would be there if the untitled frame had used up a number.
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 3", "OpenFile 3"), "<missing>");

    ASSERT_TRUE(fx.Project("p.vlp")->Load());
    ASSERT_EQ(fx.windows.reopened.size(), 2u);
    FileWindowRecord expected = Recorded("/src/b.c", 40);
    expected.Maximized = 1;
    expected.CursorRow = 7;
    expected.CursorCol = 3;
    EXPECT_EQ(fx.windows.reopened[1], expected);
}

TEST(ProjectWindows, FewerFilesThanLastTimeLeaveTheOldSectionsUnread) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    for (int i = 1; i <= 5; ++i) fx.windows.frames.push_back(Frame("/f" + std::to_string(i), i));
    fx.Project("p.vlp")->WriteWindows();
    fx.windows.frames.resize(3);
    // The second save writes entries 1 to 3 and the new count but removes nothing, so entries 4
    // and 5 stay in the file. Only the count of 3 keeps Load from reopening them.
    fx.Project("p.vlp")->WriteWindows();
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 4", "OpenFile 4"), "/f4");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 5", "OpenFile 5"), "/f5");
    ASSERT_TRUE(fx.Project("p.vlp")->Load());
    ASSERT_EQ(fx.windows.reopened.size(), 3u);
    EXPECT_EQ(fx.windows.reopened[2].Path, "/f3");
}

// The number is padded to at least two columns, which gives "OpenFile 9" with a blank, then
// "OpenFile10" and "OpenFile100" without one. Saving and loading must form the names alike, or
// entries would be lost at the change of width.
TEST(ProjectWindows, EntryNumbersGrowPastTwoColumns) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    for (int i = 1; i <= 120; ++i)
        fx.windows.frames.push_back(Frame("/src/file" + std::to_string(i) + ".c", i, i));
    fx.Project("p.vlp")->WriteWindows();
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile 9", "OpenFile 9"), "/src/file9.c");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile10", "OpenFile10"), "/src/file10.c");
    EXPECT_EQ(fx.Value("p.vlp", "OpenFile100", "OpenFile100 X"), "100");

    ASSERT_TRUE(fx.Project("p.vlp")->Load());
    ASSERT_EQ(fx.windows.reopened.size(), 120u);
    for (int i = 1; i <= 120; ++i) {
        FileWindowRecord expected = Recorded("/src/file" + std::to_string(i) + ".c", i);
        expected.CursorCol = static_cast<int16_t>(i);
        EXPECT_EQ(fx.windows.reopened[static_cast<std::size_t>(i - 1)], expected) << i;
    }
}

TEST(ProjectWindows, RecentFilesKeepTheirOrderAndSlotsThroughSaveAndLoad) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.recentFiles.Slot(0) = Recorded("/src/a.c", 1);
    // Slot 2 is stored under the letter C and the section "MRU 3", while slot 1 stays empty;
    // letters and sections follow the slot, not the position in the order.
    fx.recentFiles.Slot(2) = Recorded("/src/c.c", 3);
    // A negative row checks that the sign survives being written as text and read back into 16
    // bits.
    fx.recentFiles.Slot(2).CursorRow = -2;
    fx.recentFiles.SetOrder("CA");  // "B" was reopened and left the list
    fx.Project("p.vlp")->WriteWindows();
    EXPECT_EQ(fx.Value("p.vlp", "MRU File List", "FileList"), "CA");
    EXPECT_EQ(fx.Value("p.vlp", "MRU 1", "MRU 1 Path"), "/src/a.c");
    EXPECT_EQ(fx.Value("p.vlp", "MRU 3", "MRU 3 Path"), "/src/c.c");

    // Copied before the list is cleared, since Load refills the same object that would otherwise
    // serve as the expected value.
    const RecentFileList saved = fx.recentFiles;
    fx.recentFiles.Clear();
    ASSERT_TRUE(fx.Project("p.vlp")->Load());
    EXPECT_EQ(fx.recentFiles.Order(), "CA");
    // GetRecentFile counts by position in the order, so with "CA" position 0 is slot 2 and
    // position 1 is slot 0.
    EXPECT_EQ(fx.recentFiles.GetRecentFile(0), saved.GetRecentFile(0));
    EXPECT_EQ(fx.recentFiles.GetRecentFile(1), saved.GetRecentFile(1));
}

TEST(ProjectWindows, AnEditedFileListKeepsOnlyLettersOfSlotsWithAPath) {
    struct Case {
        const char* fileList;
        const char* order;
    };
    // Only slots A and C get a path below. A repeated letter counts once, and B names a slot
    // without a path and is dropped wherever it stands. The letters that remain keep their
    // sequence, so "CAB" becomes "CA" and not "AC".
    const Case cases[] = {{"AZa", "A"}, {"AA", "A"}, {"BA", "A"}, {"CAB", "CA"}, {"", ""}};
    for (const Case& c : cases) {
        ProjectFixture fx;
        fx.SetFixedPaths();
        auto project = fx.Project("p.vlp", std::string("[MRU File List]\r\nFileList=") + c.fileList +
                                               "\r\n[MRU 1]\r\nMRU 1 Path=/a.c\r\n"
                                               "[MRU 3]\r\nMRU 3 Path=/c.c\r\nMRU 3 X=9\r\n");
        ASSERT_TRUE(project->Load());
        EXPECT_EQ(fx.recentFiles.Order(), c.order) << c.fileList;
        for (int i = 0; i < fx.recentFiles.GetRecentFileCount(); ++i)
            EXPECT_FALSE(fx.recentFiles.GetRecentFile(i).Path.empty());
    }
}

TEST(ProjectWindows, AFileThatCannotBeReopenedIsSkippedAndReportedAfterLoading) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.windows.frames = {Frame("/src/a.c", 1), Frame("/gone/b.c", 2), Frame("/src/c.c", 3)};
    auto project = fx.Project("p.vlp");
    project->WriteWindows();
    project->WriteFactoryDefaults();
    // Nothing is missing in this fixture, so this load supplies the options that the second
    // fixture must end up with in spite of its skipped file.
    fx.Project("p.vlp")->Load();
    const ProjectOptions factoryOptions = fx.options;

    ProjectFixture again;
    again.SetFixedPaths();
    again.windows.missingFiles = {"/gone/b.c"};
    // Built directly because again.Project would look in the second fixture's own folder, while
    // the file to load lies in the first one's.
    auto loaded = std::make_unique<TVLProject>(fx.PathOf("p.vlp"), again.module, again.environment);
    ASSERT_TRUE(loaded->Load());
    // The file after the missing one is reopened too, so a failure skips one entry and does not
    // end the loop.
    ASSERT_EQ(again.windows.reopened.size(), 2u);
    EXPECT_EQ(again.windows.reopened[1].Path, "/src/c.c");
    // Loading went on: the sections after the window lists were read and applied.
    EXPECT_EQ(again.options, factoryOptions);
    EXPECT_EQ(again.communication.GetCommSettings().Port, 1);
    ASSERT_EQ(again.boxes.shown.size(), 1u);
    const std::string& text = again.boxes.shown[0].text;
    EXPECT_TRUE(text.ends_with("\n/gone/b.c")) << text;
    EXPECT_EQ(text.find("/src/"), std::string::npos) << "only the skipped file is listed: " << text;
}

// A project whose thousands of open files lie in a folder that is gone:
// one box lists the first of them by their full paths and counts the rest.
TEST(ProjectWindows, ThousandsOfSkippedFilesAreToldInOneBoxByTheirFullPaths) {
    constexpr int kFiles = 3000;
    std::string content = "[Open Files]\r\nNumber Open=" + std::to_string(kFiles) + "\r\n";
    for (int number = 1; number <= kFiles; ++number) {
        char section[24];
        // The format has to match the one used for saving; with another padding the first entry
        // would not be found and loading would stop there.
        std::snprintf(section, sizeof section, "OpenFile%2d", number);
        content += std::string("[") + section + "]\r\n" + section + "=/gone/src/file" + std::to_string(number) +
                   ".c\r\n" + section + " X=10\r\n" + section + " Cursor Row=3\r\n";
    }
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.windows.missingFolders = {"/gone/src/"};
    auto project = fx.Project("big.vlp", content);
    // Load succeeds although none of the files could be reopened.
    ASSERT_TRUE(project->Load());
    ASSERT_EQ(fx.boxes.shown.size(), 1u);
    const std::string& text = fx.boxes.shown[0].text;
    // Position 0 pins the count and the first path to the very start of the text.
    EXPECT_EQ(text.find("3000 files of the project could not be opened again:\n/gone/src/file1.c\n"), 0u) << text;
    // Twenty paths are listed and the rest counted: 3000 - 20 = 2980.
    EXPECT_NE(text.find("\n/gone/src/file20.c\n... and 2980 more."), std::string::npos) << text;
    EXPECT_EQ(text.find("file21.c"), std::string::npos);
}

}  // namespace
