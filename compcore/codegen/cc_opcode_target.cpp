#include "cc_opcode_target.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cc_cgstate.h"
#include "cc_convert.h"
#include "cc_move.h"
#include "cc_report.h"
#include "resources.h"

void ReportInvalidOperatorType(MessageReporter& reporter, const char* operatorText) {
    reporter.ReportError("%s", FormatNumbered(kMsgInvalidOperatorType, operatorText).c_str());
}

BinaryOperator OperatorOfText(const char* text) {
    if (!text || !*text) return BinaryOperator::None;
    const char second = text[1];
    switch (text[0]) {
        case '+': return BinaryOperator::Add;
        case '-': return BinaryOperator::Subtract;
        case '*': return BinaryOperator::Multiply;
        case '/': return BinaryOperator::Divide;
        case '%': return BinaryOperator::Remainder;
        case '<':
            if (second == '<') return BinaryOperator::ShiftLeft;
            return second == '=' ? BinaryOperator::LessOrEqual : BinaryOperator::Less;
        case '>':
            if (second == '>') return BinaryOperator::ShiftRight;
            return second == '=' ? BinaryOperator::GreaterOrEqual : BinaryOperator::Greater;
        case '=': return second == '=' ? BinaryOperator::Equal : BinaryOperator::None;
        case '!': return second == '=' ? BinaryOperator::NotEqual : BinaryOperator::None;
        case '|': return BinaryOperator::BitOr;
        case '^': return BinaryOperator::BitXor;
        case '&': return BinaryOperator::BitAnd;
        default: return BinaryOperator::None;
    }
}

const char* OperatorText(BinaryOperator op) {
    static constexpr const char* kTexts[] = {"+",  "-", "*",  "/", "%",  "<<", ">>", "==", "!=",
                                             "<", "<=", ">", ">=", "|", "^",  "&",  ""};
    return kTexts[static_cast<int>(op)];
}

bool IsPowerOfTwo(uint32_t value) { return value >= 2 && std::has_single_bit(value); }

namespace {

bool IsComparison(BinaryOperator op) { return op >= BinaryOperator::Equal && op <= BinaryOperator::GreaterOrEqual; }

// An address, or a pointer value, that sits in the primary register.
bool HoldsAddressOrPointer(const object& record) {
    return record.location == kLocPrimary &&
           (record.lvalue || OutermostLevel(record.typeChain) == kLevelPointer);
}

bool IsCharInA(const object& record) {
    return record.location == kLocPrimary && !record.lvalue && record.charInA && !record.HasDeclaratorLevel();
}

bool IsComputedValue(const object& record) {
    return (record.location == kLocPrimary || record.location == kLocStack) && !record.lvalue;
}

void ClearCondition(object& record) {
    for (int16_t& word : record.pendingCondition) word = 0;
}

// Shift-and-add sequences of a constant multiplier: A "add hl, hl",
// P "push hl", Q "pop de", S "add hl, de".
struct MultiplierRow {
    uint16_t magnitude;
    const char* steps;
};
constexpr MultiplierRow kMultipliers[] = {
    {1, ""},         {2, "A"},        {4, "AA"},     {8, "AAA"},     {16, "AAAA"},
    {32, "AAAAA"},   {64, "AAAAAA"},  {3, "PAQS"},   {5, "PAAQS"},   {6, "APAQS"},
    {10, "APAAQS"},  {12, "AAPAQS"},  {20, "AAPAAQS"}, {40, "AAAPAAQS"},
};

// The 16-bit relational sequences, by the operator (< <= > >=).
enum : int8_t { kNoAdjust = 0, kFlipSign = 1, kFlipSignPlusOne = 2 };
struct RelationalRow {
    int8_t adjust;  // what is added to the constant
    int8_t leftMode;
    int8_t rightMode;
    int8_t carrySense;
};
// Right operand constant (A), left operand constant (B), neither (C).
constexpr RelationalRow kCaseA[] = {
    {kFlipSign, 1, 2, -1}, {kFlipSignPlusOne, 1, 2, -1}, {kFlipSignPlusOne, 1, 2, 1}, {kFlipSign, 1, 2, 1}};
constexpr RelationalRow kCaseB[] = {
    {kFlipSignPlusOne, 2, 1, 1}, {kFlipSign, 2, 1, 1}, {kFlipSign, 2, 1, -1}, {kFlipSignPlusOne, 2, 1, -1}};
constexpr RelationalRow kCaseC[] = {
    {kNoAdjust, 1, 2, -1}, {kNoAdjust, 2, 1, 1}, {kNoAdjust, 2, 1, -1}, {kNoAdjust, 1, 2, 1}};
// Unsigned operands: the layout and the carry going into the subtraction.
struct UnsignedRow {
    int8_t leftMode;
    int8_t rightMode;
    const char* carryIn;
};
constexpr UnsignedRow kCaseU[] = {{1, 2, "or a"}, {1, 2, "scf"}, {2, 1, "or a"}, {2, 1, "scf"}};

// Adds 0x8000 to the constant's 32-bit value, and one more when asked and
// the low 16 bits do not then read 0xFFFF; answers whether that one was
// wanted but left out.
bool AdjustConstant(object& constant, int8_t adjust) {
    uint32_t value = static_cast<uint32_t>(constant.value) + 0x8000u;
    bool plusOneSkipped = false;
    if (adjust == kFlipSignPlusOne) {
        if ((value & 0xFFFF) == 0xFFFF) plusOneSkipped = true;
        else value += 1;
    }
    constant.value = static_cast<int32_t>(value);
    return plusOneSkipped;
}

}  // namespace

// The routines of the 4-byte types: long, unsigned long, float.
struct TargetOperatorCode::RoutineCell {
    int8_t leftMode;
    int8_t rightMode;
    int8_t reverseAction;
    const char* routine;   // null: no code for this type
    const char* mirrored;  // called when the operands ended reversed
    bool releaseStack;     // the caller takes the pushed 4 bytes off
};

static const TargetOperatorCode::RoutineCell kFourByteCells[][3] = {
    // long, unsigned long, float
    {{3, 1, 0, "L_add", nullptr, false}, {3, 1, 0, "L_add", nullptr, false}, {3, 1, 0, "F_add", nullptr, true}},
    {{3, 1, 1, "L_sub", nullptr, false}, {3, 1, 1, "L_sub", nullptr, false}, {3, 1, 1, "F_sub", nullptr, true}},
    {{3, 1, 0, "G_mul", nullptr, false}, {3, 1, 0, "G_mul", nullptr, false}, {3, 1, 0, "F_mul", nullptr, true}},
    {{3, 1, 1, "L_div", nullptr, false}, {3, 1, 1, "G_div", nullptr, false}, {3, 1, 1, "F_div", nullptr, true}},
    {{3, 1, 1, "L_mod", nullptr, false}, {3, 1, 1, "G_mod", nullptr, false}, {}},
    {{3, 1, 1, "L_asl", nullptr, false}, {3, 1, 1, "L_asl", nullptr, false}, {}},
    {{3, 1, 1, "L_asr", nullptr, false}, {3, 1, 1, "G_asr", nullptr, false}, {}},
    {{3, 1, 0, "eq_4", nullptr, false}, {3, 1, 0, "eq_4", nullptr, false}, {3, 1, 0, "cf_eq", nullptr, false}},
    {{3, 1, 0, "neq_4", nullptr, false}, {3, 1, 0, "neq_4", nullptr, false}, {3, 1, 0, "cf_ne", nullptr, false}},
    {{3, 1, 2, "cl_lt", "cl_gt", false}, {3, 1, 2, "cg_lt", "cg_gt", false}, {3, 1, 2, "cf_lt", "cf_gt", false}},
    {{3, 1, 2, "cl_le", "cl_ge", false}, {3, 1, 2, "cg_le", "cg_ge", false}, {3, 1, 2, "cf_le", "cf_ge", false}},
    {{3, 1, 2, "cl_gt", "cl_lt", false}, {3, 1, 2, "cg_gt", "cg_lt", false}, {3, 1, 2, "cf_gt", "cf_lt", false}},
    {{3, 1, 2, "cl_ge", "cl_le", false}, {3, 1, 2, "cg_ge", "cg_le", false}, {3, 1, 2, "cf_ge", "cf_le", false}},
    {{3, 1, 0, "L_or", nullptr, false}, {3, 1, 0, "L_or", nullptr, false}, {}},
    {{3, 1, 0, "L_xor", nullptr, false}, {3, 1, 0, "L_xor", nullptr, false}, {}},
    {{3, 1, 0, "L_and", nullptr, false}, {3, 1, 0, "L_and", nullptr, false}, {}},
};

TargetOperatorCode::TargetOperatorCode(OperandMover& mover, OperandConverter& converter)
    : mover_(mover), converter_(converter), links_(mover.Links()) {}

void TargetOperatorCode::EmitOperatorCode(ExpressionHandling& handler, const char* operatorText) {
    const BinaryOperator op = OperatorOfText(operatorText);
    if (op == BinaryOperator::None) return;
    handler_ = &handler;
    op_ = op;
    if (op != BinaryOperator::Add && op != BinaryOperator::Subtract && handler.resultType == kTypeChar)
        handler.resultType = kTypeInt;
    // The value about to be computed is no earlier comparison's 0/1.
    ClearCondition(Left());
    switch (handler.resultType) {
        case kTypeChar:
        case kTypeInt:
        case kTypeUnsigned:
        case kTypeVoid: EmitSixteenBit(op); break;
        case kTypeLong:
        case kTypeUnsignedLong:
        case kTypeFloat: EmitFourByte(op); break;
        default: Invalid(); break;
    }
    // The sequence's value: 0 or 1 for a comparison, else of the result type,
    // in A where an increment in place left a char.
    const bool inA = handler.resultType == kTypeChar && Left().charInA;
    mover_.Ledger().Result(handler, IsComparison(op) ? kTypeInt : handler.resultType, inA, OperatorText(op));
    if (IsComparison(op)) mover_.Emitters().MarkTruthValue();
    handler_ = nullptr;
}

void TargetOperatorCode::Invalid() { ReportInvalidOperatorType(links_.reporter, OperatorText(op_)); }

// An int placed as an unsigned (or the other way round) needs no code, but
// the record takes the type: an operand placed so may be the one whose
// record describes the result.
void TargetOperatorCode::TakeTypeOfSameWidth(object& record, int32_t type) {
    const auto word = [](int32_t t) { return t == kTypeInt || t == kTypeUnsigned; };
    if (!record.HasDeclaratorLevel() && word(record.type) && word(type)) record.type = type;
}

void TargetOperatorCode::PlaceOperand(object& record, int how, int32_t type) {
    if (how == 1 || how == 2) {
        if (record.location != kLocPrimary) {
            // A constant takes the type by the constant rules before it is
            // loaded: an int constant becomes a long or an unsigned long with
            // its sign, which the register conversion of a loaded int value
            // would not give it.
            if (record.location == kLocConstant) Convert(record, type);
            if (how == 2 && converter_.ConversionChangesNothing(record, type, IsPointerLike(record), 3)) {
                MoveObject(mover_, record).Load(Reg::DE, false, false);
                TakeTypeOfSameWidth(record, type);
                return;
            }
            MoveObject(mover_, record).Load(Reg::None, false, false);
        }
        Convert(record, type);
        if (IsCharInA(record)) {
            // A char kept in A (a char result needs no conversion) is widened
            // into the pair it is placed in; HL may hold anything by now.
            MoveObject(mover_, record).Load(how == 2 ? Reg::DE : Reg::None, false, false);
            return;
        }
        if (how == 2) {
            mover_.SpillPendingPrimary();
            mover_.Emitters().EmitExDeHl();
        }
        return;
    }
    if (how == 3) {
        if (record.location == kLocStack) return;
        mover_.SpillPendingPrimary();
        PlaceOperand(record, 1, type);
        MoveObject(mover_, record).Push(Reg::None);
        return;
    }
    if (record.location == kLocStack) MoveObject(mover_, record).Load(Reg::None, record.lvalue, false);
    else if (record.location == kLocConstant) Convert(record, type);
}

void TargetOperatorCode::PrepareOperands(int leftMode, int rightMode, int reverseAction) {
    PlaceForSequence(leftMode, rightMode, reverseAction);
    // The sequence that follows takes the operands from where the layout puts them.
    mover_.Ledger().TakeOperands(*handler_, leftMode, rightMode);
}

void TargetOperatorCode::PlaceForSequence(int leftMode, int rightMode, int reverseAction) {
    const int32_t type = ResultType();
    object& left = Left();
    object& right = Right();
    if (HoldsAddressOrPointer(left)) LoadLeftKeepingRight(left, right);
    SaveLeftBesideRight(left, right);
    if (rightMode == 0) {
        if (right.location == kLocConstant) Convert(right, type);
    } else if (HoldsAddressOrPointer(right)) {
        mover_.LoadPrimary(right);
    }

    bool rightPlaced = false;
    if (left.location == kLocPrimary) {
        Convert(left, type);
    } else {
        if (left.location == kLocStack) {
            Convert(right, type);
            Convert(left, type);
        }
        if (rightMode == 2) {
            PlaceOperand(right, 2, type);
            rightPlaced = true;
        }
    }

    if (IsComputedValue(right)) {
        if (!rightPlaced) Convert(right, type);
        if (left.location != kLocStack) {
            // Loading the left operand pushes a right value in HL out of the
            // way; one already placed in DE is left alone (its record still
            // reads "in the primary register", which would push HL instead).
            if (!rightPlaced) mover_.SetPendingPrimary(right, false);
            PlaceOperand(left, leftMode == 3 ? 1 : leftMode, type);
            if (!rightPlaced) mover_.TakePendingPrimary(right);
            if (leftMode == 3) {
                if (reverseAction == 2) handler_->reversed = true;
                else if (reverseAction == 1) ExchangeOperands();
                return;
            }
            leftMode = 0;
        }
        PlaceOperand(left, leftMode, type);
        if (!rightPlaced) PlaceOperand(right, rightMode, type);
        return;
    }

    PlaceOperand(left, leftMode, type);
    mover_.TakePendingPrimary(left);
    if (leftMode != 2) mover_.SetPendingPrimary(left, false);
    PlaceOperand(right, rightMode, type);
    mover_.TakePendingPrimary(left);
    if ((leftMode == 1 || leftMode == 2) && left.location != kLocPrimary) PlaceOperand(left, leftMode, type);
}

// The left value is read through its address in HL while the right value
// waits in registers: the right one is pending meanwhile, so that a load
// that would overwrite it (or pass through the A that holds it) pushes it
// first.
void TargetOperatorCode::LoadLeftKeepingRight(object& left, object& right) {
    const bool rightInRegisters = right.location == kLocPrimary && !right.lvalue;
    if (rightInRegisters) mover_.SetPendingPrimary(right, false);
    mover_.LoadPrimary(left);
    if (rightInRegisters) mover_.TakePendingPrimary(right);
}

// The left value and the right operand are both in registers: the one
// compiled last did not collide with the other, so they are of different
// widths (A, HL, BC:DE), or the right one is an address in HL. Converting
// either, or reading the right value through its address, would overwrite
// the other, so the left value goes to the stack first, as if the right one
// had pushed it; a char in A goes there through DE when HL is the right's.
void TargetOperatorCode::SaveLeftBesideRight(object& left, const object& right) {
    const bool bothInRegisters = left.location == kLocPrimary && !left.lvalue && right.location == kLocPrimary;
    if (bothInRegisters) mover_.PushPrimary(left, mover_.OccupiesHl(right));
}

void TargetOperatorCode::ExchangeOperands() {
    mover_.Emitters().EmitSwapTop(ResultType());
    // Each record now describes where the other's value went.
    mover_.Ledger().Exchanged(*handler_->left, *handler_->right);
    std::swap(handler_->left, handler_->right);
    handler_->swapped = false;
}

// "-" and "~" of a char constant keep all 32 bits, but the char is unsigned:
// in int or unsigned arithmetic it is its low byte, as the general forms
// convert it. The sequences that read the constant's value themselves take
// it converted the same way.
void TargetOperatorCode::TakeCharConstantAsByte(object& record) {
    const int32_t type = ResultType();
    if (record.location == kLocConstant && record.type == kTypeChar && !record.HasDeclaratorLevel() &&
        (type == kTypeInt || type == kTypeUnsigned))
        Convert(record, type);
}

bool TargetOperatorCode::SmallConstant(int sign) {
    if (Right().location != kLocConstant) return false;
    TakeCharConstantAsByte(Right());
    const int count = static_cast<int16_t>(Right().value) * sign;
    if (std::abs(count) > 3) return false;
    IncrementPrimary(count);
    return true;
}

bool TargetOperatorCode::AddSmallConstant() { return SmallConstant(1); }
bool TargetOperatorCode::SubtractSmallConstant() { return SmallConstant(-1); }

void TargetOperatorCode::IncrementPrimary(int count) {
    object& left = Left();
    const int32_t type = ResultType();
    if (type == kTypeChar) {
        mover_.LoadPrimaryWidened(left);
    } else {
        mover_.LoadPrimary(left);
        // A narrower left value takes the result's type, as the general form would.
        if (!IsPointerLike(left) && left.type != type) Convert(left, type);
    }
    const bool inA = left.charInA;
    mover_.Ledger().TakeLeftInPlace(*handler_);
    for (int i = 0; i < std::abs(count); ++i) {
        if (count > 0) Line(inA ? "inc a" : "inc hl");
        else Line(inA ? "dec a" : "dec hl");
    }
    if (count != 0) MakeCharResultExact();
}

void TargetOperatorCode::EmitFourByte(BinaryOperator op) {
    const int32_t type = ResultType();
    const int column = type == kTypeLong ? 0 : type == kTypeUnsignedLong ? 1 : 2;
    EmitRoutineCell(kFourByteCells[static_cast<int>(op)][column]);
}

void TargetOperatorCode::EmitRoutineCell(const RoutineCell& cell) {
    if (!cell.routine) {
        Invalid();
        return;
    }
    PrepareOperands(cell.leftMode, cell.rightMode, cell.reverseAction);
    CallRoutine(handler_->reversed && cell.mirrored ? cell.mirrored : cell.routine);
    if (cell.releaseStack) mover_.Emitters().AdjustStackPointer(4, true);
}

void TargetOperatorCode::EmitSixteenBit(BinaryOperator op) {
    const int32_t type = ResultType();
    const bool word = type == kTypeInt || type == kTypeUnsigned;
    switch (op) {
        case BinaryOperator::Add: Add16(); return;
        case BinaryOperator::Subtract: Subtract16(); return;
        case BinaryOperator::Equal:
        case BinaryOperator::NotEqual:
            if (word || type == kTypeVoid) Equality16(op == BinaryOperator::Equal);
            else Invalid();
            return;
        default: break;
    }
    if (!word) {
        Invalid();
        return;
    }
    switch (op) {
        case BinaryOperator::Multiply: Multiply16(); break;
        case BinaryOperator::Divide: Divide16(); break;
        case BinaryOperator::Remainder: Remainder16(); break;
        case BinaryOperator::ShiftLeft:
            PrepareOperands(2, 1, 1);
            CallRoutine("c_asl");
            break;
        case BinaryOperator::ShiftRight: ShiftRight16(); break;
        case BinaryOperator::BitOr: Or16(); break;
        case BinaryOperator::BitXor: Xor16(); break;
        case BinaryOperator::BitAnd: And16(); break;
        default: Relational16(op); break;
    }
}

void TargetOperatorCode::Add16() {
    if (AddSmallConstant()) return;
    PrepareOperands(1, 2, 0);
    mover_.Emitters().EmitAddHlDe();
    MakeCharResultExact();
}

void TargetOperatorCode::Subtract16() {
    if (SubtractSmallConstant()) return;
    PrepareOperands(1, 2, 1);
    mover_.Emitters().EmitSubHlDe();
    MakeCharResultExact();
}

// A char sum or difference computed in HL carries the 16-bit carry or
// borrow in H; every later use takes HL as the widened char, so H is
// cleared here.
void TargetOperatorCode::MakeCharResultExact() {
    if (ResultType() == kTypeChar && !Left().charInA) Line("ld h, 0");
}

void TargetOperatorCode::Multiply16() {
    if (MultiplyByConstant()) return;
    PrepareOperands(1, 2, 0);
    if (!Tarvex()) {
        CallRoutine("c_mult");
        return;
    }
    for (const char* line : {"ld b, h", "ld c, l", "mul", "ld h, b", "ld l, c"}) Line(line);
    // "mul" leaves the product's high word in BC.
    mover_.Ledger().Scratch(Reg::BC);
}

bool TargetOperatorCode::MultiplyByConstant() {
    if (Right().location != kLocConstant) return false;
    TakeCharConstantAsByte(Right());
    const int value = static_cast<int16_t>(Right().value);
    const MultiplierRow* row = nullptr;
    for (const MultiplierRow& r : kMultipliers)
        if (r.magnitude == std::abs(value)) row = &r;
    if (!row) return false;
    PrepareOperands(1, 0, 0);
    InstructionEmitters& emit = mover_.Emitters();
    for (const char* step = row->steps; *step; ++step) {
        switch (*step) {
            case 'A': emit.EmitAddHlHl(); break;
            case 'P': emit.EmitPush(Reg::HL); break;
            case 'Q': emit.EmitPop(Reg::DE); break;
            default: emit.EmitAddHlDe(); break;
        }
    }
    if (value < 0) Line("call c_neg");
    return true;
}

void TargetOperatorCode::Divide16() {
    if (Tarvex() && TarvexDivideByPowerOfTwo()) return;
    PrepareOperands(2, 1, 1);
    CallRoutine(ResultType() == kTypeInt ? "c_div" : "c_udv");
}

// The Tarvex divides an int by a power of two with a signed shift routine,
// and an unsigned value with the unsigned shift right.
bool TargetOperatorCode::TarvexDivideByPowerOfTwo() {
    object& divisor = Right();
    if (divisor.location != kLocConstant) return false;
    TakeCharConstantAsByte(divisor);
    if (ResultType() == kTypeInt) {
        const int value = static_cast<int16_t>(divisor.value);
        const uint32_t magnitude = static_cast<uint32_t>(std::abs(value));
        if (magnitude > 16384 || !IsPowerOfTwo(magnitude)) return false;
        PrepareOperands(1, 0, 1);
        char count[16];
        std::snprintf(count, sizeof count, "ld a, %d", std::countr_zero(magnitude));
        Line(value < 0 ? "ld b, 0x80" : "ld b, 0x0");
        Line(count);
        Line("call c_divt");
        mover_.Ledger().Scratch(Reg::BC);
        mover_.Ledger().Scratch(Reg::A);
        return true;
    }
    const uint32_t value = static_cast<uint32_t>(divisor.value);
    if (!IsPowerOfTwo(value)) return false;
    divisor.value = std::countr_zero(value);
    PrepareOperands(2, 1, 1);
    Line("call c_usr");
    return true;
}

void TargetOperatorCode::Remainder16() {
    PrepareOperands(2, 1, 1);
    CallRoutine(ResultType() == kTypeInt ? "c_div" : "c_udv");
    mover_.Emitters().EmitExDeHl();
}

void TargetOperatorCode::ShiftRight16() {
    PrepareOperands(2, 1, 1);
    CallRoutine(ResultType() == kTypeInt ? "c_asr" : "c_usr");
}

void TargetOperatorCode::Equality16(bool equal) {
    if (Tarvex()) {
        TarvexEquality(equal);
        return;
    }
    PrepareOperands(3, 1, 0);
    CallRoutine(equal ? "e_" : "n_");
}

// "or a", "sbc hl, de" leave Z set for equal values; the rest makes the 0/1
// value and is what a conditional jump may take back.
void TargetOperatorCode::TarvexEquality(bool equal) {
    PrepareOperands(2, 1, 0);
    object& left = Left();
    left.pendingCondition[0] = equal ? 1 : 0;
    left.pendingCondition[1] = 0;
    mover_.Emitters().EmitSubHlDe();
    const uint32_t start = links_.emission.CodeAddress();
    Line("bool hl");
    if (equal) {
        Line("dec hl");
        Line("bool hl");
    }
    left.pendingCondition[2] = static_cast<int16_t>(-static_cast<int16_t>(links_.emission.CodeAddress() - start));
}

// The signed forms flip the sign bits so that an unsigned subtraction
// compares; a constant is flipped at compile time, with the +1 that turns
// < into <= (or back) folded into it where it fits.
void TargetOperatorCode::Relational16(BinaryOperator op) {
    const int index = static_cast<int>(op) - static_cast<int>(BinaryOperator::Less);
    object& left = Left();
    object& right = Right();
    if (ResultType() == kTypeUnsigned) {
        const UnsignedRow& row = kCaseU[index];
        PrepareOperands(row.leftMode, row.rightMode, 2);
        Left().pendingCondition[1] = -1;
        Line(row.carryIn);
        Line("sbc hl, de");
        RelationalTail(-1);
        return;
    }
    const bool rightConstant = right.location == kLocConstant;
    const bool leftConstant = !rightConstant && left.location == kLocConstant;
    const RelationalRow& row = rightConstant ? kCaseA[index] : leftConstant ? kCaseB[index] : kCaseC[index];
    bool plusOneSkipped = false;
    if (rightConstant || leftConstant) {
        object& constant = rightConstant ? right : left;
        TakeCharConstantAsByte(constant);
        plusOneSkipped = AdjustConstant(constant, row.adjust);
    }
    PrepareOperands(row.leftMode, row.rightMode, 2);
    Left().pendingCondition[1] = row.carrySense;
    if (rightConstant || leftConstant) {
        for (const char* line : {"add hl, hl", "ccf", "rr hl"}) Line(line);
        if (plusOneSkipped) {
            Line("scf");
            Line("sbc hl,de");
        } else {
            Line("sbc hl, de");
        }
    } else {
        for (const char* line : {"rl de", "ccf", "rr de", "add hl, hl", "ccf", "rr hl", "sbc hl, de"}) Line(line);
    }
    RelationalTail(row.carrySense);
}

void TargetOperatorCode::RelationalTail(int carrySense) {
    const uint32_t start = links_.emission.CodeAddress();
    if (carrySense > 0) Line("ccf");
    Line("sbc hl, hl");
    Line("bool hl");
    Left().pendingCondition[2] = static_cast<int16_t>(-static_cast<int16_t>(links_.emission.CodeAddress() - start));
}

void TargetOperatorCode::Or16() {
    if (!Tarvex()) {
        PrepareOperands(3, 1, 0);
        CallRoutine("o_");
        return;
    }
    PrepareOperands(2, 1, 0);
    Line("or hl, de");
}

void TargetOperatorCode::Xor16() {
    if (links_.parsing.CompiledForSize()) {
        PrepareOperands(3, 1, 0);
        CallRoutine("x_");
        return;
    }
    PrepareOperands(2, 1, 0);
    for (const char* line : {"ld a, l", "xor e", "ld l, a", "ld a, h", "xor d", "ld h, a"}) Line(line);
    mover_.Ledger().Scratch(Reg::A);
}

void TargetOperatorCode::And16() {
    if (!Tarvex()) {
        PrepareOperands(3, 1, 0);
        CallRoutine("a_");
        return;
    }
    PrepareOperands(2, 1, 0);
    Line("and hl, de");
}
