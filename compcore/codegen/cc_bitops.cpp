#include "cc_bitops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "cc_cgstate.h"
#include "cc_instr.h"
#include "cc_templ.h"

Z80BitOps::Z80BitOps(OperandMover& mover, int operation, object& operand, int bit, uint8_t mode)
    : MoveObject(mover, operand) {
    static constexpr const char* kFormats[] = {"bit %d, %s", "res %d, %s", "set %d, %s"};
    if (mode != kModeThroughHl || operation < kBitTest || operation > kBitSet) {
        ReportCodeError(links_.reporter, kMsgNoAddressingClass);
        return;
    }
    mover_.Writer().Line(kFormats[operation], bit, "(hl)");
}

namespace {

constexpr const char* kRoutines[3][3] = {
    {"BIT", "IBIT", "EBIT"},
    {"RES", "IRES", "ERES"},
    {"SET", "ISET", "ESET"},
};

// The bit number of a constant, or -1 when it cannot be one below 32.
int64_t ConstantBitNumber(const object& constant) {
    if (constant.type != kTypeFloat) return static_cast<uint32_t>(constant.value);
    const float number = std::bit_cast<float>(constant.value);
    if (!(number > -1.0f && number < 4294967296.0f)) return -1;
    return static_cast<int64_t>(std::trunc(number));
}

}  // namespace

void BitBuiltins::ExpectCharacter(char expected) {
    while (scan_.ScanCursor && (*scan_.ScanCursor == ' ' || *scan_.ScanCursor == '\t')) scan_.ConsumeChar();
    if (!scan_.ScanCursor || *scan_.ScanCursor != expected) {
        links_.parsing.ReportExpectedCharacter(expected);
        return;
    }
    brackets_.TrackBracket(expected, scan_.CurrentLine(), scan_.CurrentColumn());
    scan_.ConsumeChar();
}

void BitBuiltins::CompileBitBuiltin(int operation, int space) {
    ExpectCharacter('(');
    // The bit number, the second argument, is compiled first.
    links_.parsing.ReverseFunctionArguments();
    mover_.SpillPendingPrimary();
    object bit;
    links_.parsing.CompileAssignmentExpression(bit);
    const bool constantBit = bit.location == kLocConstant;
    if (!constantBit) {
        mover_.LoadPrimary(bit);
        mover_.PushPrimary(bit);
    }
    ExpectCharacter(',');
    object address;
    links_.parsing.CompileAssignmentExpression(address);
    mover_.LoadPrimary(address);
    if (constantBit) InlineBit(operation, space, bit, address);
    else CallLibraryRoutine(operation, space, bit, address);
    links_.parsing.RestoreFunctionArguments();
}

int BitBuiltins::StackBytes(const object& record) const {
    return std::max(2, mover_.Queries().OperandSize(record, 0));
}

void BitBuiltins::CallLibraryRoutine(int operation, int space, object& bit, object& address) {
    mover_.PushPrimary(address);
    mover_.CallRuntimeRoutine(kRoutines[operation][space]);
    const int bytes = StackBytes(bit) + StackBytes(address);
    mover_.Emitters().AdjustStackPointer(bytes, operation == kBitTest);
    links_.state.RunningStackOffset = static_cast<int16_t>(links_.state.RunningStackOffset + bytes);
}

void BitBuiltins::InlineBit(int operation, int space, object& bit, object& address) {
    const int64_t number = ConstantBitNumber(bit);
    if (number < 0 || number >= 32) {
        ReportCodeError(links_.reporter, kMsgBitNumberTooLarge);
        return;
    }
    int n = static_cast<int>(number);
    if (n >= 8) {
        // HL steps to the byte that holds the bit.
        bit = MakeObject::FromShort(static_cast<int16_t>(n));
        object eight = MakeObject::FromShort(8);
        operators_.ApplyBinaryOperator("/", bit, eight);
        address.type = kTypeChar;
        operators_.ApplyBinaryOperator("+", address, bit);
        n %= 8;
    }
    if (space != kSpaceMemory) {
        // On the Z180 these bytes are the first bytes of out and in, not prefixes.
        if (!links_.switches.TargetIsTarvex()) {
            ReportCodeError(links_.reporter, kMsgIoSpaceBlockCopyZ180);
            return;
        }
        mover_.Writer().Byte(space == kSpaceInternalIo ? 0xD3 : 0xDB);
    }
    Z80BitOps(mover_, operation, address, n, kModeThroughHl);
    if (operation == kBitTest) TestResultToHl();
}

// Z clear (bit set) jumps with HL = 1, which "bool hl" keeps; Z set turns
// that 1 into 0 through "rr hl". HL is loaded first, so an address of 0
// cannot make a set bit read 0.
void BitBuiltins::TestResultToHl() {
    CodeWriter& writer = mover_.Writer();
    const std::string done = writer.NewLabel();
    writer.Line("ld hl, 1");
    writer.Line("jr nz, %s", done.c_str());
    writer.Line("bool hl");
    writer.Line("rr hl");
    writer.DefineLabelHere(done);
    writer.Line("bool hl");
}
