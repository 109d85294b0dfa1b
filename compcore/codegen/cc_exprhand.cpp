/*
 * Applies a binary operator to two operand records and leaves the result in the caller's left one.
 * The operator text selects a method; the target layer's method runs the target-independent one of
 * the same name, which checks operand classes, folds constants or takes an identity and records
 * the outcome in the state, and then emits code only for kStateCodeNeeded. Commit has to follow:
 * it reports an error or brings the records, the stack offset and the result type in line with
 * what was done. Pointer arithmetic starts nested handlers to multiply or divide by the element
 * size.
 */
#include "cc_exprhand.h"

#include "cc_cgstate.h"
#include "cc_move.h"
#include "cc_report.h"

// Void is an error only without declarator levels; a pointer to void has a non-zero chain and
// passes.
void ParsingServices::CheckNotVoid(const object& operand, MessageReporter& reporter) {
    if (operand.type == kTypeVoid && operand.typeChain == 0) ReportCodeError(reporter, kMsgVoidOperand);
}

void ApplyBinaryOperator(OperatorContext& context, const char* operatorText, object& left, object& right) {
    TargetExpressionHandling handler(context, left, right);
    handler.Apply(operatorText);
    handler.Commit();
}

bool InterceptBinaryOperator(const char*, object&, object&) { return false; }

void ReportIncompatibleOperands(MessageReporter& reporter) { ReportCodeError(reporter, kMsgIncompatibleOperands); }

// ---- target-independent layer --------------------------------------------

IMDExpressionHandling::IMDExpressionHandling(OperatorContext& context, object& leftRecord, object& rightRecord)
    : ExpressionHandling(leftRecord, rightRecord), context_(context) {}

MessageReporter& IMDExpressionHandling::Reporter() const { return context_.mover.Links().reporter; }

// Dispatches on the first character, and on the second only for <, >, = and !. The second is read
// only when a first exists; an empty text reaches the default case and is reported as an unknown
// operator.
void IMDExpressionHandling::Apply(const char* operatorText) {
    ParsingServices& parsing = context_.mover.Links().parsing;
    parsing.CheckNotVoid(*right, Reporter());
    parsing.CheckNotVoid(*left, Reporter());
    const char first = operatorText[0];
    const char second = first ? operatorText[1] : '\0';
    switch (first) {
        case '+': Add(); break;
        case '-':
            Subtract();
            if (pointerDifference) ScalePointerDifference();
            break;
        case '*': Multiply(); break;
        case '/': Divide(); break;
        case '%': Remainder(); break;
        case '<':
            if (second == '<') ShiftLeft();
            else if (second == '=') LessOrEqual();
            else Less();
            break;
        case '>':
            if (second == '>') ShiftRight();
            else if (second == '=') GreaterOrEqual();
            else Greater();
            break;
        // "=" or "!" alone names no operator here and is quietly left alone.
        case '=':
            if (second == '=') Equal();
            break;
        case '!':
            if (second == '=') NotEqual();
            break;
        case '|': BitOr(); break;
        case '^': BitXor(); break;
        case '&': BitAnd(); break;
        default: ReportCodeError(Reporter(), kMsgUnknownOperator, operatorText); break;
    }
}

// True when the record fits any class in the mask. The integer and float tests look at the base
// type alone, so a pointer to int counts as an integer as well as a pointer; callers that must
// tell them apart test for the pointer.
bool IMDExpressionHandling::IsOperandClass(int mask, const object& record) const {
    if ((mask & kClassMaskFunctionPointer) && OperandQueries::IsFunctionPointer(record)) return true;
    if ((mask & kClassMaskInteger) && record.type <= kTypeUnsignedLong) return true;
    if ((mask & kClassMaskFloat) && record.type == kTypeFloat) return true;
    if ((mask & kClassMaskPointer) && IsPointerLike(record)) return true;
    return false;
}

bool IMDExpressionHandling::BothOperandsOfClass(int leftMask, int rightMask) const {
    return IsOperandClass(leftMask, *left) && IsOperandClass(rightMask, *right);
}

// The higher type code wins, so the order of the codes serves as the order of promotion. The
// result is false once another state has been set.
bool IMDExpressionHandling::SetResultType() {
    resultType = left->type > right->type ? left->type : right->type;
    return state == kStateDone;
}

// Has to run before folding and before the identity tests, so that 0 / 0 is an error and does not
// pass as 0 / x. Commit reports it.
bool IMDExpressionHandling::CheckZeroDivisor(const object& record) {
    if (!OperandQueries::ConstantEquals(record, 0)) return false;
    state = kStateDivisionByZero;
    return true;
}

// Exchanges the pointers, not the records. The flag is set and not toggled, so an operator may
// swap only once.
void IMDExpressionHandling::Swap() {
    object* first = left;
    left = right;
    right = first;
    swapped = true;
}

void IMDExpressionHandling::WarnFunctionPointer() {
    if (IsOperandClass(kClassMaskFunctionPointer, *left) || IsOperandClass(kClassMaskFunctionPointer, *right))
        ReportCodeSeriousWarning(Reporter(), kMsgFunctionPointerArithmetic);
}

void IMDExpressionHandling::WarnPointer() {
    if (IsOperandClass(kClassMaskPointer, *left) || IsOperandClass(kClassMaskPointer, *right))
        ReportCodeSeriousWarning(Reporter(), kMsgPointerInArithmetic);
}

// Refuses two pointers, and a pointer with a float on either side. A pointer with an integer
// passes in either order, since Add brings the pointer to the left.
bool IMDExpressionHandling::CheckAddOperands() {
    SetResultType();
    WarnFunctionPointer();
    if (BothOperandsOfClass(kClassMaskPointer, kClassMaskPointer) ||
        BothOperandsOfClass(kClassMaskPointer, kClassMaskFloat) ||
        BothOperandsOfClass(kClassMaskFloat, kClassMaskPointer))
        state = kStateInvalidOperands;
    return state == kStateDone;
}

// The order counts: p - 1 passes, 1 - p is refused, and p - q is examined further by Subtract.
bool IMDExpressionHandling::CheckSubtractOperands() {
    SetResultType();
    WarnFunctionPointer();
    if (!IsOperandClass(kClassMaskPointer, *left) && IsOperandClass(kClassMaskPointer, *right))
        state = kStateInvalidOperands;
    return state == kStateDone;
}

bool IMDExpressionHandling::CheckMultiplicativeOperands() {
    SetResultType();
    WarnFunctionPointer();
    WarnPointer();
    if (BothOperandsOfClass(kClassMaskPointer, kClassMaskPointer)) state = kStateInvalidOperands;
    return state == kStateDone;
}

bool IMDExpressionHandling::CheckBitwiseOperands() {
    SetResultType();
    const int floatOrPointer = kClassMaskFloat | kClassMaskPointer;
    if (BothOperandsOfClass(floatOrPointer, floatOrPointer)) state = kStateInvalidOperands;
    WarnFunctionPointer();
    WarnPointer();
    return state == kStateDone;
}

// Refuses no pair. Here resultType is the type to compare in; truthValue makes Commit turn the
// result itself into an int.
bool IMDExpressionHandling::CheckComparisonOperands() {
    SetResultType();
    truthValue = true;
    // Pointers compare unsigned.
    if (IsOperandClass(kClassMaskPointer, *left) || IsOperandClass(kClassMaskPointer, *right))
        resultType = kTypeUnsigned;
    return state == kStateDone;
}

// A pointer is brought to the left and a lone constant to the right: 1 + p becomes p + 1, and 0 +
// x becomes x + 0, which the last line recognises as an identity that needs no code.
void IMDExpressionHandling::Add() {
    if (!CheckAddOperands()) return;
    if (IsOperandClass(kClassMaskPointer, *right)) Swap();
    if (IsOperandClass(kClassMaskPointer, *left)) {
        ScalePointerOperand('+');
    } else {
        if (FoldConstants(*left, *right, "+")) return;
        if (left->location == kLocConstant) Swap();
    }
    // Scaling may have found a zero size or folded the offset into the address; going on would
    // overwrite that state and ask for code.
    if (state != kStateDone) return;
    state = OperandQueries::ConstantEquals(*right, 0) ? kStateConvertResult : kStateCodeNeeded;
}

// Does not swap, as the order counts. Two pointers must have the same base type, and neither may
// be a function or have base type void.
void IMDExpressionHandling::Subtract() {
    if (!CheckSubtractOperands()) return;
    const bool leftPointer = IsOperandClass(kClassMaskPointer, *left);
    const bool rightPointer = IsOperandClass(kClassMaskPointer, *right);
    if (leftPointer && rightPointer) {
        const OperandQueries& queries = context_.mover.Queries();
        if (queries.IsFunctionOperand(*left) || queries.IsFunctionOperand(*right) || left->type == kTypeVoid ||
            right->type == kTypeVoid || left->type != right->type) {
            state = kStateInvalidOperands;
            return;
        }
        if (!pointerDifference) {
            pointerDifference = true;
            resultType = kTypeVoid;
            // The element size is needed after the difference has replaced the left record, so the
            // pointer is kept as it was.
            savedLeft = *left;
        }
    } else if (leftPointer && right->type <= kTypeUnsignedLong) {
        ScalePointerOperand('-');
    } else if (!leftPointer) {
        if (FoldConstants(*left, *right, "-")) return;
    }
    if (state != kStateDone) return;
    state = OperandQueries::ConstantEquals(*right, 0) ? kStateConvertResult : kStateCodeNeeded;
}

// x * 0 becomes the constant 0 and x * 1 becomes x, both without multiplication code. Moving a
// lone constant to the right first lets the same tests serve 0 * x and 1 * x.
void IMDExpressionHandling::Multiply() {
    if (!CheckMultiplicativeOperands()) return;
    if (FoldConstants(*left, *right, "*")) return;
    if (left->location == kLocConstant) Swap();
    if (OperandQueries::ConstantEquals(*right, 0)) {
        // The pushed bytes are counted before the record is overwritten, since the constant copied
        // in no longer shows that a value lies on the stack.
        DropLeftOperand();
        *left = *right;
        TakeZeroAsItsType(*left);
        TakeMultiplicativeIdentity();
    } else if (OperandQueries::ConstantEquals(*right, 1)) {
        TakeMultiplicativeIdentity();
    } else {
        state = kStateCodeNeeded;
    }
}

void IMDExpressionHandling::Divide() {
    if (!CheckMultiplicativeOperands()) return;
    if (CheckZeroDivisor(*right)) return;
    if (FoldConstants(*left, *right, "/")) return;
    // Both identities leave the left operand as the result; TakeZeroAsItsType changes it only when
    // it is a constant 0.
    if (OperandQueries::ConstantEquals(*left, 0) || OperandQueries::ConstantEquals(*right, 1)) {
        TakeZeroAsItsType(*left);
        TakeMultiplicativeIdentity();
    } else {
        state = kStateCodeNeeded;
    }
}

void IMDExpressionHandling::Remainder() {
    if (!CheckMultiplicativeOperands()) return;
    if (BothOperandsOfClass(kClassMaskFloat, kClassMaskFloat)) {
        state = kStateInvalidOperands;
        return;
    }
    if (CheckZeroDivisor(*right)) return;
    if (FoldConstants(*left, *right, "%")) return;
    if (OperandQueries::ConstantEquals(*left, 0)) {
        TakeZeroAsItsType(*left);
        TakeMultiplicativeIdentity();
    } else if (OperandQueries::ConstantEquals(*right, 1)) {
        // x % 1 is 0 whatever x is, so a pushed x has to be counted for removal before its record
        // becomes a constant.
        DropLeftOperand();
        MakeObject::SetConstant(*left, left->type, 0);
        TakeMultiplicativeIdentity();
    } else {
        state = kStateCodeNeeded;
    }
}

void IMDExpressionHandling::DropLeftOperand() { DropIfPushed(*left); }

// An integer constant that is 0 in its type and becomes the result (x * 0,
// 0 / x, 0 % x) is the 0, not the bits a 32-bit fold left beyond its type.
void IMDExpressionHandling::TakeZeroAsItsType(object& record) {
    // An int constant holding 0x10000, for example, is 0 in its 16 bits and is stored as 0. A
    // float is left out because its value field holds a bit pattern.
    if (record.location == kLocConstant && record.type != kTypeFloat && OperandQueries::ConstantEquals(record, 0))
        record.value = 0;
}

// The result is an operand as it stands. Two chars make an int under every
// operator but + and -, as the code of the operator would compute them, so
// the identity's result is an int too.
void IMDExpressionHandling::TakeMultiplicativeIdentity() {
    if (resultType == kTypeChar) resultType = kTypeInt;
    state = kStateConvertResult;
}

// A pushed address takes two bytes, a pushed value those of its type.
void IMDExpressionHandling::DropIfPushed(const object& record) {
    // Only adds to a total, which Commit takes off the stack in one step: 4 bytes for x * 0 with a
    // pushed long x.
    if (record.location != kLocStack) return;
    droppedStackBytes_ += record.lvalue ? 2 : context_.mover.Queries().OperandSize(record, 0);
}

// Ends in one of three ways: the check refused and set its state, the constants were folded, or
// code is needed. No identities are looked for, so x | 0 still gets code when x is not a constant.
void IMDExpressionHandling::FoldOrCode(bool (IMDExpressionHandling::*check)(), const char* operatorText) {
    if (!(this->*check)()) return;
    if (FoldConstants(*left, *right, operatorText)) return;
    state = kStateCodeNeeded;
}

void IMDExpressionHandling::ShiftLeft() { FoldOrCode(&IMDExpressionHandling::CheckBitwiseOperands, "<<"); }
void IMDExpressionHandling::ShiftRight() { FoldOrCode(&IMDExpressionHandling::CheckBitwiseOperands, ">>"); }
void IMDExpressionHandling::BitOr() { FoldOrCode(&IMDExpressionHandling::CheckBitwiseOperands, "|"); }
void IMDExpressionHandling::BitXor() { FoldOrCode(&IMDExpressionHandling::CheckBitwiseOperands, "^"); }
void IMDExpressionHandling::BitAnd() { FoldOrCode(&IMDExpressionHandling::CheckBitwiseOperands, "&"); }
void IMDExpressionHandling::Equal() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, "=="); }
void IMDExpressionHandling::NotEqual() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, "!="); }
void IMDExpressionHandling::Less() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, "<"); }
void IMDExpressionHandling::LessOrEqual() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, "<="); }
void IMDExpressionHandling::Greater() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, ">"); }
void IMDExpressionHandling::GreaterOrEqual() { FoldOrCode(&IMDExpressionHandling::CheckComparisonOperands, ">="); }

// The integer beside a pointer becomes a byte offset: it is multiplied by the
// size of the pointed-to object; a constant offset on a constant or array
// address is folded into the address.
void IMDExpressionHandling::ScalePointerOperand(char operatorCharacter) {
    // The pointer is registered as pending first, so that code for the multiplication can move it
    // out of the primary register when it needs that register.
    OperandMover& mover = context_.mover;
    mover.SetPendingPrimary(*left, false);
    const int size = mover.Links().parsing.SizeOfOperand(*left);
    if (size == 0) {
        ReportCodeError(Reporter(), kMsgSizeZeroPointer);
        state = kStateSizeZero;
    }
    object sizeRecord = MakeObject::FromShort(static_cast<int16_t>(size));
    // For p + 3 with 2-byte elements this turns the right operand into 6. A constant index is
    // folded, and a size of 1 is an identity.
    TargetExpressionHandling scaling(context_, *right, sizeRecord);
    scaling.Multiply();
    if (right->type != kTypeChar) mover.TakePendingPrimary(*left);
    const bool fixedAddress = OutermostLevel(left->typeChain) == kLevelArray || left->location == kLocConstant;
    if (fixedAddress && left->location != kLocPrimary && right->location == kLocConstant) {
        // The low 16 bits are read as signed, so 0xFFFE is -2. With an address value of 100 and
        // 2-byte elements, p - 3 gives 100 - 6 = 94. The sum is formed unsigned, where overflow
        // wraps and is not undefined.
        const int32_t offset = static_cast<int16_t>(right->value & 0xFFFF);
        left->value = static_cast<int32_t>(static_cast<uint32_t>(left->value) +
                                           static_cast<uint32_t>(operatorCharacter == '-' ? -offset : offset));
        state = kStateAddressFolded;
    }
    // The result is a pointer, so the type chosen by SetResultType no longer applies.
    resultType = kTypeVoid;
    scaling.Commit();
}

// The byte difference of two pointers becomes a count of elements.
void IMDExpressionHandling::ScalePointerDifference() {
    OperandMover& mover = context_.mover;
    // The byte difference is the left operand from here on.
    mover.Ledger().Committed(*this);
    context_.converter.ConvertOperand(*left, kTypeInt, false, kConvertForOperators);
    mover.SetPendingPrimary(*left, false);
    // The left record is an int by now, so the element size comes from the saved pointer. A byte
    // difference of 12 with 4-byte elements becomes 3.
    object sizeRecord = MakeObject::FromShort(static_cast<int16_t>(mover.Links().parsing.SizeOfOperand(savedLeft)));
    TargetExpressionHandling scaling(context_, *left, sizeRecord);
    scaling.Divide();
    mover.TakePendingPrimary(*left);
    pointerDifference = false;
    scaling.Commit();
}

// Has to run after the operator method. The first two states only report and return before writing
// a result; a zero element size was reported during scaling and takes the last branch.
void IMDExpressionHandling::Commit() {
    if (state == kStateInvalidOperands) {
        ReportCodeError(Reporter(), kMsgIncompatibleOperands);
        return;
    }
    if (state == kStateDivisionByZero) {
        ReportCodeError(Reporter(), kMsgDivisionByZero);
        return;
    }
    if (state == kStateConvertResult) {
        // No code ran. A pushed operand that the identity dropped is taken off
        // the stack; a pushed left operand that is the result is popped, as
        // code would have left it in the primary register, unless another
        // operand holds that register (it is then the enclosing operator's
        // operand, which pops it).
        DropIfPushed(*right);
        if (droppedStackBytes_ != 0) context_.mover.DiscardStackBytes(droppedStackBytes_);
        if (left->location == kLocStack && !context_.mover.Links().state.pending.operand)
            MoveObject(context_.mover, *left).Load(Reg::None, left->lvalue, false);
        if (left->type != resultType)
            context_.converter.ConvertOperand(*left, resultType, IsPointerLike(*left), kConvertForOperators);
    } else {
        // Counting comes first: MoveResultToLeft may set the left location to the primary
        // register, and a pushed left operand would then be missed.
        CountOperandsTakenOff();
        MoveResultToLeft();
    }
    if (truthValue) {
        // A comparison of chars or pointers yields an int all the same, so the operand's type,
        // chain and char-in-A mark must not survive.
        left->type = kTypeInt;
        left->typeChain = 0;
        left->charInA = false;
    }
    // After a swap the right pointer refers to the caller's left record, where the result is
    // expected.
    if (swapped) *right = *left;
    // The result a sequence left is the one the left record now describes.
    context_.mover.Ledger().Committed(*this);
}

// The code has taken each operand still pushed off the stack.
void IMDExpressionHandling::CountOperandsTakenOff() {
    // The offset goes down with each push, so taking operands off adds to it: a pushed int and a
    // pushed long give 2 + 4 = 6.
    int16_t& offset = context_.mover.Links().state.RunningStackOffset;
    for (const object* record : {left, right})
        if (record->location == kLocStack)
            offset = static_cast<int16_t>(offset + context_.mover.Queries().OperandSize(*record, 0));
}

// The value computed by code ends in the primary register, also when the
// code left the right record describing it. (An identity's result is the left
// operand as it stands: a right operand in the register is no part of it.)
void IMDExpressionHandling::MoveResultToLeft() {
    // Only the location and the register marks are copied below; the type stays that of the left
    // record.
    if (right->location != kLocPrimary || left->location == kLocPrimary) return;
    left->location = kLocPrimary;
    left->noLoad = right->noLoad;
    left->skipStore = right->skipStore;
    left->charInA = right->charInA;
}

// ---- target layer ----------------------------------------------------------

void TargetExpressionHandling::EmitWhenNeeded(const char* operatorText) {
    // The state becomes done before the emitter runs, so that Commit counts the operands as
    // consumed by code and a state set by the emitter is kept.
    if (state != kStateCodeNeeded) return;
    state = kStateDone;
    context_.code.EmitOperatorCode(*this, operatorText);
}

// The methods of this layer share one pattern: the target-independent part decides, and code
// follows only if it asked for it. Folded constants, identities and refused operands pass through
// without code.
void TargetExpressionHandling::Add() {
    IMDExpressionHandling::Add();
    EmitWhenNeeded("+");
}
void TargetExpressionHandling::Subtract() {
    IMDExpressionHandling::Subtract();
    EmitWhenNeeded("-");
}
void TargetExpressionHandling::Multiply() {
    IMDExpressionHandling::Multiply();
    EmitWhenNeeded("*");
}
void TargetExpressionHandling::Divide() {
    IMDExpressionHandling::Divide();
    EmitWhenNeeded("/");
}
void TargetExpressionHandling::Remainder() {
    IMDExpressionHandling::Remainder();
    EmitWhenNeeded("%");
}
// Shifts share the check of the bit operators, so resultType starts as the higher of both operand
// types and not as that of the left one alone.
void TargetExpressionHandling::ShiftLeft() {
    IMDExpressionHandling::ShiftLeft();
    EmitWhenNeeded("<<");
}
void TargetExpressionHandling::ShiftRight() {
    IMDExpressionHandling::ShiftRight();
    EmitWhenNeeded(">>");
}
void TargetExpressionHandling::Equal() {
    IMDExpressionHandling::Equal();
    EmitWhenNeeded("==");
}
void TargetExpressionHandling::NotEqual() {
    IMDExpressionHandling::NotEqual();
    EmitWhenNeeded("!=");
}
// Comparisons do not swap their operands, so the emitter receives them in source order.
void TargetExpressionHandling::Less() {
    IMDExpressionHandling::Less();
    EmitWhenNeeded("<");
}
void TargetExpressionHandling::LessOrEqual() {
    IMDExpressionHandling::LessOrEqual();
    EmitWhenNeeded("<=");
}
void TargetExpressionHandling::Greater() {
    IMDExpressionHandling::Greater();
    EmitWhenNeeded(">");
}
void TargetExpressionHandling::GreaterOrEqual() {
    IMDExpressionHandling::GreaterOrEqual();
    EmitWhenNeeded(">=");
}
// Unlike + and *, the bit operators leave a lone constant where it stood, so the emitter can meet
// one on the left.
void TargetExpressionHandling::BitOr() {
    IMDExpressionHandling::BitOr();
    EmitWhenNeeded("|");
}
void TargetExpressionHandling::BitXor() {
    IMDExpressionHandling::BitXor();
    EmitWhenNeeded("^");
}
void TargetExpressionHandling::BitAnd() {
    IMDExpressionHandling::BitAnd();
    EmitWhenNeeded("&");
}
