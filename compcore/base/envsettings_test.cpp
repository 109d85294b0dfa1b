/*
 * Checks the start values and byte layout of the environment's records, and the rules by which the
 * recent-file list orders, reuses and finds its slots. Most list tests use paths under /none,
 * which are compared as written; the last one creates a real file, because matching without regard
 * to case depends on what is on disk.
 */
#include "envsettings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

TEST(StdioSettings, StartValues) {
    StdioSettings settings;
    EXPECT_EQ(settings.LogFileName, "VL.OUT");
    EXPECT_EQ(settings.AutoOpen, 1);
    EXPECT_EQ(settings.LogToFile, 0);
    EXPECT_EQ(settings.AppendToLog, 0);
}

// Five 4-byte numbers put the name at offset 20; with its 256 bytes that makes the 276 the header
// asserts.
TEST(TargetlessBoardConfig, HasTheLayoutTheBoardSetupLibraryFills) {
    EXPECT_EQ(offsetof(TargetlessBoardConfig, CpuId), 4u);
    EXPECT_EQ(offsetof(TargetlessBoardConfig, CrystalHz), 8u);
    EXPECT_EQ(offsetof(TargetlessBoardConfig, RamKBytes), 12u);
    EXPECT_EQ(offsetof(TargetlessBoardConfig, FlashKBytes), 16u);
    EXPECT_EQ(offsetof(TargetlessBoardConfig, BoardName), 20u);
}

TEST(RecentFileList, OrderKeepsOnlySlotLettersOnce) {
    struct Case {
        const char* given;
        const char* kept;
    };
    // "AZa" keeps only A, since Z lies past the last slot letter and lower case does not count.
    // The literal with \x80 is split because a B straight after it would be read as another hex
    // digit.
    const Case cases[] = {
        {"CBA", "CBA"}, {"AZa", "A"}, {"AA", "A"}, {"IHGFEDCBAA", "IHGFEDCBA"},
        {"J", ""},      {"", ""},     {"b\x80" "B@", "B"},
    };
    for (const Case& c : cases) {
        RecentFileList list;
        list.SetOrder(c.given);
        EXPECT_EQ(list.Order(), c.kept) << c.given;
        EXPECT_EQ(list.GetRecentFileCount(), static_cast<int>(std::string(c.kept).size()));
    }
}

TEST(RecentFileList, GetRecentFileFollowsTheOrderAndFallsBackToTheFirst) {
    RecentFileList list;
    list.Slot(0).Path = "a.c";
    list.Slot(2).Path = "c.c";
    list.SetOrder("CA");
    EXPECT_EQ(list.GetRecentFile(0).Path, "c.c");
    EXPECT_EQ(list.GetRecentFile(1).Path, "a.c");
    // Positions 2 and -1 lie outside the two entries, so both give the first one, slot C.
    EXPECT_EQ(list.GetRecentFile(2).Path, "c.c");
    EXPECT_EQ(list.GetRecentFile(-1).Path, "c.c");
    list.SetOrder("");
    // With an empty order slot A answers, although no letter lists it.
    EXPECT_EQ(list.GetRecentFile(0).Path, "a.c");
}

TEST(RecentFileList, AddingFillsTheLowestFreeSlotThenReusesTheLeastRecent) {
    RecentFileList list;
    // Each new file returns position 0 and takes the next slot, f1 in A up to f9 in I, so the
    // order reads backwards.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(list.AddRecentFile("/none/f" + std::to_string(i) + ".c"), 0);
    EXPECT_EQ(list.Order(), "IHGFEDCBA");
    EXPECT_EQ(list.GetRecentFilePath(0), "/none/f9.c");
    EXPECT_EQ(list.GetRecentFilePath(8), "/none/f1.c");
    // The tenth takes the slot of the least recent (f1 in slot A).
    list.Slot(0).TopRow = 7;
    EXPECT_EQ(list.AddRecentFile("/none/f10.c"), 0);
    EXPECT_EQ(list.Order(), "AIHGFEDCB");
    EXPECT_EQ(list.GetRecentFilePath(0), "/none/f10.c");
    EXPECT_EQ(list.Slot(0).TopRow, 7) << "only the path is written";
    EXPECT_EQ(list.FindRecentFile("/none/f1.c"), -1);
    // A listed file keeps its place.
    EXPECT_EQ(list.AddRecentFile("/none/f5.c"), 5);
    // f5 sits in slot E, which is at index 5 of this order; adding it again moves nothing.
    EXPECT_EQ(list.Order(), "AIHGFEDCB");
}

TEST(RecentFileList, RemovingShiftsTheLaterEntriesAndAFreedSlotIsTakenFirst) {
    RecentFileList list;
    for (const char* path : {"/none/a.c", "/none/b.c", "/none/c.c"}) list.AddRecentFile(path);
    ASSERT_EQ(list.Order(), "CBA");
    list.RemoveRecentFile(1);
    EXPECT_EQ(list.Order(), "CA");
    EXPECT_EQ(list.Slot(1).Path, "/none/b.c") << "the slot keeps its record";
    // Position 5 is beyond the two entries left, so the call changes nothing.
    list.RemoveRecentFile(5);
    EXPECT_EQ(list.Order(), "CA");
    EXPECT_EQ(list.GetRecentFilePath(2), "");
    EXPECT_EQ(list.GetRecentFilePath(-1), "");
    list.AddRecentFile("/none/d.c");
    // A and C are in use, so the new file takes B, the slot freed above, and overwrites its path.
    EXPECT_EQ(list.Order(), "BCA");
    EXPECT_EQ(list.GetRecentFilePath(0), "/none/d.c");
}

TEST(RecentFileList, AFileIsFoundByTheNameItHasOnDisk) {
    // mkdtemp writes the final name into this text, so it has to be a modifiable array.
    char pattern[] = "/tmp/recent_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    { std::FILE* f = std::fopen((folder + "/Main.c").c_str(), "w"); std::fclose(f); }
    RecentFileList list;
    list.AddRecentFile(folder + "/Main.c");
    list.AddRecentFile(folder + "/gone.c");
    EXPECT_EQ(list.FindRecentFile(folder + "/main.C"), 1) << "the existing file, in any case";
    EXPECT_EQ(list.FindRecentFile(folder + "\\Main.c"), 1);
    EXPECT_EQ(list.FindRecentFile(folder + "/GONE.C"), -1) << "a missing file compares as written";
    // The name resolves to the listed Main.c, so its position comes back and no second entry is
    // made.
    EXPECT_EQ(list.AddRecentFile(folder + "/MAIN.C"), 1);
    std::remove((folder + "/Main.c").c_str());
    // A directory can be removed only when empty, so the file goes first.
    std::remove(folder.c_str());
}
