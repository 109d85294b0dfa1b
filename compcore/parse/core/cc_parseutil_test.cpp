/*
 * Checks the parser helpers and the reset of the parser state against a rig that supplies source
 * lines and collects messages, emitted code bytes and line table entries. A typical test sets a
 * line, calls one helper, then compares the remaining text, the position and the number of reports
 * with a given message number. The fixture runs SetUpTables before each test, and the last test
 * uses a bare ParseState without the rig.
 */
#include "cc_parseutil.h"

#include <gtest/gtest.h>

#include <string>

#include "parse_fixture.h"

namespace {

class ParseUtilTest : public ::testing::Test {
protected:
    void SetUp() override { rig.state.SetUpTables(); }
    ParseRig rig;
};

TEST_F(ParseUtilTest, UniqueLabelsCountFromZeroAfterTableSetUp) {
    // A counter of 77 makes sure that the zero comes from the reset and not from a fresh object.
    rig.state.UniqueLabelCounter = 77;
    rig.state.SetUpTables();
    EXPECT_EQ(std::string(rig.util.MakeUniqueLabel("__VL_GEN_LAB")), "__VL_GEN_LAB__MV00000000");
    EXPECT_EQ(std::string(rig.util.MakeUniqueLabel("__VL_GEN_LAB")), "__VL_GEN_LAB__MV00000001");
}

TEST_F(ParseUtilTest, UniqueLabelKeepsTwentyCharactersOfItsBase) {
    // This counter fills all eight hex digits, so the label reaches its full length: 20 characters
    // of the base, 4 for "__MV" and 8 digits make 32.
    rig.state.UniqueLabelCounter = 0xABCDEF12;
    const std::string label = rig.util.MakeUniqueLabel("ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(label, "ABCDEFGHIJKLMNOPQRST__MVABCDEF12");
    EXPECT_EQ(label.size(), 32u);
}

TEST_F(ParseUtilTest, TwentiethJumpTargetLevelIsRefused) {
    // Levels 0 to 18 fill the 19 slots and the push of 19 is refused with one report. The top
    // therefore still holds 18 and 118.
    for (uint16_t i = 0; i < 20; ++i) rig.util.PushJumpTargets({i, static_cast<uint16_t>(i + 100)});
    EXPECT_EQ(rig.Count(612), 1);
    EXPECT_EQ(rig.state.JumpTargetCount, 19);
    const JumpTargetPair* top = rig.util.PeekJumpTargets();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->breakTarget, 18);
    EXPECT_EQ(top->continueTarget, 118);
}

TEST_F(ParseUtilTest, PopTakesInnermostAndEmptyStackReports495) {
    rig.util.PushJumpTargets({1, 2});
    rig.util.PushJumpTargets({3, 4});
    EXPECT_EQ(rig.util.PopJumpTargets()->breakTarget, 3);
    EXPECT_EQ(rig.util.PopJumpTargets()->breakTarget, 1);
    EXPECT_EQ(rig.Count(495), 0);
    // Pop looks at the stack through Peek, so an empty pop reports once, not twice; with the Peek
    // below that makes two reports.
    EXPECT_EQ(rig.util.PopJumpTargets(), nullptr);
    EXPECT_EQ(rig.util.PeekJumpTargets(), nullptr);
    EXPECT_EQ(rig.Count(495), 2);
}

TEST_F(ParseUtilTest, TableSetUpEmptiesTheJumpTargets) {
    rig.util.PushJumpTargets({1, 2});
    rig.state.SetUpTables();
    EXPECT_EQ(rig.util.PeekJumpTargets(), nullptr);
}

TEST_F(ParseUtilTest, MatchKeywordWantsAWholeWord) {
    rig.SetLine("statics x");
    // The first letter matches here, so it is the whole-word test that refuses "static" before the
    // final "s". Neither cursor nor column may move.
    EXPECT_FALSE(rig.util.MatchKeyword("static"));
    EXPECT_EQ(rig.Rest(), "statics x");
    EXPECT_EQ(rig.scan.ScanColumn, 0);
    EXPECT_TRUE(rig.util.MatchKeyword("statics"));
    EXPECT_EQ(rig.Rest(), " x");
    EXPECT_EQ(rig.scan.ScanColumn, 7);
}

TEST_F(ParseUtilTest, KeywordStartingWithABracketIsTracked) {
    rig.SetLine("{ x");
    EXPECT_TRUE(rig.util.MatchKeyword("{"));
    // Matching "{" as a keyword must also open a block, or its closing brace would later look
    // unmatched.
    ASSERT_EQ(rig.blocks.blockStack.size(), 1u);
    EXPECT_EQ(rig.blocks.blockStack[0].type, kBlockBrace);
}

TEST_F(ParseUtilTest, SkipIdentifierPassesTheNameAndTheBlanksAfterIt) {
    struct Case {
        const char* text;
        const char* rest;
    } cases[] = {
        {"name_1 rest", "rest"},
        {"name(x)", "(x)"},
        {"+-*abc", "abc"},
        {"))  x", "x"},
        {"123abc +", "+"},  // a digit moves too: skipping always makes progress
    };
    // The first character decides which run is passed: name characters up to the first other one,
    // or other characters up to the first name character. In "))  x" the blanks belong to the
    // second kind of run.
    for (const Case& c : cases) {
        rig.SetLine(c.text);
        rig.util.SkipIdentifier();
        EXPECT_EQ(rig.Rest(), c.rest) << c.text;
    }
}

TEST_F(ParseUtilTest, SkippedClosersAreTracked) {
    rig.SetLine("x ) y");
    // MoveCursor goes straight to the ")" without tracking, so the single report comes from
    // SkipIdentifier.
    rig.scan.MoveCursor(rig.scan.ScanCursor + 2);
    rig.util.SkipIdentifier();
    EXPECT_EQ(rig.Rest(), "y");
    EXPECT_EQ(rig.Count(2086), 1);  // the stray ')' went through the tracker
}

TEST_F(ParseUtilTest, SkipIdentifierAtLineEndReadsOn) {
    rig.SetLine("last");
    rig.QueueLine("   next");
    // The name ends with the line, so the blank skipping reads the queued line and passes its
    // three leading blanks too.
    rig.util.SkipIdentifier();
    EXPECT_EQ(rig.Rest(), "next");
    EXPECT_EQ(rig.scan.CurrentLine(), 2);
}

TEST_F(ParseUtilTest, ReportAndSkipNameNamesTheTextAndSkips) {
    rig.SetLine("123 x");
    rig.util.ReportAndSkipName("123");
    ASSERT_EQ(rig.Count(490), 1);
    EXPECT_NE(rig.Messages()[0].find("123"), std::string::npos);
    // The digits are passed as a name and the blank after them is skipped, which leaves the cursor
    // at the next word.
    EXPECT_EQ(rig.Rest(), "x");
}

TEST_F(ParseUtilTest, ExpectTokenSkipsBlanksAndReportsTheText) {
    rig.SetLine("   while (x)");
    rig.util.ExpectToken("while");
    EXPECT_EQ(rig.Rest(), " (x)");
    EXPECT_TRUE(rig.Messages().empty());
    // The blank is passed first and the cursor then stands at "(", which differs from the "d" of
    // "do", so the text is reported as missing.
    rig.util.ExpectToken("do");
    ASSERT_EQ(rig.Count(492), 1);
    EXPECT_NE(rig.Messages()[0].find("do"), std::string::npos);
}

TEST_F(ParseUtilTest, OtherReports) {
    rig.SetLine("x");
    rig.util.ReportRedefinition("counter");
    rig.util.ReportExpectedCharacter(';');
    ASSERT_EQ(rig.Messages().size(), 2u);
    EXPECT_TRUE(ParseRig::Has(rig.Messages()[0], 491));
    EXPECT_NE(rig.Messages()[0].find("counter"), std::string::npos);
    EXPECT_TRUE(ParseRig::Has(rig.Messages()[1], 2051));
    EXPECT_NE(rig.Messages()[1].find(';'), std::string::npos);
}

TEST_F(ParseUtilTest, SpacesAndTabsStayOnTheLine) {
    rig.SetLine(" \t x   ");
    rig.QueueLine("next");
    rig.util.SkipSpacesAndTabs();
    EXPECT_EQ(rig.Rest(), "x   ");
    EXPECT_EQ(rig.scan.ScanColumn, 3);
    // From behind the "x" only blanks remain. They are passed up to the line end, and the queued
    // line must stay unread, unlike with SkipBlanks.
    rig.scan.MoveCursor(rig.scan.ScanCursor + 1);
    rig.util.SkipSpacesAndTabs();
    EXPECT_EQ(rig.Rest(), "");
    EXPECT_EQ(rig.queued.size(), 1u);
}

TEST_F(ParseUtilTest, ArgumentEnd) {
    rig.SetLine("  ; x");
    EXPECT_TRUE(rig.util.AtArgumentEnd());
    rig.SetLine("  x;");
    EXPECT_FALSE(rig.util.AtArgumentEnd());
    rig.SetLine("   ");
    // With no further line queued, running out of text counts as the end of the argument just as
    // ";" does.
    EXPECT_TRUE(rig.util.AtArgumentEnd());
}

TEST_F(ParseUtilTest, WrapLineInBracesMakesACompoundStatement) {
    rig.SetLine("c x = 1;", 7);
    char* start = rig.scan.LineStart;
    // The cursor stands one character past the one to be overwritten, so its offset from the line
    // start must still be 1 afterwards.
    rig.scan.MoveCursor(start + 1);
    // The buffer may move while it grows: the cursor must follow.
    rig.util.WrapLineInBraces(start);
    EXPECT_EQ(std::string(rig.scan.LineStart), "{ x = 1;}");
    EXPECT_EQ(rig.Rest(), " x = 1;}");
    // The eight original characters take offsets 0 to 7, so offset 8 is the appended brace: same
    // line, column 9.
    rig.scan.MoveCursor(rig.scan.LineStart + 8);
    EXPECT_EQ(*rig.scan.ScanCursor, '}');
    EXPECT_EQ(rig.scan.CurrentLine(), 7);
    EXPECT_EQ(rig.scan.CurrentColumn(), 9);
}

TEST_F(ParseUtilTest, StatementMarks) {
    rig.SetLine("x = 1; y = 2;", 4);
    rig.state.FunctionAttributes.first = kCodeStep;
    const uint32_t a = rig.address;

    rig.util.MarkStatement(4, 1);
    // 0xEF is the one-byte rst 0x28, and the table entry points just past it, at a + 1.
    EXPECT_EQ(rig.code, (std::vector<uint8_t>{0xEF}));
    ASSERT_EQ(rig.entries.size(), 1u);
    EXPECT_EQ(rig.entries[0].address, a + 1);
    EXPECT_EQ(rig.entries[0].line, 4);
    EXPECT_EQ(rig.entries[0].column, 1);

    // Another column with no code between: a nop keeps the addresses apart.
    rig.util.MarkStatement(4, 8);
    // The code still ends at a + 1, where the first mark left it. The nop goes there, the restart
    // to a + 2, and the entry gets a + 3.
    EXPECT_EQ(rig.code, (std::vector<uint8_t>{0xEF, 0x00, 0xEF}));
    ASSERT_EQ(rig.entries.size(), 2u);
    EXPECT_EQ(rig.entries[1].address, a + 3);
    EXPECT_EQ(rig.state.LastDebugRestartAddress, a + 2);

    // The same position again: nothing.
    rig.util.MarkStatement(4, 8);
    EXPECT_EQ(rig.code.size(), 3u);
    EXPECT_EQ(rig.entries.size(), 2u);
}

TEST_F(ParseUtilTest, NoMarksWithoutTheStepBitOrWhileAWatchCompiles) {
    rig.SetLine("x;", 2);
    rig.util.MarkStatement(2, 1);
    rig.state.FunctionAttributes.first = kCodeStep;
    rig.state.WatchModeWord = 1;
    // The step bit is set and the line differs from the last mark, so only the watch mode holds
    // the mark back.
    rig.util.MarkStatement(3, 1);
    EXPECT_TRUE(rig.code.empty());
    EXPECT_TRUE(rig.entries.empty());
    // The position and address are remembered although no code or table entry was made.
    EXPECT_EQ(rig.state.LastMarkLine, 3);
    EXPECT_EQ(rig.state.LastMarkAddress, rig.address);
}

TEST_F(ParseUtilTest, MarkAtCursorTakesTheCursorPosition) {
    rig.SetLine("   y = 2;", 9);
    rig.state.FunctionAttributes.first = kCodeStep;
    // Column 0 asks for the cursor's own column, read after the three blanks are passed, hence 4.
    rig.util.MarkStatementAtCursor(0);
    ASSERT_EQ(rig.entries.size(), 1u);
    EXPECT_EQ(rig.entries[0].line, 9);
    EXPECT_EQ(rig.entries[0].column, 4);
}

}  // namespace

TEST(ParseStateTest, TableSetUpStartsEveryCompilationAlike) {
    ParseState state;
    state.MemoryClassTop = 5;
    state.StorageClassTop = 3;
    // 0x10000 needs more than 16 bits; the reset has to bring it back to the default of 0x2000.
    state.AnymemLimit = 0x10000;
    state.UniqueLabelCounter = 9;
    state.JumpTargetCount = 4;
    state.SetUpTables();
    EXPECT_EQ(state.MemoryClassTop, 0);
    EXPECT_EQ(state.StorageClassTop, 0);
    EXPECT_EQ(state.AnymemLimit, 0x2000u);
    EXPECT_EQ(state.UniqueLabelCounter, 0u);
    EXPECT_EQ(state.JumpTargetCount, 0);
}
