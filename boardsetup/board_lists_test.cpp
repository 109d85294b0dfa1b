/*
 * Runs BoardRegistry against a settings file in a temporary folder and checks what one showing of
 * the dialog leaves for the next. Most tests load lists, change them through AddNewBoard and
 * DeleteBoard, save them, then load again. A new RegistryStore is opened for each load, save and
 * lookup in the fixture, so the file is the state that carries over between steps. The remaining
 * checks cover a change of decimal separator, crystal texts that cannot be read, and a second
 * store writing while the first is still open.
 */
#include "board_lists.h"

#include <gtest/gtest.h>

#include "board_rules.h"
#include "temp_folder.h"
#include "registry_values.h"

namespace {

using namespace vl::boardsetup;
using vl::RegistryStore;
using List = std::vector<std::string>;

// Ends in a backslash because the key names are appended to it directly; kRoot is this text plus
// the key under which the lists are found.
const char kBase[] = "Software\\Mervane\\VLW\\Tarvex\\";
const char kRoot[] = "Software\\Mervane\\VLW\\Tarvex\\Targetless Compiler";

class BoardListsTest : public ::testing::Test {
protected:
    std::string File() const { return folder_.Path() + "settings.reg"; }
    // One showing of the dialog: a fresh store on the file, as the library opens it.
    BoardLists Show(char separator = '.') {
        RegistryStore store(File());
        return BoardRegistry(store, kBase, separator).Load();
    }
    // The lists come from an earlier Show, whose store is already gone, so saving has to work from
    // a store that did not load them.
    void Close(const BoardLists& lists, bool ok, const std::string& boardText, char separator = '.') {
        RegistryStore store(File());
        BoardRegistry(store, kBase, separator).SaveToRegistry(lists, ok, boardText);
    }
    std::string Stored(const std::string& key, const std::string& name) {
        RegistryStore store(File());
        auto opened = store.OpenKey(key);
        return opened ? store.ReadText(*opened, name).value_or("<none>") : "<no key>";
    }
    // RAM 128 and flash 256 are already among the default sizes, so adding such a board leaves the
    // size lists as they were.
    NewBoardInput UserBoard(const char* id, const char* name) {
        return {id, name, {"11.0592", "128", "256"}};
    }
    TempFolder folder_;
};

TEST_F(BoardListsTest, AnEmptyStoreGetsTheDefaultsAndTheBuiltInBoards) {
    BoardLists lists = Show();
    EXPECT_EQ(Stored(kRoot, "RAM Sizes"), "32,128,256,512");
    EXPECT_EQ(Stored(kRoot, "Flash Sizes"), "0,128,256,512");
    // Seventeen items with two quote marks each give the 34 counted below. ToCommaText would leave
    // an item such as 1.8432 bare, so the quoting belongs to the stored default text and is
    // checked for itself.
    const std::string crystals = Stored(kRoot, "Crystal Speeds");
    EXPECT_EQ(crystals.substr(0, 20), "\"1.8432\",\"3.6864\",\"5");
    EXPECT_EQ(FromCommaText(crystals).size(), 17u);
    EXPECT_EQ(std::count(crystals.begin(), crystals.end(), '"'), 34);
    // Just the CN item is quoted, because its value contains a blank.
    EXPECT_EQ(Stored(std::string(kRoot) + "\\CPUs", "2000"), "CI=2000,\"CN=Tarvex 2000\"");
    EXPECT_EQ(Stored(std::string(kRoot) + "\\Boards", "0x0101"),
              "BI=0x0101,\"BN=Board 0x0101\",BCI=2000,BCS=29.4912,BRS=128,BFS=256");

    ASSERT_EQ(lists.boards.size(), 31u);
    EXPECT_EQ(lists.boardIds.front(), "0x0101");
    EXPECT_EQ(lists.boardIds.back(), "0x0601");
    EXPECT_EQ(lists.selected, 0);
    EXPECT_EQ(lists.ramSizes, (List{"32", "128", "256", "512"}));
    EXPECT_EQ(lists.crystalSpeeds.back(), "29.4912");
    ASSERT_EQ(lists.cpus.size(), 1u);
    EXPECT_EQ(lists.cpus[0].name, "Tarvex 2000");
    EXPECT_FALSE(lists.crystalError);
}

TEST_F(BoardListsTest, DeletedBuiltInBoardsComeBackAndDeletedUserBoardsStayGone) {
    BoardLists lists = Show();
    // The texts 1 and 2 become the IDs 0xFF01 and 0xFF02, which brings the 31 built-in boards to
    // 33.
    AddNewBoard(lists, UserBoard("1", "Mine"), "2000", '.');
    AddNewBoard(lists, UserBoard("2", "Other"), "2000", '.');
    Close(lists, false, "");

    lists = Show();
    ASSERT_EQ(lists.boards.size(), 33u);
    // The stored ID is 0xFF01; looking it up in lower case checks that the case of the digits does
    // not matter.
    int mine = lists.FindBoardId("0xff01");
    ASSERT_GE(mine, 0);
    DeleteBoard(lists, mine);
    // The index is looked up after the first deletion, because DeleteBoard shifts the boards
    // behind the removed one.
    DeleteBoard(lists, lists.FindBoardId("0x0100"));
    Close(lists, false, "");  // Cancel writes the lists too
    EXPECT_EQ(Stored(std::string(kRoot) + "\\Boards", "0x0100"), "<none>");

    lists = Show();
    // 33 boards less the two deleted make 31, and the built-in 0x0100 coming back makes 32.
    EXPECT_EQ(lists.boards.size(), 32u);
    EXPECT_GE(lists.FindBoardId("0x0100"), 0);
    EXPECT_LT(lists.FindBoardId("0xFF01"), 0);
    EXPECT_GE(lists.FindBoardId("0xFF02"), 0);
}

TEST_F(BoardListsTest, TheLastBoardIsStoredOnOkOnlyAndTheFirstOfEqualNamesIsSelected) {
    BoardLists lists = Show();
    // With ok false the board text must not be stored, although the lists are.
    Close(lists, false, "Board 0x0800");
    EXPECT_EQ(Stored(kRoot, "Last Board Used"), "<none>");
    Close(Show(), true, "Board 0x0800");
    EXPECT_EQ(Show().selected, 3);

    lists = Show();
    // These become 0xFF07 and 0xFF08. The text saved on closing is just the name, which fits both,
    // so the next load has to settle on the first.
    AddNewBoard(lists, UserBoard("7", "Twin"), "2000", '.');
    AddNewBoard(lists, UserBoard("8", "Twin"), "2000", '.');
    Close(lists, true, "Twin");
    lists = Show();
    ASSERT_GE(lists.selected, 0);
    EXPECT_EQ(lists.boards[lists.selected].record.Value("BI"), "0xFF07");
}

TEST_F(BoardListsTest, UnderADecimalCommaPointTextsAreReadAndRewrittenWithTheComma) {
    // Fills the file with point texts, which the later showing then reads with a comma as
    // separator.
    BoardLists lists = Show('.');
    AddNewBoard(lists, {"3", "Pointed", {"22.1184", "128", "256"}}, "2000", '.');
    Close(lists, true, "Pointed");

    lists = Show(',');
    EXPECT_FALSE(lists.crystalError);
    EXPECT_EQ(lists.crystalSpeeds.back(), "29,4912");
    // Read before Close, so this shows that loading alone has already rewritten the crystal list.
    // The board records are checked in the file after Close.
    EXPECT_EQ(FromCommaText(Stored(kRoot, "Crystal Speeds")).back(), "29,4912");
    int pointed = lists.FindBoardId("0xFF03");
    ASSERT_GE(pointed, 0);
    EXPECT_EQ(lists.boards[pointed].record.Value("BCS"), "22,1184");
    Close(lists, false, "", ',');
    EXPECT_EQ(NameValueList::FromCommaText(Stored(std::string(kRoot) + "\\Boards", "0xFF03")).Value("BCS"),
              "22,1184");
    EXPECT_EQ(NameValueList::FromCommaText(Stored(std::string(kRoot) + "\\Boards", "0x0101")).Value("BCS"),
              "29,4912");
}

TEST_F(BoardListsTest, UnreadableStoredCrystalsAreKeptAndReportedOnce) {
    {
        // The block ends this store before Show opens its own on the same file.
        RegistryStore store(File());
        BoardRegistry lists(store, kBase, '.');
        // The second item has two points and cannot be read as a frequency; it must set
        // crystalError yet stay in the list unchanged.
        lists.WriteSetting("", "Crystal Speeds", "1.8432,11.05.92");
        lists.WriteSetting("Boards", "0xFF09", "BI=0xFF09,BN=Odd,BCI=2000,BRS=128,BFS=256,BCS=x.y");
        lists.WriteSetting("Boards", "0xFF0A", "");  // an empty record is skipped
    }
    BoardLists lists = Show();
    EXPECT_TRUE(lists.crystalError);
    EXPECT_EQ(lists.crystalSpeeds, (List{"1.8432", "11.05.92"}));
    int odd = lists.FindBoardId("0xFF09");
    ASSERT_GE(odd, 0);
    EXPECT_EQ(lists.boards[odd].record.Value("BCS"), "x.y");
    EXPECT_LT(lists.FindBoardId("0xFF0A"), 0);
}

TEST_F(BoardListsTest, SavingKeepsValuesAnotherStoreWroteMeanwhile) {
    // This store stays open through the whole test, so what it read at the start is out of date
    // once the second store has written.
    RegistryStore library(File());
    BoardRegistry registry(library, kBase, '.');
    BoardLists lists = registry.Load();
    {
        RegistryStore ide(File());
        // Written after the lists were loaded and under a different key, so the save below must
        // not put the older state of the file over it.
        ide.WriteNumber(*ide.CreateKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora"), "ToolBarOn", 0);
        ASSERT_TRUE(ide.Flush());
    }
    AddNewBoard(lists, UserBoard("4", "Kept"), "2000", '.');
    registry.SaveToRegistry(lists, true, "Kept");
    RegistryStore after(File());
    EXPECT_EQ(after.ReadNumber(*after.OpenKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora"), "ToolBarOn"), 0u);
    EXPECT_TRUE(HasValue(after, *after.OpenKey(std::string(kRoot) + "\\Boards"), "0xFF04"));
}

}  // namespace
