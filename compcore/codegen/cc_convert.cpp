/*
 * Converts an operand record to another type, folding constants at once and emitting code for
 * values on the stack or in registers. The entry at the end picks one of three conversions by
 * where the operand lies. The constructor turns source and target type into a row and a column,
 * and the cell found there names the step to run. Commit comes last and writes the new type and
 * declarator chain into the record, so the steps before it still see the old type unless they
 * change it themselves. A fourth table emits and folds nothing and only judges whether a
 * conversion is possible or loses precision.
 */
#include "cc_convert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cc_cgstate.h"
#include "cc_report.h"
#include "resources.h"

namespace {

// Int and unsigned fill one word alike, so a change between them needs no code on the stack.
bool IntOrUnsigned(int32_t type) { return type == kTypeInt || type == kTypeUnsigned; }
bool LongOrUnsignedLong(int32_t type) { return type == kTypeLong || type == kTypeUnsignedLong; }

// A float constant lives in the record's integer value as its 32-bit pattern. Copying the bytes
// reads it back without a numeric conversion.
float FloatOfBits(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t BitsOfFloat(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cast to unsigned char is needed because toupper is undefined for negative char values.
char UpperLetter(int32_t type) { return static_cast<char>(std::toupper(static_cast<unsigned char>(TypeLetter(type)))); }

// A pushed char occupies a whole word.
int StackSlotSize(const OperandQueries& queries, int32_t type) {
    const int size = queries.TypeSize(type);
    return size < 2 ? 2 : size;
}

}  // namespace

// The text goes in as an argument of "%s", so a percent sign inside it is not taken as a format.
void ReportCodeSeriousWarningText(MessageReporter& reporter, const std::string& text) {
    reporter.ReportSeriousWarning("%s", text.c_str());
}

void ReportCodeTrivialWarningText(MessageReporter& reporter, const std::string& text) {
    reporter.ReportTrivialWarning("%s", text.c_str());
}

// Type 0 counts as char, and void stands for the pointer class. Types without a case fall into the
// class whose row and column hold only Invalid cells.
int32_t TypeClass(int32_t type) {
    switch (type) {
        case 0:
        case kTypeChar: return kClassChar;
        case kTypeInt: return kClassInt;
        case kTypeUnsigned: return kClassUnsigned;
        case kTypeLong: return kClassLong;
        case kTypeUnsignedLong: return kClassUnsignedLong;
        case kTypeFloat: return kClassFloat;
        case kTypeVoid: return kClassPointer;
        default: return kClassOther;
    }
}

// These letters build the names of runtime routines. Codes outside 0 to 8 give '?' instead of
// reading beyond the string.
char TypeLetter(int32_t type) {
    static const char kLetters[] = "?ciulgbfd";
    return type >= 0 && type <= 8 ? kLetters[type] : '?';
}

// ---- classes -------------------------------------------------------------

ConvertAValue::ConvertAValue(ConversionContext& context, object& record, int32_t type, bool pointer,
                             uint8_t modeBits)
    : toPointer(pointer ? 1 : 0),
      operand(&record),
      fromType(record.type),
      toType(type),
      mode(static_cast<uint8_t>(modeBits & 3)),
      newChain(static_cast<int32_t>(record.typeChain)),
      context_(context) {
    // Row and column start from the plain types and are replaced below where a pointer is
    // involved. fromType keeps the record's own type in either case.
    int32_t rowType = record.type;
    int32_t columnType = type;
    const bool pointerLike = IsPointerLike(record);
    // An lvalue in the primary register means that the register holds the address of the operand,
    // not its value.
    const bool holdsAddress = record.location == kLocPrimary && record.lvalue;
    if (pointerLike || holdsAddress) {
        if (pointerLike) rowType = kTypeVoid;
        if (type == kTypeVoid) {
            // Made an untyped pointer: the base type stays.
            rowType = kTypeVoid;
            // The column stays void and so selects the pointer class, while toType takes the old
            // base type, which Commit then writes back unchanged.
            toType = record.type;
        } else if (pointer) {
            // Pointer to pointer: the cell for this pair is a mere type change in all four tables,
            // and toType becomes the new base type.
            rowType = columnType = kTypeVoid;
        } else {
            // Only a value itself in the primary register or on the stack, or an lvalue held
            // elsewhere than the primary register, loses its declarator chain here and becomes a
            // plain type. In the remaining cases the chain stays as it was.
            const bool bareValue = (record.location == kLocPrimary || record.location == kLocStack) && !record.lvalue;
            const bool inMemory = record.location != kLocPrimary && record.lvalue;
            if (bareValue || inMemory) {
                rowType = kTypeVoid;
                newChain = 0;
            }
        }
    } else if (pointer) {
        // A plain value becomes a pointer: toType remains the base type pointed to, and only the
        // column says pointer.
        newChain = kLevelPointer;
        columnType = kTypeVoid;
    } else if (type == kTypeVoid) {
        // A plain operand converted to void without the pointer flag is treated as a conversion to
        // int.
        toType = kTypeInt;
        columnType = kTypeInt;
    }
    fromIndex = TypeClass(rowType);
    toIndex = TypeClass(columnType);
}

int32_t ConvertAValue::ColumnType() const {
    static const int32_t kTypes[kClassCount] = {kTypeChar, kTypeInt,  kTypeUnsigned, kTypeLong,
                                                kTypeUnsignedLong, kTypeFloat, kTypeVoid, 0};
    return toIndex == kClassOther ? toType : kTypes[toIndex];
}

void ConvertValue::Commit() {
    object& record = *operand;
    MessageReporter& reporter = context_.mover.Links().reporter;
    if (changed) {
        record.type = toType;
        // A zero chain drops all declarator levels. Otherwise only the kind bits outside the mask
        // survive from the old chain and the new ones are merged in, so deeper levels are kept.
        record.typeChain = newChain == 0 ? 0 : ((record.typeChain & ~kLevelKindMask) | static_cast<uint32_t>(newChain));
    } else if (state == kConversionInvalid) {
        ReportCodeError(reporter, kMsgIncompatibleOperands);
        // Going back to valid after the report keeps a second Commit from reporting the same error
        // again.
        state = kConversionValid;
    }
    // The warning needs both the compiler setting and the caller's mode bit; the precisionLost
    // flag stays readable without them.
    if (precisionLost && context_.settings.tcdmtn() != 0 && (mode & kConvertReportLoss))
        ReportCodeTrivialWarning(reporter, kMsgPrecisionLost);
}

ConvertCheck::ConvertCheck(ConversionContext& context, object& record, int32_t type, bool pointer,
                           uint8_t modeBits)
    : DoConversion<ConvertAValue>(context, record, type, pointer, modeBits) {
    // Runs after the base has looked up its cell. A difference in sign alone does not count as a
    // change, and since the base types are compared, this covers pointers to such types as well.
    if ((IntOrUnsigned(fromType) && IntOrUnsigned(toType)) ||
        (LongOrUnsignedLong(fromType) && LongOrUnsignedLong(toType)))
        changed = 0;
}

// ---- check table ---------------------------------------------------------

namespace {
using A = ConvertAValue;
constexpr auto kSame = &A::NoChange;
constexpr auto kType = &A::TypeOnly;
constexpr auto kLost = &A::PrecisionLost;
constexpr auto kBad = &A::Invalid;
}  // namespace

// Loss is judged here from the classes alone: long to int is always marked lost, whatever the
// value. Between float and pointer there is no conversion in either direction.
const ConversionTable<ConvertAValue>::Cell ConversionTable<ConvertAValue>::kCells[kClassCount][kClassCount] = {
    // rows: source class; columns: target class (in the order of the class enum)
    {kSame, kType, kType, kType, kType, kType, kType, kBad},  // char
    {kType, kSame, kType, kType, kType, kType, kType, kBad},  // int
    {kType, kType, kSame, kType, kType, kType, kType, kBad},  // unsigned
    {kLost, kLost, kLost, kSame, kType, kType, kType, kBad},  // long
    {kLost, kLost, kLost, kType, kSame, kType, kType, kBad},  // unsigned long
    {kLost, kLost, kLost, kLost, kLost, kSame, kBad, kBad},   // float
    {kType, kType, kType, kType, kType, kBad, kType, kBad},   // pointer
    {kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad},         // other
};

// ---- constant table ------------------------------------------------------

void ConvertConstantValue::Low8() { operand->value = operand->value & 0xFF; }
void ConvertConstantValue::Low16() { operand->value = operand->value & 0xFFFF; }
// Keeps the low word and extends its sign: 0xFFFF becomes -1 and 0x7FFF stays 32767.
void ConvertConstantValue::Signed16() { operand->value = static_cast<int16_t>(operand->value & 0xFFFF); }
void ConvertConstantValue::FloatOfLow8() { operand->value = BitsOfFloat(static_cast<float>(operand->value & 0xFF)); }
void ConvertConstantValue::FloatOfSigned16() {
    operand->value = BitsOfFloat(static_cast<float>(static_cast<int16_t>(operand->value & 0xFFFF)));
}
// The unsigned cast comes first so that the top bit counts as magnitude: 0xFFFFFFFF becomes about
// 4.29e9, not -1.
void ConvertConstantValue::FloatOfUnsigned() {
    operand->value = BitsOfFloat(static_cast<float>(static_cast<uint32_t>(operand->value)));
}
void ConvertConstantValue::FloatOfSigned() { operand->value = BitsOfFloat(static_cast<float>(operand->value)); }

// Only flags the loss and leaves the value unreduced. The unsigned comparison also catches
// negative values, as -1 reads as 0xFFFFFFFF.
void ConvertConstantValue::LossyCharKeep() {
    if (static_cast<uint32_t>(operand->value) > 255) precisionLost = 1;
}
// The range check must run before the mask, which would hide the loss: 300 is flagged and then
// becomes 44.
void ConvertConstantValue::LossyCharLow8() {
    LossyCharKeep();
    Low8();
}
// 40000 is above 0x7FFF, so it is flagged and becomes -25536.
void ConvertConstantValue::LossyIntSigned16() {
    if (static_cast<uint32_t>(operand->value) > 0x7FFF) precisionLost = 1;
    Signed16();
}
void ConvertConstantValue::LossyLow16() {
    if (static_cast<uint32_t>(operand->value) > 0xFFFF) precisionLost = 1;
    Low16();
}

// Shared by the five conversions from float. The limit is tested on the number itself, the bound
// on the truncated 32-bit result, and the reduction to the target's width follows last.
void ConvertConstantValue::FromFloat(double limit, bool hasBound, uint32_t bound, Reduce reduce) {
    const double number = FloatOfBits(operand->value);
    if (number > limit) precisionLost = 1;
    uint32_t v = 0;
    // Where a 64-bit truncation has no defined result the value is 0 and lost.
    if (std::isnan(number) || number < -9223372036854775808.0) {
        precisionLost = 1;
    } else if (number <= 9e18) {
        // Going through 64 bits truncates toward zero and keeps the low 32 bits, so -1.5 gives
        // 0xFFFFFFFF. Numbers above 9e18 skip this and leave 0; they have already been flagged,
        // since they exceed every limit passed in.
        v = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(number)));
    }
    // Must precede the reduction: 300.7 truncates to 300, is flagged against 255, and only then
    // becomes 44.
    if (hasBound && v > bound) precisionLost = 1;
    switch (reduce) {
        case Reduce::Low8: v &= 0xFF; break;
        case Reduce::Low16: v &= 0xFFFF; break;
        case Reduce::Signed16: v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF))); break;
        case Reduce::All32: break;
    }
    operand->value = static_cast<int32_t>(v);
}

void ConvertConstantValue::FloatToChar() { FromFloat(4294967296.0, true, 255, Reduce::Low8); }
void ConvertConstantValue::FloatToInt() { FromFloat(2147483648.0, true, 0x7FFF, Reduce::Signed16); }
void ConvertConstantValue::FloatToUnsigned() { FromFloat(4294967296.0, true, 0xFFFF, Reduce::Low16); }
// No bound is given because all 32 bits are kept: -3.7 becomes -3 without a loss.
void ConvertConstantValue::FloatToLong() { FromFloat(2147483648.0, false, 0, Reduce::All32); }
void ConvertConstantValue::FloatToUnsignedLong() { FromFloat(4294967296.0, false, 0, Reduce::All32); }

namespace {
using K = ConvertConstantValue;
constexpr ConversionTable<K>::Cell kKSame = &K::NoChange;
constexpr ConversionTable<K>::Cell kKType = &K::TypeOnly;
constexpr ConversionTable<K>::Cell kKBad = &K::Invalid;
constexpr auto kLow8 = &K::Low8;
constexpr auto kLow16 = &K::Low16;
constexpr auto kS16 = &K::Signed16;
constexpr auto kFLow8 = &K::FloatOfLow8;
constexpr auto kFS16 = &K::FloatOfSigned16;
constexpr auto kFU = &K::FloatOfUnsigned;
constexpr auto kFS = &K::FloatOfSigned;
constexpr auto kCKeep = &K::LossyCharKeep;
constexpr auto kC8 = &K::LossyCharLow8;
constexpr auto kI16 = &K::LossyIntSigned16;
constexpr auto kU16 = &K::LossyLow16;
}  // namespace

// Widening follows the source's sign: an int holding 0xFFFF becomes the long -1 through Signed16,
// while an unsigned 0xFFFF stays 65535 through Low16. Cells that narrow to char differ by source:
// from long the value is masked, from int it is only checked.
const ConversionTable<ConvertConstantValue>::Cell
    ConversionTable<ConvertConstantValue>::kCells[kClassCount][kClassCount] = {
        // rows: source class; columns: target class (in the order of the class enum)
        {kKSame, kLow8, kLow8, kLow8, kLow8, kFLow8, kLow8, kKBad},                                    // char
        {kCKeep, kKSame, kKType, kS16, kS16, kFS16, kKType, kKBad},                                    // int
        {kCKeep, kS16, kKSame, kLow16, kLow16, kFU, kKType, kKBad},                                    // unsigned
        {kC8, kI16, kU16, kKSame, kKType, kFS, kU16, kKBad},                                           // long
        {kC8, kI16, kU16, kKType, kKSame, kFU, kU16, kKBad},                                           // unsigned long
        {&K::FloatToChar, &K::FloatToInt, &K::FloatToUnsigned, &K::FloatToLong, &K::FloatToUnsignedLong,
         kKSame, kKBad, kKBad},                                                                        // float
        {kCKeep, kS16, kKType, kLow16, kLow16, kKBad, kKType, kKBad},                                  // pointer
        {kKBad, kKBad, kKBad, kKBad, kKBad, kKBad, kKBad, kKBad},                                      // other
};

// ---- stack table ---------------------------------------------------------

void ConvertValueOnStack::Stack() { ConvertStackValue(context_, *operand, ColumnType()); }

namespace {
using St = ConvertValueOnStack;
constexpr ConversionTable<St>::Cell kSSame = &St::NoChange;
constexpr ConversionTable<St>::Cell kSType = &St::TypeOnly;
constexpr ConversionTable<St>::Cell kSBad = &St::Invalid;
constexpr auto kS = &St::Stack;
}  // namespace

// Char, int and unsigned all take one word on the stack, so among them only the type changes. Int
// to pointer does reach Stack, but returns there without code, because a pointer is handled as an
// int.
const ConversionTable<ConvertValueOnStack>::Cell
    ConversionTable<ConvertValueOnStack>::kCells[kClassCount][kClassCount] = {
        // rows: source class; columns: target class (in the order of the class enum)
        {kSSame, kSType, kSType, kS, kS, kS, kSType, kSBad},     // char
        {kSType, kSSame, kSType, kS, kS, kS, kS, kSBad},         // int
        {kSType, kSType, kSSame, kS, kS, kS, kS, kSBad},         // unsigned
        {kS, kS, kS, kSSame, kSType, kS, kS, kSBad},             // long
        {kS, kS, kS, kSType, kSSame, kS, kS, kSBad},             // unsigned long
        {kS, kS, kS, kS, kS, kSSame, kSBad, kSBad},              // float
        {kSType, kS, kS, kS, kS, kSBad, kSType, kSBad},          // pointer
        {kSBad, kSBad, kSBad, kSBad, kSBad, kSBad, kSBad, kSBad},  // other
};

void ConvertStackValue(ConversionContext& context, object& record, int32_t type) {
    OperandMover& mover = context.mover;
    // The record still carries its old type here, as Commit has not run yet. Pointers count as int
    // on both sides.
    const int32_t from = IsPointerLike(record) ? kTypeInt : record.type;
    const int32_t to = type == kTypeVoid ? kTypeInt : type;
    if (from == to || (IntOrUnsigned(from) && IntOrUnsigned(to)) ||
        (LongOrUnsignedLong(from) && LongOrUnsignedLong(to)))
        return;
    // Such types have no routine. The error leaves the stack and its bookkeeping untouched.
    if (from >= 10 || to >= 10) {
        ReportCodeError(mover.Links().reporter, kMsgNoConversionCode);
        return;
    }
    // The outer characters are replaced by the capital letters of source and target, so letters c
    // and l give "C..L".
    std::string name = "@..@";
    name[0] = UpperLetter(from);
    name[3] = UpperLetter(to);

    CodeWriter& w = mover.Writer();
    const bool tarvex = mover.Links().switches.TargetIsTarvex();
    const bool forSpeed = !mover.Links().parsing.CompiledForSize();
    const bool zeroExtension = (to == kTypeLong && (from == kTypeChar || from == kTypeUnsigned)) ||
                               (to == kTypeUnsignedLong && (from == kTypeChar || IntOrUnsigned(from)));
    if (tarvex && forSpeed && zeroExtension) {
        // Puts a zero high word beneath the value. exx keeps the main registers intact; bool
        // leaves 0 or 1 in HL and clears carry, and rr shifts that bit out, so HL is 0. The low
        // word is pushed last and so ends up on top.
        for (const char* line : {"exx", "pop de", "bool hl", "rr hl", "push hl", "push de", "exx"}) w.Line("%s", line);
    } else if (tarvex && forSpeed && from == kTypeInt && to == kTypeLong) {
        // rla moves the sign bit into carry and sbc hl, hl spreads it over the high word: 0xFFFE
        // gets 0xFFFF beneath it, 5 gets 0.
        for (const char* line : {"exx", "pop de", "ld a, d", "rla", "sbc hl, hl", "push hl", "push de", "exx"})
            w.Line("%s", line);
    } else if (tarvex && LongOrUnsignedLong(from) && (to == kTypeChar || IntOrUnsigned(to))) {
        // The pop takes the low word, and the store then overwrites the high word now on top.
        // 0x00012345 leaves the single word 0x2345. This one is used when compiling for size too.
        for (const char* line : {"exx", "pop hl", "ld (sp+0), hl", "exx"}) w.Line("%s", line);
    } else {
        // Conversions with float, and every pair on the other processors, go through the named
        // routine.
        mover.CallRuntimeRoutine(name.c_str());
    }
    const OperandQueries& queries = mover.Queries();
    int16_t& offset = mover.Links().state.RunningStackOffset;
    // The offset moves by the difference of the slots: widening a one-word value to two words
    // lowers it by 2, narrowing raises it by 2. The ledger gets the same two sizes, so both must
    // use slot sizes, in which a char counts as a word.
    offset = static_cast<int16_t>(offset + StackSlotSize(queries, from) - StackSlotSize(queries, to));
    mover.Ledger().ResizeStackValue(record, StackSlotSize(queries, from), StackSlotSize(queries, to));
}

// ---- register table ------------------------------------------------------

void ConvertValueInRegisters::P() {
    // An operand marked constantOnly gets no code, here and in the other register steps.
    if (operand->constantOnly) return;
    OperandMover& mover = context_.mover;
    mover.LoadPrimary(*operand);
    MessageReporter& reporter = mover.Links().reporter;
    PrimaryRegister converted;
    // Works out which registers the result will fill, since a wider result can reach registers
    // that the unconverted value left free.
    converted.SetForType(toPointer ? kTypeVoid : toType, Reg::HL, reporter);
    const PendingPrimary& pending = mover.Links().state.pending;
    if (!pending.operand || pending.operand == operand) return;
    ARegisterCollision collision(*pending.operand, converted, !pending.addressFlag && pending.operand->lvalue,
                                 mover.Queries(), reporter);
    // Another operand still waiting in the primary registers is saved only if the result would
    // overwrite it.
    if (collision.collision) mover.SpillPendingPrimaryBeside(*operand);
}

void ConvertValueInRegisters::E() {
    if (operand->constantOnly) return;
    // Must come before the exchange, which changes both HL and DE and would destroy a pending
    // value there.
    context_.mover.SpillPendingPrimary();
    context_.mover.Emitters().EmitExDeHl();
    // The low word in HL is the narrower value; what stays in BC is no part of it.
    context_.mover.Ledger().Narrowed(*operand, toPointer ? kTypeVoid : toType);
}

void ConvertValueInRegisters::H() {
    if (operand->constantOnly) return;
    // Clears the upper byte only if the caller asked for an exact char and the register holds the
    // value itself. With an lvalue HL is an address, and clearing H would ruin it.
    if ((mode & kConvertExactChar) && operand->location == kLocPrimary && !operand->lvalue)
        context_.mover.Writer().Line("ld h, 0");
}

// The last argument is a pair of bits: 2 marks a two-word source and 1 a two-word target. So 1
// widens, 2 narrows a float, and 3 converts between long and float.
void ConvertValueInRegisters::R1() { ConvertRegisterValue(context_, *operand, ColumnType(), 1); }
void ConvertValueInRegisters::R2() { ConvertRegisterValue(context_, *operand, ColumnType(), 2); }
void ConvertValueInRegisters::R3() { ConvertRegisterValue(context_, *operand, ColumnType(), 3); }

namespace {
using Rg = ConvertValueInRegisters;
constexpr ConversionTable<Rg>::Cell kRSame = &Rg::NoChange;
constexpr ConversionTable<Rg>::Cell kRType = &Rg::TypeOnly;
constexpr ConversionTable<Rg>::Cell kRBad = &Rg::Invalid;
constexpr auto kP = &Rg::P;
constexpr auto kH = &Rg::H;
constexpr auto kPH = &Rg::P_H;
constexpr auto kPE = &Rg::P_E;
constexpr auto kPEH = &Rg::P_E_H;
constexpr auto kPR1 = &Rg::P_R1;
constexpr auto kPR2 = &Rg::P_R2;
constexpr auto kPR3 = &Rg::P_R3;
}  // namespace

// Int to char needs only H, so an operand still in memory is not loaded. Cells that start with P
// load the operand first, as the exchange and the routines work on registers.
const ConversionTable<ConvertValueInRegisters>::Cell
    ConversionTable<ConvertValueInRegisters>::kCells[kClassCount][kClassCount] = {
        // rows: source class; columns: target class (in the order of the class enum)
        {kRSame, kP, kP, kPR1, kPR1, kPR1, kP, kRBad},            // char
        {kH, kRSame, kRType, kPR1, kPR1, kPR1, kRType, kRBad},    // int
        {kH, kRType, kRSame, kPR1, kPR1, kPR1, kRType, kRBad},    // unsigned
        {kPEH, kPE, kPE, kRSame, kRType, kPR3, kPE, kRBad},       // long
        {kPEH, kPE, kPE, kRType, kRSame, kPR3, kPE, kRBad},       // unsigned long
        {kPR2, kPR2, kPR2, kPR3, kPR3, kRSame, kRBad, kRBad},     // float
        {kPH, kP, kP, kPR1, kPR1, kRBad, kRType, kRBad},          // pointer
        {kRBad, kRBad, kRBad, kRBad, kRBad, kRBad, kRBad, kRBad},  // other
};

void ConvertRegisterValue(ConversionContext& context, object& record, int32_t type, int sizeMode) {
    if (record.constantOnly) return;
    OperandMover& mover = context.mover;
    const int32_t from = OperandMover::OperandRegisterType(record);
    const int32_t to = type;
    if (from >= 10 || to >= 10) {
        ReportCodeError(mover.Links().reporter, kMsgNoConversionCode);
        return;
    }
    if (from == to) return;
    // The registers are rewritten with the converted value.
    OperandLedger& ledger = mover.Ledger();
    // The order matters: the old registers are given up first, the record then takes its new type,
    // and Produced is called with it once the code is out.
    ledger.Consume(record);
    record.type = to;
    // With size mode 1 and the letters c and l the name becomes "Hc.Bl": H stands for a one-word
    // value, B for a two-word one.
    std::string name = "Xx.Xx";
    name[0] = (sizeMode & 2) ? 'B' : 'H';
    name[1] = TypeLetter(from);
    name[3] = (sizeMode & 1) ? 'B' : 'H';
    name[4] = TypeLetter(to);

    CodeWriter& w = mover.Writer();
    const bool tarvex = mover.Links().switches.TargetIsTarvex();
    const bool forSpeed = !mover.Links().parsing.CompiledForSize();
    if (tarvex && sizeMode == 1) {
        if (from == kTypeChar && LongOrUnsignedLong(to)) {
            // Zero-extends L into BC:DE: 0x41 gives BC = 0 and DE = 0x0041. The exchange leaves
            // the old DE in HL, hence the scratch note that follows.
            for (const char* line : {"ld h, 0", "ld b, h", "ld c, h", "ex de, hl"}) w.Line("%s", line);
            ledger.Scratch(Reg::HL);
            ledger.Produced(record, nullptr);
            return;
        }
        // Compiling for size skips this longer sequence, and as the next test does not match int
        // to long, the runtime routine does the work.
        if (from == kTypeInt && to == kTypeLong && forSpeed) {
            // The value moves to DE and its sign fills HL, which is copied to BC: -2 gives DE =
            // 0xFFFE and BC = 0xFFFF.
            for (const char* line : {"ex de, hl", "ld a, d", "rla", "sbc hl, hl", "ld b, h", "ld c, l"})
                w.Line("%s", line);
            ledger.Scratch(Reg::HL);
            ledger.Scratch(Reg::A);
            ledger.Produced(record, nullptr);
            return;
        }
        if ((from == kTypeUnsigned && to == kTypeLong) || (IntOrUnsigned(from) && to == kTypeUnsignedLong)) {
            // The value becomes the low word in DE, and BC supplies a zero high word.
            w.Line("ex de, hl");
            w.Line("ld bc, 0");
            ledger.Scratch(Reg::HL);
            ledger.Produced(record, nullptr);
            return;
        }
    }
    mover.CallRuntimeRoutine(name.c_str());
    ledger.Produced(record, nullptr);
}

// ---- entry ---------------------------------------------------------------

void TypeConverter::ConvertOperand(object& record, int32_t type, bool pointer, int modeBits) {
    const uint8_t bits = static_cast<uint8_t>(modeBits);
    switch (record.location) {
        case kLocConstant: {
            DoConversion<ConvertConstantValue> conversion(context_, record, type, pointer, bits);
            conversion.Commit();
            break;
        }
        case kLocStack: {
            DoConversion<ConvertValueOnStack> conversion(context_, record, type, pointer, bits);
            conversion.Commit();
            break;
        }
        // Whatever is neither constant nor on the stack comes here, operands still in memory
        // included; the steps load them where needed.
        default: {
            DoConversion<ConvertValueInRegisters> conversion(context_, record, type, pointer, bits);
            conversion.Commit();
            break;
        }
    }
}

// The source operand is converted in place as well, so the caller finds both records changed. The
// address test skips a needless copy onto itself.
void TypeConverter::ConvertOperand(object& out, object& operand, int32_t type, bool pointer, int modeBits) {
    ConvertOperand(operand, type, pointer, modeBits);
    if (&out != &operand) out = operand;
}
