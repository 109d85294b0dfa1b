// The for statement over written-down code: what it refuses, and what it
// leaves switched when an exception passes through it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cc_call.h"  // ReadingRecall
#include "cc_control.h"
#include "parse_fixture.h"
#include "xerr.h"

namespace {

// Every piece of code asked for is written down, with whether messages
// were on at that moment; `throwAt` makes that call throw instead.
struct ForWorld : ControlEmission, ReadingRecall, StatementEmission, ExpressionStatements, StatementSources {
    explicit ForWorld(ParseRig& rig) : rig_(rig) {}

    uint32_t CurrentCodeAddress() override { return rig_.address; }
    // Logs only that a jump was asked for. The returned fixup has address 0 and PatchJump does
    // nothing, so jump targets are not checked in these tests.
    JumpFixup EmitJump(uint32_t) override {
        Log("jp");
        return JumpFixup{};
    }
    void PatchJump(const JumpFixup&, uint32_t) override {}
    JumpFixup CompileConditionJump(uint32_t, bool, const char* terminator) override {
        // The cursor moves before the log entry, so a throw from Log leaves the text already read.
        Through(*terminator);
        Log("condition");
        return JumpFixup{};
    }
    JumpFixup CompileConditionJumpLookingBack(uint32_t, bool, const char* terminator) override {
        Through(*terminator);
        Log("condition again");
        return JumpFixup{};
    }
    void CompileDiscardedExpression() override {
        // Stops in front of ';' or ')' without consuming it, because the for statement itself
        // expects that character next.
        Through(0);
        Log("expression");
    }
    void CheckDiscardedExpression() override {
        Through(0);
        Log("checked expression");
    }
    void EmitStepNop() override { Log("nop"); }

    ReadingState Capture() override {
        ReadingState state;
        // An offset into the rig's buffer is enough here, since the whole for statement stands on
        // one line; Restore adds it back to the same buffer.
        state.cursorOffset = rig_.scan.ScanCursor - rig_.buffer.Data();
        return state;
    }
    void Restore(const ReadingState& state) override {
        ++restores;
        rig_.scan.ScanCursor = const_cast<char*>(rig_.buffer.Data()) + state.cursorOffset;
    }

    // Runs the statement once and catches nothing, so an exception from the body goes straight out
    // through CompileForStatement.
    int16_t CompileWithRetry(const std::function<int16_t()>& compile) override { return compile(); }
    void CheckRoom() override {}
    void EmitNop() override {}
    void CompileExpressionStatement() override {
        Through(0);
        Log("body");
    }
    void ReportUnclosedBlocks() override {}

    // An expression ends before ')' or ';' (an empty terminator), or with the
    // terminator consumed.
    void Through(char terminator) {
        // A reference, so that advancing it moves the rig's own scan position.
        char*& cursor = rig_.scan.ScanCursor;
        while (*cursor && *cursor != ';' && *cursor != ')') ++cursor;
        if (terminator && *cursor == terminator) ++cursor;
    }
    void Log(const std::string& what) {
        // The suffix goes only into the log. throwAt is compared with the bare name, so "condition
        // again" matches a quiet call too, and the entry is written before the throw.
        log.push_back(what + (rig_.reporter.ReportingEnabled ? "" : " quietly"));
        if (what == throwAt) throw std::runtime_error(what);
    }

    std::vector<std::string> log;
    std::string throwAt;
    int restores = 0;

private:
    ParseRig& rig_;
};

class ForTest : public ::testing::Test {
protected:
    ForTest() { control.ConnectTo(statements); }

    int16_t CompileFor(const std::string& header) {
        // The text starts at '(' because the handler is called with its keyword already consumed.
        rig.SetLine(header);
        return control.CompileForStatement();
    }

    // Members are built in this order: the world needs the rig, the statement compiler needs both,
    // and the control statements need all of them.
    ParseRig rig;
    ForWorld world{rig};
    FunctionContext function;
    StatementCompiler statements{{.scan = rig.scan, .util = rig.util, .parse = rig.state, .function = function,
                                  .emission = world, .expressions = world, .sources = world}};
    ControlStatements control{{.scan = rig.scan, .util = rig.util, .reporter = rig.reporter, .parse = rig.state,
                               .function = function, .statements = statements, .emission = world, .reading = world}};
};

TEST_F(ForTest, TheSecondCompileIsQuietAndTheReadingStateComesBack) {
    EXPECT_EQ(CompileFor("(i = 0; i < 9; i++) x = 1;"), kStatementOrdinary);
    // There is no "jp" entry: with a condition present the loop closes with the second condition
    // jump, and a plain jump back is emitted only when the condition is empty.
    const std::vector<std::string> expected = {"expression",       "condition",         "checked expression", "body",
                                               "expression quietly", "condition again quietly"};
    EXPECT_EQ(world.log, expected);
    // One each for the increment (offset 15), the condition (offset 8) and the position after the
    // body (offset 26, the end of the text).
    EXPECT_EQ(world.restores, 3);
    EXPECT_STREQ(rig.scan.ScanCursor, "");
    EXPECT_EQ(rig.reporter.ReportingEnabled, 1);
    EXPECT_EQ(rig.state.JumpTargetCount, 0);
}

TEST_F(ForTest, MessagesComeBackOnWhenTheSecondCompileThrows) {
    world.throwAt = "condition again";
    // This throw comes while reporting is switched off, so only the scope's destructor can put the
    // 1 back.
    EXPECT_THROW(CompileFor("(i = 0; i < 9; i++) x = 1;"), std::runtime_error);
    EXPECT_EQ(rig.reporter.ReportingEnabled, 1);
}

// A restart thrown by the body's first statement passes through: the
// reading state it put back is not replaced.
TEST_F(ForTest, AnExceptionFromTheBodyLeavesTheReadingStateAlone) {
    world.throwAt = "body";
    EXPECT_THROW(CompileFor("(i = 0; i < 9; i++) x = 1;"), std::runtime_error);
    // The first Restore comes after the body, and the last one is skipped by the exception.
    EXPECT_EQ(world.restores, 0);
}

TEST_F(ForTest, LinesInMemoryCannotBeReadAgain) {
    function.memoryLines = true;
    EXPECT_THROW(CompileFor("(i = 0; i < 9; i++) x = 1;"), xCCErrOvflo);
    EXPECT_EQ(rig.Count(kMsgForWithoutSource), 1);
    // The refusal comes before the init is read, so no code was asked for.
    EXPECT_TRUE(world.log.empty());
}

}  // namespace
