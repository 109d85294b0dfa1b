/*
 * Feeds small source fragments to the block balance and compares the listed errors, their
 * positions and what is left on the stack. Brackets go in through Track, which counts lines and
 * columns from 1, while comment and #asm marks are passed to TrackBlock by hand. The tests of
 * watch mode and of the full list also check that the limit bypass is off again afterwards.
 */
#include "cc_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end_fixture.h"
#include "xerr.h"

namespace {

using Lines = std::vector<std::string>;

class BlockBalanceTest : public ::testing::Test {
protected:
    BlockBalanceTest() { fe.diagnostics.SetDiagnosticFileName("/SRC/MAIN.C", 1); }

    // Tracks every bracket of the lines, each character at its own position.
    void Track(const Lines& lines) {
        for (std::size_t l = 0; l < lines.size(); ++l)
            for (std::size_t c = 0; c < lines[l].size(); ++c)
                fe.blocks.TrackBracket(lines[l][c], static_cast<uint16_t>(l + 1), static_cast<uint16_t>(c + 1));
    }

    FrontEnd fe;
};

TEST_F(BlockBalanceTest, WrongCloserReportsTheOpenLineAndGivesTheBlockUp) {
    Track({"f(a", "  ]", "  )"});
    EXPECT_EQ(fe.Listed(), (Lines{"2:3 MAIN.C: error 562: ']' does not close the block opened on line 1.",
                                  "3:3 MAIN.C: error 2086: ')' has no matching '('."}));
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(BlockBalanceTest, BalancedBracketsReportNothing) {
    Track({"{ a[(1)] = (b); }"});
    EXPECT_TRUE(fe.Listed().empty());
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(BlockBalanceTest, UnclosedBlocksAreReportedInnermostFirst) {
    fe.diagnostics.SetDiagnosticFileName(kUnorderedFileName, 1);  // keep the order of the reports
    Track({"main() {", "  f(x"});
    fe.blocks.ReportUnclosedBlocks();
    EXPECT_EQ(fe.Listed(), (Lines{"2:4 ERROR: error 2085: '(' is never closed.",
                                  "1:8 ERROR: error 2087: '{' is never closed."}));
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(BlockBalanceTest, ALineLeavingManyBlocksOpenGetsOneError) {
    fe.diagnostics.SetDiagnosticFileName(kUnorderedFileName, 1);
    Track({"{", std::string(300, '{') + "(", "  [ ("});
    fe.blocks.ReportUnclosedBlocks();
    EXPECT_EQ(fe.Listed(), (Lines{"3:3 ERROR: error 2090: '[' is never closed.",
                                  "2:1 ERROR: error 2087: '{' is never closed.",
                                  "1:1 ERROR: error 2087: '{' is never closed."}));
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(BlockBalanceTest, NothingIsTrackedInsideLiterals) {
    fe.blocks.InLiteral = 1;
    Track({"\"(]}\""});
    // Called directly to reach the literal check in TrackBlock; without it this closer would be
    // reported as stray.
    fe.blocks.TrackBlock(kBlockCommentEnd, 1, 1);
    fe.blocks.InLiteral = 0;
    EXPECT_TRUE(fe.Listed().empty());
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(BlockBalanceTest, CommentAndAsmMarksBalanceLikeBrackets) {
    fe.blocks.TrackBlock(kBlockAsm, 1, 1);
    // This closer uses up the #asm block, which is why the #endasm after it is reported as
    // unmatched.
    fe.blocks.TrackBlock(kBlockCommentEnd, 2, 5);
    fe.blocks.TrackBlock(kBlockEndAsm, 3, 1);
    fe.blocks.TrackBlock(kBlockComment, 4, 2);
    fe.blocks.ReportUnclosedBlocks();
    EXPECT_EQ(fe.Listed(), (Lines{"2:5 MAIN.C: error 562: '*/' does not close the block opened on line 1.",
                                  "3:1 MAIN.C: error 2095: #endasm has no matching #asm.",
                                  "4:2 MAIN.C: error 464: Comment opened here is never closed."}));
}

TEST_F(BlockBalanceTest, InWatchModeAMismatchedCloserIsAStrayCloser) {
    fe.diagnostics.WatchExpressionMode = 1;
    Track({"("});
    try {
        Track({"]"});
        FAIL() << "no xWatch";
    } catch (const xWatch& e) {
        // The text must carry the number of the stray "]" message, not 562, the mismatch.
        EXPECT_NE(e.Text().find("2089:"), std::string::npos) << e.Text();
    }
    // The exception left the reporting method midway, and the bypass must still have been switched
    // off.
    EXPECT_EQ(fe.diagnostics.ListLimitBypass, 0);
}

TEST_F(BlockBalanceTest, ReportsPassTheFullList) {
    // Fills the list to its limit, so the stray ")" can only be added through the bypass.
    for (int i = 0; i < kDiagnosticListLimit; ++i) fe.diagnostics.AddError(1, 1, "filler");
    Track({")"});
    EXPECT_EQ(fe.diagnostics.list.entryCount, kDiagnosticListLimit + 1);
    EXPECT_EQ(fe.diagnostics.ListLimitBypass, 0);
}

TEST_F(BlockBalanceTest, UnknownTypeIsAnInternalErrorAtTheCurrentPosition) {
    // 12 is just past the highest block type. The report then goes through the message reporter,
    // so the mark's own position, 5:5, does not appear.
    fe.blocks.ReportStrayBlock({5, 5, 12});
    EXPECT_EQ(fe.Listed(), (Lines{"1:1 MAIN.C: error 2092: Internal error: unknown block type."}));
}

TEST_F(BlockBalanceTest, TopMatchesOnlyItsOwnCloser) {
    EXPECT_FALSE(fe.blocks.TopBlockMatches(kBlockParenEnd));
    fe.blocks.TrackBlock(kBlockParen, 1, 1);
    EXPECT_TRUE(fe.blocks.TopBlockMatches(kBlockParenEnd));
    EXPECT_FALSE(fe.blocks.TopBlockMatches(kBlockBraceEnd));
    EXPECT_FALSE(fe.blocks.TopBlockMatches(kBlockBrace));
}

}  // namespace
