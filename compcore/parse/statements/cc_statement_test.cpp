/*
 * Runs StatementCompiler against doubles that write down what they are asked to do. StatementWorld
 * plays the emission, expression, source and function-exit interfaces and shares one log with the
 * fixed handlers, so a test can check the order of retries, statements and room checks as a single
 * list. Each Compile call feeds a line to the rig and compiles one statement; the log keeps
 * growing until a test clears it. The last test drives ReturnExit directly, without the statement
 * loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_funcdef.h"
#include "cc_return.h"
#include "cc_statement.h"
#include "parse_fixture.h"

namespace {

// Statements written down instead of compiled: an expression statement reads
// up to ';' or '}'; every retry, room check and nop is logged.
struct StatementWorld : StatementEmission,
                        ExpressionStatements,
                        StatementSources,
                        FunctionExitEmission,
                        CofunctionDefinitions {
    explicit StatementWorld(ParseRig& rig) : rig_(rig) {}

    // Logs before compiling, so an outer retry precedes the retries nested in it. `compile` runs
    // once, as no restart is played here, and depth is back at 0 when the calls balance.
    int16_t CompileWithRetry(const std::function<int16_t()>& compile) override {
        ++depth;
        log.push_back("retry");
        const int16_t kind = compile();
        --depth;
        return kind;
    }
    void CheckRoom() override { log.push_back("room"); }
    // Goes to the rig's code bytes and not to the log, so tests look for nops in rig.code.
    void EmitNop() override { rig_.Put(0x00); }
    uint32_t CurrentCodeAddress() override { return rig_.address; }

    void CompileExpressionStatement() override {
        std::string text;
        // Stops in front of ';' because Dispatch expects to consume it. Stopping at '}' as well
        // keeps the block's end readable when the semicolon is missing.
        while (*rig_.scan.ScanCursor && *rig_.scan.ScanCursor != ';' && *rig_.scan.ScanCursor != '}') {
            text += *rig_.scan.ScanCursor;
            rig_.util.ConsumeTracked();
        }
        log.push_back("expr " + text);
    }
    void ReportUnclosedBlocks() override { log.push_back("unclosed"); }

    void EmitEpilog(bool returnsValue) override {
        log.push_back(returnsValue ? "epilog value" : "epilog");
        rig_.Put(0xC9);
    }
    void EmitCofunctionEpilog(bool singleUser) override { log.push_back(singleUser ? "coepilog single" : "coepilog"); }
    void EmitJump(uint32_t target) override { log.push_back("jp " + hex_text::Number(target)); }

    int depth = 0;
    std::vector<std::string> log;

private:
    ParseRig& rig_;
};

// A keyword's compiler that answers a fixed kind.
struct FixedHandler : StatementHandler {
    FixedHandler(std::vector<std::string>& log, const char* name, int16_t kind) : log_(log), name_(name), kind_(kind) {}
    // Reads nothing after the keyword: "if (a) ;" leaves " (a) ;" on the line, which the next
    // SetLine replaces.
    int16_t CompileAfterKeyword() override {
        log_.push_back(name_);
        return kind_;
    }
    std::vector<std::string>& log_;
    const char* name_;
    int16_t kind_;
};

// Labels: "case" and "default" read up to ':'; a name label is "L:".
struct Labels : StatementLabels, NameLabels {
    explicit Labels(ParseRig& rig) : rig_(rig) {}
    void CompileCaseLabel() override { Through(':', "case"); }
    void CompileDefaultLabel() override { Through(':', "default"); }
    bool TryLabelStatement() override {
        const std::string rest = rig_.Rest();
        const std::size_t colon = rest.find(':');
        // A blank, '=', ';' or '(' before the colon means the text is no plain name. "if: x;"
        // passes with the name "if", while "x = 1;" has no colon at all.
        if (colon == std::string::npos || rest.substr(0, colon).find_first_of(" =;(") != std::string::npos)
            return false;
        Through(':', "label " + rest.substr(0, colon));
        return true;
    }
    void Through(char end, const std::string& what) {
        while (*rig_.scan.ScanCursor && *rig_.scan.ScanCursor != end) rig_.util.ConsumeTracked();
        // The end character is consumed too, so the cursor stands just past the colon.
        rig_.util.ConsumeTracked();
        seen.push_back(what);
    }
    std::vector<std::string> seen;
    ParseRig& rig_;
};

class StatementTest : public ::testing::Test {
protected:
    // The other words stay without a handler, which the "while" case below relies on.
    StatementTest() {
        statements.ConnectHandler(StatementWord::Return, returns);
        statements.ConnectHandler(StatementWord::If, ifs);
        statements.ConnectHandler(StatementWord::Costate, costates);
    }
    int16_t Compile(const std::string& text, std::vector<std::string> more = {}) {
        rig.SetLine(text);
        for (const std::string& line : more) rig.QueueLine(line);
        return statements.CompileStatementWithRetry();
    }

    // Declaration order matters: world needs the rig, the handlers refer to world.log, and
    // statements refers to the members above it, so it comes last.
    ParseRig rig;
    StatementWorld world{rig};
    FunctionContext function;
    FixedHandler returns{world.log, "return", kStatementReturned};
    FixedHandler ifs{world.log, "if", kStatementOrdinary};
    FixedHandler costates{world.log, "costate", kStatementOrdinary};
    StatementCompiler statements{{.scan = rig.scan, .util = rig.util, .parse = rig.state, .function = function,
                                  .emission = world, .expressions = world, .sources = world}};
};

TEST_F(StatementTest, BlocksAnswerTheKindOfTheirLastStatement) {
    EXPECT_EQ(Compile("{}"), kStatementOrdinary);
    EXPECT_EQ(Compile("{ x = 1; return; }"), kStatementReturned);
    // The answer of `return` (3) is overwritten by that of the expression after it (2). In the
    // next case the inner block's 3 passes up through the outer one.
    EXPECT_EQ(Compile("{ return; x = 1; }"), kStatementOrdinary);
    EXPECT_EQ(Compile("{ { return; } }"), kStatementReturned);
    EXPECT_EQ(Compile(";"), kStatementOrdinary);
    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_EQ(world.depth, 0);
}

TEST_F(StatementTest, MissingSemicolonIsReported) {
    // The expression reader stops at '}', so the semicolon is reported missing there and the block
    // still closes.
    Compile("{ x = 1 }");
    ASSERT_EQ(rig.Count(kMsgCharacterExpected), 1);
    EXPECT_NE(rig.Messages()[0].find("';'"), std::string::npos);
    // Here the table row asks for the semicolon, not the expression path. The count is cumulative,
    // hence 2.
    Compile("return }");
    EXPECT_EQ(rig.Count(kMsgCharacterExpected), 2);
}

TEST_F(StatementTest, KeywordsGoToTheirHandlersAsWholeWords) {
    Compile("if (a) ;");
    Compile("costate {}");
    Compile("funcblk {}");
    Compile("iffy = 2;");
    Compile("while (a) ;");  // no handler yet: an expression statement
    // Each statement gives a retry, its own entry and a room check. Both "costate" and "funcblk"
    // reach the same handler, "iffy" is not taken for "if", and the unconnected "while" is read as
    // expression text up to ';'.
    const std::vector<std::string> expected = {"retry", "if", "room", "retry", "costate", "room", "retry",
                                               "costate", "room", "retry", "expr iffy = 2", "room",
                                               "retry", "expr while (a) ", "room"};
    EXPECT_EQ(world.log, expected);
}

TEST_F(StatementTest, EveryStatementOfABlockRunsUnderTheRetry) {
    Compile("{ a; b; }");
    // The first retry and the last room check belong to the block itself; the entries between them
    // are the two inner statements in turn.
    const std::vector<std::string> expected = {"retry", "retry", "expr a", "room", "retry", "expr b", "room", "room"};
    EXPECT_EQ(world.log, expected);
}

TEST_F(StatementTest, SourceEndInsideABlockReportsTheOpenBlocks) {
    Compile("{ a;");
    // "unclosed" is logged inside the block, and the room check that ends the outer statement
    // comes after it.
    EXPECT_EQ(world.log.back(), "room");
    EXPECT_NE(std::find(world.log.begin(), world.log.end(), "unclosed"), world.log.end());
    rig.SetLine("");
    // An empty line counts as the end only together with this flag. The call then answers before
    // any room check.
    rig.scan.SetEndOfInput(true);
    EXPECT_EQ(statements.CompileStatementWithRetry(), kStatementSourceEnded);
}

TEST_F(StatementTest, LabelsComeBeforeTheKeywordTable) {
    Labels labels{rig};
    statements.ConnectLabels(labels);
    statements.ConnectNameLabels(labels);
    // Step mode is what makes each label emit a nop.
    rig.state.FunctionAttributes.first = kCodeStep;
    rig.SetLine("case 1: case 2: x = 1;");
    statements.CompileStatementWithRetry();
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"case", "case"}));
    EXPECT_EQ(rig.Rest(), "x = 1;");  // the labelled statement is the next call's
    // One mark (one restart, one line entry), a nop after each label.
    EXPECT_EQ(rig.entries.size(), 1u);
    // The mark gives 0xEF once, because both labels mark the same position; the two zeros are the
    // nops of the two labels.
    EXPECT_EQ(rig.code, (std::vector<uint8_t>{0xEF, 0x00, 0x00}));

    // The "if" handler is connected, yet the name label is tried before the table and wins. Blanks
    // are skipped after case labels only, so the space before x remains.
    Compile("if: x;");
    EXPECT_EQ(labels.seen.back(), "label if");
    EXPECT_EQ(rig.Rest(), " x;");
}

TEST_F(StatementTest, StateRecordIsPutBackWhole) {
    rig.state.LastMarkLine = 7;
    rig.state.LastMarkAddress = 0x4000;
    rig.state.JumpTargetCount = 2;
    function.epilogDone = false;
    statements.SaveStatementState();
    rig.state.LastMarkLine = 9;
    rig.state.LastMarkAddress = 0x4010;
    rig.state.JumpTargetCount = 3;
    function.epilogDone = true;
    statements.RestoreStatementState();
    EXPECT_EQ(rig.state.LastMarkLine, 7);
    EXPECT_EQ(rig.state.LastMarkAddress, 0x4000u);
    EXPECT_EQ(rig.state.JumpTargetCount, 2);
    EXPECT_FALSE(function.epilogDone);
}

TEST_F(StatementTest, FirstReturnCarriesTheEpilogLaterOnesJumpToIt) {
    ReturnExit exit{function, rig.state, rig.util, world, world};
    function.inBody = true;
    rig.address = 0x4020;
    // The first exit writes the epilog at 0x4020 and records that address; the second only jumps
    // there.
    exit.EmitExit(true);
    exit.EmitExit(false);
    EXPECT_TRUE(function.epilogDone);
    EXPECT_EQ(function.epilogAddress, 0x4020u);
    EXPECT_EQ(world.log, (std::vector<std::string>{"epilog value", "jp 4020"}));

    // Outside a body every return carries its own epilog.
    world.log.clear();
    // Assigned in place, so `exit` sees the reset function through its reference.
    function = {};
    exit.EmitExit(false);
    exit.EmitExit(false);
    EXPECT_EQ(world.log, (std::vector<std::string>{"epilog", "epilog"}));

    world.log.clear();
    function = {};
    function.inBody = true;
    // An instance count of 1 makes this a cofunction, whose exit takes the cofunction epilog; the
    // single-user bit set next is passed on to it.
    SetCofunctionInstanceCount(rig.state.FunctionAttributes, 1);
    rig.state.FunctionAttributes.third |= kCodeSingleUser;
    rig.SetLine("}");
    exit.EmitExit(false);
    EXPECT_EQ(world.log, (std::vector<std::string>{"coepilog single"}));
}

}  // namespace
