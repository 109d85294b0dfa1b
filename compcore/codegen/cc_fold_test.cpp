/*
 * Checks constant folding from two sides: through ApplyBinaryOperator, which brings in the choice
 * of result type, and by direct calls of FoldConstants, FoldSigned and FoldUnsigned. Each test
 * builds an OperatorRig, applies operators to operand records and then reads the left record,
 * where the result arrives. The rig's recorded messages, calls and output show whether anything
 * was reported or emitted besides. Error cases also check that the left value survives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cc_exprhand.h"
#include "operator_fixture.h"
#include "compcore/codegen/constant_operands.h"

namespace {

// Reads the value field as float bits; comparing the field itself would compare bit patterns.
float FloatValue(const object& record) {
    float value;
    std::memcpy(&value, &record.value, sizeof value);
    return value;
}

// The type and value are those expected in the left record afterwards. The value is unsigned so
// that one column serves signed and unsigned results: -3 is written as its 32-bit pattern.
struct FoldCase {
    object left;
    const char* text;
    object right;
    int32_t type;
    uint32_t value;
};

TEST(FoldTest, ConstantOperandsFoldIn32Bits) {
    // The rows cover the points where folding could go wrong: char results wider than 8 bits,
    // truncation toward zero, shift counts beyond 31, wrapping long arithmetic and division by -1.
    // The pair -8 >> 1 and 65528 >> 1 separates the arithmetic shift from the logical one, giving
    // -4 and 32764.
    const FoldCase cases[] = {
        {ConstantOperand::Int(300), "*", ConstantOperand::Int(300), kTypeInt, 90000},
        {MakeObject::FromChar(200), "+", MakeObject::FromChar(100), kTypeChar, 300},
        {MakeObject::FromChar(200), "*", MakeObject::FromChar(100), kTypeInt, 20000},
        {ConstantOperand::Int(-7), "/", ConstantOperand::Int(2), kTypeInt, static_cast<uint32_t>(-3)},
        {ConstantOperand::Int(-7), "%", ConstantOperand::Int(2), kTypeInt, static_cast<uint32_t>(-1)},
        {MakeObject::FromUnsigned(65529), "/", ConstantOperand::Int(2), kTypeUnsigned, 32764},
        {ConstantOperand::Int(-8), ">>", ConstantOperand::Int(1), kTypeInt, static_cast<uint32_t>(-4)},
        {MakeObject::FromUnsigned(65528), ">>", ConstantOperand::Int(1), kTypeUnsigned, 32764},
        {ConstantOperand::Int(1), "<<", ConstantOperand::Int(33), kTypeInt, 2},
        {ConstantOperand::Int(1), "<<", ConstantOperand::Int(-1), kTypeInt, 0x80000000u},
        {ConstantOperand::Int(5), "<", MakeObject::FromLong(7), kTypeInt, 1},
        {MakeObject::FromLong(0x7FFFFFFF), "+", MakeObject::FromLong(1), kTypeLong, 0x80000000u},
        {MakeObject::FromLong(65536), "*", MakeObject::FromLong(65536), kTypeLong, 0},
        {MakeObject::FromLong(INT32_MIN), "/", MakeObject::FromLong(-1), kTypeLong, 0x80000000u},
        {MakeObject::FromLong(INT32_MIN), "%", MakeObject::FromLong(-1), kTypeLong, 0},
        {MakeObject::FromLong(-9), "/", MakeObject::FromLong(-1), kTypeLong, 9},
        {ConstantOperand::Int(-1), "<", ConstantOperand::Int(1), kTypeInt, 1},
        {MakeObject::FromUnsigned(0xFFFF), ">", MakeObject::FromUnsigned(1), kTypeInt, 1},
        {ConstantOperand::UnsignedLong(0x80000000u), ">>", ConstantOperand::Int(31), kTypeUnsignedLong, 1},
        {ConstantOperand::Int(12), "&", ConstantOperand::Int(10), kTypeInt, 8},
        {ConstantOperand::Int(12), "|", ConstantOperand::Int(10), kTypeInt, 14},
        {ConstantOperand::Int(12), "^", ConstantOperand::Int(10), kTypeInt, 6},
        {ConstantOperand::Int(3), "!=", ConstantOperand::Int(3), kTypeInt, 0},
        {ConstantOperand::Float(1.5f), "==", ConstantOperand::Float(1.5f), kTypeInt, 1},
        {ConstantOperand::Float(1.5f), "<", ConstantOperand::Float(1.5f), kTypeInt, 0},
        {ConstantOperand::Float(2.0f), ">=", ConstantOperand::Int(2), kTypeInt, 1},
    };
    for (const FoldCase& c : cases) {
        OperatorRig rig;
        // The operator overwrites its operands, so each row is copied and the table stays usable
        // for the failure text.
        object left = c.left;
        object right = c.right;
        ApplyBinaryOperator(rig.context, c.text, left, right);
        // Built from the row and not from left, which holds the result by now.
        const std::string what = std::to_string(c.left.value) + " " + c.text + " " + std::to_string(c.right.value);
        EXPECT_EQ(left.location, kLocConstant) << what;
        EXPECT_EQ(left.type, c.type) << what;
        EXPECT_EQ(static_cast<uint32_t>(left.value), c.value) << what;
        EXPECT_TRUE(rig.entry.calls.empty()) << what;
        EXPECT_TRUE(rig.Quiet()) << what;
    }
}

// Calls FoldConstants directly with resultType set by hand, so that %, << and & reach the float
// folder with two float operands. They must still return true and keep the left value.
TEST(FoldTest, FloatArithmeticInSinglePrecision) {
    struct Case {
        const char* text;
        float left;
        float right;
        float result;
    };
    const Case cases[] = {
        {"+", 1.5f, 2.25f, 3.75f}, {"-", 1.0f, 0.1f, 1.0f - 0.1f}, {"*", 1.5f, -2.0f, -3.0f},
        {"/", 1.0f, 3.0f, 1.0f / 3.0f}, {"<<", 1.5f, 2.0f, 1.5f}, {"%", 7.5f, 2.0f, 7.5f},
        {"&", 1.5f, 2.0f, 1.5f},
    };
    for (const Case& c : cases) {
        OperatorRig rig;
        object left = ConstantOperand::Float(c.left);
        object right = ConstantOperand::Float(c.right);
        IMDExpressionHandling handler(rig.context, left, right);
        handler.resultType = kTypeFloat;
        EXPECT_TRUE(handler.FoldConstants(left, right, c.text)) << c.text;
        EXPECT_EQ(left.type, kTypeFloat) << c.text;
        // Exact equality is right here, because the expected values come from the same single
        // precision operations, such as 1.0f / 3.0f.
        EXPECT_EQ(FloatValue(left), c.result) << c.text;
        EXPECT_TRUE(rig.Quiet()) << c.text;
    }
}

// The same rule through the full operator path, with an int on the right: 1.5f << 2 stays the
// float 1.5f, without a message.
TEST(FoldTest, FloatShiftedByAnIntIsLeftAlone) {
    OperatorRig rig;
    object left = ConstantOperand::Float(1.5f);
    object two = ConstantOperand::Int(2);
    ApplyBinaryOperator(rig.context, "<<", left, two);
    EXPECT_EQ(left.type, kTypeFloat);
    EXPECT_EQ(FloatValue(left), 1.5f);
    EXPECT_TRUE(rig.Quiet());
}

TEST(FoldTest, ZeroDivisorsReport400AndKeepTheLeftValue) {
    struct Case {
        object left;
        const char* text;
        object right;
    };
    // Covers the float, signed and unsigned folders; the -0.0f row shows that the sign of a zero
    // divisor does not matter.
    const Case cases[] = {
        {ConstantOperand::Float(1.0f), "/", ConstantOperand::Float(0.0f)},
        {ConstantOperand::Float(1.0f), "/", ConstantOperand::Float(-0.0f)},
        {ConstantOperand::Int(5), "%", ConstantOperand::Int(0)},
        {MakeObject::FromUnsigned(5), "/", MakeObject::FromUnsigned(0)},
    };
    for (const Case& c : cases) {
        OperatorRig rig;
        object left = c.left;
        object right = c.right;
        ApplyBinaryOperator(rig.context, c.text, left, right);
        // Exactly one report: a second one would mean that the zero divisor is tested twice along
        // the path.
        EXPECT_EQ(rig.Count(kDiagnosticError, kMsgDivisionByZero), 1);
        EXPECT_EQ(left.value, c.left.value);
        EXPECT_TRUE(rig.entry.calls.empty());
        EXPECT_TRUE(rig.rig.output.log.empty());
    }
    // The fold tables guard on their own too.
    OperatorRig rig;
    object left = ConstantOperand::Int(9);
    // Both calls share one left record. The first must leave 9 in place, and the count of 2 below
    // shows that each call reported for itself.
    FoldSigned("/", left, ConstantOperand::Int(0), rig.rig.reporter);
    FoldUnsigned("%", left, ConstantOperand::Int(0), rig.rig.reporter);
    EXPECT_EQ(left.value, 9);
    EXPECT_EQ(rig.Count(kDiagnosticError, kMsgDivisionByZero), 2);
}

// Folding 0x4000 & 3 would give 0, so the unchanged 0x4000 proves that the address was not folded.
// The operator gives a warning about the pointer and then the error from the type switch in
// FoldConstants.
TEST(FoldTest, AddressConstantInABitwiseOperator) {
    OperatorRig rig;
    object address = ConstantOperand::Address(0x4000);
    object three = ConstantOperand::Int(3);
    ApplyBinaryOperator(rig.context, "&", address, three);
    EXPECT_EQ(rig.Count(kDiagnosticSeriousWarning, kMsgPointerInArithmetic), 1);
    EXPECT_EQ(rig.Count(kDiagnosticError, kMsgFoldInvalidType), 1);
    EXPECT_EQ(address.value, 0x4000);
    EXPECT_TRUE(rig.entry.calls.empty());
    EXPECT_TRUE(rig.rig.output.log.empty());
}

// One operand is a static variable, so FoldConstants alone would decline both products. Times 0
// still becomes the constant 0, and times 1 leaves the variable itself, still an lvalue.
TEST(FoldTest, MultiplicationIdentities) {
    OperatorRig rig;
    object x = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStatic, true);
    object zero = ConstantOperand::Int(0);
    ApplyBinaryOperator(rig.context, "*", x, zero);
    EXPECT_EQ(x.location, kLocConstant);
    EXPECT_EQ(x.value, 0);

    object y = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStatic, true);
    object one = ConstantOperand::Int(1);
    ApplyBinaryOperator(rig.context, "*", y, one);
    EXPECT_EQ(y.location, kLocStatic);
    EXPECT_TRUE(y.lvalue);

    // Both products used the same rig, so these two checks cover them together.
    EXPECT_TRUE(rig.entry.calls.empty());
    EXPECT_TRUE(rig.rig.output.log.empty());
}

}  // namespace
