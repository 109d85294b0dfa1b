// The code of a binary operator for the Z180 and the Tarvex, once the
// operator handler has decided that code is needed. The two operands are
// brought into registers or onto the stack in one of a few layouts, then
// either a short inline sequence or a run-time routine computes the result
// into the primary register. Comparisons also leave the truth value in the
// flags, and say in the left record how a following conditional jump can
// use the flags and take back the bytes that made the 0/1 value.
#pragma once
#include <cstdint>

#include "cc_exprhand.h"
#include "cc_loadst.h"
#include "cc_object.h"
#include "message_ids.h"

// Reports that the operator has no code for its operand type; the text is
// an argument of the message, never a format.
void ReportInvalidOperatorType(MessageReporter& reporter, const char* operatorText);

// The operators in the order of the handler's slots.
enum class BinaryOperator : uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    ShiftLeft,
    ShiftRight,
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    BitOr,
    BitXor,
    BitAnd,
    None,
};

// The operator an operator text names, read as the handler's dispatch reads
// it (only '<', '>', '=' and '!' look at the second character).
BinaryOperator OperatorOfText(const char* text);
// The canonical text of the operator ("+", "<=", ...).
const char* OperatorText(BinaryOperator op);

// Whether the value is 2 shifted left by 0 to 31 places.
bool IsPowerOfTwo(uint32_t value);

class TargetOperatorCode : public OperatorCodeEntry {
public:
    TargetOperatorCode(OperandMover& mover, OperandConverter& converter);

    void EmitOperatorCode(ExpressionHandling& handler, const char* operatorText) override;

    // Placement of one operand (how: 0 where it is, 1 primary register,
    // 2 DE, 3 pushed), converted to the type.
    void PlaceOperand(object& record, int how, int32_t type);
    // Both operands in the layout (left mode, right mode); `reverseAction`
    // says what happens when they end reversed: 0 nothing, 1 exchange them
    // back, 2 mark the handler reversed.
    void PrepareOperands(int leftMode, int rightMode, int reverseAction);
    void LoadLeftKeepingRight(object& left, object& right);
    void SaveLeftBesideRight(object& left, const object& right);
    void ExchangeOperands();
    void CallRoutine(const char* name) { mover_.CallRuntimeRoutine(name); }

    // Inline forms of + and - by a constant of -3..3; false when the general
    // form is needed.
    bool AddSmallConstant();
    bool SubtractSmallConstant();
    void IncrementPrimary(int count);

    // A 4-byte operator's layout and routine (defined with the table).
    struct RoutineCell;

private:
    void PlaceForSequence(int leftMode, int rightMode, int reverseAction);

    bool Tarvex() const { return links_.switches.TargetIsTarvex(); }
    object& Left() { return *handler_->left; }
    object& Right() { return *handler_->right; }
    int32_t ResultType() const { return handler_->resultType; }
    void Line(const char* text) { mover_.Writer().PutLine(text); }
    void Convert(object& record, int32_t type) { converter_.ConvertOperand(record, record, type, false, 3); }
    static void TakeTypeOfSameWidth(object& record, int32_t type);
    bool SmallConstant(int sign);
    void TakeCharConstantAsByte(object& record);

    void EmitSixteenBit(BinaryOperator op);
    void EmitFourByte(BinaryOperator op);
    void EmitRoutineCell(const RoutineCell& cell);
    void Invalid();

    void MakeCharResultExact();
    void Add16();
    void Subtract16();
    void Multiply16();
    bool MultiplyByConstant();
    void Divide16();
    bool TarvexDivideByPowerOfTwo();
    void Remainder16();
    void ShiftRight16();
    void Equality16(bool equal);
    void TarvexEquality(bool equal);
    void Relational16(BinaryOperator op);
    void Or16();
    void Xor16();
    void And16();
    // The 0/1 value from the carry and its take-back count.
    void RelationalTail(int carrySense);

    OperandMover& mover_;
    OperandConverter& converter_;
    const CodeGenLinks& links_;
    ExpressionHandling* handler_ = nullptr;
    BinaryOperator op_ = BinaryOperator::None;
};
