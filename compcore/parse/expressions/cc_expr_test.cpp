// The expression compiler over the real code generation: constants, names,
// the binary levels, short-circuit operators, the conditional operator and
// the conditional jump.
#include "cc_expr.h"

#include <gtest/gtest.h>
#include <algorithm>

#include "cc_dis.h"
#include "cc_assigntypes.h"
#include "expr_fixture.h"

namespace {

// A row with type 0 stands for an expression that must not fold. Its value column is then unused,
// since the test expects 0 and a message instead.
struct ConstantCase {
    const char* text;
    int32_t value;
    int32_t type;
};

// Each row gets its own rig, so a message or a code byte left by one expression cannot be counted
// against the next.
TEST(ExpressionConstants, FoldThroughEveryLevel) {
    // The rows are picked so that a wrong binding or grouping changes the result. "1 < 1 << 2" is
    // 1 < 4, so 1. "10 - 4 - 3" is 3 from the left but would be 9 from the right. "6 & 3" is 2
    // where "6 && 3" is 1.
    const ConstantCase cases[] = {
        {"3 + 4", 7, kTypeInt},      {"1 < 1 << 2", 1, kTypeInt},  {"2 + 3 * 4", 14, kTypeInt},
        {"10 - 4 - 3", 3, kTypeInt}, {"5 | 2", 7, kTypeInt},       {"5 || 0", 1, kTypeInt},
        {"6 & 3", 2, kTypeInt},      {"6 && 3", 1, kTypeInt},      {"1 && 0", 0, kTypeInt},
        {"6 ^ 3", 5, kTypeInt},      {"(2 + 3) * 4", 20, kTypeInt}, {"7 % 4 == 3", 1, kTypeInt},
        {"2 != 2", 0, kTypeInt},     {"3 >= 4", 0, kTypeInt},      {"1 ? 2 : 3", 0, 0},
        {"'a' + 1", 'b', kTypeInt},  {"0 || 0", 0, kTypeInt},      {"100 / 7", 14, kTypeInt},
    };
    for (const ConstantCase& c : cases) {
        ExprRig r;
        const int16_t value = r.Constant(c.text);
        if (c.type == 0) {  // not constant: the conditional operator loads and jumps
            // A refused constant must be reported exactly once, and the caller still gets a usable
            // 0 rather than a leftover value.
            EXPECT_EQ(r.w.Count(kMsgConstantExpected), 1) << c.text;
            EXPECT_EQ(value, 0) << c.text;
            continue;
        }
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(r.state.ConstantType, c.type) << c.text;
        EXPECT_TRUE(r.w.Messages().empty()) << c.text;
        // Folding has to happen entirely at compile time: a single emitted byte here means that an
        // operand was loaded before the operator saw it was constant.
        EXPECT_EQ(r.w.CodeHex(), "") << c.text;
        EXPECT_EQ(r.feed.Rest(), "") << c.text;
    }
}

TEST(ExpressionConstants, LongValuesAndAVariable) {
    ExprRig r;
    // The plain constant comes back in 16 bits, so 70000 is cut to 70000 - 65536 = 4464. The uncut
    // value stays in the parse state beside its type, which is where a caller that needs a long
    // must look.
    EXPECT_EQ(r.Constant("70000"), 4464);
    EXPECT_EQ(r.state.ConstantType, kTypeLong);
    EXPECT_EQ(r.state.ConstantValue, 70000);
    // The first evaluation has read the text away, so it is loaded again before the long form is
    // asked for.
    r.Load({"70000"});
    EXPECT_EQ(r.compiler.EvaluateConstantLong(), 70000);

    r.Global("v", kTypeInt);
    EXPECT_EQ(r.Constant("v"), 0);
    EXPECT_EQ(r.w.Count(kMsgConstantExpected), 1);
}

TEST(ExpressionLevels, StopBeforeCompoundAssignments) {
    // Each operator here starts with the characters of a binary operator. A level that matched "|"
    // or "<<" without looking on to the "=" would take the compound assignment apart.
    for (const char* text : {"5 |= 2", "1 <<= 2", "3 += 4", "6 &= 1", "6 ^= 1", "8 >>= 1", "3 -= 1", "2 *= 2"}) {
        ExprRig r;
        r.Load({text});
        object operand;
        r.compiler.CompileConditionalExpression(operand, nullptr);
        const std::string rest = r.feed.Rest();
        // Offset 2 skips the digit and the blank of the text. For "1 <<= 2" the rest is "<<= 2",
        // its "=" is at 2, and both sides give "<<=". The blank after the operand has been read,
        // the operator has not.
        EXPECT_EQ(rest.substr(0, rest.find('=') + 1), std::string(text).substr(2, rest.find('=') + 1)) << text;
        EXPECT_EQ(operand.location, kLocConstant) << text;
    }
}

TEST(ExpressionLevels, OperatorsAreReadAcrossLines) {
    ExprRig r;
    // Each string is a source line of its own. The value is 2 * (3 + 4) = 14, so neither an open
    // operator nor an open parenthesis ends the expression at a line end.
    r.Load({"2 *", "  (3 +", "4)"});
    EXPECT_EQ(r.compiler.EvaluateConstantExpression(), 14);
}

TEST(ExpressionNames, UndeclaredFunctionTypedefAndEnumerator) {
    ExprRig r;
    object g = r.Compile("g");
    EXPECT_EQ(r.w.Count(kMsgUndefinedName), 1);
    // After the message an undeclared name goes on as an unsigned constant 0, so the levels above
    // receive an ordinary operand.
    EXPECT_EQ(g.location, kLocConstant);
    EXPECT_EQ(g.type, kTypeUnsigned);
    EXPECT_EQ(g.value, 0);

    // The same kind of unknown name followed by "(" is not an error: it is entered in the global
    // table as a function returning int, and the operand points at that new symbol.
    r.Load({"f(1)"});
    object f;
    r.compiler.CompilePrimaryExpression(f, false, nullptr);
    symbol* declared = r.w.symbols.LookupSymbol("f", false, r.w.symbols.global);
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->kind, kKindStatic);
    EXPECT_EQ(declared->type, kTypeInt);
    EXPECT_EQ(declared->chain, static_cast<uint32_t>(kLevelFunction));
    EXPECT_EQ(f.sym, declared);
    // The primary level reads the name alone. The argument list must still be there for the
    // postfix level to compile as a call.
    EXPECT_EQ(r.feed.Rest(), "(1)");

    r.Declare("T", kTypeInt, 0, kKindTypedef);
    r.Load({"T"});
    object t;
    r.compiler.CompilePrimaryExpression(t, false, nullptr);
    EXPECT_EQ(r.w.Count(kMsgNotAValue), 1);
    EXPECT_EQ(t.type, kTypeUnsigned);

    // An enumerator takes part in folding with its stored value: RED is 3, so "RED * 2" is the
    // constant 6.
    r.Declare("RED", kTypeInt, 0, kKindGlobalEnumConst, 3);
    EXPECT_EQ(r.Constant("RED * 2"), 6);
    EXPECT_EQ(r.state.ConstantType, kTypeInt);
}

TEST(ExpressionNames, AVariableBecomesAReferenceAndIsMarkedReferenced) {
    ExprRig r;
    symbol* x = r.Global("x", kTypeLong);
    object v = r.Compile("x");
    EXPECT_EQ(v.location, kLocStatic);
    EXPECT_EQ(v.type, kTypeLong);
    EXPECT_EQ(v.sym, x);
    EXPECT_TRUE(v.lvalue);
    EXPECT_TRUE(v.assignable);
    EXPECT_NE(x->flags & kSymReferenced, 0);
    // Naming a variable emits nothing. The operand just describes where the value lives, and the
    // load is left to whoever needs the value, which lets the same operand serve as an assignment
    // target.
    EXPECT_EQ(r.w.CodeHex(), "");
}

TEST(ExpressionNames, NoPrimaryIs452AndSkipsAName) {
    ExprRig r;
    // The primary level is called directly here, below the prefix operators that would accept a
    // "+", so the sign is no operand at all and must be reported.
    r.Load({"+ 1"});
    object operand;
    r.compiler.CompilePrimaryExpression(operand, false, nullptr);
    EXPECT_EQ(r.w.Count(kMsgBadExpression), 1);
    EXPECT_EQ(operand.type, kTypeInt);
    EXPECT_EQ(operand.location, kLocConstant);
}

TEST(ExpressionStatements, PostIncrementIsRecognisedAlone) {
    // The form counts when a name and its operator are followed by ")", ";" or the end of the
    // text. In "x++ + 1" the old value is still needed, and in "1++" there is no name.
    const std::pair<const char*, bool> cases[] = {
        {"x++)", true}, {"x ++;", true}, {"x--", true}, {"  x\t--;", true},
        {"x++ + 1", false}, {"++x", false}, {"x+", false}, {"1++", false},
    };
    for (const auto& [text, expected] : cases) {
        ExprRig r;
        r.Load({text});
        EXPECT_EQ(r.compiler.IsPostIncrementStatement(), expected) << text;
    }
}

TEST(ShortCircuit, ADecidingConstantDropsTheRightOperand) {
    for (const char* text : {"0 && y + 1", "1 || y + 1"}) {
        ExprRig r;
        r.Global("y", kTypeInt);
        object v = r.Compile(text);
        EXPECT_EQ(v.type, kTypeInt) << text;
        // The result is known, yet it is delivered in the primary register by a load. That differs
        // from "5 || 0" among the constants above, which folds without any code.
        EXPECT_EQ(v.location, kLocPrimary) << text;
        const std::string expected = text[0] == '0' ? "21 00 00" : "21 01 00";
        EXPECT_EQ(r.w.CodeHex(), expected) << text;  // ld hl, 0 or 1; nothing of y
        EXPECT_TRUE(r.w.Messages().empty()) << text;
    }
}

TEST(ShortCircuit, ANonDecidingConstantKeepsTheRightOperandAsATruthValue) {
    ExprRig r;
    // The address 0x8000 is given so that the load has fixed bytes: 2A, then the address low byte
    // first, 00 80.
    r.Global("y", kTypeInt, 0, 0x8000);
    object v = r.Compile("0 || y");
    EXPECT_EQ(v.type, kTypeInt);
    EXPECT_EQ(v.location, kLocPrimary);
    const std::string code = r.w.CodeHex();
    EXPECT_EQ(code.rfind("2A 00 80", 0), 0u) << code;  // ld hl, (y), then the truth test
    // The load alone would leave y itself in HL. With y = 5 the result of the operator must be 1,
    // so more code has to follow the first three bytes.
    EXPECT_GT(code.size(), std::string("2A 00 80").size());
}

TEST(ShortCircuit, DroppedCodeLeavesNoPatchSiteAndKeptCodeKeepsIt) {
    ExprRig dropped;
    // Address 0 means that e has no place yet, so code using it records a patch site to be filled
    // in when the symbol is defined.
    dropped.Global("e", kTypeInt, 0, 0);
    dropped.Compile("0 && e + 1");
    const std::string before = dropped.w.CodeHex();
    EXPECT_EQ(dropped.w.fixups.FindLocal("e"), nullptr);
    EXPECT_EQ(dropped.w.fixups.FindGlobal("e"), nullptr);
    // Defining e writes 0x1234 into every site still waiting for it. A site left over from the
    // dropped operand would overwrite whatever code now stands at that address, so the bytes must
    // come out unchanged.
    dropped.w.fixups.DefineSymbol("e", 0x1234, kRefLocal | kRefGlobal);
    EXPECT_EQ(dropped.w.CodeHex(), before);

    // The counterpart: 1 does not decide "&&", so the code for e stays and so must its one patch
    // site. Without this half, a compiler that recorded no sites at all would pass.
    ExprRig kept;
    kept.Global("e", kTypeInt, 0, 0);
    kept.Compile("1 && e + 1");
    const MVFixupRec* site = kept.w.fixups.FindLocal("e");
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->pending.size(), 1u);
}

// Bytes an expression leaves pushed, beyond what the count expects, are
// taken off at its end with its value kept: HL, A and the flags stay. (The
// count says 4 bytes are pushed that no code pushed: the operand ledger of a
// checking build reports such a count as a fault of its own, so it looks
// away here, where the repair a user gets is the subject.)
TEST(StackBalance, SurplusBytesLeaveTheStackWithTheValueKept) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        ExprRig r(cpu);
        const LedgerPause unwatched{OperandLedger(r.w.links)};
        r.Global("a", kTypeInt, 0, 0x8000);
        // Pushed bytes count downwards, so -4 stands for two words too many on the stack.
        r.w.state.RunningStackOffset = -4;
        r.Compile("a");
        EXPECT_EQ(r.w.Count(kMsgStackUnbalanced), 1);
        EXPECT_EQ(r.w.state.RunningStackOffset, 0);
        ASSERT_GE(r.w.lines.size(), 4u);
        // Each pair removes one word. "ex (sp), hl" puts the value on the stack over the surplus
        // word, and "pop hl" takes the value back, leaving the stack two bytes shorter. Neither
        // instruction touches A or the flags. Two surplus words need two pairs, and they are
        // compared from the end because the load of a comes first.
        EXPECT_EQ(std::vector<std::string>(r.w.lines.end() - 4, r.w.lines.end()),
                  (std::vector<std::string>{"ex (sp), hl", "pop hl", "ex (sp), hl", "pop hl"}));
    }
}

TEST(ShortCircuit, APendingOperandSpilledByDroppedCodeIsNotPoppedWithoutItsPush) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        ExprRig r(cpu);
        r.Global("a", kTypeInt, 0, 0x8000);
        r.Global("b", kTypeInt, 0, 0x8002);
        r.Global("e", kTypeInt, 0, 0);
        // The sum a + b waits in the primary register while the right side compiles. If its push
        // lies in code that is then dropped, the note that the value is on the stack must be
        // dropped too, or the later pop takes a word that was not pushed.
        r.Compile("(a + b) + (0 && e + 1)");
        EXPECT_EQ(r.w.state.RunningStackOffset, 0);
        EXPECT_EQ(r.w.Count(kMsgStackUnbalanced), 0);
        int pushes = 0, pops = 0;
        for (const std::string& line : r.w.lines) {
            if (line.rfind("push", 0) == 0) ++pushes;
            if (line.rfind("pop", 0) == 0) ++pops;
        }
        EXPECT_EQ(pushes, pops);
        EXPECT_EQ(r.w.fixups.FindLocal("e"), nullptr);
    }
}

TEST(Conditional, ArmsOfDifferentWidthsMerge) {
    {
        ExprRig r;
        r.Global("c", kTypeInt);
        // The first arm is compiled as an int before the long in the second arm is seen. The
        // result type becomes long afterwards, so the first arm jumps to a block behind the second
        // one that loads its constant again in the wider form.
        object v = r.Compile("c ? 1 : 2L");
        // The bytes are compared from character 33, past 11 bytes of load and test at three
        // characters each. Code starts at 0x4000, so the jump is at 0x400B. With 3 bytes each for
        // it, "ld hl" and "jp", the second arm begins at 0x4014.
        EXPECT_EQ(v.type, kTypeLong);
        // ld hl, (c); the test; jp z, A3; ld hl, 1; jp CV; A3: ld de, 2; ld bc, 0;
        // jp END; CV: the constant arm again as a long, ld de, 1; ld bc, 0; END:
        EXPECT_EQ(r.w.CodeHex().substr(33),
                  "CA 14 40 21 01 00 C3 1D 40 11 02 00 01 00 00 C3 23 40 11 01 00 01 00 00");
        EXPECT_EQ(v.location, kLocPrimary);
        EXPECT_TRUE(r.w.Messages().empty());
    }
    {
        ExprRig r;
        r.Global("c", kTypeInt);
        // Here the first arm is already long, so no conversion block is needed: the int constant
        // of the second arm is loaded in the wider form at once.
        object v = r.Compile("c ? 1L : 2");
        EXPECT_EQ(v.type, kTypeLong);
        // jp z, A3; ld de, 1; ld bc, 0; jp END; A3: the constant loaded as a long,
        // ld de, 2; ld bc, 0; END:
        EXPECT_EQ(r.w.CodeHex().substr(33), "CA 17 40 11 01 00 01 00 00 C3 1D 40 11 02 00 01 00 00");
        EXPECT_TRUE(r.w.Messages().empty());
    }
    {
        // A negative int constant beside an unsigned long keeps its sign, in
        // either arm: ld de, 0xFFFF; ld bc, 0xFFFF.
        for (const char* text : {"c ? 1UL : -1", "c ? -1 : 1UL"}) {
            ExprRig r;
            r.Global("c", kTypeInt);
            object v = r.Compile(text);
            EXPECT_EQ(v.type, kTypeUnsignedLong) << text;
            // Widening without the sign would give "11 FF FF 01 00 00", which is 65535 and not the
            // -1 that the source says.
            EXPECT_NE(r.w.CodeHex().find("11 FF FF 01 FF FF"), std::string::npos) << text << ": " << r.w.CodeHex();
        }
    }
}

TEST(Conditional, PointerArmsAndTheMissingColon) {
    ExprRig r;
    r.Global("c", kTypeInt);
    r.Global("p", kTypeInt, kLevelPointer, 0x8010);
    r.Global("q", kTypeChar, kLevelPointer, 0x8012);
    // A constant 0 takes the pointer type of the other arm, whichever side it stands on and
    // without a message.
    object v = r.Compile("c ? p : 0");
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelPointer));
    v = r.Compile("c ? 0 : p");
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelPointer));
    EXPECT_EQ(v.type, kTypeInt);
    // Messages pile up in the rig, so the silence of the valid forms has to be checked before the
    // two faulty expressions below are compiled.
    EXPECT_TRUE(r.w.Messages().empty());
    r.Compile("c ? p : q");
    EXPECT_EQ(r.w.Count(401), 1);
    r.Compile("c ? 1 2");
    EXPECT_EQ(r.w.Count(2051), 1);
}

TEST(ConditionJump, ShortOnlyWithinReachInThePage) {
    RealEmitWorld w;
    const Addr24Window& window = w.emission.window;
    const ADDR24 here = 0x4100;
    struct Case {
        ADDR24 target;
        bool shortAllowed;
        // For a short jump this is the distance target - here - 2, so 126 gives 124 and -129 gives
        // -131. For a long jump it is the target itself.
        int32_t passed;
    } cases[] = {
        {here + 126, true, 124},
        {here - 129, true, static_cast<int32_t>(0xFFFFFF7D)},  // -131
        {here + 127, false, static_cast<int32_t>(here + 127)},
        {here - 130, false, static_cast<int32_t>(here - 130)},
        {0x14100, false, 0x14100},
        {0, false, 0},
    };
    // The two short rows are the furthest targets allowed: -131 to 124 is 256 values, the span of
    // a one-byte displacement, and one byte further on either side needs the long form. 0x14100
    // has the same low 16 bits as here, so a comparison of those bits alone would wrongly find it
    // at distance 0.
    for (const Case& c : cases) {
        const ConditionJumpTarget measured = MeasureConditionJump(window, c.target, here);
        EXPECT_EQ(measured.shortAllowed, c.shortAllowed) << std::hex << c.target;
        EXPECT_EQ(measured.target, c.passed) << std::hex << c.target;
    }
    // Near physical 0 an unknown target is still a long jump.
    EXPECT_FALSE(MeasureConditionJump(window, 0, 0x0040).shortAllowed);
}

TEST(ConditionJump, BackwardJumpsTakeTheShortFormWithinReach) {
    for (const auto& [back, opcode] : {std::pair{100, 0x28}, std::pair{200, 0xCA}}) {
        ExprRig r;
        r.Global("x", kTypeInt);
        const ADDR24 target = r.w.Here();
        // Zero bytes fill the gap between the target and the condition. 100 of them, plus the load
        // and test of x, stay within reach of a two-byte jump, while 200 are already too far.
        for (int i = 0; i < back; ++i) r.w.emission.EmitCodeByte(0);
        r.Load({"(x) body"});
        r.feed.Consume();  // the "(" the statement read
        JumpFixup fixup;
        const ADDR24 start = r.w.Here();
        r.compiler.CompileConditionJump(fixup, target, 0, ")");  // jump when x is 0
        const std::vector<uint8_t> code = r.w.CodeSince(start);
        ASSERT_GE(code.size(), 2u);
        // The jump is the last instruction: JR Z, d or JP Z, nn.
        const std::size_t at = opcode == 0x28 ? code.size() - 2 : code.size() - 3;
        EXPECT_EQ(code[at], opcode) << back;
        // The terminator passed in is read as part of the condition, so the statement goes on
        // directly with its body.
        EXPECT_EQ(r.feed.Rest(), " body");
        EXPECT_TRUE(r.w.Messages().empty());
    }
}

TEST(ConditionJump, AMissingTerminatorIs492) {
    ExprRig r;
    r.Global("x", kTypeInt);
    // The ";" stands where the closing parenthesis is due. Since this call reads the terminator
    // itself, it is also the one to report that it is missing.
    r.Load({"(x ;"});
    r.feed.Consume();
    JumpFixup fixup;
    r.compiler.CompileConditionJump(fixup, 0, 1, ")");
    EXPECT_EQ(r.w.Count(492), 1);
}

// The expected value is compared except in rows whose message is 400 or the one for a missing
// constant; in those the message is what counts.
struct DirectiveCase {
    const char* text;
    int32_t value;
    int message;  // 0: none
};

TEST(DirectiveExpressions, IfValuesComeFromTheCompilerAndStayOnTheLine) {
    const DirectiveCase cases[] = {
        {"65536", 65536, 0},
        {"0x10001", 0x10001, 0},
        {"2 > 1", 1, 0},
        {"UNDEFINED_NAME", 0, kMsgUndefinedName},
        {"v", 0, kMsgConstantExpected},
        {"f(1)", 0, kMsgConstantExpected},
        {"1 ? 2 : 3", 0, kMsgConstantExpected},
        {"RED + 1", 4, 0},
        {"1 +", 1, kMsgBadExpression},
        {"1 / 0", 0, 400},
    };
    for (const DirectiveCase& c : cases) {
        ExprRig r;
        r.Global("v", kTypeInt);
        r.Declare("RED", kTypeInt, 0, kKindGlobalEnumConst, 3);
        CompiledDirectiveExpressions expressions(r.compiler);
        // The second line is bait. If an unfinished "1 +" went on to it the value would be 3, but
        // the expected value is 1, together with a message for the missing operand.
        r.Load({c.text, "2"});
        // This mode is what stops reading at the line end; ordinary expressions, as in the test
        // across lines above, run on. It is switched off again straight after the evaluation.
        r.w.scan.SetDirectiveExprMode(true);
        // Directive values keep 32 bits: 65536 comes back whole, where the 16-bit constant form
        // would give 0.
        const int32_t value = expressions.EvaluateConstantExpression();
        r.w.scan.SetDirectiveExprMode(false);
        if (c.message != kMsgConstantExpected && c.message != 400) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        if (c.message) {
            EXPECT_EQ(r.w.Count(c.message), 1) << c.text;
        } else {
            EXPECT_TRUE(r.w.Messages().empty()) << c.text;
        }
        EXPECT_EQ(r.feed.LinesLeft(), 1u) << c.text;  // the next line is never read
    }
}

}  // namespace

namespace {

TEST(Assignment, AConstantIntoAStaticIsStoredStraightWhenTheValueIsUnused) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    const object result = r.Compile("x = 5;", 0);
    EXPECT_EQ(r.state.LastWasAssignment, 1);
    EXPECT_TRUE(r.w.Messages().empty());
    // The assignment leaves the semicolon unread, for the statement that contains it.
    EXPECT_EQ(r.feed.Rest(), ";");
    EXPECT_EQ(result.type, kTypeInt);
    // These bytes are "ld hl, 5" and "ld (0x8000), hl". Nothing follows the store, because no one
    // asks for the value of the assignment.
    EXPECT_EQ(r.w.CodeHex(), "21 05 00 22 00 80");
}

TEST(Assignment, AChainLoadsTheValueOnceAndStoresItTwice) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Global("y", kTypeInt, 0, 0x8002);
    r.Load({"y = x = 5;"});
    r.compiler.CompileExpressionStatement();
    EXPECT_TRUE(r.w.Messages().empty());
    // Assignments group from the right, so x at 0x8000 is stored before y at 0x8002. HL still
    // holds 5 after the first store and serves the second without a reload.
    EXPECT_EQ(r.w.CodeHex(), "21 05 00 22 00 80 22 02 80");  // ld hl, 5; ld (x), hl; ld (y), hl
}

TEST(Assignment, ACompoundOperatorAppliesToTheLeftSide) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Load({"x += 2;"});
    r.compiler.CompileExpressionStatement();
    EXPECT_TRUE(r.w.Messages().empty());
    const std::string code = r.w.CodeHex();
    EXPECT_EQ(code.rfind("2A 00 80", 0), 0u) << code;                    // ld hl, (x)
    // The last eight characters are the three bytes of the store. The first and last instructions
    // are fixed while the addition between them is left open, so a different way of adding 2 does
    // not break the test.
    EXPECT_EQ(code.substr(code.size() - 8), "22 00 80") << code;           // ld (x), hl
}

TEST(Assignment, LeftSidesThatCannotBeAssigned) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Compile("5 = x");
    EXPECT_EQ(r.w.Count(kMsgNotAddressable), 1);
    symbol* c = r.Global("c", kTypeInt, 0, 0x8004);
    // Clearing this flag leaves c with an address but closed to assignment. That is a different
    // refusal from "5 = x", where there is no address at all, and it has a message of its own.
    c->flags &= static_cast<uint16_t>(~kSymAssignable);
    r.Compile("c = 1");
    EXPECT_EQ(r.w.Count(kMsgNotAssignable), 1);
}

TEST(Assignment, MismatchedPointersWarnUnderPointerChecksOnly) {
    for (bool checks : {true, false}) {
        ExprRig r;
        r.pointerChecks = checks;
        r.Global("ip", kTypeInt, kLevelPointer, 0x8000);
        r.Global("cp", kTypeChar, kLevelPointer, 0x8002);
        r.Compile("ip = cp");
        EXPECT_EQ(r.w.Count(kMsgPointerAndInteger), checks ? 1 : 0);
        r.Compile("cp = 0");
        // The count includes the message from "ip = cp". "cp = 0" adds one in either setting, 1 to
        // 2 with the checks and 0 to 1 without them, so the switch governs the mismatch between
        // the two pointers and not this assignment.
        EXPECT_EQ(r.w.Count(kMsgPointerAndInteger), checks ? 2 : 1);
    }
}

}  // namespace

namespace {

TEST(PrefixOperators, ConstantsFold) {
    ExprRig r;
    object v = r.Compile("-5");
    EXPECT_EQ(v.location, kLocConstant);
    EXPECT_EQ(v.type, kTypeInt);
    EXPECT_EQ(v.value, -5);
    v = r.Compile("~0");
    // A folded int is held in the 32-bit value field with its sign extended, so the complement of
    // 0 has all 32 bits set, not just the low 16.
    EXPECT_EQ(static_cast<uint32_t>(v.value), 0xFFFFFFFFu);
    v = r.Compile("!3");
    EXPECT_EQ(v.value, 0);
    EXPECT_EQ(v.type, kTypeInt);
    v = r.Compile("-1.5");
    // A float constant is kept as its IEEE single-precision bits. 1.5 is 0x3FC00000, and negation
    // sets the top bit, giving 0xBFC00000.
    EXPECT_EQ(static_cast<uint32_t>(v.value), 0xBFC00000u);
    // The blank between the two minus signs matters, as "--" would be read as a decrement. The
    // value is 3 + 2 = 5.
    EXPECT_EQ(r.Constant("- -3 + +2"), 5);
    EXPECT_EQ(r.w.CodeHex(), "");
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(PrefixOperators, VariablesAreLoadedAndOperatedOn) {
    ExprRig r;
    r.Global("i", kTypeInt, 0, 0x8000);
    r.Global("f", kTypeFloat, 0, 0x8002);
    object v = r.Compile("!i");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_EQ(v.type, kTypeInt);
    v = r.Compile("-i");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_TRUE(r.w.Messages().empty());
    // A float has no bitwise complement, so this is refused, whereas "!" and "-" above are
    // compiled for the int.
    r.Compile("~f");
    EXPECT_EQ(r.w.Count(401), 1);
}

}  // namespace

namespace {

// A value waiting in registers while the other operand, of the other width,
// is computed: it is pushed before any instruction writes its registers, and
// the stack is balanced. Both processors; the Tarvex has no model to run on,
// so its code is checked here instruction by instruction.
struct WaitingCase {
    const char* text;
    bool longWaits;  // the left value is in BC:DE (else in HL)
};

// The code as instruction texts, blanks squeezed: "ld de,(8000)".
std::vector<std::string> Disassembled(int cpu, const std::vector<uint8_t>& code) {
    Disassembler disassembler;
    // Texts and lengths come from separate tables, and both must be set for the processor whose
    // code is read, or the walk below loses step with the instructions.
    disassembler.SelectDisassemblerTables(cpu);
    disassembler.SelectInstructionLengthTables(cpu);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < code.size();) {
        int length = 0;
        std::string text;
        disassembler.DisassembleInstruction(static_cast<uint32_t>(at), code.data() + at, code.size() - at, length,
                                            text);
        // Leading blanks go and runs of blanks shrink to one, so that later comparisons with fixed
        // texts such as "add hl,de" do not depend on column layout.
        std::string squeezed;
        for (char ch : text)
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        lines.push_back(squeezed);
        // A length of 0 still moves on by one byte, so bytes that cannot be decoded do not hold
        // the loop for ever.
        at += static_cast<std::size_t>(std::max(length, 1));
    }
    return lines;
}

// The routines these expressions call, placed where the calls can be told
// apart, with the register pairs each writes ("a" for any).
struct PlacedRoutine {
    const char* name;
    // Written as the disassembler prints it, in hex without a prefix, because it is compared as
    // text with the operand of a call.
    const char* address;
    const char* writes;
};
constexpr PlacedRoutine kPlacedRoutines[] = {
    {"c_neg", "6000", "hl"},   {"c_com", "6010", "hl"},     {"c_not", "6020", "hl"},
    {"L_neg", "6030", "bc de"}, {"L_com", "6040", "bc de"}, {"L_not", "6050", "hl"},
    {"long_0", "6060", ""},    {"Hi_Bl", "6070", "a"},       {"L_add", "6080", "a"},
    {"G_mul", "6090", "a"},    {"L_sub", "60A0", "a"},       {"one", "5000", "a"},
};

// Whether an instruction may write one of the register pairs.
bool MayWrite(const std::string& line, const std::vector<std::string>& pairs) {
    if (line.rfind("call ", 0) == 0) {
        for (const PlacedRoutine& routine : kPlacedRoutines)
            if (line.substr(5) == routine.address) {
                const std::string writes = routine.writes;
                if (writes == "a") return true;
                for (const std::string& pair : pairs)
                    if (writes.find(pair) != std::string::npos) return true;
                return false;
            }
        // A call to an address outside the table is assumed to write everything, so an unexpected
        // routine makes the test fail rather than slip through.
        return true;
    }
    // These change registers that the text before the comma does not fully reveal: the exchange
    // alters both pairs, and "mul" has no operand to look at.
    if (line.rfind("ex de", 0) == 0 || line == "mul") return true;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string mnemonic = line.substr(0, space);
    // The operand of these is treated as read, not written. "or" with a comma, as in "or hl,de",
    // is the exception, because the pair named first receives the result.
    for (const char* reads : {"push", "cp", "and", "xor", "jp", "jr", "out", "or"})
        if (mnemonic == reads && !(mnemonic == "or" && line.find(',') != std::string::npos)) return false;
    // In "ld de,(8000)" this is "de", and without a comma it is the rest of the line, as in "inc
    // hl". A store such as "ld (hl),a" yields "(hl)", which matches no pair, rightly so since HL
    // is just read there.
    const std::string destination = line.substr(space + 1, line.find(',') - space - 1);
    // A pair counts as written when either half is: for "bc" the names "bc", "b" and "c" all
    // match.
    for (const std::string& pair : pairs)
        if (destination == pair || destination == pair.substr(0, 1) || destination == pair.substr(1)) return true;
    return false;
}

TEST(MixedWidths, AWaitingValueIsPushedBeforeTheOtherOperandsCodeWritesItsRegisters) {
    const WaitingCase cases[] = {
        {"(lv + 1L) * -iv", true},  {"(lv + 1L) + ~iv", true},     {"(lv + 1L) - !iv", true},
        {"(lv + 1L) + (iv ? a : b)", true}, {"(lv + 1L) + (iv && a)", true}, {"(lv + 1L) + (iz || a)", true},
        {"one() + (long)-iv", true}, {"one() + (long)~iv", true}, {"(lv + 1L) * (iv + 1)", true},
        {"(a + b) - !lv", false},   {"(a + b) + -lv", false},      {"(a + b) + ~lv", false},
        {"(a + b) + (iv ? lv : lz)", false}, {"(a + b) * (lv && iv)", false}, {"(a + b) + (lz || iz)", false},
        {"(a + b) + (1 && lv)", false},
    };
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        for (const WaitingCase& c : cases) {
            ExprRig r(cpu);
            r.Global("lv", kTypeLong, 0, 0x8000);
            r.Global("lz", kTypeLong, 0, 0x8004);
            r.Global("iv", kTypeInt, 0, 0x8008);
            r.Global("iz", kTypeInt, 0, 0x800A);
            r.Global("a", kTypeInt, 0, 0x800C);
            r.Global("b", kTypeInt, 0, 0x800E);
            // The routines are declared at fixed addresses, so each call appears in the listing
            // with an operand that the table can recognise.
            for (const PlacedRoutine& routine : kPlacedRoutines)
                r.Global(routine.name, kTypeLong, kLevelFunction,
                         static_cast<uint32_t>(std::stoul(routine.address, nullptr, 16)));
            r.Compile(c.text);
            const std::vector<std::string> lines = Disassembled(cpu, r.w.Code());
            std::string listing;
            for (const std::string& line : lines) listing += line + "; ";
            SCOPED_TRACE(std::string(cpu == kCpuTarvex ? "Tarvex: " : "Z180: ") + c.text + ": " + listing);
            EXPECT_TRUE(r.w.Messages().empty());
            EXPECT_EQ(r.w.state.RunningStackOffset, 0);
            // The left value is complete after L_add or one(), or for an
            // int after "add hl,de"; from there to its push nothing may
            // write its registers.
            std::size_t i = 0;
            auto leftDone = [&](const std::string& line) {
                return c.longWaits ? line == "call 6080" || line == "call 5000" : line == "add hl,de";
            };
            while (i < lines.size() && !leftDone(lines[i])) ++i;
            // If the end of the left value were not found, the check below would have nothing to
            // look at and pass silently.
            ASSERT_LT(i, lines.size());
            const std::string push = c.longWaits ? "push bc" : "push hl";
            const std::vector<std::string> held = c.longWaits ? std::vector<std::string>{"bc", "de"}
                                                              : std::vector<std::string>{"hl"};
            // The check starts after the instruction that completes the left value and ends at its
            // first push. "ld de,(8000)" may come before the push when an int waits in HL, but not
            // when a long waits in BC:DE.
            for (++i; i < lines.size() && lines[i] != push; ++i) EXPECT_FALSE(MayWrite(lines[i], held)) << lines[i];
            EXPECT_LT(i, lines.size()) << "never pushed";
        }
    }
}

}  // namespace
