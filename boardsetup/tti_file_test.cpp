/*
 * Tests writing, reading, deciding and viewing against files in a temporary folder and lists made
 * from the built-in boards. Most decision cases start from kBoard0101, which agrees with the first
 * board of BuiltIns, and change one or two values, so that the outcome can be put down to that
 * change. The refusal cases spell out their values instead, as each needs a particular invalid
 * field.
 */
#include "tti_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using namespace vl::boardsetup;

// The separator '.' must be the one the tests pass to DecideTti. IDs and boards are pushed
// together, so one index means the same board in both lists.
BoardLists BuiltIns() {
    BoardLists lists;
    for (const NameValueList& record : BoardRegistry::BuiltInBoards('.')) {
        lists.boardIds.push_back(record.Value("BI"));
        lists.boards.push_back({record.Value("BN"), record});
    }
    lists.cpus.push_back({"Tarvex 2000", NameValueList({"CI=2000", "CN=Tarvex 2000"})});
    lists.crystalSpeeds = {"11.0592", "29.4912"};
    lists.ramSizes = {"32", "128", "256", "512"};
    lists.flashSizes = {"0", "128", "256", "512"};
    lists.selected = 0;
    return lists;
}

// Must agree with the built-in record in CPU ID, crystal, RAM and flash, or the Select
// expectations fail.
const TtiValues kBoard0101 = {"0x0101", "Board 0x0101", "2000", "Tarvex 2000", "29.4912", "128", "256"};

TEST(TtiFile, WritesTheSevenKeysInOrderAndKeepsTheRest) {
    TempFolder folder;
    // Starts with a foreign section, a foreign key and an old RAM value, to show what a write
    // leaves alone.
    const std::string path = folder.AddFile("b.tti", "[Notes]\r\nby=hand\r\n[Parameters]\r\nOwn=kept\r\nRAM Size (KBytes)=1\r\n");
    ASSERT_TRUE(WriteTtiFile(path, kBoard0101));
    // The RAM key is changed where it stands, and the six others follow it in writing order.
    EXPECT_EQ(ReadWholeFile(path),
              "[Notes]\r\nby=hand\r\n[Parameters]\r\nOwn=kept\r\nRAM Size (KBytes)=128\r\n"
              "Board ID=0x0101\r\nBoard Name=Board 0x0101\r\nCPU ID=2000\r\nCPU Name=Tarvex 2000\r\n"
              "Crystal Speed (MHz)=29.4912\r\nFlash Size (KBytes)=256\r\n");

    // With no file to begin with, the result shows the plain writing order.
    const std::string fresh = folder.Path() + "fresh.tti";
    ASSERT_TRUE(WriteTtiFile(fresh, kBoard0101));
    EXPECT_EQ(ReadWholeFile(fresh),
              "[Parameters]\r\nBoard ID=0x0101\r\nBoard Name=Board 0x0101\r\nCPU ID=2000\r\n"
              "CPU Name=Tarvex 2000\r\nCrystal Speed (MHz)=29.4912\r\nRAM Size (KBytes)=128\r\n"
              "Flash Size (KBytes)=256\r\n");
    const TtiValues back = ReadTtiFile(fresh);
    EXPECT_EQ(back.boardName, "Board 0x0101");
    EXPECT_EQ(back.crystal, "29.4912");
    // A file that does not exist reads as empty values, not as an error.
    EXPECT_EQ(ReadTtiFile(folder.Path() + "none.tti").boardId, "");
}

TEST(TtiFile, Decisions) {
    const BoardLists lists = BuiltIns();
    TtiDecision same = DecideTti(kBoard0101, lists, '.');
    EXPECT_EQ(same.kind, TtiDecision::Kind::Select);
    EXPECT_EQ(same.boardIndex, 0);
    // The ID compares without case.
    TtiValues upper = kBoard0101;
    upper.boardId = "0X0101";
    EXPECT_EQ(DecideTti(upper, lists, '.').kind, TtiDecision::Kind::Select);

    // The ID is in no list, so the file's name is used. The indexes count from zero: "512" is item
    // 3 of the RAM sizes and "128" item 1 of the flash sizes.
    TtiDecision unknown = DecideTti({"0xFF07", "Bench", "2000", "", "11.0592", "512", "128"}, lists, '.');
    EXPECT_EQ(unknown.kind, TtiDecision::Kind::NewBoard);
    EXPECT_EQ(unknown.idText, "0xFF07");
    EXPECT_EQ(unknown.name, "Bench");
    EXPECT_EQ(unknown.crystalIndex, 0);
    EXPECT_EQ(unknown.ramIndex, 3);
    EXPECT_EQ(unknown.flashIndex, 1);

    // A known ID with another RAM size and CPU: the board index stays set, but the name comes back
    // empty.
    TtiValues bigger = kBoard0101;
    bigger.ram = "512";
    bigger.cpuId = "2100";
    TtiDecision differs = DecideTti(bigger, lists, '.');
    EXPECT_EQ(differs.kind, TtiDecision::Kind::NewBoard);
    EXPECT_EQ(differs.name, "");
    EXPECT_EQ(differs.idText, "0x0101");
    EXPECT_EQ(differs.cpuIdText, "2100");  // the file's CPU is kept
    EXPECT_EQ(differs.fields.ram, "512");
    EXPECT_EQ(differs.boardIndex, 0);

    // "257" is the same number but not the same ID text.
    TtiValues decimal = kBoard0101;
    // 0x0101 is 256 + 1 = 257.
    decimal.boardId = "257";
    EXPECT_EQ(DecideTti(decimal, lists, '.').kind, TtiDecision::Kind::NewBoard);

    // A crystal written under the other separator is repaired and then agrees.
    TtiValues comma = kBoard0101;
    comma.crystal = "29,4912";
    EXPECT_EQ(DecideTti(comma, lists, '.').kind, TtiDecision::Kind::Select);
}

TEST(TtiFile, RefusalsInCheckingOrder) {
    const BoardLists lists = BuiltIns();
    struct Case {
        TtiValues values;
        const char* caption;  // "" for the crystal speed error
    };
    // Rows with two bad values pin the order: "128k" is reported before the crystal "bad", and the
    // crystal "11.05.92" before the flash "x".
    const Case cases[] = {
        {{"", "", "", "", "", "", ""}, "Board ID Error"},  // no section at all
        {{"0x0101", "", "x", "", "29.4912", "128", "256"}, "CPU ID Error"},
        {{"0x0101", "", "2000", "", "bad", "128k", "256"}, "RAM Size Error"},
        {{"0x0101", "", "2000", "", "11.05.92", "128", "x"}, ""},
        {{"0x0101", "", "2000", "", "29.4912", "128", "256 KB"}, "Flash Size Error"},
    };
    for (const Case& c : cases) {
        TtiDecision decision = DecideTti(c.values, lists, '.');
        EXPECT_EQ(decision.kind, TtiDecision::Kind::Refused) << c.caption;
        EXPECT_EQ(decision.errorCaption, c.caption);
    }
}

TEST(TtiFile, TheViewerRefusesLargeAndUnreadableFiles) {
    TempFolder folder;
    EXPECT_EQ(LoadTtiText(folder.AddFile("ok.tti", "[Parameters]\r\n")).text, "[Parameters]\r\n");
    // One byte over the limit, 65537 in all.
    TtiText big = LoadTtiText(folder.AddFile("big.tti", std::string(kMaxTtiFileSize + 1, 'x')));
    EXPECT_FALSE(big.text);
    EXPECT_EQ(big.reason, "larger than 64 KB");
    TtiText gone = LoadTtiText(folder.Path() + "gone.tti");
    EXPECT_FALSE(gone.text);
    EXPECT_FALSE(gone.reason.empty());
    EXPECT_FALSE(LoadTtiText(folder.Path()).text);  // a folder
}

}  // namespace
