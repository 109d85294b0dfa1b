#include "envsettings.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(StdioSettings, StartValues) {
    StdioSettings settings;
    EXPECT_EQ(settings.LogFileName, "VL.OUT");
    EXPECT_EQ(settings.AutoOpen, 1);
    EXPECT_EQ(settings.LogToFile, 0);
    EXPECT_EQ(settings.AppendToLog, 0);
}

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
    EXPECT_EQ(list.GetRecentFile(2).Path, "c.c");
    EXPECT_EQ(list.GetRecentFile(-1).Path, "c.c");
    list.SetOrder("");
    EXPECT_EQ(list.GetRecentFile(0).Path, "a.c");
}
