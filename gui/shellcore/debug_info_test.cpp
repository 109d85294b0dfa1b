/*
 * Checks the debug file at two levels, in temporary folders. The first tests call cDebugInfo
 * directly for the round trip, the removal of an empty file and the limits on reading. The later
 * ones go through the editor's store, using the direct calls to prepare a file and to read back
 * what the store wrote.
 */
#include "debug_info.h"
#include "debug_info_store.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using vl::cDebugInfo;

TEST(DebugInfo, ListsRoundTripThroughTheDebugFile) {
    TempFolder folder;
    std::string source = folder.AddFile("prog.c", "main(){}");
    cDebugInfo info;
    // The third watch holds an equals sign, which also parts name from value in the file, so it
    // shows that such a text comes back whole.
    info.watches = {"i", "buf[2]", "a = b"};
    info.watchHistory = {"x"};
    ASSERT_TRUE(cDebugInfo::Save(source, info));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "prog.DBG"));

    cDebugInfo loaded;
    cDebugInfo::Load(source, loaded);
    EXPECT_EQ(loaded.watches, info.watches);
    EXPECT_EQ(loaded.watchHistory, info.watchHistory);
}

TEST(DebugInfo, BothListsEmptyLeaveNoFile) {
    TempFolder folder;
    std::string source = folder.AddFile("prog.c");
    cDebugInfo info;
    info.watches = {"i"};
    ASSERT_TRUE(cDebugInfo::Save(source, info));
    ASSERT_TRUE(std::filesystem::exists(folder.Path() + "prog.DBG"));
    // The file from the first save must be gone, not merely left without entries.
    ASSERT_TRUE(cDebugInfo::Save(source, cDebugInfo{}));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "prog.DBG"));
}

TEST(DebugInfo, ACountBeyondTheEntriesReadsThosePresent) {
    TempFolder folder;
    // The loop ends at the missing Watch1 instead of counting to two billion, and the 300
    // characters of the history entry are cut to 255.
    folder.AddFile("prog.DBG",
                   "[Debug Environment]\r\nNumber of Watches=2000000000\r\nWatch0=k\r\n"
                   "Number of cbWatches=1\r\ncbWatch0=" + std::string(300, 'h') + "\r\n");
    cDebugInfo info;
    cDebugInfo::Load(folder.Path() + "prog.c", info);
    EXPECT_EQ(info.watches, (std::vector<std::string>{"k"}));
    EXPECT_EQ(info.watchHistory, (std::vector<std::string>{std::string(255, 'h')}));
}

}  // namespace

namespace {

TEST(DebugInfoFiles, TheEditorsStoreReadsCopiesAndWritesTheDebugFile) {
    TempFolder folder;
    std::string first = folder.AddFile("a.c", "main(){}");
    std::string second = folder.AddFile("b.c", "main(){}");
    cDebugInfo written;
    written.watches = {"i", "j"};
    written.watchHistory = {"k"};
    ASSERT_TRUE(cDebugInfo::Save(first, written));

    vl::DebugInfoFiles store;
    std::unique_ptr<DebugInfo> info = store.Create();
    store.Load(first, *info);
    std::unique_ptr<DebugInfo> copy = store.Create();
    store.Assign(*copy, *info);
    // The second file is written from the copy, so its lists have passed through Load, Assign and
    // Save.
    store.Save(second, *copy);

    cDebugInfo read;
    cDebugInfo::Load(second, read);
    EXPECT_EQ(read.watches, written.watches);
    EXPECT_EQ(read.watchHistory, written.watchHistory);
    // Loading again replaces what the buffer kept.
    store.Load(first, *info);
    // Load empties the lists before reading; appending alone would give 4 watches here.
    EXPECT_EQ(static_cast<vl::DebugInfoLists&>(*info).lists.watches.size(), 2u);
}

TEST(DebugInfoFiles, TheWatchWindowReadsAndWritesTheListsOfTheDebugFile) {
    TempFolder folder;
    std::string source = folder.AddFile("a.c", "main(){}");
    cDebugInfo written;
    written.watches = {"i", "j"};
    written.watchHistory = {"k"};
    ASSERT_TRUE(cDebugInfo::Save(source, written));

    vl::DebugInfoFiles store;
    std::unique_ptr<DebugInfo> info = store.Create();
    store.Load(source, *info);
    // The two interfaces are unrelated bases of DebugInfoLists, so getting from one to the other
    // takes a dynamic cast.
    WatchListStore* lists = dynamic_cast<WatchListStore*>(info.get());
    ASSERT_NE(lists, nullptr);
    const WatchTexts texts = lists->LoadWatchTexts();
    EXPECT_EQ(texts.watches, written.watches);
    EXPECT_EQ(texts.history, written.watchHistory);

    // This changes only the lists in memory; the file follows with the Save below.
    lists->StoreWatchTexts({{"j"}, {"k", "i"}});
    store.Save(source, *info);
    cDebugInfo read;
    cDebugInfo::Load(source, read);
    EXPECT_EQ(read.watches, std::vector<std::string>{"j"});
    EXPECT_EQ(read.watchHistory, (std::vector<std::string>{"k", "i"}));
}

}  // namespace
