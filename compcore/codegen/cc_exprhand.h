// The state of one binary operator being applied to two operand records, and
// the seam through which the target layer emits its code. The operator
// handler (checks, ordering, folding, commit) builds on ExpressionHandling;
// the code of each operator for the Z180 and the Tarvex comes through
// OperatorCodeEntry, so that the two halves can be built and tested apart.
#pragma once
#include <cstdint>

#include "cc_convert.h"
#include "cc_object.h"
#include "message_ids.h"

// Progress of an operator (ExpressionHandling::state).
enum : int32_t {
    kStateInvalidOperands = 0,
    kStateDivisionByZero = 1,
    kStateDone = 2,
    kStateCodeNeeded = 3,
    kStateConvertResult = 4,
    kStateAddressFolded = 5,
    kStateSizeZero = 6,
};

class AbstractOps {};

class ExpressionHandling : public AbstractOps {
public:
    ExpressionHandling() = default;
    ExpressionHandling(object& leftRecord, object& rightRecord) : left(&leftRecord), right(&rightRecord) {}

    object* left = nullptr;   // receives the result; not owned
    object* right = nullptr;  // not owned
    int32_t resultType = 0;
    int32_t state = kStateDone;
    bool swapped = false;
    bool reversed = false;
    bool pointerDifference = false;
    bool truthValue = false;
};

// Emits the code of an operator in state CodeNeeded: the operands are
// handler.left and handler.right, the operation is done in
// handler.resultType, and the result ends in the primary register.
class OperatorCodeEntry {
public:
    virtual ~OperatorCodeEntry() = default;
    virtual void EmitOperatorCode(ExpressionHandling& handler, const char* operatorText) = 0;
};

// ---- the operator handler ------------------------------------------------
// Built on ExpressionHandling: the target-independent layer checks the
// operand types, orders the operands, folds constants and applies the
// algebraic identities; the target layer adds the code of each operator
// through the code entry. A handler lives for one operator; its commit, which
// rewrites the left record to describe the result, is an explicit step run by
// whoever applied the operator, and is skipped when an exception leaves.

// Operand classes of IsOperandClass.
enum : int {
    kClassMaskInteger = 1,
    kClassMaskFloat = 2,
    kClassMaskPointer = 4,
    kClassMaskFunctionPointer = 8,
};

// What a handler works with.
struct OperatorContext {
    OperandMover& mover;
    TypeConverter& converter;
    OperatorCodeEntry& code;
};

class IMDExpressionHandling : public ExpressionHandling {
public:
    IMDExpressionHandling(OperatorContext& context, object& leftRecord, object& rightRecord);
    virtual ~IMDExpressionHandling() = default;

    // Dispatches on the operator text.
    void Apply(const char* operatorText);

    virtual void Add();
    virtual void Subtract();
    virtual void Multiply();
    virtual void Divide();
    virtual void Remainder();
    virtual void ShiftLeft();
    virtual void ShiftRight();
    virtual void Equal();
    virtual void NotEqual();
    virtual void Less();
    virtual void LessOrEqual();
    virtual void Greater();
    virtual void GreaterOrEqual();
    virtual void BitOr();
    virtual void BitXor();
    virtual void BitAnd();

    // Rewrites the left record to describe the result, and reports.
    void Commit();

    bool IsOperandClass(int mask, const object& record) const;
    bool BothOperandsOfClass(int leftMask, int rightMask) const;
    bool SetResultType();
    bool FoldConstants(object& leftRecord, object& rightRecord, const char* operatorText);
    bool CheckZeroDivisor(const object& record);

    bool CheckAddOperands();
    bool CheckSubtractOperands();
    bool CheckMultiplicativeOperands();
    bool CheckBitwiseOperands();
    bool CheckComparisonOperands();

    void ScalePointerOperand(char operatorCharacter);
    void ScalePointerDifference();

    object savedLeft{};

protected:
    void Swap();
    // Checks, then folds; state CodeNeeded when nothing folded.
    void FoldOrCode(bool (IMDExpressionHandling::*check)(), const char* operatorText);
    void WarnFunctionPointer();
    void WarnPointer();
    MessageReporter& Reporter() const;
    // An identity replaces the left operand by a constant: a pushed left
    // value is then dropped from the stack at the commit.
    void DropLeftOperand();
    static void TakeZeroAsItsType(object& record);
    void DropIfPushed(const object& record);
    // "*", "/" or "%" with a constant operand that leaves no code to run.
    void TakeMultiplicativeIdentity();
    void CountOperandsTakenOff();
    void MoveResultToLeft();

    OperatorContext& context_;
    // Bytes of pushed operands that an identity dropped.
    int droppedStackBytes_ = 0;
};

class TargetExpressionHandling : public IMDExpressionHandling {
public:
    using IMDExpressionHandling::IMDExpressionHandling;

    void Add() override;
    void Subtract() override;
    void Multiply() override;
    void Divide() override;
    void Remainder() override;
    void ShiftLeft() override;
    void ShiftRight() override;
    void Equal() override;
    void NotEqual() override;
    void Less() override;
    void LessOrEqual() override;
    void Greater() override;
    void GreaterOrEqual() override;
    void BitOr() override;
    void BitXor() override;
    void BitAnd() override;

private:
    // After the target-independent slot: the code, when it is needed.
    void EmitWhenNeeded(const char* operatorText);
};

// Applies a binary operator to the two records, commits, and leaves the
// result in the left record.
void ApplyBinaryOperator(OperatorContext& context, const char* operatorText, object& left, object& right);
// The hook asked before an operator is applied; it never takes one over.
bool InterceptBinaryOperator(const char* operatorText, object& left, object& right);
void ReportIncompatibleOperands(MessageReporter& reporter);

// The fold tables: the result replaces the left value.
void FoldSigned(const char* operatorText, object& left, const object& right, MessageReporter& reporter);
void FoldUnsigned(const char* operatorText, object& left, const object& right, MessageReporter& reporter);
void FoldFloat(const char* operatorText, object& left, const object& right, MessageReporter& reporter);
