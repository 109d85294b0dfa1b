// The encoders: each reads the operands of its instruction and writes the
// bytes into the statement buffer, or emits a jump, call or run-time call
// itself. Every operand is evaluated at the address of the field that
// receives it.
#include <cstring>

#include "cc_addr24.h"
#include "cc_asm.h"

namespace {

bool IsReg8(int code) { return (code >= kRegB && code <= kRegL) || code == kRegA; }

// Pair numbers of 16-bit loads, inc, dec, add hl, adc, sbc and mlt.
int PairNumber(int code) {
    switch (code) {
        case kRegBc: return 0;
        case kRegDe: return 1;
        case kRegHl: return 2;
        case kRegSp: return 3;
        default: return -1;
    }
}

// Pair numbers of push and pop.
int StackPairNumber(int code) {
    switch (code) {
        case kRegBc: return 0;
        case kRegDe: return 1;
        case kRegHl: return 2;
        case kRegAf: return 3;
        default: return -1;
    }
}

bool IsIndex(int code) { return code == kRegIx || code == kRegIy; }
uint8_t IndexPrefix(int code) { return code == kRegIx ? 0xDD : 0xFD; }
// The prefix of the form that names hl, ix or iy (ED for hl, as ldp has it).
uint8_t LdpPrefix(int code) { return code == kRegHl ? 0xED : IndexPrefix(code); }

// The registers "ld r,(nn)" and "ld (nn),r" move: a, hl, ix, iy, bc, de, sp.
bool MovesThroughAbsoluteAddress(int reg) {
    return reg == kRegA || reg == kRegHl || IsIndex(reg) || reg == kRegBc || reg == kRegDe || reg == kRegSp;
}

}  // namespace

// The opcodes of "ld r,(nn)" and of its mirror "ld (nn),r", the only
// difference between the two directions.
const AbsoluteMoveOpcodes Assembler::kLoadFromAddress{.accumulator = 0x3A, .hl = 0x2A, .pairAfterEd = 0x4B};
const AbsoluteMoveOpcodes Assembler::kStoreToAddress{.accumulator = 0x32, .hl = 0x22, .pairAfterEd = 0x43};

void Assembler::Put(Assemble& record, uint8_t byte) {
    uint8_t* at = record.out + *record.length;
    if (bufferLimit_ && at >= bufferLimit_) {
        if (!bufferFull_) ReportAsmError(kMsgAsmStatementTooLong);
        bufferFull_ = true;
        return;
    }
    *at = byte;
    ++*record.length;
}

void Assembler::PutWord(Assemble& record, int32_t value) {
    Put(record, static_cast<uint8_t>(value));
    Put(record, static_cast<uint8_t>(value >> 8));
}

void Assembler::EncodeIndexPrefix(Assemble& record, int reg) {
    if (IsIndex(reg)) Put(record, IndexPrefix(reg));
}

// Takes back the altd byte that an alternate mark wrote.
void Assembler::TakeBackAltd(Assemble& record, int index) {
    if (index < 0 || index >= *record.length) return;
    std::memmove(record.out + index, record.out + index + 1, static_cast<std::size_t>(*record.length - index - 1));
    --*record.length;
}

void Assembler::WarnIndexForm(int token, int reg) {
    int index = 0;
    switch (token) {
        case kTokBit: index = 0; break;
        case kTokRes: index = 2; break;
        case kTokSet: index = 4; break;
        case kTokRl: index = 6; break;
        case kTokRlc: index = 8; break;
        case kTokRr: index = 10; break;
        case kTokRrc: index = 12; break;
        case kTokSla: index = 14; break;
        case kTokSra: index = 16; break;
        case kTokSrl: index = 18; break;
        default: return;
    }
    ReportWarning(false, kMsgAsmIndexForm, kIndexFormWarnings[index + (reg == kRegIy ? 1 : 0)]);
}

// ---- one-byte and fixed forms ----

void Assembler::EncodeFixed(Assemble& record) {
    switch (record.token) {
        case kTokFixed1: Put(record, record.Opcode1()); break;
        case kTokFixedMemory:
            memoryOperand_ = true;
            [[fallthrough]];
        case kTokFixed2:
            Put(record, record.Opcode1());
            Put(record, record.Opcode2());
            break;
        default: break;
    }
}

void Assembler::EncodeRet(Assemble& record) {
    if (token_.code == kTokEnd || token_.code == kTokDollar) {
        Put(record, 0xC9);
    } else {
        const int condition = ParseCondition();
        if (condition < 0) return;
        Put(record, static_cast<uint8_t>(0xC0 + 8 * condition));
    }
    const uint32_t here = links_.emission.CurrentCodeAddress();
    if (UserText() && (here & 0xFFFF) >= links_.emission.XmemWindowStart())
        ReportWarning(true, kMsgAsmRetInWindow);
}

void Assembler::EncodeRst(Assemble& record) {
    const int n = ParseNumber();
    if (n < 0) return;
    const bool tarvexReserved = Tarvex() && (n == 0x00 || n == 0x08 || n == 0x30);
    if (n > 0x38 || (n & 7) || tarvexReserved) {
        ReportAsmError(kMsgAsmBadRestart);
        return;
    }
    Put(record, static_cast<uint8_t>(0xC7 + n));
}

void Assembler::EncodeIm(Assemble& record) {
    static const uint8_t kModes[3] = {0x46, 0x56, 0x5E};
    const int mode = ParseNumber();
    if (mode == -1) return;
    if (mode < 0 || mode > 2) {
        ReportAsmError(kMsgAsmBadInterruptMode);
        return;
    }
    Put(record, 0xED);
    Put(record, kModes[mode]);
}

void Assembler::EncodeIpset(Assemble& record) {
    static const uint8_t kLevels[4] = {0x46, 0x56, 0x4E, 0x5E};
    const int level = ParseNumber();
    if (level == -1) return;
    if (level < 0 || level > 3) {
        ReportAsmError(kMsgAsmOutOfRange);
        return;
    }
    Put(record, 0xED);
    Put(record, kLevels[level]);
}

void Assembler::EncodeTst(Assemble& record) {
    if (token_.code == '(') {
        int32_t displacement = 0;
        const int code = ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        if (code != kRegHl) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        Put(record, 0xED);
        Put(record, 0x34);
        return;
    }
    const int reg = LookupRegisterToken();
    if (reg >= 0) {
        int32_t displacement = 0;
        const int code = ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(8 * code + 4));
        return;
    }
    const int32_t n = ParseNumber();
    if (n == -1 || !CheckByteRange(n, -128, 255)) return;
    Put(record, 0xED);
    Put(record, 0x64);
    Put(record, static_cast<uint8_t>(n));
}

void Assembler::EncodeTstio(Assemble& record) {
    const int32_t n = ParseNumber();
    if (n == -1 || !CheckByteRange(n, -128, 255)) return;
    Put(record, 0xED);
    Put(record, 0x74);
    Put(record, static_cast<uint8_t>(n));
}

void Assembler::EncodeMlt(Assemble& record) {
    const int reg = ParseRegister(record, false);
    if (reg < 0) return;
    const int pair = PairNumber(reg);
    if (pair < 0) {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
        return;
    }
    Put(record, 0xED);
    Put(record, static_cast<uint8_t>(0x4C + 16 * pair));
}

// ---- I/O ----

void Assembler::EncodeOut(Assemble& record) {
    const bool zero = record.token == kTokOut0;
    if (!Expect('(', kMsgAsmOpenExpected)) return;
    if (LookupRegisterToken() == kRegC) {
        if (zero) {
            ReportAsmError(kMsgAsmNumberExpected);
            return;
        }
        NextAsmToken();
        if (!Expect(')', kMsgParenthesisNotClosed) || !Expect(',', kMsgAsmCommaExpected)) return;
        const int reg = ParseRegister(record, false);
        if (reg < 0) return;
        if (!IsReg8(reg)) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(8 * reg + 0x41));
        return;
    }
    const int32_t port = EvaluateOperand(FieldAddress(record, zero ? 2 : 1), kFixByte, 0, false, 0);
    const bool inRange = CheckByteRange(port, -127, 255);
    if (!Expect(')', kMsgParenthesisNotClosed) || !Expect(',', kMsgAsmCommaExpected)) return;
    const int reg = ParseRegister(record, false);
    if (reg < 0 || !inRange) return;
    if (!IsReg8(reg) || (!zero && reg != kRegA)) {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (zero) {
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(8 * reg + 1));
    } else {
        Put(record, 0xD3);
    }
    Put(record, static_cast<uint8_t>(port));
}

void Assembler::EncodeIn(Assemble& record) {
    const bool zero = record.token == kTokIn0;
    const int reg = ParseRegister(record, false);
    if (reg < 0) return;
    if (!Expect(',', kMsgAsmCommaExpected) || !Expect('(', kMsgAsmOpenExpected)) return;
    if (!IsReg8(reg)) {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (LookupRegisterToken() == kRegC) {
        if (zero) {
            ReportAsmError(kMsgAsmNumberExpected);
            return;
        }
        NextAsmToken();
        if (!Expect(')', kMsgParenthesisNotClosed)) return;
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(8 * reg + 0x40));
        return;
    }
    const int32_t port = EvaluateOperand(FieldAddress(record, zero ? 2 : 1), kFixByte, 0, false, 0);
    const bool inRange = CheckByteRange(port, -127, 255);
    if (!Expect(')', kMsgParenthesisNotClosed) || !inRange) return;
    if (zero) {
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(8 * reg));
    } else {
        if (reg != kRegA) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        Put(record, 0xDB);
    }
    Put(record, static_cast<uint8_t>(port));
}

// ---- arithmetic ----

void Assembler::EncodeIncDec(Assemble& record) {
    const uint8_t pairBase = record.Opcode1();
    const uint8_t byteBase = record.Opcode2();
    int32_t displacement = 0;
    if (token_.code == '(') {
        const int code = ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        EncodeIndexPrefix(record, code);
        Put(record, static_cast<uint8_t>(byteBase + 0x30));
        if (IsIndex(code)) Put(record, static_cast<uint8_t>(displacement));
        return;
    }
    const int reg = ParseRegister(record, true);
    if (reg < 0) return;
    if (IsReg8(reg)) {
        Put(record, static_cast<uint8_t>(byteBase + 8 * reg));
    } else if (PairNumber(reg) >= 0) {
        Put(record, static_cast<uint8_t>(pairBase + 16 * PairNumber(reg)));
    } else if (IsIndex(reg)) {
        Put(record, IndexPrefix(reg));
        Put(record, static_cast<uint8_t>(pairBase + 0x20));
    } else {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
    }
}

void Assembler::EncodeArith8(Assemble& record, uint8_t base) {
    const int first = LookupRegisterToken();
    if (first >= 0 && NextIsComma()) {
        if (first != kRegA) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        ParseRegister(record, true);
        NextAsmToken();  // the comma
    }
    int32_t displacement = 0;
    if (token_.code == '(' || LookupRegisterToken() >= 0) {
        const int code = ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        if (code == kRegHl || IsIndex(code)) {
            EncodeIndexPrefix(record, code);
            Put(record, static_cast<uint8_t>(base + 0x86));
            if (IsIndex(code)) Put(record, static_cast<uint8_t>(displacement));
        } else {
            Put(record, static_cast<uint8_t>(base + 0x80 + code));
        }
        return;
    }
    const int32_t n = EvaluateOperand(FieldAddress(record, 1), kFixByte, 0, false, 0);
    if (!CheckByteRange(n, -128, 255)) return;
    Put(record, static_cast<uint8_t>(base + 0xC6));
    Put(record, static_cast<uint8_t>(n));
}

void Assembler::EncodeArith16(Assemble& record) {
    const int token = record.token;
    if (token == kTokBool) {
        const int reg = ParseRegister(record, true);
        if (reg < 0) return;
        if (reg != kRegHl && !IsIndex(reg)) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        EncodeIndexPrefix(record, reg);
        Put(record, 0xCC);
        return;
    }
    const int first = LookupRegisterToken();
    const bool wide = first == kRegHl || IsIndex(first) || first == kRegSp;
    if (!wide) {
        const bool logical = token == kTokAnd || token == kTokOr;
        EncodeArith8(record, logical ? record.Opcode1() : record.Opcode2());
        return;
    }
    const int reg = ParseRegister(record, true);
    if (!Expect(',', kMsgAsmCommaExpected)) return;
    if (token == kTokAdd && reg == kRegSp) {
        if (!Tarvex()) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        const int32_t n = EvaluateOperand(FieldAddress(record, 1), kFixByte, 0, false, 0);
        if (!CheckByteRange(n, -128, 127)) return;
        Put(record, 0x27);
        Put(record, static_cast<uint8_t>(n));
        return;
    }
    const int source = ParseRegister(record, false);
    if (source < 0) return;
    if (token == kTokAnd || token == kTokOr) {
        if (!Tarvex() || source != kRegDe || reg == kRegSp) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        EncodeIndexPrefix(record, reg);
        Put(record, token == kTokAnd ? 0xDC : 0xEC);
        return;
    }
    if (reg == kRegSp || (IsIndex(reg) && token != kTokAdd)) {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
        return;
    }
    int pair = PairNumber(source);
    if (IsIndex(reg)) {
        // With ix or iy, the pair number 2 names the index register itself.
        pair = source == reg ? 2 : (source == kRegHl ? -1 : pair);
    }
    if (pair < 0) {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (token == kTokAdd) {
        EncodeIndexPrefix(record, reg);
        Put(record, static_cast<uint8_t>(0x09 + 16 * pair));
    } else {
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(record.Opcode1() + 16 * pair));
    }
}

void Assembler::EncodeRotateShift(Assemble& record) {
    const uint8_t base = record.Opcode1();
    int32_t displacement = 0;
    if (token_.code == '(') {
        const int code = ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        EncodeIndexPrefix(record, code);
        Put(record, 0xCB);
        if (IsIndex(code)) {
            Put(record, static_cast<uint8_t>(displacement));
            WarnIndexForm(record.token, code);
        }
        Put(record, static_cast<uint8_t>(base + 6));
        return;
    }
    const int reg = ParseRegister(record, true);
    if (reg < 0) return;
    if (IsReg8(reg)) {
        Put(record, 0xCB);
        Put(record, static_cast<uint8_t>(base + reg));
        return;
    }
    if (Tarvex() && record.token == kTokRr && (reg == kRegHl || IsIndex(reg))) {
        EncodeIndexPrefix(record, reg);
        Put(record, 0xFC);
    } else if (Tarvex() && reg == kRegDe && (record.token == kTokRr || record.token == kTokRl)) {
        Put(record, record.token == kTokRr ? 0xFB : 0xF3);
    } else {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
    }
}

void Assembler::EncodeBitOp(Assemble& record) {
    int32_t bit = 0;
    if (token_.code == kTokIdentifier && ResolveMacroValue(token_.text, bit)) {
        NextAsmToken();
    } else {
        bit = ParseNumber();
        if (bit == -1) return;
    }
    if (bit < 0 || bit > 7) {
        ReportAsmError(kMsgAsmBadBitNumber);
        return;
    }
    if (!Expect(',', kMsgAsmCommaExpected)) return;
    const uint8_t base = static_cast<uint8_t>(record.Opcode1() + 8 * bit);
    if (token_.code != '(' && LookupRegisterToken() < 0) {
        ReportAsmError(kMsgAsmUnsupported);
        return;
    }
    int32_t displacement = 0;
    const int code = ParseRegisterOrIndirect(record, displacement, token_.code != '(', 2);
    if (code < 0) return;
    EncodeIndexPrefix(record, code);
    Put(record, 0xCB);
    if (IsIndex(code)) {
        Put(record, static_cast<uint8_t>(displacement));
        WarnIndexForm(record.token, code);
    }
    Put(record, static_cast<uint8_t>(base + (code == kRegHl || IsIndex(code) ? 6 : code)));
}

// ---- exchanges and the stack ----

void Assembler::EncodeEx(Assemble& record) {
    if (token_.code == '(') {
        NextAsmToken();
        if (LookupRegisterToken() != kRegSp) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        NextAsmToken();
        if (!Expect(')', kMsgParenthesisNotClosed) || !Expect(',', kMsgAsmCommaExpected)) return;
        const int reg = ParseRegister(record, false);
        if (reg == kRegHl) {
            if (Tarvex()) Put(record, 0xED);
            Put(record, Tarvex() ? 0x54 : 0xE3);
        } else if (IsIndex(reg)) {
            Put(record, IndexPrefix(reg));
            Put(record, 0xE3);
        } else if (reg >= 0) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
        }
        return;
    }
    const int first = ParseRegisterAlternate(record, true);
    const bool firstAlternate = record.alternate;
    const int firstAltd = lastAltdIndex_;
    if (first < 0) {
        ReportAsmError(kMsgAsmRegisterExpected);
        return;
    }
    NextAsmToken();
    if (!Expect(',', kMsgAsmCommaExpected)) return;
    if (first == kRegDe) {
        const int second = ParseRegister(record, false);
        if (second < 0) return;
        if (second != kRegHl || (firstAlternate && !Tarvex())) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        TakeBackAltd(record, firstAltd);
        Put(record, firstAlternate ? 0xE3 : 0xEB);
        return;
    }
    if (first == kRegAf && !firstAlternate) {
        const int second = ParseRegisterAlternate(record, true);
        if (second == kRegAf && record.alternate) {
            TakeBackAltd(record, lastAltdIndex_);
            NextAsmToken();
            Put(record, 0x08);
            return;
        }
        if (second < 0) {
            ReportAsmError(kMsgAsmRegisterExpected);
            return;
        }
    }
    ReportAsmError(kMsgAsmRegisterNotAllowed);
}

void Assembler::EncodePushPop(Assemble& record) {
    const bool pop = record.token == kTokPop;
    if (Tarvex() && token_.code == kTokIdentifier &&
        (std::strcmp(token_.text, "ip") == 0 || std::strcmp(token_.text, "IP") == 0)) {
        NextAsmToken();
        Put(record, 0xED);
        Put(record, pop ? 0x7E : 0x76);
        return;
    }
    const int reg = ParseRegister(record, pop);
    if (reg < 0) return;
    if (IsIndex(reg)) {
        Put(record, IndexPrefix(reg));
        Put(record, pop ? 0xE1 : 0xE5);
    } else if (StackPairNumber(reg) >= 0) {
        Put(record, static_cast<uint8_t>((pop ? 0xC1 : 0xC5) + 16 * StackPairNumber(reg)));
    } else {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
    }
}

// ---- loads ----

void Assembler::EncodeLd(Assemble& record) {
    MemoryOperand destination;
    if (ParseMemoryOperand(record, destination)) {
        memoryOperand_ = true;
        if (!destination.valid || !Expect(',', kMsgAsmCommaExpected)) return;
        EncodeLdToMemory(record, destination);
        return;
    }
    const int reg = ParseRegisterAlternate(record, true);
    if (reg < 0) {
        ReportAsmError(kMsgAsmRegisterExpected);
        return;
    }
    const int altdIndex = record.alternate ? lastAltdIndex_ : -2;
    NextAsmToken();
    if (!Expect(',', kMsgAsmCommaExpected)) return;
    EncodeLdFromRegister(record, reg, altdIndex);
}

// "ld r,(nn)" or "ld (nn),r": the address is evaluated first, its field
// lying after the opcode (and the prefix of ix, iy and the ED pairs).
void Assembler::EncodeAbsoluteMove(Assemble& record, const MemoryOperand& address, int reg,
                                   const AbsoluteMoveOpcodes& opcodes) {
    const bool accumulatorOrHl = reg == kRegA || reg == kRegHl;
    const int32_t nn = EvaluateMemoryValue(address, FieldAddress(record, accumulatorOrHl ? 1 : 2), 0);
    if (reg == kRegA) {
        Put(record, opcodes.accumulator);
    } else if (reg == kRegHl || IsIndex(reg)) {
        EncodeIndexPrefix(record, reg);
        Put(record, opcodes.hl);
    } else {
        Put(record, 0xED);
        Put(record, static_cast<uint8_t>(opcodes.pairAfterEd + 16 * PairNumber(reg)));
    }
    PutWord(record, nn);
}

// "ld reg, source". altdIndex is -2 when the destination had no alternate
// mark, else where its altd byte lies (-1: none was written).
void Assembler::EncodeLdFromRegister(Assemble& record, int destination, int altdIndex) {
    const int d = destination;
    const bool tarvex = Tarvex();
    MemoryOperand source;
    if (ParseMemoryOperand(record, source)) {
        memoryOperand_ = true;
        if (!source.valid) return;
        const TokenizerState end = SaveTokenizer();
        if (source.kind == MemoryKind::RegisterIndirect && source.reg != kRegHl) {
            if (d != kRegA) return ReportAsmError(kMsgAsmUnsupported);
            Put(record, source.reg == kRegBc ? 0x0A : 0x1A);
        } else if (source.kind == MemoryKind::RegisterIndirect && IsReg8(d)) {
            Put(record, static_cast<uint8_t>(0x46 + 8 * d));
        } else if (source.kind == MemoryKind::RegisterIndirect && tarvex && d == kRegHl) {
            Put(record, 0xDD);
            Put(record, 0xE4);
            Put(record, 0x00);
        } else if (source.kind == MemoryKind::Indexed && IsIndex(source.reg) && IsReg8(d)) {
            const int32_t n = EvaluateIndexDisplacement(source, FieldAddress(record, 2), -128, 127);
            Put(record, IndexPrefix(source.reg));
            Put(record, static_cast<uint8_t>(0x46 + 8 * d));
            Put(record, static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Indexed && tarvex && d == kRegHl && source.reg != kRegSp) {
            const bool plain = source.reg == kRegIx;
            const int32_t n = EvaluateIndexDisplacement(source, FieldAddress(record, plain ? 1 : 2), -128, 127);
            if (!plain) Put(record, source.reg == kRegHl ? 0xDD : 0xFD);
            Put(record, 0xE4);
            Put(record, static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Indexed && source.reg == kRegSp && (d == kRegHl || IsIndex(d))) {
            const int32_t n = EvaluateIndexDisplacement(source, FieldAddress(record, IsIndex(d) ? 2 : 1), 0, 255);
            EncodeIndexPrefix(record, d);
            Put(record, 0xC4);
            Put(record, static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Address && MovesThroughAbsoluteAddress(d)) {
            EncodeAbsoluteMove(record, source, d, kLoadFromAddress);
        } else if (source.kind == MemoryKind::Address) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
        } else {
            ReportAsmError(kMsgAsmUnsupported);
        }
        RestoreTokenizer(end);
        return;
    }
    const int s = LookupRegisterToken();
    if (s >= 0) {
        ParseRegister(record, false);
        const bool z180 = !tarvex;
        if (IsReg8(d) && IsReg8(s)) {
            Put(record, static_cast<uint8_t>(0x40 + 8 * d + s));
        } else if ((d == kRegI || d == kRegR) && s == kRegA) {
            Put(record, 0xED);
            Put(record, (d == kRegI) == z180 ? 0x47 : 0x4F);
        } else if (d == kRegA && (s == kRegI || s == kRegR)) {
            Put(record, 0xED);
            Put(record, (s == kRegI) == z180 ? 0x57 : 0x5F);
        } else if (d == kRegSp && (s == kRegHl || IsIndex(s))) {
            EncodeIndexPrefix(record, s);
            Put(record, 0xF9);
        } else if (tarvex && IsIndex(d) && s == kRegHl) {
            Put(record, IndexPrefix(d));
            Put(record, 0x7D);
        } else if (tarvex && d == kRegHl && IsIndex(s)) {
            Put(record, IndexPrefix(s));
            Put(record, 0x7C);
        } else if (tarvex && d == kRegXpc && s == kRegA) {
            Put(record, 0xED);
            Put(record, 0x67);
        } else if (tarvex && d == kRegA && s == kRegXpc) {
            Put(record, 0xED);
            Put(record, 0x77);
        } else if (tarvex && altdIndex != -2 && PairNumber(d) >= 0 && (s == kRegBc || s == kRegDe)) {
            TakeBackAltd(record, altdIndex);
            Put(record, 0xED);
            Put(record, static_cast<uint8_t>((s == kRegBc ? 0x49 : 0x41) + 16 * PairNumber(d)));
        } else {
            ReportAsmError(kMsgAsmUnsupported);
        }
        return;
    }
    if (IsReg8(d)) {
        const int32_t n = EvaluateOperand(FieldAddress(record, 1), kFixByte, 0, false, 0);
        if (!CheckByteRange(n, -128, 255)) return;
        Put(record, static_cast<uint8_t>(0x06 + 8 * d));
        Put(record, static_cast<uint8_t>(n));
    } else if (PairNumber(d) >= 0) {
        const int32_t nn = EvaluateOperand16(FieldAddress(record, 1), 0, 0);
        Put(record, static_cast<uint8_t>(0x01 + 16 * PairNumber(d)));
        PutWord(record, nn);
    } else if (IsIndex(d)) {
        const int32_t nn = EvaluateOperand16(FieldAddress(record, 2), 0, 0);
        Put(record, IndexPrefix(d));
        Put(record, 0x21);
        PutWord(record, nn);
    } else {
        ReportAsmError(kMsgAsmRegisterNotAllowed);
    }
}

// "ld (memory), source": the source is a register or an immediate value.
void Assembler::EncodeLdToMemory(Assemble& record, MemoryOperand& destination) {
    const bool tarvex = Tarvex();
    MemoryOperand unused;
    if (token_.code == '(') {
        ParseMemoryOperand(record, unused);
        ReportAsmError(kMsgAsmUnsupported);
        return;
    }
    const int s = LookupRegisterToken();
    const MemoryKind kind = destination.kind;
    const int reg = destination.reg;
    if (s >= 0) {
        ParseRegister(record, false);
        const TokenizerState end = SaveTokenizer();
        if (kind == MemoryKind::RegisterIndirect && reg != kRegHl) {
            if (s != kRegA) return ReportAsmError(kMsgAsmUnsupported);
            Put(record, reg == kRegBc ? 0x02 : 0x12);
        } else if (kind == MemoryKind::RegisterIndirect && IsReg8(s)) {
            Put(record, static_cast<uint8_t>(0x70 + s));
        } else if (kind == MemoryKind::RegisterIndirect && tarvex && s == kRegHl) {
            Put(record, 0xDD);
            Put(record, 0xF4);
            Put(record, 0x00);
        } else if (kind == MemoryKind::Indexed && IsIndex(reg) && IsReg8(s)) {
            const int32_t n = EvaluateIndexDisplacement(destination, FieldAddress(record, 2), -128, 127);
            Put(record, IndexPrefix(reg));
            Put(record, static_cast<uint8_t>(0x70 + s));
            Put(record, static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Indexed && tarvex && s == kRegHl && reg != kRegSp) {
            const bool plain = reg == kRegIx;
            const int32_t n = EvaluateIndexDisplacement(destination, FieldAddress(record, plain ? 1 : 2), -128, 127);
            if (!plain) Put(record, reg == kRegHl ? 0xDD : 0xFD);
            Put(record, 0xF4);
            Put(record, static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Indexed && reg == kRegSp && (s == kRegHl || IsIndex(s))) {
            const int32_t n = EvaluateIndexDisplacement(destination, FieldAddress(record, IsIndex(s) ? 2 : 1), 0, 255);
            EncodeIndexPrefix(record, s);
            Put(record, 0xD4);
            Put(record, static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Address && MovesThroughAbsoluteAddress(s)) {
            EncodeAbsoluteMove(record, destination, s, kStoreToAddress);
        } else if (kind == MemoryKind::Address) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
        } else {
            ReportAsmError(kMsgAsmUnsupported);
        }
        RestoreTokenizer(end);
        return;
    }
    // An immediate value: the destination's fields come first, the value last.
    const TokenizerState valueStart = SaveTokenizer();
    if (kind == MemoryKind::RegisterIndirect && reg == kRegHl) {
        const int32_t n = EvaluateOperand(FieldAddress(record, 1), kFixByte, 0, false, 0);
        if (!CheckByteRange(n, -127, 255)) return;
        Put(record, 0x36);
        Put(record, static_cast<uint8_t>(n));
    } else if (kind == MemoryKind::Indexed && IsIndex(reg)) {
        const int32_t displacement = EvaluateIndexDisplacement(destination, FieldAddress(record, 2), -128, 127);
        const int32_t n = EvaluateAt(valueStart, FieldAddress(record, 3), kFixByte);
        if (!CheckByteRange(n, -127, 255)) return;
        Put(record, IndexPrefix(reg));
        Put(record, 0x36);
        Put(record, static_cast<uint8_t>(displacement));
        Put(record, static_cast<uint8_t>(n));
    } else {
        ReportAsmError(kMsgAsmUnsupported);
        SkipToStatementEnd();
    }
}

// ldp moves a 20-bit pointer between hl and memory: either through a wide
// register (opcode registerForm) or at a 16-bit address (opcode addressForm),
// each with the register that is not the memory side as the other operand.
void Assembler::EncodeLdpForm(Assemble& record, const MemoryOperand& memory, int reg, uint8_t registerForm,
                              uint8_t addressForm) {
    auto isWide = [](int code) { return code == kRegHl || IsIndex(code); };
    const bool throughRegister = memory.kind == MemoryKind::RegisterIndirect ||
                                 (memory.kind == MemoryKind::Indexed && memory.emptyDisplacement);
    if (throughRegister && isWide(memory.reg) && reg == kRegHl) {
        Put(record, LdpPrefix(memory.reg));
        Put(record, registerForm);
    } else if (memory.kind == MemoryKind::Address && isWide(reg)) {
        const TokenizerState end = SaveTokenizer();
        const int32_t nn = EvaluateMemoryValue(memory, FieldAddress(record, 2), 0);
        RestoreTokenizer(end);
        Put(record, LdpPrefix(reg));
        Put(record, addressForm);
        PutWord(record, nn);
    } else {
        ReportAsmError(kMsgAsmBadLdp);
    }
}

void Assembler::EncodeLdp(Assemble& record) {
    MemoryOperand destination;
    if (ParseMemoryOperand(record, destination)) {
        if (!destination.valid || !Expect(',', kMsgAsmCommaExpected)) return;
        const int source = ParseRegister(record, false);
        if (source < 0) return;
        EncodeLdpForm(record, destination, source, 0x64, 0x65);
        return;
    }
    const int reg = ParseRegister(record, false);
    if (reg < 0) return;
    if (!Expect(',', kMsgAsmCommaExpected)) return;
    if (token_.code != '(') {
        ReportAsmError(kMsgAsmOpenExpected);
        return;
    }
    MemoryOperand source;
    ParseMemoryOperand(record, source);
    if (!source.valid) return;
    EncodeLdpForm(record, source, reg, 0x6C, 0x6D);
}

void Assembler::EncodeBlockMove(Assemble& record) {
    memoryOperand_ = true;
    const bool repeating = record.Opcode2() == 0xB8 || record.Opcode2() == 0xB0;
    if (repeating && links_.driver.DataWaitsUsed() && ioCount_ == 0) {
        AddAsmLineEntry();
        links_.transfer.CallRuntimeRoutine(record.Opcode2() == 0xB8 ? "lddr_func" : "ldir_func");
        *record.length = kSelfEmitted;
        return;
    }
    Put(record, record.Opcode1());
    Put(record, record.Opcode2());
}

// ---- control transfers ----

// A word before "," is a condition; -1 when there is none, -2 after an error.
int Assembler::ParseJumpCondition() {
    if (token_.code != kTokIdentifier || !NextIsComma()) return -1;
    const int condition = ParseCondition();
    if (condition < 0) return -2;
    NextAsmToken();  // the comma
    return condition;
}

void Assembler::EncodeJump(Assemble& record) {
    uint8_t opcode = 0xC3;
    uint16_t flags = kFixOpcodeHook;
    if (record.token == kTokLjp) {
        opcode = 0xC7;
        flags = kFixLongCall;
    } else if (token_.code == '(') {
        NextAsmToken();
        const int reg = ParseRegister(record, false);
        if (reg < 0) return;
        if (reg != kRegHl && !IsIndex(reg)) {
            ReportAsmError(kMsgAsmRegisterNotAllowed);
            return;
        }
        if (!Expect(')', kMsgParenthesisNotClosed)) return;
        EncodeIndexPrefix(record, reg);
        Put(record, 0xE9);
        return;
    } else {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        if (condition >= 0) opcode = static_cast<uint8_t>(0xC2 + 8 * condition);
    }
    AddAsmLineEntry();
    const uint32_t target = static_cast<uint32_t>(EvaluateOperand(FieldAddress(record, 1), flags, opcode, false, 0));
    links_.transfer.EmitJump(target, opcode, false);
    *record.length = kSelfEmitted;
}

int32_t Assembler::CodeDistance(uint32_t to, uint32_t from) {
    const uint32_t window = links_.emission.XmemWindowStart();
    if ((to & 0xFFFF) < window || (from & 0xFFFF) < window)
        return static_cast<int16_t>(static_cast<uint16_t>(to - from));
    const auto physical = [](uint32_t address) {
        return static_cast<int32_t>((address & 0xFFFF) + (address >> 16 & 0xFF) * kPageSize);
    };
    return physical(to) - physical(from);
}

void Assembler::EncodeRelativeJump(Assemble& record) {
    uint8_t opcode = record.Opcode1();
    if (record.token == kTokJr) {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        if (condition > 3) {
            ReportAsmError(kMsgAsmBadCondition);
            return;
        }
        if (condition >= 0) opcode = static_cast<uint8_t>(0x20 + 8 * condition);
    }
    const uint32_t target =
        static_cast<uint32_t>(EvaluateOperand16(FieldAddress(record, 1), kFixRelative8, opcode));
    int displacement = 0;
    if (!forwardQueued_) {
        displacement = CodeDistance(target, record.address) - (*record.length + 2);
        if (displacement < -128 || displacement > 127) {
            ReportAsmError(kMsgRelativeOutOfRange);
            return;
        }
    }
    Put(record, opcode);
    Put(record, static_cast<uint8_t>(displacement));
}

void Assembler::EncodeCall(Assemble& record) {
    uint8_t opcode = 0xCD;
    uint16_t flags = kFixOpcodeHook;
    if (record.token == kTokLcall) {
        if (token_.code != kTokIdentifier) {
            ParseLongTarget(record);
            return;
        }
        opcode = 0xCF;
        flags = kFixLongCall;
    } else {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        if (condition >= 0 && Tarvex()) {
            ReportAsmError(kMsgAsmUnsupported);
            return;
        }
        if (condition >= 0) opcode = static_cast<uint8_t>(0xC4 + 8 * condition);
    }
    AddAsmLineEntry();
    const uint32_t target = static_cast<uint32_t>(EvaluateOperand(FieldAddress(record, 1), flags, opcode, false, 0));
    symbol* callee = nullptr;
    if (!firstName_.empty()) {
        callee = links_.symbols.LookupSymbol(firstName_.c_str(), false, links_.symbols.global);
        links_.driver.MapFileAddCall(firstName_.c_str());
    }
    links_.transfer.EmitCall(target, opcode, nullptr, callee);
    *record.length = kSelfEmitted;
}

// "lcall page, address".
void Assembler::ParseLongTarget(Assemble& record) {
    const int page = ParseNumber();
    if (page == -1) return;
    if (token_.code == kTokEnd || token_.code == kTokDollar) {
        ReportAsmError(kMsgAsmLcallOperand);
        return;
    }
    NextAsmToken();  // the separator, unchecked
    uint32_t target = 0;
    if (token_.code == kTokNumber) {
        target = links_.emission.MakeAddr24(static_cast<uint8_t>(page), static_cast<uint16_t>(token_.value));
        NextAsmToken();
    } else if (token_.code == kTokIdentifier) {
        const uint32_t value =
            static_cast<uint32_t>(EvaluateOperand(FieldAddress(record, 1), kFixLongCall, 0xCF, true, page));
        target = links_.emission.MakeAddr24(static_cast<uint8_t>(page), static_cast<uint16_t>(value));
        if ((value & 0xFFFF) >= links_.emission.XmemWindowStart()) ReportWarning(true, kMsgLongCallToXmem);
        if (!firstName_.empty()) links_.driver.MapFileAddCall(firstName_.c_str());
    } else {
        ReportAsmError(kMsgAsmLcallOperand);
        return;
    }
    AddAsmLineEntry();
    links_.transfer.EmitCall(target, 0xCF, nullptr, nullptr);
    *record.length = kSelfEmitted;
}

// ---- data ----

void Assembler::EncodeDw(Assemble& record) {
    prefixCheck_ = false;
    uint32_t field = FieldAddress(record);
    for (;;) {
        PutWord(record, EvaluateOperand16(field, 0, 0));
        if (token_.code != ',') return;
        NextAsmToken();
        if (token_.code == kTokEnd) return;
        field = links_.emission.MakeAddr24(static_cast<uint8_t>(field >> 16), static_cast<uint16_t>(field + 2));
    }
}

void Assembler::EncodeDb(Assemble& record) {
    prefixCheck_ = false;
    for (;;) {
        if (token_.code == kTokString) {
            for (std::size_t i = 0; i < token_.length; ++i) Put(record, static_cast<uint8_t>(token_.start[i]));
            NextAsmToken();
        } else {
            Put(record, static_cast<uint8_t>(EvaluateOperand(FieldAddress(record), kFixByte, 0, false, 0)));
        }
        if (token_.code != ',') return;
        NextAsmToken();
        if (token_.code == kTokEnd) return;
    }
}
