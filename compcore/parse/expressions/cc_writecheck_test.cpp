// The assignment level's run-time write check, the structure copy from the
// stack, and what the outermost assignment level puts right after an
// expression.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cc_exprtree.h"
#include "expr_fixture.h"
#include "z180_oracle.h"

namespace {

std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first) {
    const auto at = std::find(lines.begin(), lines.end(), first);
    return {at, lines.end()};
}

// A rig compiling a store through the int pointer p (at 0x8000) in a
// function whose stores are checked, the table at the ADDR24.
struct CheckedRig : ExprRig {
    explicit CheckedRig(int cpu, ADDR24 table) : ExprRig(cpu) {
        writeChecks = true;
        writeCheckTable = table;
        Global("p", kTypeInt, kLevelPointer, 0x8000);
    }
    void Statement(const std::string& text) {
        Load({text});
        compiler.CompileExpressionStatement();
    }
};

TEST(WriteCheck, TarvexReadsTheTableAndSkipsTheCallOnASetBit) {
    CheckedRig r(kCpuTarvex, 0x1F00);
    r.Statement("*p = 1;");
    EXPECT_TRUE(r.w.Messages().empty());
    const std::vector<std::string> check = LinesFrom(r.w.lines, "ex de, hl");
    ASSERT_GE(check.size(), 9u);
    const std::vector<std::string> expected = {"ex de, hl", "ld h, 31",     "ld l, d", "xor a",
                                               "ldp hl, (hl)", "rr hl", "ex de, hl"};
    EXPECT_EQ(std::vector<std::string>(check.begin(), check.begin() + 7), expected);
    ASSERT_EQ(check[7].rfind("jr c, ", 0), 0u) << check[7];
    const std::string label = check[7].substr(6);
    EXPECT_NE(std::find(check.begin() + 8, check.end(), label + ":"), check.end()) << check[8];
    // The call of bound_e lies between the jump and its label: one CALL before the store.
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
}

TEST(WriteCheck, TarvexTableAboveSixtyFourKilobytesGivesTheBankInA) {
    RealEmitWorld probe(kCpuTarvex);
    CheckedRig r(kCpuTarvex, probe.emission.window.PhysicalToAddr24(0x12300));
    r.Statement("*p = 1;");
    const std::vector<std::string> check = LinesFrom(r.w.lines, "ex de, hl");
    ASSERT_GE(check.size(), 4u);
    EXPECT_EQ(check[1], "ld h, 35");
    EXPECT_EQ(check[3], "ld a, 1");
}

TEST(WriteCheck, Z180ReadsTheTableInRootDataAndCallsOnNoCarry) {
    CheckedRig r(kCpuZ180, 0x1F00);
    r.Statement("*p = 1;");
    EXPECT_TRUE(r.w.Messages().empty());
    const std::string code = r.w.CodeHex();
    // ld hl, (p); the check; then the store of 1 through HL.
    ASSERT_EQ(code.rfind("2A 00 80 EB 26 1F 6A 7E 1F EB D4", 0), 0u) << code;
}

TEST(WriteCheck, NoCheckWithoutTheSwitchATableOrForAnInBoundsAddress) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        {
            CheckedRig r(cpu, 0x1F00);
            r.writeChecks = false;
            r.Statement("*p = 1;");
            EXPECT_EQ(r.w.CodeHex().substr(0, 11), "2A 00 80 36") << cpu;  // straight to the store
        }
        {
            CheckedRig r(cpu, 0);
            r.Statement("*p = 1;");
            EXPECT_TRUE(r.w.Messages().empty());
            EXPECT_EQ(r.w.CodeHex().substr(0, 11), "2A 00 80 36") << cpu;
        }
        {
            CheckedRig r(cpu, 0x1F00);
            r.Load({"1;"});
            object left = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
            left.assignable = true;
            left.reservedWord = 1;  // an element of an array of known size
            r.compiler.CompileAssignment(left, "", 0, nullptr);
            EXPECT_EQ(std::find(r.w.lines.begin(), r.w.lines.end(), "ex de, hl"), r.w.lines.end()) << cpu;
        }
    }
}

TEST(WriteCheck, NoneForAnElementOfAnArrayOfKnownSize) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CheckedRig r(cpu, 0x1F00);
        r.w.symbols.DeclareSymbol("a", kLevelArray, kTypeInt, 0, kKindStatic, std::vector<int16_t>{10}.data(), 1)
            ->address = 0x8100;
        r.Global("i", kTypeInt, 0, 0x8020);
        r.Statement("a[i] = 1;");
        EXPECT_TRUE(r.w.Messages().empty()) << cpu;
        EXPECT_EQ(std::find(r.w.lines.begin(), r.w.lines.end(), "ld h, 31"), r.w.lines.end()) << cpu;
        r.Statement("*p = 1;");  // the next store through a pointer is checked again
        EXPECT_NE(std::find(r.w.lines.begin(), r.w.lines.end(), "ld h, 31"), r.w.lines.end()) << cpu;
    }
}

TEST(WriteCheck, AnEnclosingOperandIsSpilledBeforeTheCheck) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CheckedRig r(cpu, 0x1F00);
        r.Global("l", kTypeLong, 0, 0x8010);
        r.Global("m", kTypeLong, 0, 0x8014);
        r.Compile("(l + m) + (*p = 1)");
        EXPECT_TRUE(r.w.Messages().empty()) << cpu;
        EXPECT_EQ(r.w.state.RunningStackOffset, 0) << cpu;
        // After "ld hl, (p)" the sum goes to the stack (push bc, push de) before the check.
        EXPECT_NE(r.w.CodeHex().find("2A 00 80 C5 D5 EB 26 1F 6A"), std::string::npos) << cpu;
    }
}

// The check's bytes on a Z80: bound_e (a stub at 0x3000 that records HL and
// that it ran) is called exactly when the page's bit is 0.
TEST(WriteCheck, Z180CheckCallsBoundExactlyForAClearPageBit) {
    CheckedRig r(kCpuZ180, 0x1F00);
    r.Statement("*p = 1;");
    std::vector<uint8_t> check = r.w.Code();
    ASSERT_GE(check.size(), 13u);
    check = std::vector<uint8_t>(check.begin() + 3, check.begin() + 13);  // past "ld hl, (p)"
    check[8] = 0x00;  // the call's address: the stub
    check[9] = 0x30;

    struct Case {
        uint16_t destination;
        uint8_t tableByte;
        bool called;
    } cases[] = {{0x8123, 0x00, true}, {0x8123, 0x01, false}, {0x0042, 0xFE, true}, {0xFF00, 0xFF, false}};
    for (const Case& c : cases) {
        Z80Machine m;
        m.Load(0x0100, check);
        m.Load(0x3000, {0x22, 0x00, 0x40, 0x3E, 0x01, 0x32, 0x02, 0x40, 0xC9});  // ld (4000),hl; flag; ret
        m.memory[0x1F00 + (c.destination >> 8)] = c.tableByte;
        m.Set(regHL, c.destination);
        m.Set(regBC, 0x1234);
        m.Set(regIX, 0x5678);
        m.Set(regIY, 0x9ABC);
        m.Set(regSP, 0xF000);
        ASSERT_TRUE(m.Run(0x0100, static_cast<uint16_t>(0x0100 + check.size())));
        EXPECT_EQ(m.memory[0x4002] == 1, c.called) << std::hex << c.destination;
        if (c.called) {
            EXPECT_EQ(m.memory[0x4000] | m.memory[0x4001] << 8, c.destination);
        }
        EXPECT_EQ(m.Get(regHL), c.destination);
        EXPECT_EQ(m.Get(regBC), 0x1234);
        EXPECT_EQ(m.Get(regIX), 0x5678);
        EXPECT_EQ(m.Get(regIY), 0x9ABC);
        EXPECT_EQ(m.Get(regSP), 0xF000);
    }
}

TEST(StructureAssignment, FromTheStackOneCopyAndTheStackComesBack) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        ExprRig r(cpu);
        // The wait below fakes its value on the stack without code, which
        // the operand ledger of a checking build, following the code, would
        // call a fault: it looks away.
        const LedgerPause unwatched{OperandLedger(r.w.links)};
        r.w.parsing.ixFrame = cpu == kCpuZ180;  // the Z180 reaches the frame through IX
        r.Load({"struct s { int a; long b; };"});
        r.decl.CompileDeclarations(true);
        const int32_t tag = r.w.tags.FindTag("s");
        r.Global("t", tag, 0, 0x8000);
        // A structure value that waitfordone leaves on the stack.
        r.waits.result = MakeObject::FromTypeAndLocation(tag, 0, kLocStack, false);
        r.waits.stackedBytes = 6;
        const std::size_t start = r.w.lines.size();
        r.Load({"t = waitfordone;"});
        r.compiler.CompileExpressionStatement();
        EXPECT_TRUE(r.w.Messages().empty()) << cpu << ": " << r.w.Messages().front();
        EXPECT_EQ(r.w.state.RunningStackOffset, 0) << cpu;
        const std::vector<std::string> lines(r.w.lines.begin() + static_cast<long>(start), r.w.lines.end());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("ldir") != std::string::npos; }),
                  1)
            << cpu;
    }
}

TEST(AssignmentLevel, ANegativeFrameBaseIsReportedAndReset) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.w.parsing.frameBase = -2;
    r.Compile("x = 1", 0);
    EXPECT_EQ(r.w.Count(kMsgNegativeFrameBase), 1);
    EXPECT_EQ(r.w.parsing.frameBase, 0);
}

TEST(AssignmentLevel, AnErrorResetsTheStackAndTheFrameBase) {
    ExprRig r;
    r.w.parsing.frameBase = -2;
    r.w.state.RunningStackOffset = -4;
    r.Compile("nosuch = 1", 0);
    EXPECT_EQ(r.w.Count(kMsgUndefinedName), 1);
    EXPECT_EQ(r.w.reporter.ErrorInExpression, 0);
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    EXPECT_EQ(r.w.parsing.frameBase, 0);
    EXPECT_EQ(r.w.Count(kMsgStackUnbalanced), 0);
    EXPECT_EQ(r.w.Count(kMsgNegativeFrameBase), 0);
}

TEST(AssignmentLevel, AnExceptionLeavesTheDepthAsItWas) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    const std::runtime_error failure("wait failed");
    r.waits.failure = &failure;
    r.w.state.RunningStackOffset = -2;
    r.w.parsing.frameBase = 3;
    r.w.reporter.ErrorInExpression = 1;
    EXPECT_THROW(r.Compile("x = (x = waitfordone)"), std::exception);
    EXPECT_EQ(r.state.AssignmentDepth, 0);
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    EXPECT_EQ(r.w.parsing.frameBase, 0);
    EXPECT_EQ(r.w.reporter.ErrorInExpression, 0);
}

TEST(AssignmentLevel, AnIntegerLiteralOnTheRightSetsTheHintForTheExpression) {
    std::unique_ptr<ExpressionParser> parser = MakeExpressionParser(nullptr);
    for (const auto& [text, hint] : {std::pair{"x = 5;", 1}, std::pair{"x = y;", 0}, std::pair{"x += 5;", 0}}) {
        ExprRig r;
        r.Global("x", kTypeInt, 0, 0x8000);
        r.Global("y", kTypeInt, 0, 0x8002);
        TreePtr tree(parser->Parse(text));
        ASSERT_TRUE(tree) << text;
        r.Load({text});
        object operand{};
        r.compiler.CompileAssignmentLevel(operand, 0, tree.get());
        EXPECT_EQ(r.state.ConstantAssignHint, hint) << text;
        r.Compile(text, 0);
        EXPECT_EQ(r.state.ConstantAssignHint, 0) << text;
    }
}

}  // namespace
