#include "register_edit.h"

#include <gtest/gtest.h>

namespace {

// Rows as the register window writes them.
const std::string kARow = "A   1F    AF' 2233";
const std::string kBcRow = "BC  1A2B  BC' 3344";
const std::string kIxRow = "IX  5566  IY  7788";
const std::string kPcRow = "PC  4000  SP  DFF0";
const std::string kFlagsRow = "SZ H V C  XPC 0E";

TEST(RegisterNameAt, TheClickedColumnNamesTheRegister) {
    struct Case {
        const std::string& row;
        int index;
        std::optional<std::string> name;
    } cases[] = {
        {kBcRow, 5, "BC"},            // the first value
        {kBcRow, 15, "bc"},           // the second value: the alternate register
        {kBcRow, 0, "BC"},            // the name itself
        {kARow, 4, "A"},              // left of column 10 on the A row
        {kARow, 15, "af"},            // right of it
        {kIxRow, 6, "IX"},
        {kIxRow, 16, "IY"},
        {kPcRow, 5, std::nullopt},    // PC and SP cannot be changed
        {kFlagsRow, 0, std::nullopt},
        {kBcRow, 3, std::nullopt},    // a blank: no word there
    };
    for (const Case& c : cases) EXPECT_EQ(RegisterNameAt(c.row, c.index), c.name) << c.row << " @" << c.index;
}

TEST(RegisterChange, AlternateNamesAreCompletedForTheDialog) {
    EXPECT_EQ(DialogRegisterName("bc"), "BC'");
    EXPECT_EQ(DialogRegisterName("af"), "AF'");
    EXPECT_EQ(DialogRegisterName("IY"), "IY");
    EXPECT_EQ(RegisterPrompt(DialogRegisterName("bc")), "Enter new hex value for BC'");
}

TEST(RegisterChange, EntriesAreHexadecimalAfterLeadingBlanks) {
    EXPECT_EQ(ParseRegisterValue(" 1a2b"), 0x1A2Bu);
    EXPECT_EQ(ParseRegisterValue("FF"), 0xFFu);
    EXPECT_EQ(ParseRegisterValue(""), 0u);
    EXPECT_EQ(ParseRegisterValue("1a2b "), std::nullopt);
    EXPECT_EQ(ParseRegisterValue("xyz"), std::nullopt);
    // Only the first nine characters are read.
    EXPECT_EQ(ParseRegisterValue("        1zzz"), 1u);
}

TEST(RegisterChange, ValuesGoIntoTheirRegisterOnly) {
    TargetRegisterSet registers;
    registers.AF = 0x12C5;
    EXPECT_EQ(StoreRegisterValue("A", 0x100, registers), kMsgRegisterValueTooLarge);
    EXPECT_EQ(registers.AF, 0x12C5);
    EXPECT_EQ(StoreRegisterValue("A", 0xFF, registers), 0);
    EXPECT_EQ(registers.AF, 0xFFC5);  // F kept
    EXPECT_EQ(StoreRegisterValue("BC'", 0x1A2B, registers), 0);
    EXPECT_EQ(registers.AltBC, 0x1A2B);
    EXPECT_EQ(registers.BC, 0);
    EXPECT_EQ(StoreRegisterValue("IY", 0x10000, registers), kMsgRegisterValueTooLarge);
    EXPECT_EQ(StoreRegisterValue("SP", 0x1234, registers), kMsgUnknownRegister);
    EXPECT_EQ(registers.SP, 0);
}

}  // namespace
