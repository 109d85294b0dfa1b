/*
 * Checks the dialog rules on lists built in memory, with no settings file involved. Most tests
 * start from TwoBoards, whose user board has a CPU and a RAM size missing from the lists, so that
 * both found and missing values can be tried. Tables of cases drive the ID check, the field check
 * and the failures of FillRecord; the other tests follow a single board through adding, deleting
 * or viewing.
 */
#include "board_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace vl::boardsetup;

// Gives three boards: the first two built-in ones at indexes 0 and 1, and the user board 0xFF01 at
// index 2. The tests use these indexes directly.
BoardLists TwoBoards() {
    BoardLists lists;
    for (const NameValueList& record : BoardRegistry::BuiltInBoards('.')) {
        lists.boardIds.push_back(record.Value("BI"));
        lists.boards.push_back({record.Value("BN"), record});
        if (lists.boards.size() == 2) break;
    }
    // CPU 2100 and RAM 64 are deliberately absent from the lists filled below, while flash 512 and
    // crystal 20.2752 are present.
    lists.boards.push_back({"User", NameValueList({"BI=0xFF01", "BN=User", "BCI=2100", "BRS=64",
                                                   "BFS=512", "BCS=20.2752"})});
    lists.boardIds.push_back("0xFF01");
    lists.cpus.push_back({"Tarvex 2000", NameValueList({"CI=2000", "CN=Tarvex 2000"})});
    lists.crystalSpeeds = {"7.3728", "20.2752", "29.4912"};
    lists.ramSizes = {"32", "128", "256", "512"};
    lists.flashSizes = {"0", "128", "256", "512"};
    lists.selected = 0;
    return lists;
}

TEST(NewBoard, IdTextsAndTheirVerdicts) {
    const BoardLists lists = TwoBoards();
    struct Case {
        const char* id;
        NewBoardCheck check;
        const char* bi;  // the record's BI when accepted
    };
    // The cases sit on the edges of the ranges: 255 is the last number moved up by 0xFF00, 0xFEFF
    // the last that needs confirming, and 0x10000 the first that is too large. The blanks around
    // 0x10 must be ignored.
    const Case cases[] = {
        {"5", NewBoardCheck::Accepted, "0xFF05"},
        {"255", NewBoardCheck::Accepted, "0xFFFF"},
        {" 0x10 ", NewBoardCheck::Accepted, "0xFF10"},
        {"", NewBoardCheck::Accepted, "0xFF00"},
        {"0xFF20", NewBoardCheck::Accepted, "0xFF20"},
        {"300", NewBoardCheck::NeedsConfirming, "0x12C"},
        {"0xFEFF", NewBoardCheck::NeedsConfirming, "0xFEFF"},
        {"abc", NewBoardCheck::BadId, nullptr},
        {"-5", NewBoardCheck::BadId, nullptr},
        {"0x10000", NewBoardCheck::BadId, nullptr},
        {"0x0101", NewBoardCheck::IdInUse, nullptr},
        {"1", NewBoardCheck::IdInUse, nullptr},  // 0xFF01 is listed
    };
    for (const Case& c : cases) {
        NewBoardInput input{c.id, "New", {"11.0592", "128", "256"}};
        NewBoardVerdict verdict = CheckNewBoard(input, lists, '.');
        EXPECT_EQ(verdict.check, c.check) << '"' << c.id << '"';
        // IDs that need confirming have an expected BI too, since the record is made once the user
        // agrees; refused IDs have none.
        if (c.bi) {
            EXPECT_EQ(MakeNewBoardRecord(input, "2000").Value("BI"), c.bi) << c.id;
        }
    }
    NewBoardVerdict confirm = CheckNewBoard({"300", "", {"11.0592", "128", "256"}}, lists, '.');
    // The caption pads to four lower-case digits, whereas the record made from the same entry
    // holds 0x12C.
    EXPECT_EQ(confirm.confirmCaption, "Board ID: 0x012c");
    // The typed 1 becomes 0xFF01, the ID of the user board, so that board's name is reported.
    EXPECT_EQ(CheckNewBoard({"1", "", {"11.0592", "128", "256"}}, lists, '.').existingName, "User");
}

TEST(NewBoard, FieldsAreCheckedFirstInTheirOrder) {
    const BoardLists lists = TwoBoards();
    struct Case {
        BoardFields fields;
        NewBoardCheck check;
    };
    // Each case leaves later fields bad as well, or the ID alone in the last, so the verdict shows
    // which check comes first. In the last case the crystal has a comma where a point is expected
    // and must still pass, or the flash error would not be reached.
    const Case cases[] = {
        {{"11.05.92", "x", "x"}, NewBoardCheck::BadCrystal},
        {{"11.0592", "128k", "x"}, NewBoardCheck::BadRam},
        {{"11,0592", "128", ""}, NewBoardCheck::BadFlash},  // the crystal is repaired
    };
    // The ID abc would be refused by itself, so any other verdict proves that the fields are
    // judged before it.
    for (const Case& c : cases)
        EXPECT_EQ(CheckNewBoard({"abc", "", c.fields}, lists, '.').check, c.check) << c.fields.crystal;
}

TEST(NewBoard, RecordOrderNameAndQuestion) {
    NewBoardInput input{"5", "", {"22.1184", "64", "512"}};
    EXPECT_EQ(MakeNewBoardRecord(input, "2000").CommaText(),
              "BI=0xFF05,BN=Unnamed,BCI=2000,BRS=64,BFS=512,BCS=22.1184");
    // 300 characters exceed the limit of 255, so the stored name must be cut.
    input.name = std::string(300, 'n');
    EXPECT_EQ(MakeNewBoardRecord(input, "2000").Value("BN").size(), 255u);

    // An empty ID and an empty name are shown as the values that would be stored for them.
    const std::string question = CheckNewBoard({"", "", {"22.1184", "64", "512"}}, TwoBoards(), '.').question;
    EXPECT_EQ(question,
              "Add board?\n\tID:\t\t\t0xFF00\n\tName:\t\t\tUnnamed\n\tCrystal Speed (MHz):\t22.1184\n"
              "\tRAM (KBytes):\t\t64\n\tFlash Size (KBytes):\t512");
}

TEST(NewBoard, AddingListsItsSizesAndSelectsIt) {
    BoardLists lists = TwoBoards();
    // Neither 20 nor 1024 is listed yet. As text, 1024 would sort before 128, so finding it at the
    // end shows that the sizes are ordered by number.
    AddNewBoard(lists, {"9", "Fresh", {"20.2752", "20", "1024"}}, "2000", '.');
    EXPECT_EQ(lists.boards.back().name, "Fresh");
    EXPECT_EQ(lists.boardIds.back(), "0xFF09");
    // Three boards were there before, so the new one has index 3.
    EXPECT_EQ(lists.selected, 3);
    EXPECT_EQ(lists.ramSizes.front(), "20");
    EXPECT_EQ(lists.flashSizes.back(), "1024");
}

TEST(Boards, OnlyUserBoardsMayBeDeleted) {
    BoardLists lists = TwoBoards();
    EXPECT_FALSE(CanDeleteBoard(lists.boards[0].record));
    EXPECT_TRUE(CanDeleteBoard(lists.boards[2].record));
    DeleteBoard(lists, 2);
    EXPECT_EQ(lists.boards.size(), 2u);
    // The ID list must shrink along with the boards, or the indexes would no longer match.
    EXPECT_EQ(lists.boardIds.size(), 2u);
    EXPECT_EQ(lists.selected, 0);
}

TEST(Boards, TheViewOfABoard) {
    const BoardLists lists = TwoBoards();
    // Starts with no current CPU ID, so the 2000 expected below can only come from the board. Its
    // crystal 29.4912, RAM 128 and flash 256 stand at indexes 2, 1 and 2 of their lists.
    BoardView builtIn = ViewOfBoard(lists, 0, "", '.');
    EXPECT_EQ(builtIn.cpuIndex, 0);
    EXPECT_EQ(builtIn.cpuIdText, "2000");
    EXPECT_EQ(builtIn.boardIdLabel, "0x0101");
    EXPECT_EQ(builtIn.crystalIndex, 2);
    EXPECT_EQ(builtIn.ramIndex, 1);
    EXPECT_EQ(builtIn.flashIndex, 2);
    EXPECT_FALSE(builtIn.deletable);

    // Its CPU is not listed: the current CPU ID stays; sizes not listed show as text.
    BoardView user = ViewOfBoard(lists, 2, "2000", '.');
    EXPECT_EQ(user.cpuIndex, -1);
    EXPECT_EQ(user.cpuIdText, "2000");
    EXPECT_EQ(user.ramIndex, -1);
    EXPECT_EQ(user.ramText, "64");
    EXPECT_EQ(user.boardIdLabel, "0xff01");
    EXPECT_TRUE(user.deletable);
}

TEST(Record, OkFillsAllFiveOrNothing) {
    TargetlessBoardConfig record;
    // Fills the record with a known pattern, so that a field written before a later check fails
    // shows up in the byte comparison.
    std::memset(&record, 0x55, sizeof record);
    const TargetlessBoardConfig before = record;
    struct Case {
        const char* board;
        const char* cpu;
        BoardFields fields;
        RecordField failure;
    };
    // One text is bad in each case, in the order FillRecord reads them. The crystal 2147.4836475
    // can be read but comes to 2147483647.5 Hz, which rounds to one more than 32 bits can hold.
    const Case failures[] = {
        {"x", "2000", {"29.4912", "128", "256"}, RecordField::BoardId},
        {"0x0101", "", {"29.4912", "128", "256"}, RecordField::CpuId},
        {"0x0101", "2000", {"1.2.3", "128", "256"}, RecordField::Crystal},
        {"0x0101", "2000", {"2147.4836475", "128", "256"}, RecordField::Crystal},
        {"0x0101", "2000", {"29.4912", "128k", "256"}, RecordField::Ram},
        {"0x0101", "2000", {"29.4912", "128", "x"}, RecordField::Flash},
    };
    // The same record is used for all failures, so it must still equal the first copy after each
    // of them.
    for (const Case& c : failures) {
        EXPECT_EQ(FillRecord(record, c.board, c.cpu, c.fields, '.'), c.failure) << c.fields.crystal;
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
    ASSERT_EQ(FillRecord(record, "0x0101", "2000", {"22.1184", "128", "256"}, '.'), RecordField::None);
    EXPECT_EQ(record.BoardId, 0x101);
    EXPECT_EQ(record.CpuId, 2000);
    EXPECT_EQ(record.CrystalHz, 22118400);
    EXPECT_EQ(record.RamKBytes, 128);
    EXPECT_EQ(record.FlashKBytes, 256);
    // The same kind of crystal text with a decimal comma: 29,4912 MHz must give 29491200 Hz.
    ASSERT_EQ(FillRecord(record, "0x0101", "2000", {"29,4912", "128", "256"}, ','), RecordField::None);
    EXPECT_EQ(record.CrystalHz, 29491200);
    // The accepted side of the limit: 2147483600 Hz is 47 below the largest 32-bit value.
    ASSERT_EQ(FillRecord(record, "0x0101", "2000", {"2147.4836", "128", "256"}, '.'), RecordField::None);
    EXPECT_EQ(record.CrystalHz, 2147483600);
}

}  // namespace
