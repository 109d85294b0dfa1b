/*
 * Tests the option rules, mostly at the edges of their ranges. Most tests run a local table of
 * cases through one function, with SCOPED_TRACE naming the case that fails. The display test also
 * checks that two separate pieces of code agree: the value names in the table and the names
 * ColorOfItem knows.
 */
#include "option_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace vl;

// Each case goes from a value to its position and back again, so shown differs from value wherever
// the value lies between steps or outside the range.
TEST(RangeBars, PositionsValuesAndSnappingOntoSteps) {
    struct Case {
        const char* name;
        RangeRecord range;
        uint16_t value;
        int position;
        uint16_t shown;  // the value at that position
    };
    // The breakpoints bar has 8 positions of doubling values: 10 needs four doublings to reach 16,
    // hence position 8 - 4 = 4. 0xF000 lies above the 0xC000 maximum, so it clamps to position 0
    // and reads back as 0xC000.
    const Case cases[] = {
        {"breakpoints 32", kMaxBreakpointsRange, 32, 3, 32},
        {"breakpoints 10 rounds up", kMaxBreakpointsRange, 10, 4, 16},
        {"breakpoints 256", kMaxBreakpointsRange, 256, 0, 256},
        {"breakpoints 1", kMaxBreakpointsRange, 1, 8, 1},
        {"breakpoints 0", kMaxBreakpointsRange, 0, 8, 1},
        {"breakpoints beyond the top", kMaxBreakpointsRange, 1000, 0, 256},
        {"watches 0", kMaxWatchesRange, 0, 256, 0},
        {"watches 256", kMaxWatchesRange, 256, 0, 256},
        {"heap 0", kHeapRange, 0, 128, 0},
        {"heap top", kHeapRange, 0x8000, 0, 0x8000},
        {"astk between steps", kAuxStackRange, 0xD5, 0x400 - 0xD, 0xD0},
        {"ustk 0xFF00", kUserStackRange, 0xFF00, 0, 0xFF00},
        {"logxs above its range", kLogicalXmemRange, 0xF000, 0, 0xC000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int position = RangePositionOf(c.range, c.value);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(RangeValueAt(c.range, position), c.shown);
    }
    EXPECT_EQ(RangePositions(kMaxBreakpointsRange), 8);
    EXPECT_EQ(RangePositions(kUserStackRange), 255);
    EXPECT_EQ(RangePositions(kAuxStackRange), 0x400);
}

TEST(MessageLimits, TheSplitAndTheRowCount) {
    LimitCheck check = CheckMessageLimits("10", "7");
    ASSERT_FALSE(check.error);
    EXPECT_EQ(check.limits.maxErrors, 10);
    EXPECT_EQ(check.limits.maxSerious, 3);
    EXPECT_EQ(check.limits.maxTrivial, 4);
    EXPECT_EQ(check.limits.maxRows, 19);

    // With one warning, 1 / 2 gives 0 serious messages. That is a stored 0, unlike maxErrors,
    // which stays absent because its text is empty.
    check = CheckMessageLimits("", "1");
    ASSERT_FALSE(check.error);
    EXPECT_FALSE(check.limits.maxErrors);
    EXPECT_EQ(check.limits.maxSerious, 0);
    EXPECT_EQ(check.limits.maxTrivial, 1);
    EXPECT_EQ(check.limits.maxRows, 3) << "no errors limit counts 0";

    // Empty texts skip their checks, so there is neither an error nor a limit to store.
    check = CheckMessageLimits("", "");
    EXPECT_FALSE(check.error);
    EXPECT_FALSE(check.limits.maxErrors || check.limits.maxSerious || check.limits.maxRows);
}

TEST(MessageLimits, OutOfRangeTextsNameTheirFieldAndStoreNothing) {
    struct Case {
        const char* errors;
        const char* warnings;
        const char* field;
        int control;
    };
    // 0 and 101 lie just outside the range, while "ab" and "x" read as 0. The warnings cases need
    // a valid errors text, because a failure there returns before the warnings are looked at.
    const Case cases[] = {
        {"0", "7", "Errors", 116},   {"101", "7", "Errors", 116}, {"ab", "", "Errors", 116},
        {"-3", "", "Errors", 116},   {"10", "0", "Warnings", 111}, {"10", "101", "Warnings", 111},
        {"10", "x", "Warnings", 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.errors) + "/" + c.warnings);
        LimitCheck check = CheckMessageLimits(c.errors, c.warnings);
        ASSERT_TRUE(check.error);
        EXPECT_EQ(check.error->field, c.field);
        EXPECT_EQ(check.error->low, 1);
        EXPECT_EQ(check.error->high, 100);
        EXPECT_EQ(check.failedControl, c.control);
        // maxSerious is set only after both texts pass, so it is absent whichever field failed.
        // maxErrors would not do here: the warnings cases have already set it.
        EXPECT_FALSE(check.limits.maxSerious);
    }
}

// The calls differ only in the flag, which alone picks the result. The second one relies on the
// slash that ends "/opt/v/".
TEST(LibraryDirectory, TheFileInEffect) {
    EXPECT_EQ(LibraryDirectoryInEffect(true, "/home/u/My.dir", "/opt/v/", "Lib.dir"), "/home/u/My.dir");
    EXPECT_EQ(LibraryDirectoryInEffect(false, "/home/u/My.dir", "/opt/v/", "Lib.dir"), "/opt/v/Lib.dir");
}

TEST(CommunicationChoices, TablesAndTheEntryOfAValue) {
    EXPECT_EQ(SerialPortChoices().size(), 8u);
    EXPECT_EQ(BaudRateChoices().size(), 18u);
    EXPECT_EQ(ChoiceIndexOf(SerialPortChoices(), 9), 0) << "port 9 shows COM1:";
    // The index found is used to read the table again, so the check holds wherever the entry
    // stands.
    EXPECT_STREQ(SerialPortChoices()[ChoiceIndexOf(SerialPortChoices(), 3)].text, "COM3:");
    EXPECT_STREQ(BaudRateChoices()[ChoiceIndexOf(BaudRateChoices(), 57600)].text, "57600");
    EXPECT_EQ(StopBitChoices()[ChoiceIndexOf(StopBitChoices(), 2)].value, 2);
}

TEST(CommunicationChoices, NetworkAddressesAndPorts) {
    struct Case {
        const char* address;
        const char* problem;  // null: good
    };
    // The refused addresses each break one rule: too few or too many numbers, 256 above the limit,
    // letters, an empty number, a trailing space, and four digits in one number.
    const Case cases[] = {
        {"10.0.0.1", nullptr},           {"255.255.255.255", nullptr},   {"", "Address cannot be blank"},
        {"1.2.3", "Invalid Address"},    {"1.2.3.4.5", "Invalid Address"}, {"1.2.3.256", "Invalid Address"},
        {"a.b.c.d", "Invalid Address"},  {"1..2.3", "Invalid Address"},  {"1.2.3.4 ", "Invalid Address"},
        {"0001.2.3.4", "Invalid Address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto problem = NetworkAddressProblem(c.address);
        if (c.problem) {
            EXPECT_EQ(problem.value_or("(none)"), c.problem);
        } else {
            EXPECT_FALSE(problem);
        }
    }
    EXPECT_EQ(ParseTcpPort("4244"), 4244);
    EXPECT_EQ(ParseTcpPort("65535"), 65535);
    EXPECT_FALSE(ParseTcpPort("70000")) << "no wrap to 4464";
    EXPECT_FALSE(ParseTcpPort("0"));
    // An empty text reads as 0 and is refused just like a typed 0.
    EXPECT_FALSE(ParseTcpPort(""));
}

TEST(DisplayOptions, TheTableAndTheColoursItsItemsName) {
    const auto& table = DisplayOptionTable();
    ASSERT_EQ(table.size(), 11u);
    const char* kinds[] = {"Editor", "Error Editor", "Debug Editor", "Message", "Watch", "Stdio",
                           "Assembly", "Dump", "Register", "Stack", "Library Lookup"};
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].text, kinds[i]);
    // All counts start from the five shared items: the dump window keeps 3, the debug editor adds
    // 4 and the message window adds 2.
    EXPECT_EQ(table[7].items.size(), 3u) << "Dump";
    EXPECT_EQ(table[2].items.size(), 9u) << "Debug Editor";
    EXPECT_EQ(table[3].items.size(), 7u) << "Message";
    EXPECT_EQ(table[0].items[0].kind, DisplayValueKind::Font);

    WindowLook look;
    // Addresses are compared, not colours, so a mix-up of foreground and background in extras
    // would show even when both hold the same colour.
    EXPECT_EQ(ColorOfItem(look, WindowKind::Message, "Current Message Fg"), &look.extras[0]);
    EXPECT_EQ(ColorOfItem(look, WindowKind::Message, "Current Message Bg"), &look.extras[1]);
    EXPECT_EQ(ColorOfItem(look, WindowKind::DebugEditor, "Breakpoint Bg"), &look.extras[3]);
    EXPECT_EQ(ColorOfItem(look, WindowKind::DebugEditor, "Execution Cursor Fg"), &look.extras[0]);
    EXPECT_EQ(ColorOfItem(look, WindowKind::Editor, "Selection Bg"), &look.selectionBackground);
    EXPECT_EQ(ColorOfItem(look, WindowKind::Editor, "Current Message Fg"), nullptr);
    // Every colour item of the table names a colour of its window.
    for (const auto& kind : table)
        for (const auto& item : kind.items)
            if (item.kind == DisplayValueKind::Color) {
                // The table and ColorOfItem are tied together only by these strings. A colour item
                // added to the table alone, or spelled differently, gives null here.
                EXPECT_NE(ColorOfItem(look, kind.window, item.valueName), nullptr) << kind.text << " " << item.text;
            }
}

TEST(Tips, HeadingAndLineBreaks) {
    struct Case {
        std::string value;
        std::optional<std::string> heading;
        std::string text;
    };
    // Fifty characters put the caret at index 50, just past the scan; the case with 49 puts it at
    // the last index scanned.
    const std::string fifty(50, 'h');
    // The literals double each backslash. The last value is really a, two backslashes and n: the
    // first backslash stays, and the second joins the n to make the line break.
    const Case cases[] = {
        {"Head^a\\nb", "Head", "a\nb"},
        {"^starts with a caret", std::nullopt, "^starts with a caret"},
        {"no heading", std::nullopt, "no heading"},
        {fifty + "^late", std::nullopt, fifty + "^late"},
        {std::string(49, 'h') + "^in time", std::string(49, 'h'), "in time"},
        {"a\\\\n", std::nullopt, "a\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TipParts parts = SplitTip(c.value);
        EXPECT_EQ(parts.heading, c.heading);
        EXPECT_EQ(parts.text, c.text);
    }
}

}  // namespace
