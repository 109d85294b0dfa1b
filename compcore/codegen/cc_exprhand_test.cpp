/*
 * Drives the binary operator handler with a code entry that records its calls instead of emitting
 * target code. A typical test builds two operand records, applies an operator text, and then
 * checks the recorded calls, the diagnostics, the lines of output and the left record, which by
 * then describes the result. Calls, messages and the stack count add up within one rig, so tests
 * that need exact counts for several cases clear them or build another rig. Two tests run the
 * commit by itself on a handler that has applied no operator.
 */
#include "cc_exprhand.h"

#include <gtest/gtest.h>

#include "cc_cgstate.h"
#include "operator_fixture.h"
#include "compcore/codegen/constant_operands.h"

namespace {

// The last flag is false when the outermost level is an array and true otherwise. The tests rely
// on the difference: a constant offset folds into an array's value, while a pointer variable plus
// an integer variable goes through code.
object Variable(int32_t type, uint32_t chain = 0) {
    return MakeObject::FromTypeAndLocation(type, chain, kLocStatic, OutermostLevel(chain) != kLevelArray);
}

object InPrimary(int32_t type, uint32_t chain = 0) {
    return MakeObject::FromTypeAndLocation(type, chain, kLocPrimary, false);
}

// Googletest builds a new fixture for each test, so the rig starts afresh there. Within one test
// the recorded calls and messages pile up over successive Apply calls, which is why some checks
// index the second or third call.
class OperatorTest : public ::testing::Test, protected OperatorRig {
protected:
    // Both records are passed by reference and may be rewritten. A test that compares with the
    // operand as it was must copy it first.
    void Apply(const char* text, object& left, object& right) {
        ApplyBinaryOperator(context, text, left, right);
    }
    // Lists the recorded texts in call order, including helper operations such as the scaling of
    // an index, so a comparison checks the sequence as well as the count.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const OperatorCall& call : entry.calls) texts.push_back(call.text);
        return texts;
    }
};

TEST_F(OperatorTest, ConstantOnTheLeftOfAPlusIsSwapped) {
    object three = ConstantOperand::Int(3);
    object x = Variable(kTypeInt);
    Apply("+", three, x);
    ASSERT_EQ(entry.calls.size(), 1u);
    // The recorded call holds the operands as they were when code was asked for: x is still static
    // here, although its record reads primary once the operator is committed.
    EXPECT_EQ(entry.calls[0].left.location, kLocStatic);  // x went to the left
    EXPECT_EQ(entry.calls[0].right.value, 3);
    EXPECT_EQ(three.location, kLocPrimary);
    EXPECT_EQ(three.type, kTypeInt);
    EXPECT_EQ(x.location, kLocPrimary);  // a copy of the result
    EXPECT_TRUE(Quiet());
}

// Adding 0 is an identity, so neither the scaling nor the addition may reach the code entry, and
// the pointer is not even loaded.
TEST_F(OperatorTest, PointerPlusZeroStaysThePointer) {
    object p = Variable(kTypeInt, kLevelPointer);
    const object before = p;
    object zero = ConstantOperand::Int(0);
    Apply("+", p, zero);
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_EQ(p.type, before.type);
    EXPECT_EQ(p.typeChain, before.typeChain);
    EXPECT_EQ(p.location, before.location);
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_TRUE(Quiet());
}

TEST_F(OperatorTest, ConstantOffsetsFoldIntoAnArrayAddress) {
    struct Case {
        const char* text;
        int32_t offset;
        int32_t value;
    };
    // The offset is scaled by the int size 2 before it folds: 0x100 + 2 * 2 = 0x104, and 0x100 - 1
    // * 2 = 0xFE.
    for (const Case& c : {Case{"+", 2, 0x104}, Case{"-", 1, 0xFE}}) {
        object arr = Variable(kTypeInt, kLevelArray);
        arr.value = 0x100;
        object offset = ConstantOperand::Int(c.offset);
        Apply(c.text, arr, offset);
        EXPECT_EQ(arr.value, c.value) << c.text;
        EXPECT_EQ(arr.typeChain, kLevelArray) << c.text;
        EXPECT_EQ(arr.location, kLocStatic) << c.text;
    }
    // With the integer on the left the pointer is still scaled.
    object arr = Variable(kTypeLong, kLevelArray);
    object two = ConstantOperand::Int(2);
    // The result lands in the record given as left, so two becomes the array address: 2 times the
    // long size 4 is 8.
    Apply("+", two, arr);
    EXPECT_EQ(two.value, 8);
    EXPECT_EQ(two.typeChain, kLevelArray);
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_TRUE(Quiet());
}

// The index must be multiplied by the element size before the addition, so one source operator
// asks for code twice, in that order.
TEST_F(OperatorTest, PointerPlusVariableScalesByCode) {
    object p = Variable(kTypeLong, kLevelPointer);
    object i = Variable(kTypeInt);
    Apply("+", p, i);
    ASSERT_EQ(Texts(), (std::vector<std::string>{"*", "+"}));
    EXPECT_EQ(entry.calls[0].right.value, 4);  // the element size
    // The addition of an address runs under kTypeVoid as its operation type; the pointer type of
    // the result is kept in the record's chain instead.
    EXPECT_EQ(entry.calls[1].resultType, kTypeVoid);
    EXPECT_EQ(p.location, kLocPrimary);
    EXPECT_EQ(p.typeChain, kLevelPointer);
}

// An element of size zero gives nothing to scale the offset by. The error stops the operator
// before any code, and v keeps its static location.
TEST_F(OperatorTest, SizeZeroPointerArithmetic) {
    object v = Variable(kTypeVoid, kLevelPointer);
    object one = ConstantOperand::Int(1);
    Apply("+", v, one);
    EXPECT_EQ(Count(kDiagnosticError, kMsgSizeZeroPointer), 1);
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_EQ(v.location, kLocStatic);

    // A function pointer has a size: a warning, but no 2024.
    OperatorRig other;
    // The chain holds the outermost level in its low bits and the next level four bits higher, so
    // this reads as pointer to function.
    object f = Variable(kTypeInt, kLevelPointer | (kLevelFunction << 4));
    object one2 = ConstantOperand::Int(1);
    ApplyBinaryOperator(other.context, "+", f, one2);
    EXPECT_EQ(other.Count(kDiagnosticSeriousWarning, kMsgFunctionPointerArithmetic), 1);
    EXPECT_EQ(other.Count(kDiagnosticError, kMsgSizeZeroPointer), 0);
}

// The difference comes in two steps: the addresses are subtracted, then the byte count is divided
// by the element size. Addresses 0x106 and 0x100 differ by 6 bytes, which makes 3 ints of size 2.
TEST_F(OperatorTest, PointerDifference) {
    object p = Variable(kTypeInt, kLevelPointer);
    object q = Variable(kTypeInt, kLevelPointer);
    Apply("-", p, q);
    ASSERT_EQ(Texts(), (std::vector<std::string>{"-", "/"}));
    EXPECT_EQ(entry.calls[0].resultType, kTypeVoid);
    EXPECT_EQ(entry.calls[1].resultType, kTypeInt);
    // The left record has to lose its pointer chain between the two calls, or the division would
    // be handed a pointer operand.
    EXPECT_EQ(entry.calls[1].left.typeChain, 0u);
    EXPECT_EQ(entry.calls[1].right.location, kLocConstant);
    EXPECT_EQ(entry.calls[1].right.value, 2);
    EXPECT_EQ(p.type, kTypeInt);
    EXPECT_EQ(p.typeChain, 0u);
    EXPECT_EQ(p.location, kLocPrimary);
    EXPECT_TRUE(Quiet());

    // Char pointers divide by 1: no code for the division.
    OperatorRig chars;
    object a = Variable(kTypeChar, kLevelPointer);
    object b = Variable(kTypeChar, kLevelPointer);
    ApplyBinaryOperator(chars.context, "-", a, b);
    ASSERT_EQ(chars.entry.calls.size(), 1u);
    EXPECT_EQ(chars.entry.calls[0].text, "-");
}

TEST_F(OperatorTest, InvalidOperandsReport401WithoutCode) {
    struct Case {
        const char* text;
        object left;
        object right;
    };
    // The refused pairs include pointers to different types, void pointers although their types
    // match, an integer minus a pointer, and a sum or product of two pointers. Remainder and
    // bitwise operators refuse float operands.
    const Case cases[] = {
        {"-", Variable(kTypeInt, kLevelPointer), Variable(kTypeChar, kLevelPointer)},
        {"-", Variable(kTypeVoid, kLevelPointer), Variable(kTypeVoid, kLevelPointer)},
        {"-", Variable(kTypeInt), Variable(kTypeInt, kLevelPointer)},
        {"+", Variable(kTypeInt, kLevelPointer), Variable(kTypeInt, kLevelPointer)},
        {"+", Variable(kTypeInt, kLevelPointer), Variable(kTypeFloat)},
        {"*", Variable(kTypeInt, kLevelPointer), Variable(kTypeInt, kLevelPointer)},
        {"%", Variable(kTypeFloat), Variable(kTypeFloat)},
        {"&", Variable(kTypeFloat), Variable(kTypeInt, kLevelPointer)},
    };
    for (const Case& c : cases) {
        // A new rig per row keeps the count of one error exact; the operands are copied because
        // the rows are const and the operator takes its records by mutable reference.
        OperatorRig fresh;
        object left = c.left;
        object right = c.right;
        ApplyBinaryOperator(fresh.context, c.text, left, right);
        EXPECT_EQ(fresh.Count(kDiagnosticError, kMsgIncompatibleOperands), 1) << c.text;
        EXPECT_TRUE(fresh.entry.calls.empty()) << c.text;
        EXPECT_EQ(left.location, c.left.location) << c.text;
        EXPECT_EQ(left.typeChain, c.left.typeChain) << c.text;
    }
}

// One pointer beside an integer is tolerated with a serious warning, while two pointers are
// refused as incompatible. The single recorded text also shows that the integer is not scaled
// here.
TEST_F(OperatorTest, PointerInAMultiplicationWarnsAndIsApplied) {
    object p = Variable(kTypeInt, kLevelPointer);
    object i = Variable(kTypeInt);
    Apply("*", p, i);
    EXPECT_EQ(Count(kDiagnosticSeriousWarning, kMsgPointerInArithmetic), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"*"});
}

TEST_F(OperatorTest, Identities) {
    object x = Variable(kTypeInt);
    object one = ConstantOperand::Int(1);
    Apply("%", x, one);
    EXPECT_EQ(x.location, kLocConstant);
    EXPECT_EQ(x.type, kTypeInt);
    EXPECT_EQ(x.value, 0);

    object y = Variable(kTypeLong);
    object zero = ConstantOperand::Int(0);
    Apply("*", zero, y);  // the constant is moved to the right first
    EXPECT_EQ(zero.location, kLocConstant);
    // The constant came in as an int, but the result takes the common type of both operands, so
    // the folded 0 is a long.
    EXPECT_EQ(zero.type, kTypeLong);
    EXPECT_EQ(zero.value, 0);

    object z = Variable(kTypeInt);
    object unit = ConstantOperand::Int(1);
    Apply("/", z, unit);
    EXPECT_EQ(z.location, kLocStatic);

    object nothing = ConstantOperand::Int(0);
    object w = Variable(kTypeInt);
    Apply("/", nothing, w);
    EXPECT_EQ(nothing.location, kLocConstant);
    EXPECT_EQ(nothing.value, 0);

    // These checks cover the four identities together, since nothing was cleared in between.
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_TRUE(Quiet());
}

// A divisor 0 in its type: also an unsigned constant folded to 0x10000.
TEST_F(OperatorTest, ConstantZeroDivisor) {
    // The 2-byte unsigned type keeps only the low 16 bits of 0x10000, which are 0. Comparing the
    // full stored value with 0 would miss this divisor.
    object wideZero = ConstantOperand::Int(0x10000);
    wideZero.type = kTypeUnsigned;
    for (const object& divisor : {ConstantOperand::Int(0), wideZero}) {
        for (const char* text : {"/", "%"}) {
            OperatorRig fresh;
            object x = Variable(kTypeInt);
            const object before = x;
            object zero = divisor;
            ApplyBinaryOperator(fresh.context, text, x, zero);
            EXPECT_EQ(fresh.Count(kDiagnosticError, kMsgDivisionByZero), 1) << text << " " << divisor.value;
            EXPECT_TRUE(fresh.entry.calls.empty());
            EXPECT_EQ(x.location, before.location);
            EXPECT_EQ(x.type, before.type);
        }
    }
}

TEST_F(OperatorTest, OperatorTexts) {
    object x = Variable(kTypeInt);
    object y = Variable(kTypeInt);
    // These two texts are accepted without code or message and leave x static, so the same records
    // can serve again for the unknown operator below.
    Apply("=", x, y);
    Apply("!", x, y);
    EXPECT_TRUE(Quiet());
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_EQ(x.location, kLocStatic);

    Apply("@", x, y);
    ASSERT_EQ(rig.Errors().size(), 1u);
    EXPECT_EQ(Count(kDiagnosticError, kMsgUnknownOperator), 1);
    EXPECT_NE(rig.Errors()[0].find("'@'"), std::string::npos);

    // Each slot passes its own text on.
    struct Case {
        const char* given;
        const char* seen;
    };
    // Texts that share a first character are listed together, so taking "<<" or "<=" for "<" would
    // show up. The doubled "&&" and "||" arrive at the code entry as "&" and "|".
    for (const Case& c : {Case{"<<", "<<"}, Case{"<=", "<="}, Case{"<", "<"}, Case{">>", ">>"}, Case{">=", ">="},
                          Case{">", ">"}, Case{"==", "=="}, Case{"!=", "!="}, Case{"&&", "&"}, Case{"||", "|"},
                          Case{"^", "^"}}) {
        entry.calls.clear();
        object a = Variable(kTypeInt);
        object b = Variable(kTypeInt);
        Apply(c.given, a, b);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.seen}) << c.given;
    }
}

TEST_F(OperatorTest, ResultTypes) {
    object i = Variable(kTypeInt);
    object l = Variable(kTypeLong);
    Apply("<<", i, l);
    ASSERT_EQ(entry.calls.size(), 1u);
    // The wider right operand decides: int shifted by long is done in long.
    EXPECT_EQ(entry.calls[0].resultType, kTypeLong);

    object p = Variable(kTypeLong, kLevelPointer);
    object q = Variable(kTypeLong, kLevelPointer);
    Apply("<", p, q);
    ASSERT_EQ(entry.calls.size(), 2u);
    // Pointers are compared as unsigned, but the record left behind is a plain int, so operation
    // type and result type differ.
    EXPECT_EQ(entry.calls[1].resultType, kTypeUnsigned);
    EXPECT_EQ(p.type, kTypeInt);
    EXPECT_EQ(p.typeChain, 0u);
    EXPECT_EQ(p.location, kLocPrimary);

    object c = Variable(kTypeChar);
    object d = Variable(kTypeChar);
    Apply("+", c, d);
    // Two chars are added as char, without widening to int.
    EXPECT_EQ(entry.calls[2].resultType, kTypeChar);
}

TEST_F(OperatorTest, VoidOperandIsReportedAndStillApplied) {
    object v = InPrimary(kTypeVoid);
    object x = Variable(kTypeInt);
    Apply("|", x, v);
    EXPECT_EQ(Count(kDiagnosticError, kMsgVoidOperand), 1);
}

TEST_F(OperatorTest, PushedOperandsLeaveTheStack) {
    // The offset goes down as values are pushed: 4 bytes for the long and 2 for the int give -6,
    // and the commit must add back both.
    rig.state.RunningStackOffset = -6;
    object a = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocStack, false);
    object b = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, false);
    IMDExpressionHandling handler(context, a, b);
    handler.Commit();
    EXPECT_EQ(rig.state.RunningStackOffset, 0);
}

TEST_F(OperatorTest, ResultInRightRecordMovesToTheLeft) {
    object x = Variable(kTypeInt);
    object r = InPrimary(kTypeInt);
    // The flag is set to show that the commit carries over more of the right record than its
    // location.
    r.noLoad = true;
    IMDExpressionHandling handler(context, x, r);
    handler.Commit();
    EXPECT_EQ(x.location, kLocPrimary);
    EXPECT_TRUE(x.noLoad);
}

// An identity emits no code of its own. A pushed operand it keeps as the
// result is popped into the primary register; one it drops (x * 0, x % 1,
// 0 / x) is taken off the stack. Either way the stack count ends where it was
// before the push.
TEST_F(OperatorTest, AnIdentityTakesAPushedOperandOffTheStackOnce) {
    struct Case {
        const char* text;
        int32_t pushedType;
        bool pushedOnTheLeft;
        object constant;
        std::vector<std::string> lines;
        uint8_t resultLocation;
    };
    const object longZero = MakeObject::FromLong(0);
    // A kept value is popped, a long through two register pairs and an int through one; a dropped
    // value is skipped by raising the stack pointer by its size. In the last row the pushed
    // operand is on the right, the dropped divisor of 0 / x.
    const Case cases[] = {
        {"+", kTypeInt, true, ConstantOperand::Int(0), {"pop hl"}, kLocPrimary},
        {"-", kTypeLong, true, longZero, {"pop de", "pop bc"}, kLocPrimary},
        {"*", kTypeInt, true, ConstantOperand::Int(1), {"pop hl"}, kLocPrimary},
        {"*", kTypeLong, true, ConstantOperand::Int(0), {"add sp, 4"}, kLocConstant},
        {"%", kTypeInt, true, ConstantOperand::Int(1), {"add sp, 2"}, kLocConstant},
        {"/", kTypeInt, false, ConstantOperand::Int(0), {"add sp, 2"}, kLocConstant},
    };
    for (const Case& c : cases) {
        // The rows share one rig, so the log is emptied and the stack count set to match this
        // row's push, -4 for a long and -2 for an int.
        rig.output.log.clear();
        const int pushedBytes = c.pushedType == kTypeLong ? 4 : 2;
        rig.state.RunningStackOffset = static_cast<int16_t>(-pushedBytes);
        object pushed = MakeObject::FromTypeAndLocation(c.pushedType, 0, kLocStack, false);
        object constant = c.constant;
        // Binding by reference lets the checks read the result through left, whichever of the two
        // objects was pushed.
        object& left = c.pushedOnTheLeft ? pushed : constant;
        object& right = c.pushedOnTheLeft ? constant : pushed;
        Apply(c.text, left, right);
        EXPECT_TRUE(entry.calls.empty()) << c.text;
        EXPECT_EQ(rig.output.log, c.lines) << c.text;
        EXPECT_EQ(rig.state.RunningStackOffset, 0) << c.text;
        EXPECT_EQ(left.location, c.resultLocation) << c.text;
    }
    EXPECT_TRUE(Quiet());
}

// While another value holds the primary register, a pushed left operand
// that an identity keeps stays pushed: the enclosing operator pops it.
TEST_F(OperatorTest, AnIdentityLeavesAPushedOperandBesideAPendingValue) {
    rig.state.RunningStackOffset = -2;
    object pending = InPrimary(kTypeInt, kLevelPointer);
    // Registers the int pointer as the value held in the primary register; a pop of the operand
    // into that register would overwrite it. The call at the end of the test takes it back.
    mover.SetPendingPrimary(pending, false);
    object pushed = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, false);
    object one = ConstantOperand::Int(1);
    Apply("*", pushed, one);
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_EQ(pushed.location, kLocStack);
    // The two pushed bytes are still on the stack, so the count must not move yet.
    EXPECT_EQ(rig.state.RunningStackOffset, -2);
    mover.TakePendingPrimary(pending);
}

// 0 / x is the constant 0, though x is in the primary register.
TEST_F(OperatorTest, AnIdentityResultIsNotTheRightOperandInTheRegister) {
    // The commit moves a right record in the primary register to the left when it is the result.
    // Here the left constant is the result and must survive that step.
    object zero = ConstantOperand::Int(0);
    object x = InPrimary(kTypeInt);
    Apply("/", zero, x);
    EXPECT_EQ(zero.location, kLocConstant);
    EXPECT_EQ(zero.value, 0);
    EXPECT_TRUE(entry.calls.empty());
}

// A false return means the operator is still to be applied by the ordinary path.
TEST(InterceptTest, NeverTakesAnOperatorOver) {
    object a = ConstantOperand::Int(1);
    object b = ConstantOperand::Int(2);
    EXPECT_FALSE(InterceptBinaryOperator("+", a, b));
}

}  // namespace
