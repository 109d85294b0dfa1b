/*
 * Turns one parsed assembly statement into machine code bytes. Encode picks an encoder by kind;
 * the encoder pulls operands from the shared lexer through the operand parser, checks them against
 * the forms the instruction has, and puts prefix, opcode and operand bytes into the record.
 * Operand values are evaluated before the opcode bytes ahead of them are put, so the offset given
 * to FieldAddress counts those pending bytes. Absolute jumps, calls and some block moves bypass
 * the record: they go through the transfer link and mark the record self-emitted. Flags such as
 * memoryOperand are left in the shared statement state.
 */
#include "cc_asmenc.h"

#include <cstring>

#include "cc_addr24.h"
#include "message_ids.h"

namespace {

// Register codes double as the three-bit register numbers in opcodes. The range stops before 6,
// which stands for (hl) in those encodings, so a needs its own test.
bool IsReg8(int code) { return (code >= kRegB && code <= kRegL) || code == kRegA; }

// Pair numbers of 16-bit loads, inc, dec, add hl, adc, sbc and mlt.
int PairNumber(int code) {
    // Index registers and af get -1 here; callers either turn that into an error or handle ix and
    // iy separately with a prefix and the hl slot, number 2.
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
    // Differs from PairNumber in slot 3, which means af for push and pop but sp elsewhere. Mixing
    // the two tables up would silently encode the wrong register.
    switch (code) {
        case kRegBc: return 0;
        case kRegDe: return 1;
        case kRegHl: return 2;
        case kRegAf: return 3;
        default: return -1;
    }
}

// A failed lookup, which gives a negative code, must not match here: callers pass the result of
// LookupRegisterToken without checking it first.
bool IsIndex(int code) { return code == kRegIx || code == kRegIy; }
// Every code other than ix yields the iy prefix, so callers have to establish IsIndex before they
// ask.
uint8_t IndexPrefix(int code) { return code == kRegIx ? 0xDD : 0xFD; }
// The prefix of the form that names hl, ix or iy (ED for hl, as ldp has it).
uint8_t LdpPrefix(int code) { return code == kRegHl ? 0xED : IndexPrefix(code); }

// The registers "ld r,(nn)" and "ld (nn),r" move: a, hl, ix, iy, bc, de, sp.
bool MovesThroughAbsoluteAddress(int reg) {
    // Guards EncodeAbsoluteMove, which assumes that a register that is not a, hl, ix or iy has a
    // valid pair number.
    return reg == kRegA || reg == kRegHl || IsIndex(reg) || reg == kRegBc || reg == kRegDe || reg == kRegSp;
}

}  // namespace

// The opcodes of "ld r,(nn)" and of its mirror "ld (nn),r", the only
// difference between the two directions.
const AsmInstructionEncoder::AbsoluteMoveOpcodes AsmInstructionEncoder::kLoadFromAddress{
    .accumulator = 0x3A, .hl = 0x2A, .pairAfterEd = 0x4B};
// Each store opcode lies 8 below its load: 0x32 against 0x3A, 0x22 against 0x2A, 0x43 against
// 0x4B. The shared code in EncodeAbsoluteMove depends on both tables having the same layout.
const AsmInstructionEncoder::AbsoluteMoveOpcodes AsmInstructionEncoder::kStoreToAddress{
    .accumulator = 0x32, .hl = 0x22, .pairAfterEd = 0x43};

// The lexer, statement and operand links get short names of their own because nearly every encoder
// uses them; the rarer links are reached through links_.
AsmInstructionEncoder::AsmInstructionEncoder(const AsmEncoderLinks& links)
    : links_(links), lexer_(links.lexer), statement_(links.statement), operands_(links.operands) {}

// Dispatches on the encoder kind alone; the encoders shared by several mnemonics then read
// record.token or the opcode bytes in the record to tell them apart. Arith8 receives its base as
// an argument because EncodeArith16 also calls it, with a base of its own choosing.
void AsmInstructionEncoder::Encode(AsmEncoder encoder, Assemble& record) {
    switch (encoder) {
        case AsmEncoder::Fixed: EncodeFixed(record); break;
        case AsmEncoder::Ret: EncodeRet(record); break;
        case AsmEncoder::Rst: EncodeRst(record); break;
        case AsmEncoder::Im: EncodeIm(record); break;
        case AsmEncoder::Ipset: EncodeIpset(record); break;
        case AsmEncoder::Tst: EncodeTst(record); break;
        case AsmEncoder::Tstio: EncodeTstio(record); break;
        case AsmEncoder::Mlt: EncodeMlt(record); break;
        case AsmEncoder::Out: EncodeOut(record); break;
        case AsmEncoder::In: EncodeIn(record); break;
        case AsmEncoder::IncDec: EncodeIncDec(record); break;
        case AsmEncoder::Arith8: EncodeArith8(record, record.Opcode1()); break;
        case AsmEncoder::Arith16: EncodeArith16(record); break;
        case AsmEncoder::RotateShift: EncodeRotateShift(record); break;
        case AsmEncoder::BitOp: EncodeBitOp(record); break;
        case AsmEncoder::Ex: EncodeEx(record); break;
        case AsmEncoder::PushPop: EncodePushPop(record); break;
        case AsmEncoder::Ld: EncodeLd(record); break;
        case AsmEncoder::Ldp: EncodeLdp(record); break;
        case AsmEncoder::BlockMove: EncodeBlockMove(record); break;
        case AsmEncoder::Jump: EncodeJump(record); break;
        case AsmEncoder::RelativeJump: EncodeRelativeJump(record); break;
        case AsmEncoder::Call: EncodeCall(record); break;
        case AsmEncoder::Dw: EncodeDw(record); break;
        case AsmEncoder::Db: EncodeDb(record); break;
    }
}

// Puts nothing for hl or a plain register, which lets one code path serve hl, ix and iy: the bytes
// after the prefix are the same.
void AsmInstructionEncoder::EncodeIndexPrefix(Assemble& record, int reg) {
    if (IsIndex(reg)) record.Put(IndexPrefix(reg));
}

// Takes back the altd byte that an alternate mark wrote.
void AsmInstructionEncoder::TakeBackAltd(Assemble& record, int index) {
    // The markers -1 and -2 and an index past the end leave the record alone. Otherwise the later
    // bytes move down by one: with length 3 and index 0, two bytes move and the length becomes 2.
    if (index < 0 || index >= *record.length) return;
    std::memmove(record.out + index, record.out + index + 1, static_cast<std::size_t>(*record.length - index - 1));
    --*record.length;
}

// The warning texts lie in pairs, ix at the even index and iy at the odd one, so sla with iy picks
// entry 14 + 1 = 15. Callers make sure that reg is an index register; any other code would get the
// ix text.
void AsmInstructionEncoder::WarnIndexForm(int token, int reg) {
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
    lexer_.ReportWarning(false, kMsgAsmIndexForm, kIndexFormWarnings[index + (reg == kRegIy ? 1 : 0)]);
}

// ---- one-byte and fixed forms ----

void AsmInstructionEncoder::EncodeFixed(Assemble& record) {
    // The memory variant differs from the two-byte form by the flag alone, so it sets
    // memoryOperand and falls through to put the same two bytes.
    switch (record.token) {
        case kTokFixed1: record.Put(record.Opcode1()); break;
        case kTokFixedMemory: statement_.memoryOperand = true; [[fallthrough]];
        case kTokFixed2:
            record.Put(record.Opcode1());
            record.Put(record.Opcode2());
            break;
        default: break;
    }
}

// Without an operand this is the plain return. A condition goes into bits 3 to 5 of the opcode:
// condition 1 gives 0xC0 + 8 = 0xC8.
void AsmInstructionEncoder::EncodeRet(Assemble& record) {
    if (Token().code == kTokEnd || Token().code == kTokDollar) {
        record.Put(0xC9);
    } else {
        const int condition = operands_.ParseCondition();
        if (condition < 0) return;
        record.Put(static_cast<uint8_t>(0xC0 + 8 * condition));
    }
    // Just the low 16 bits, the logical address, are compared with the window start, as the page
    // does not matter here. Generated text is exempt from the warning, and the return has been
    // encoded either way.
    const uint32_t here = links_.emission.CurrentCodeAddress();
    if (links_.line.UserText() && (here & 0xFFFF) >= links_.emission.XmemWindowStart())
        lexer_.ReportWarning(true, kMsgAsmRetInWindow);
}

void AsmInstructionEncoder::EncodeRst(Assemble& record) {
    // A negative result ends the statement without a message from here.
    const int n = operands_.ParseNumber();
    if (n < 0) return;
    // With Tarvex() set, the restarts at 0x00, 0x08 and 0x30 are refused although they are
    // well-formed multiples of 8.
    const bool tarvexReserved = statement_.Tarvex() && (n == 0x00 || n == 0x08 || n == 0x30);
    if (n > 0x38 || (n & 7) || tarvexReserved) {
        lexer_.ReportError(kMsgAsmBadRestart);
        return;
    }
    // The vector sits in the opcode itself, which is why it must be a multiple of 8 no higher than
    // 0x38: rst 0x28 gives 0xC7 + 0x28 = 0xEF.
    record.Put(static_cast<uint8_t>(0xC7 + n));
}

void AsmInstructionEncoder::EncodeIm(Assemble& record) {
    static const uint8_t kModes[3] = {0x46, 0x56, 0x5E};
    const int mode = operands_.ParseNumber();
    // -1 is ParseNumber's failure value and ends the statement quietly; other negative values go
    // on to the range error.
    if (mode == -1) return;
    if (mode < 0 || mode > 2) {
        lexer_.ReportError(kMsgAsmBadInterruptMode);
        return;
    }
    // The table is needed because the second bytes are not evenly spaced: modes 0, 1 and 2 give ED
    // 46, ED 56 and ED 5E.
    record.Put(0xED);
    record.Put(kModes[mode]);
}

void AsmInstructionEncoder::EncodeIpset(Assemble& record) {
    // Indexed by level, and not in rising order: level 1 is 0x56 while level 2 is 0x4E, so the
    // entries cannot be sorted or computed by a fixed step.
    static const uint8_t kLevels[4] = {0x46, 0x56, 0x4E, 0x5E};
    const int level = operands_.ParseNumber();
    if (level == -1) return;
    if (level < 0 || level > 3) {
        lexer_.ReportError(kMsgAsmOutOfRange);
        return;
    }
    record.Put(0xED);
    record.Put(kLevels[level]);
}

void AsmInstructionEncoder::EncodeTst(Assemble& record) {
    // A parenthesis is taken as a memory operand, not as the start of a bracketed number. Only
    // (hl) has an encoding; ix and iy are parsed and then refused.
    if (Token().code == '(') {
        int32_t displacement = 0;
        const int code = operands_.ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        if (code != kRegHl) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        record.Put(0xED);
        record.Put(0x34);
        return;
    }
    const int reg = lexer_.LookupRegisterToken();
    if (reg >= 0) {
        int32_t displacement = 0;
        const int code = operands_.ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        record.Put(0xED);
        // The register number goes into bits 3 to 5: tst b gives ED 04 and tst a, with number 7,
        // gives ED 3C.
        record.Put(static_cast<uint8_t>(8 * code + 4));
        return;
    }
    const int32_t n = operands_.ParseNumber();
    // The range takes both signed and unsigned spellings of a byte, so -128 is stored as 0x80 and
    // 255 as 0xFF.
    if (n == -1 || !operands_.CheckByteRange(n, -128, 255)) return;
    record.Put(0xED);
    record.Put(0x64);
    record.Put(static_cast<uint8_t>(n));
}

void AsmInstructionEncoder::EncodeTstio(Assemble& record) {
    const int32_t n = operands_.ParseNumber();
    // Same limits as the immediate form of tst: a byte may be written signed or unsigned, and
    // nothing is put when the check fails.
    if (n == -1 || !operands_.CheckByteRange(n, -128, 255)) return;
    record.Put(0xED);
    record.Put(0x74);
    record.Put(static_cast<uint8_t>(n));
}

void AsmInstructionEncoder::EncodeMlt(Assemble& record) {
    const int reg = operands_.ParseRegister(record, false);
    if (reg < 0) return;
    // Unlike inc or add, mlt has no ix or iy form, so their -1 from PairNumber is an error. The
    // pairs bc, de, hl and sp give 0x4C, 0x5C, 0x6C and 0x7C after ED.
    const int pair = PairNumber(reg);
    if (pair < 0) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return;
    }
    record.Put(0xED);
    record.Put(static_cast<uint8_t>(0x4C + 16 * pair));
}

// ---- I/O ----

void AsmInstructionEncoder::EncodeOut(Assemble& record) {
    // One encoder serves out and out0. They differ in the forms they allow: out0 takes a port
    // number with any 8-bit register, while out takes (c) with any of them or a port number with
    // a.
    const bool zero = record.token == kTokOut0;
    if (!operands_.Expect('(', kMsgAsmOpenExpected)) return;
    // The token is looked up without being consumed, so when it is not c the port expression below
    // still starts at the right place.
    if (lexer_.LookupRegisterToken() == kRegC) {
        if (zero) {
            lexer_.ReportError(kMsgAsmNumberExpected);
            return;
        }
        lexer_.NextAsmToken();
        if (!operands_.Expect(')', kMsgParenthesisNotClosed) || !operands_.Expect(',', kMsgAsmCommaExpected)) return;
        const int reg = operands_.ParseRegister(record, false);
        if (reg < 0) return;
        if (!IsReg8(reg)) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        record.Put(0xED);
        // The register lies in bits 3 to 5: out (c),b gives ED 41 and out (c),a gives ED 79.
        record.Put(static_cast<uint8_t>(8 * reg + 0x41));
        return;
    }
    // The port byte follows ED and an opcode for out0 but a single opcode for out, hence field
    // offset 2 or 1. It has to match the bytes put at the end, or a queued fixup would patch the
    // wrong byte.
    const int32_t port = operands_.EvaluateOperand(operands_.FieldAddress(record, zero ? 2 : 1), kFixByte, 0, false, 0);
    // The result is kept instead of returning at once, so the rest of the statement is still
    // parsed and can report its own errors before encoding stops.
    const bool inRange = operands_.CheckByteRange(port, -127, 255);
    if (!operands_.Expect(')', kMsgParenthesisNotClosed) || !operands_.Expect(',', kMsgAsmCommaExpected)) return;
    const int reg = operands_.ParseRegister(record, false);
    if (reg < 0 || !inRange) return;
    if (!IsReg8(reg) || (!zero && reg != kRegA)) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (zero) {
        record.Put(0xED);
        // For out0 the number is again in bits 3 to 5, but over base 1: b gives ED 01 and a gives
        // ED 39, followed by the port.
        record.Put(static_cast<uint8_t>(8 * reg + 1));
    } else {
        record.Put(0xD3);
    }
    record.Put(static_cast<uint8_t>(port));
}

void AsmInstructionEncoder::EncodeIn(Assemble& record) {
    const bool zero = record.token == kTokIn0;
    // The register comes first in this direction, yet its kind is judged after the comma and
    // parenthesis, so a punctuation error is reported ahead of a wrong register.
    const int reg = operands_.ParseRegister(record, false);
    if (reg < 0) return;
    if (!operands_.Expect(',', kMsgAsmCommaExpected) || !operands_.Expect('(', kMsgAsmOpenExpected)) return;
    if (!IsReg8(reg)) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (lexer_.LookupRegisterToken() == kRegC) {
        if (zero) {
            lexer_.ReportError(kMsgAsmNumberExpected);
            return;
        }
        lexer_.NextAsmToken();
        if (!operands_.Expect(')', kMsgParenthesisNotClosed)) return;
        record.Put(0xED);
        // One below the matching out opcode: in b,(c) gives ED 40 and in a,(c) gives ED 78.
        record.Put(static_cast<uint8_t>(8 * reg + 0x40));
        return;
    }
    // Offset 2 or 1 for the same reason as in EncodeOut: in0 has the ED prefix ahead of its
    // opcode, in does not.
    const int32_t port = operands_.EvaluateOperand(operands_.FieldAddress(record, zero ? 2 : 1), kFixByte, 0, false, 0);
    const bool inRange = operands_.CheckByteRange(port, -127, 255);
    if (!operands_.Expect(')', kMsgParenthesisNotClosed) || !inRange) return;
    if (zero) {
        record.Put(0xED);
        record.Put(static_cast<uint8_t>(8 * reg));
    } else {
        // The unprefixed opcode 0xDB has no room for a register number, so it can serve a alone;
        // in0 carries the number in its second byte.
        if (reg != kRegA) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        record.Put(0xDB);
    }
    record.Put(static_cast<uint8_t>(port));
}

// ---- arithmetic ----

void AsmInstructionEncoder::EncodeIncDec(Assemble& record) {
    // The record carries two bases here, the first for 16-bit pairs and the second for 8-bit
    // registers and memory. That is how inc and dec share this code.
    const uint8_t pairBase = record.Opcode1();
    const uint8_t byteBase = record.Opcode2();
    int32_t displacement = 0;
    if (Token().code == '(') {
        const int code = operands_.ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        EncodeIndexPrefix(record, code);
        // 0x30 is 8 * 6, the register slot that means memory. With the byte base 0x04 of inc this
        // gives 0x34 for inc (hl), and DD 34 plus a displacement for inc (ix+d).
        record.Put(static_cast<uint8_t>(byteBase + 0x30));
        if (IsIndex(code)) record.Put(static_cast<uint8_t>(displacement));
        return;
    }
    const int reg = operands_.ParseRegister(record, true);
    if (reg < 0) return;
    if (IsReg8(reg)) {
        record.Put(static_cast<uint8_t>(byteBase + 8 * reg));
    } else if (PairNumber(reg) >= 0) {
        // Pair numbers step by 16: with the pair base 0x03 of inc, de gives 0x13.
        record.Put(static_cast<uint8_t>(pairBase + 16 * PairNumber(reg)));
    } else if (IsIndex(reg)) {
        record.Put(IndexPrefix(reg));
        // 0x20 is 16 * 2, the slot of hl, which the prefix turns into ix or iy: inc ix becomes DD
        // 23.
        record.Put(static_cast<uint8_t>(pairBase + 0x20));
    } else {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
    }
}

// The base is the operation number times 8, added to each of the three operand forms. With base
// 0x10, sub, the register form for b is 0x90, the memory form 0x96 and the immediate form 0xD6.
void AsmInstructionEncoder::EncodeArith8(Assemble& record, uint8_t base) {
    const int first = lexer_.LookupRegisterToken();
    // The destination a may be written or left out. Looking ahead for the comma separates "add
    // a,b" from "add b" before any token is consumed; a different destination is an error.
    if (first >= 0 && operands_.NextIsComma()) {
        if (first != kRegA) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        operands_.ParseRegister(record, true);
        lexer_.NextAsmToken();  // the comma
    }
    int32_t displacement = 0;
    // An opening parenthesis selects the memory form, so an immediate value cannot begin with one.
    if (Token().code == '(' || lexer_.LookupRegisterToken() >= 0) {
        const int code = operands_.ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        if (code == kRegHl || IsIndex(code)) {
            EncodeIndexPrefix(record, code);
            // 0x86 is the register row 0x80 plus slot 6 for memory. The displacement follows the
            // opcode, matching the offset 2 passed to the parser: prefix, opcode, displacement.
            record.Put(static_cast<uint8_t>(base + 0x86));
            if (IsIndex(code)) record.Put(static_cast<uint8_t>(displacement));
        } else {
            record.Put(static_cast<uint8_t>(base + 0x80 + code));
        }
        return;
    }
    const int32_t n = operands_.EvaluateOperand(operands_.FieldAddress(record, 1), kFixByte, 0, false, 0);
    // Checked before anything is put, so a value out of range leaves no half instruction in the
    // record.
    if (!operands_.CheckByteRange(n, -128, 255)) return;
    record.Put(static_cast<uint8_t>(base + 0xC6));
    record.Put(static_cast<uint8_t>(n));
}

void AsmInstructionEncoder::EncodeArith16(Assemble& record) {
    const int token = record.token;
    // bool takes a single wide register and has no 8-bit form, so it is settled before the operand
    // is used to choose between widths.
    if (token == kTokBool) {
        const int reg = operands_.ParseRegister(record, true);
        if (reg < 0) return;
        if (reg != kRegHl && !IsIndex(reg)) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        EncodeIndexPrefix(record, reg);
        record.Put(0xCC);
        return;
    }
    const int first = lexer_.LookupRegisterToken();
    // The first operand decides the width. A failed lookup is not wide either, so immediates and
    // memory operands reach the 8-bit encoder with their tokens unread.
    const bool wide = first == kRegHl || IsIndex(first) || first == kRegSp;
    if (!wide) {
        const bool logical = token == kTokAnd || token == kTokOr;
        // The two opcode bytes swap roles by mnemonic: and and or keep their 8-bit base in the
        // first, the others in the second, because adc and sbc need the first for their 16-bit
        // opcode below.
        EncodeArith8(record, logical ? record.Opcode1() : record.Opcode2());
        return;
    }
    const int reg = operands_.ParseRegister(record, true);
    if (!operands_.Expect(',', kMsgAsmCommaExpected)) return;
    if (token == kTokAdd && reg == kRegSp) {
        if (!statement_.Tarvex()) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        const int32_t n = operands_.EvaluateOperand(operands_.FieldAddress(record, 1), kFixByte, 0, false, 0);
        // The upper limit is 127, not 255 as for other bytes, because the value is a signed
        // adjustment of sp: a byte of 0xFF means -1.
        if (!operands_.CheckByteRange(n, -128, 127)) return;
        record.Put(0x27);
        record.Put(static_cast<uint8_t>(n));
        return;
    }
    const int source = operands_.ParseRegister(record, false);
    if (source < 0) return;
    if (token == kTokAnd || token == kTokOr) {
        // The 16-bit and and or exist for hl, ix and iy with de as the source, and only when
        // Tarvex() holds. For example, "and ix,de" becomes DD DC.
        if (!statement_.Tarvex() || source != kRegDe || reg == kRegSp) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        EncodeIndexPrefix(record, reg);
        record.Put(token == kTokAnd ? 0xDC : 0xEC);
        return;
    }
    // At this point sp can only come from adc or sbc, since add has returned above. Those two have
    // no ix or iy form either, so hl is their sole destination.
    if (reg == kRegSp || (IsIndex(reg) && token != kTokAdd)) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return;
    }
    // After an index prefix, "add ix,hl" has no encoding: slot 2 would be read as ix. It is
    // therefore turned into -1 and refused, while "add ix,ix" gives DD 29.
    int pair = PairNumber(source);
    if (IsIndex(reg)) {
        // With ix or iy, the pair number 2 names the index register itself.
        pair = source == reg ? 2 : (source == kRegHl ? -1 : pair);
    }
    if (pair < 0) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return;
    }
    if (token == kTokAdd) {
        // add takes the single opcode row from 0x09, so "add hl,sp" gives 0x39. adc and sbc go
        // behind ED over the record's base: with base 0x4A, "adc hl,de" gives ED 5A.
        EncodeIndexPrefix(record, reg);
        record.Put(static_cast<uint8_t>(0x09 + 16 * pair));
    } else {
        record.Put(0xED);
        record.Put(static_cast<uint8_t>(record.Opcode1() + 16 * pair));
    }
}

void AsmInstructionEncoder::EncodeRotateShift(Assemble& record) {
    const uint8_t base = record.Opcode1();
    int32_t displacement = 0;
    if (Token().code == '(') {
        const int code = operands_.ParseRegisterOrIndirect(record, displacement, false, 2);
        if (code < 0) return;
        EncodeIndexPrefix(record, code);
        record.Put(0xCB);
        if (IsIndex(code)) {
            // In the index form the displacement stands before the last opcode byte, not after it:
            // srl (iy+3), with base 0x38, becomes FD CB 03 3E. It is thus the third byte, as the
            // offset 2 passed above says.
            record.Put(static_cast<uint8_t>(displacement));
            WarnIndexForm(record.token, code);
        }
        record.Put(static_cast<uint8_t>(base + 6));
        return;
    }
    const int reg = operands_.ParseRegister(record, true);
    if (reg < 0) return;
    if (IsReg8(reg)) {
        record.Put(0xCB);
        // The register number is in the low three bits here, since the operation takes the bits
        // above: with base 0x38, srl a gives CB 3F.
        record.Put(static_cast<uint8_t>(base + reg));
        return;
    }
    // Tarvex() adds 16-bit rotations without the CB prefix: rr takes hl, ix, iy and de, rl takes
    // de alone. Other wide registers and mnemonics end in the error.
    if (statement_.Tarvex() && record.token == kTokRr && (reg == kRegHl || IsIndex(reg))) {
        EncodeIndexPrefix(record, reg);
        record.Put(0xFC);
    } else if (statement_.Tarvex() && reg == kRegDe && (record.token == kTokRr || record.token == kTokRl)) {
        record.Put(record.token == kTokRr ? 0xFB : 0xF3);
    } else {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
    }
}

void AsmInstructionEncoder::EncodeBitOp(Assemble& record) {
    int32_t bit = 0;
    // The bit number may be a macro name. This is tried first, and the value -1 from a macro then
    // reaches the range error below, whereas -1 from ParseNumber means that parsing failed.
    if (Token().code == kTokIdentifier && operands_.ResolveMacroValue(Token().text, bit)) {
        lexer_.NextAsmToken();
    } else {
        bit = operands_.ParseNumber();
        if (bit == -1) return;
    }
    if (bit < 0 || bit > 7) {
        lexer_.ReportError(kMsgAsmBadBitNumber);
        return;
    }
    if (!operands_.Expect(',', kMsgAsmCommaExpected)) return;
    // The bit number goes into bits 3 to 5, leaving the low three for the operand: with the base
    // 0xC0 of set, bit 3 gives 0xD8, so "set 3,b" is CB D8 and "set 3,(hl)" is CB DE.
    const uint8_t base = static_cast<uint8_t>(record.Opcode1() + 8 * bit);
    // Anything that is neither a register nor a parenthesis is refused here, before the operand
    // parser sees it.
    if (Token().code != '(' && lexer_.LookupRegisterToken() < 0) {
        lexer_.ReportError(kMsgAsmUnsupported);
        return;
    }
    int32_t displacement = 0;
    const int code = operands_.ParseRegisterOrIndirect(record, displacement, Token().code != '(', 2);
    if (code < 0) return;
    EncodeIndexPrefix(record, code);
    record.Put(0xCB);
    if (IsIndex(code)) {
        // As with the shifts, the displacement goes between CB and the final opcode byte.
        record.Put(static_cast<uint8_t>(displacement));
        WarnIndexForm(record.token, code);
    }
    record.Put(static_cast<uint8_t>(base + (code == kRegHl || IsIndex(code) ? 6 : code)));
}

// ---- exchanges and the stack ----

void AsmInstructionEncoder::EncodeEx(Assemble& record) {
    if (Token().code == '(') {
        lexer_.NextAsmToken();
        if (lexer_.LookupRegisterToken() != kRegSp) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        lexer_.NextAsmToken();
        if (!operands_.Expect(')', kMsgParenthesisNotClosed) || !operands_.Expect(',', kMsgAsmCommaExpected)) return;
        const int reg = operands_.ParseRegister(record, false);
        if (reg == kRegHl) {
            // The exchange of hl with the stack top is encoded differently under Tarvex(), as ED
            // 54, because 0xE3 there means the exchange of de' with hl below. The ix and iy forms
            // are the same in both modes.
            if (statement_.Tarvex()) record.Put(0xED);
            record.Put(statement_.Tarvex() ? 0x54 : 0xE3);
        } else if (IsIndex(reg)) {
            record.Put(IndexPrefix(reg));
            // A negative register falls through both branches and ends the statement without
            // another message.
            record.Put(0xE3);
        } else if (reg >= 0) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        }
        return;
    }
    const int first = operands_.ParseRegisterAlternate(record, true);
    // The mark and the altd position are saved now, because parsing the second operand can
    // overwrite both.
    const bool firstAlternate = record.alternate;
    const int firstAltd = statement_.lastAltdIndex;
    if (first < 0) {
        lexer_.ReportError(kMsgAsmRegisterExpected);
        return;
    }
    // ParseRegisterAlternate leaves the register token current, unlike ParseRegister, so the step
    // past it has to be made here.
    lexer_.NextAsmToken();
    if (!operands_.Expect(',', kMsgAsmCommaExpected)) return;
    if (first == kRegDe) {
        const int second = operands_.ParseRegister(record, false);
        if (second < 0) return;
        if (second != kRegHl || (firstAlternate && !statement_.Tarvex())) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        // The opcode itself says which de is meant, so an altd byte written for the mark has to go
        // before the opcode is put. Plain de gives 0xEB and de' gives 0xE3.
        TakeBackAltd(record, firstAltd);
        record.Put(firstAlternate ? 0xE3 : 0xEB);
        return;
    }
    // "ex af,af'" is accepted in this order only: the first af unmarked and the second marked. Its
    // single opcode 0x08 needs no altd byte, so one written for the second operand is removed.
    if (first == kRegAf && !firstAlternate) {
        const int second = operands_.ParseRegisterAlternate(record, true);
        if (second == kRegAf && record.alternate) {
            TakeBackAltd(record, statement_.lastAltdIndex);
            lexer_.NextAsmToken();
            record.Put(0x08);
            return;
        }
        if (second < 0) {
            lexer_.ReportError(kMsgAsmRegisterExpected);
            return;
        }
    }
    // Reached by pairs that have no exchange, including af with an unmarked af, and by any first
    // register other than de or af.
    lexer_.ReportError(kMsgAsmRegisterNotAllowed);
}

void AsmInstructionEncoder::EncodePushPop(Assemble& record) {
    const bool pop = record.token == kTokPop;
    // ip is matched by its text rather than looked up as a register, in all lower or all upper
    // case. Where Tarvex() is false the name goes on to the ordinary register parsing.
    if (statement_.Tarvex() && Token().code == kTokIdentifier &&
        (std::strcmp(Token().text, "ip") == 0 || std::strcmp(Token().text, "IP") == 0)) {
        lexer_.NextAsmToken();
        record.Put(0xED);
        record.Put(pop ? 0x7E : 0x76);
        return;
    }
    // The flag is true for pop because it writes the register, as for other destinations in this
    // file, and false for push, which reads it.
    const int reg = operands_.ParseRegister(record, pop);
    if (reg < 0) return;
    if (IsIndex(reg)) {
        record.Put(IndexPrefix(reg));
        record.Put(pop ? 0xE1 : 0xE5);
    } else if (StackPairNumber(reg) >= 0) {
        // The pair lies in bits 4 and 5, using the stack numbering where 3 is af: push af gives
        // 0xC5 + 0x30 = 0xF5 and pop af gives 0xF1.
        record.Put(static_cast<uint8_t>((pop ? 0xC1 : 0xC5) + 16 * StackPairNumber(reg)));
    } else {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
    }
}

// ---- loads ----

void AsmInstructionEncoder::EncodeLd(Assemble& record) {
    MemoryOperand destination;
    // A memory destination is recognised before any register is tried. The return value says that
    // the operand was a memory form; valid says whether it parsed, so both have to be tested.
    if (operands_.ParseMemoryOperand(destination)) {
        statement_.memoryOperand = true;
        if (!destination.valid || !operands_.Expect(',', kMsgAsmCommaExpected)) return;
        EncodeLdToMemory(record, destination);
        return;
    }
    const int reg = operands_.ParseRegisterAlternate(record, true);
    if (reg < 0) {
        lexer_.ReportError(kMsgAsmRegisterExpected);
        return;
    }
    // The position is taken before the source is parsed, which could change lastAltdIndex. -2
    // keeps "no mark" apart from -1, a mark that wrote no byte.
    const int altdIndex = record.alternate ? statement_.lastAltdIndex : -2;
    lexer_.NextAsmToken();
    if (!operands_.Expect(',', kMsgAsmCommaExpected)) return;
    EncodeLdFromRegister(record, reg, altdIndex);
}

// "ld r,(nn)" or "ld (nn),r": the address is evaluated first, its field
// lying after the opcode (and the prefix of ix, iy and the ED pairs).
void AsmInstructionEncoder::EncodeAbsoluteMove(Assemble& record, const MemoryOperand& address, int reg,
                                               const AbsoluteMoveOpcodes& opcodes) {
    // a and hl have one-byte opcodes, so their address field starts at offset 1. ix and iy carry a
    // prefix and the remaining pairs ED, which moves it to 2.
    const bool accumulatorOrHl = reg == kRegA || reg == kRegHl;
    const int32_t nn =
        operands_.EvaluateMemoryValue(address, operands_.FieldAddress(record, accumulatorOrHl ? 1 : 2), 0);
    if (reg == kRegA) {
        record.Put(opcodes.accumulator);
    } else if (reg == kRegHl || IsIndex(reg)) {
        EncodeIndexPrefix(record, reg);
        record.Put(opcodes.hl);
    } else {
        record.Put(0xED);
        // For instance, loading sp gives ED 7B, from 0x4B + 16 * 3. The callers' check with
        // MovesThroughAbsoluteAddress keeps a negative pair number out of this sum.
        record.Put(static_cast<uint8_t>(opcodes.pairAfterEd + 16 * PairNumber(reg)));
    }
    record.PutWord(nn);
}

// "ld reg, source". altdIndex is -2 when the destination had no alternate
// mark, else where its altd byte lies (-1: none was written).
void AsmInstructionEncoder::EncodeLdFromRegister(Assemble& record, int destination, int altdIndex) {
    const int d = destination;
    const bool tarvex = statement_.Tarvex();
    MemoryOperand source;
    if (operands_.ParseMemoryOperand(source)) {
        statement_.memoryOperand = true;
        if (!source.valid) return;
        // The operand was parsed earlier, and its value is evaluated from its own place in the
        // text once the opcode length is known. The position after it is saved here and restored
        // at the end, so that the statement goes on from there.
        const AsmTokenPosition end = lexer_.Save();
        // (bc) and (de) can load a alone. With them handled here, RegisterIndirect means (hl) in
        // the branches below.
        if (source.kind == MemoryKind::RegisterIndirect && source.reg != kRegHl) {
            if (d != kRegA) return lexer_.ReportError(kMsgAsmUnsupported);
            record.Put(source.reg == kRegBc ? 0x0A : 0x1A);
        } else if (source.kind == MemoryKind::RegisterIndirect && IsReg8(d)) {
            // Slot 6 in the low bits names memory and the destination lies in bits 3 to 5: "ld
            // a,(hl)" gives 0x46 + 0x38 = 0x7E.
            record.Put(static_cast<uint8_t>(0x46 + 8 * d));
        } else if (source.kind == MemoryKind::RegisterIndirect && tarvex && d == kRegHl) {
            // There is no shorter form for a 16-bit load through hl, so it is written as the
            // indexed form with displacement 0.
            record.Put(0xDD);
            record.Put(0xE4);
            record.Put(0x00);
        } else if (source.kind == MemoryKind::Indexed && IsIndex(source.reg) && IsReg8(d)) {
            const int32_t n = operands_.EvaluateIndexDisplacement(source, operands_.FieldAddress(record, 2), -128, 127);
            record.Put(IndexPrefix(source.reg));
            record.Put(static_cast<uint8_t>(0x46 + 8 * d));
            record.Put(static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Indexed && tarvex && d == kRegHl && source.reg != kRegSp) {
            // For 16-bit loads into hl the prefixes differ from the usual ones: none means ix, DD
            // means hl and FD means iy. Using IndexPrefix here would address the wrong register.
            // The missing prefix also moves the displacement field from offset 2 to 1.
            const bool plain = source.reg == kRegIx;
            const int32_t n =
                operands_.EvaluateIndexDisplacement(source, operands_.FieldAddress(record, plain ? 1 : 2), -128, 127);
            if (!plain) record.Put(source.reg == kRegHl ? 0xDD : 0xFD);
            record.Put(0xE4);
            record.Put(static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Indexed && source.reg == kRegSp && (d == kRegHl || IsIndex(d))) {
            // Offsets from sp are unsigned, 0 to 255, unlike the signed displacements of hl, ix
            // and iy. The prefix, if any, names the destination, since sp is implied by the
            // opcode.
            const int32_t n =
                operands_.EvaluateIndexDisplacement(source, operands_.FieldAddress(record, IsIndex(d) ? 2 : 1), 0, 255);
            EncodeIndexPrefix(record, d);
            record.Put(0xC4);
            record.Put(static_cast<uint8_t>(n));
        } else if (source.kind == MemoryKind::Address && MovesThroughAbsoluteAddress(d)) {
            EncodeAbsoluteMove(record, source, d, kLoadFromAddress);
        } else if (source.kind == MemoryKind::Address) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        } else {
            lexer_.ReportError(kMsgAsmUnsupported);
        }
        // Puts the lexer back after the source operand, wherever the evaluation of its address or
        // displacement has left it.
        lexer_.Restore(end);
        return;
    }
    const int s = lexer_.LookupRegisterToken();
    if (s >= 0) {
        // The code is already known from the lookup, so this call is there to consume the register
        // token, and its result is not needed.
        operands_.ParseRegister(record, false);
        const bool z180 = !tarvex;
        if (IsReg8(d) && IsReg8(s)) {
            // Destination in bits 3 to 5, source in bits 0 to 2: "ld b,a" gives 0x47. IsReg8
            // leaves out number 6, so the sum can never be 0x76, which is halt.
            record.Put(static_cast<uint8_t>(0x40 + 8 * d + s));
        } else if ((d == kRegI || d == kRegR) && s == kRegA) {
            record.Put(0xED);
            // The two opcodes trade places between the modes. Without Tarvex(), i gives 0x47 and r
            // gives 0x4F; with it, the comparison is false for i and true for r, so i gives 0x4F
            // and r gives 0x47.
            record.Put((d == kRegI) == z180 ? 0x47 : 0x4F);
        } else if (d == kRegA && (s == kRegI || s == kRegR)) {
            record.Put(0xED);
            // The same exchange of opcodes for reading: i is 0x57 without Tarvex() and 0x5F with
            // it.
            record.Put((s == kRegI) == z180 ? 0x57 : 0x5F);
        } else if (d == kRegSp && (s == kRegHl || IsIndex(s))) {
            EncodeIndexPrefix(record, s);
            record.Put(0xF9);
        } else if (tarvex && IsIndex(d) && s == kRegHl) {
            // The prefix names the index register in both directions, and the opcode gives the
            // direction: "ld ix,hl" is DD 7D and "ld hl,ix" is DD 7C.
            record.Put(IndexPrefix(d));
            record.Put(0x7D);
        } else if (tarvex && d == kRegHl && IsIndex(s)) {
            record.Put(IndexPrefix(s));
            record.Put(0x7C);
        } else if (tarvex && d == kRegXpc && s == kRegA) {
            record.Put(0xED);
            record.Put(0x67);
        } else if (tarvex && d == kRegA && s == kRegXpc) {
            record.Put(0xED);
            record.Put(0x77);
        } else if (tarvex && altdIndex != -2 && PairNumber(d) >= 0 && (s == kRegBc || s == kRegDe)) {
            // These opcodes name an alternate destination by themselves, so the altd byte is
            // removed first. "ld hl',de" gives ED 61, from 0x41 + 16 * 2. An index of -1 removes
            // nothing.
            TakeBackAltd(record, altdIndex);
            record.Put(0xED);
            record.Put(static_cast<uint8_t>((s == kRegBc ? 0x49 : 0x41) + 16 * PairNumber(d)));
        } else {
            lexer_.ReportError(kMsgAsmUnsupported);
        }
        return;
    }
    // Neither memory nor a register is left, so the source is an immediate value whose width
    // follows from the destination.
    if (IsReg8(d)) {
        const int32_t n = operands_.EvaluateOperand(operands_.FieldAddress(record, 1), kFixByte, 0, false, 0);
        if (!operands_.CheckByteRange(n, -128, 255)) return;
        record.Put(static_cast<uint8_t>(0x06 + 8 * d));
        record.Put(static_cast<uint8_t>(n));
    } else if (PairNumber(d) >= 0) {
        const int32_t nn = operands_.EvaluateOperand16(operands_.FieldAddress(record, 1), 0, 0);
        // The pair goes into bits 4 and 5: "ld hl,nn" gives 0x21, which is also the opcode behind
        // the prefix for ix and iy below.
        record.Put(static_cast<uint8_t>(0x01 + 16 * PairNumber(d)));
        record.PutWord(nn);
    } else if (IsIndex(d)) {
        // One byte further than for the plain pairs, because the prefix comes before the opcode.
        const int32_t nn = operands_.EvaluateOperand16(operands_.FieldAddress(record, 2), 0, 0);
        record.Put(IndexPrefix(d));
        record.Put(0x21);
        record.PutWord(nn);
    } else {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
    }
}

// "ld (memory), source": the source is a register or an immediate value.
void AsmInstructionEncoder::EncodeLdToMemory(Assemble& record, MemoryOperand& destination) {
    const bool tarvex = statement_.Tarvex();
    MemoryOperand unused;
    // No form moves memory to memory. The operand is still parsed, which consumes its tokens,
    // before the error is given.
    if (Token().code == '(') {
        operands_.ParseMemoryOperand(unused);
        lexer_.ReportError(kMsgAsmUnsupported);
        return;
    }
    const int s = lexer_.LookupRegisterToken();
    const MemoryKind kind = destination.kind;
    const int reg = destination.reg;
    if (s >= 0) {
        operands_.ParseRegister(record, false);
        // As in EncodeLdFromRegister: evaluating the destination goes back in the text, so the
        // place after the source register is kept for the restore below.
        const AsmTokenPosition end = lexer_.Save();
        if (kind == MemoryKind::RegisterIndirect && reg != kRegHl) {
            if (s != kRegA) return lexer_.ReportError(kMsgAsmUnsupported);
            // Only a can be stored through bc or de: 0x02 for bc and 0x12 for de.
            record.Put(reg == kRegBc ? 0x02 : 0x12);
        } else if (kind == MemoryKind::RegisterIndirect && IsReg8(s)) {
            // The source is in the low three bits over slot 6 as destination: "ld (hl),a" gives
            // 0x77. Number 6 cannot occur here, so 0x76, halt, is never produced.
            record.Put(static_cast<uint8_t>(0x70 + s));
        } else if (kind == MemoryKind::RegisterIndirect && tarvex && s == kRegHl) {
            // The mirror of the load through hl: the indexed store with displacement 0.
            record.Put(0xDD);
            record.Put(0xF4);
            record.Put(0x00);
        } else if (kind == MemoryKind::Indexed && IsIndex(reg) && IsReg8(s)) {
            const int32_t n =
                operands_.EvaluateIndexDisplacement(destination, operands_.FieldAddress(record, 2), -128, 127);
            record.Put(IndexPrefix(reg));
            record.Put(static_cast<uint8_t>(0x70 + s));
            record.Put(static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Indexed && tarvex && s == kRegHl && reg != kRegSp) {
            // The prefixes follow the load's unusual scheme: none for ix, DD for hl and FD for iy,
            // with the field offset adjusted to match.
            const bool plain = reg == kRegIx;
            const int32_t n = operands_.EvaluateIndexDisplacement(
                destination, operands_.FieldAddress(record, plain ? 1 : 2), -128, 127);
            if (!plain) record.Put(reg == kRegHl ? 0xDD : 0xFD);
            record.Put(0xF4);
            record.Put(static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Indexed && reg == kRegSp && (s == kRegHl || IsIndex(s))) {
            const int32_t n = operands_.EvaluateIndexDisplacement(
                destination, operands_.FieldAddress(record, IsIndex(s) ? 2 : 1), 0, 255);
            // The prefix names the register being stored, and the sp offset is unsigned as in the
            // load.
            EncodeIndexPrefix(record, s);
            record.Put(0xD4);
            record.Put(static_cast<uint8_t>(n));
        } else if (kind == MemoryKind::Address && MovesThroughAbsoluteAddress(s)) {
            EncodeAbsoluteMove(record, destination, s, kStoreToAddress);
        } else if (kind == MemoryKind::Address) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        } else {
            lexer_.ReportError(kMsgAsmUnsupported);
        }
        lexer_.Restore(end);
        return;
    }
    // An immediate value: the destination's fields come first, the value last.
    const AsmTokenPosition valueStart = lexer_.Save();
    if (kind == MemoryKind::RegisterIndirect && reg == kRegHl) {
        const int32_t n = operands_.EvaluateOperand(operands_.FieldAddress(record, 1), kFixByte, 0, false, 0);
        if (!operands_.CheckByteRange(n, -127, 255)) return;
        record.Put(0x36);
        record.Put(static_cast<uint8_t>(n));
    } else if (kind == MemoryKind::Indexed && IsIndex(reg)) {
        // Two fields are evaluated: the displacement at offset 2, then the value at offset 3,
        // reached by going back to the saved start. Bytes are put only after both, as prefix,
        // 0x36, displacement, value.
        const int32_t displacement =
            operands_.EvaluateIndexDisplacement(destination, operands_.FieldAddress(record, 2), -128, 127);
        const int32_t n = operands_.EvaluateAt(valueStart, operands_.FieldAddress(record, 3), kFixByte);
        if (!operands_.CheckByteRange(n, -127, 255)) return;
        record.Put(IndexPrefix(reg));
        record.Put(0x36);
        record.Put(static_cast<uint8_t>(displacement));
        record.Put(static_cast<uint8_t>(n));
    } else {
        lexer_.ReportError(kMsgAsmUnsupported);
        // The value was never read, so the rest of the statement is skipped; otherwise its tokens
        // would still be waiting after the error.
        lexer_.SkipToStatementEnd();
    }
}

// ldp moves a 20-bit pointer between hl and memory: either through a wide
// register (opcode registerForm) or at a 16-bit address (opcode addressForm),
// each with the register that is not the memory side as the other operand.
void AsmInstructionEncoder::EncodeLdpForm(Assemble& record, const MemoryOperand& memory, int reg, uint8_t registerForm,
                                          uint8_t addressForm) {
    auto isWide = [](int code) { return code == kRegHl || IsIndex(code); };
    // An operand in indexed form counts as a plain register when its displacement is empty. A
    // written displacement, as in (ix+4), makes it false, and the statement ends in the ldp error.
    const bool throughRegister = memory.kind == MemoryKind::RegisterIndirect ||
                                 (memory.kind == MemoryKind::Indexed && memory.emptyDisplacement);
    if (throughRegister && isWide(memory.reg) && reg == kRegHl) {
        // Here the prefix names the memory side and hl is always the data register: storing
        // through ix gives DD 64.
        record.Put(LdpPrefix(memory.reg));
        record.Put(registerForm);
    } else if (memory.kind == MemoryKind::Address && isWide(reg)) {
        const AsmTokenPosition end = lexer_.Save();
        const int32_t nn = operands_.EvaluateMemoryValue(memory, operands_.FieldAddress(record, 2), 0);
        lexer_.Restore(end);
        // At an absolute address the prefix names the data register instead: storing iy gives FD
        // 65 and the address word.
        record.Put(LdpPrefix(reg));
        record.Put(addressForm);
        record.PutWord(nn);
    } else {
        lexer_.ReportError(kMsgAsmBadLdp);
    }
}

void AsmInstructionEncoder::EncodeLdp(Assemble& record) {
    MemoryOperand destination;
    if (operands_.ParseMemoryOperand(destination)) {
        if (!destination.valid || !operands_.Expect(',', kMsgAsmCommaExpected)) return;
        const int source = operands_.ParseRegister(record, false);
        if (source < 0) return;
        // The store opcodes 0x64 and 0x65 are 8 below the load opcodes 0x6C and 0x6D passed at the
        // end.
        EncodeLdpForm(record, destination, source, 0x64, 0x65);
        return;
    }
    const int reg = operands_.ParseRegister(record, false);
    if (reg < 0) return;
    if (!operands_.Expect(',', kMsgAsmCommaExpected)) return;
    // Tested before parsing so that a missing parenthesis gets a message of its own.
    if (Token().code != '(') {
        lexer_.ReportError(kMsgAsmOpenExpected);
        return;
    }
    MemoryOperand source;
    operands_.ParseMemoryOperand(source);
    if (!source.valid) return;
    EncodeLdpForm(record, source, reg, 0x6C, 0x6D);
}

void AsmInstructionEncoder::EncodeBlockMove(Assemble& record) {
    statement_.memoryOperand = true;
    // Second bytes 0xB0 and 0xB8 are the repeating ldir and lddr; the other block instructions
    // keep their inline form.
    const bool repeating = record.Opcode2() == 0xB8 || record.Opcode2() == 0xB0;
    // When data waits are used, the repeating moves become calls to a runtime routine. A nonzero
    // ioCount rules this out and keeps the instruction itself in place.
    if (repeating && links_.driver.DataWaitsUsed() && statement_.ioCount == 0) {
        links_.line.AddAsmLineEntry();
        links_.transfer.CallRuntimeRoutine(record.Opcode2() == 0xB8 ? "lddr_func" : "ldir_func");
        // The call has been emitted directly, so the record is marked to show that its bytes are
        // not waiting in it.
        record.MarkSelfEmitted();
        return;
    }
    record.Put(record.Opcode1());
    record.Put(record.Opcode2());
}

// ---- control transfers ----

// A word before "," is a condition; -1 when there is none, -2 after an error.
int AsmInstructionEncoder::ParseJumpCondition() {
    // The look ahead consumes nothing when it answers -1, which lets a label share its name with a
    // condition: "jp c" jumps to c, "jp c,x" tests it.
    if (Token().code != kTokIdentifier || !operands_.NextIsComma()) return -1;
    const int condition = operands_.ParseCondition();
    if (condition < 0) return -2;
    lexer_.NextAsmToken();  // the comma
    return condition;
}

void AsmInstructionEncoder::EncodeJump(Assemble& record) {
    uint8_t opcode = 0xC3;
    // An ordinary jump registers its target with the opcode hook flag, and ljp replaces this with
    // the long call flag. Opcode and flags have to change together.
    uint16_t flags = kFixOpcodeHook;
    if (record.token == kTokLjp) {
        opcode = 0xC7;
        flags = kFixLongCall;
    } else if (Token().code == '(') {
        lexer_.NextAsmToken();
        const int reg = operands_.ParseRegister(record, false);
        if (reg < 0) return;
        if (reg != kRegHl && !IsIndex(reg)) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return;
        }
        if (!operands_.Expect(')', kMsgParenthesisNotClosed)) return;
        // An indirect jump has no target to resolve, so it stays in the record as an ordinary
        // instruction: "jp (ix)" is DD E9.
        EncodeIndexPrefix(record, reg);
        record.Put(0xE9);
        return;
    } else {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        // The condition lies in bits 3 to 5: condition 1 gives 0xC2 + 8 = 0xCA.
        if (condition >= 0) opcode = static_cast<uint8_t>(0xC2 + 8 * condition);
    }
    // The line entry is added before the jump is emitted, since this path sends its code out from
    // here instead of leaving it in the record.
    links_.line.AddAsmLineEntry();
    const uint32_t target =
        static_cast<uint32_t>(operands_.EvaluateOperand(operands_.FieldAddress(record, 1), flags, opcode, false, 0));
    links_.transfer.EmitJump(target, opcode, false);
    record.MarkSelfEmitted();
}

int32_t AsmInstructionEncoder::CodeDistance(uint32_t to, uint32_t from) {
    const uint32_t window = links_.emission.XmemWindowStart();
    // With either address below the window, the pages are ignored and the difference is taken
    // modulo 0x10000 as a signed number: from 0x0030 to 0x0010 is -0x20.
    if ((to & 0xFFFF) < window || (from & 0xFFFF) < window)
        return static_cast<int16_t>(static_cast<uint16_t>(to - from));
    const auto physical = [](uint32_t address) {
        // Inside the window the same logical address means different memory on each page, so the
        // page is weighed in. From page 4 at 0xF000 to page 5 at 0xE010, the distance is kPageSize
        // - 0xFF0.
        return static_cast<int32_t>((address & 0xFFFF) + (address >> 16 & 0xFF) * kPageSize);
    };
    return physical(to) - physical(from);
}

void AsmInstructionEncoder::EncodeRelativeJump(Assemble& record) {
    uint8_t opcode = record.Opcode1();
    if (record.token == kTokJr) {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        // Relative jumps have two bits for the condition, so only the first four exist: 0 gives
        // 0x20 and 3 gives 0x38. The absolute jump allows more.
        if (condition > 3) {
            lexer_.ReportError(kMsgAsmBadCondition);
            return;
        }
        if (condition >= 0) opcode = static_cast<uint8_t>(0x20 + 8 * condition);
    }
    const uint32_t target =
        static_cast<uint32_t>(operands_.EvaluateOperand16(operands_.FieldAddress(record, 1), kFixRelative8, opcode));
    int displacement = 0;
    // A forward target has no address yet, so the displacement byte stays 0 and the range is not
    // tested here. The queued fixup holds its field address.
    if (!operands_.ForwardQueued()) {
        // The processor counts from the end of the instruction: the bytes already in the record
        // plus opcode and displacement. A jump to its own address with an empty record gives 0 - 2
        // = -2, stored as 0xFE.
        displacement = CodeDistance(target, record.address) - (*record.length + 2);
        if (displacement < -128 || displacement > 127) {
            lexer_.ReportError(kMsgRelativeOutOfRange);
            return;
        }
    }
    record.Put(opcode);
    record.Put(static_cast<uint8_t>(displacement));
}

void AsmInstructionEncoder::EncodeCall(Assemble& record) {
    uint8_t opcode = 0xCD;
    uint16_t flags = kFixOpcodeHook;
    if (record.token == kTokLcall) {
        // A name after lcall is a far target by itself; anything else is read as a page number
        // followed by an address.
        if (Token().code != kTokIdentifier) {
            ParseLongTarget(record);
            return;
        }
        opcode = 0xCF;
        flags = kFixLongCall;
    } else {
        const int condition = ParseJumpCondition();
        if (condition == -2) return;
        // Conditional calls are refused under Tarvex(); otherwise condition 1 gives 0xC4 + 8 =
        // 0xCC.
        if (condition >= 0 && statement_.Tarvex()) {
            lexer_.ReportError(kMsgAsmUnsupported);
            return;
        }
        if (condition >= 0) opcode = static_cast<uint8_t>(0xC4 + 8 * condition);
    }
    links_.line.AddAsmLineEntry();
    const uint32_t target =
        static_cast<uint32_t>(operands_.EvaluateOperand(operands_.FieldAddress(record, 1), flags, opcode, false, 0));
    symbol* callee = nullptr;
    // FirstName is read after the operand has been evaluated, since that is what fills it in.
    // Without a name the callee stays null and the map file gets no call entry.
    if (!operands_.FirstName().empty()) {
        callee = links_.symbols.LookupSymbol(operands_.FirstName().c_str(), false, links_.symbols.global);
        links_.driver.MapFileAddCall(operands_.FirstName().c_str());
    }
    links_.transfer.EmitCall(target, opcode, nullptr, callee);
    record.MarkSelfEmitted();
}

// "lcall page, address".
void AsmInstructionEncoder::ParseLongTarget(Assemble& record) {
    const int page = operands_.ParseNumber();
    if (page == -1) return;
    if (Token().code == kTokEnd || Token().code == kTokDollar) {
        lexer_.ReportError(kMsgAsmLcallOperand);
        return;
    }
    lexer_.NextAsmToken();  // the separator, unchecked
    uint32_t target = 0;
    // A numeric address is one token, not an expression; it is joined to the page at once and
    // needs no fixup.
    if (Token().code == kTokNumber) {
        target = links_.emission.MakeAddr24(static_cast<uint8_t>(page), static_cast<uint16_t>(Token().value));
        lexer_.NextAsmToken();
    } else if (Token().code == kTokIdentifier) {
        const uint32_t value = static_cast<uint32_t>(
            operands_.EvaluateOperand(operands_.FieldAddress(record, 1), kFixLongCall, 0xCF, true, page));
        // The page written in the statement wins: only the low 16 bits of the evaluated name are
        // kept, and whatever page the value carried is dropped.
        target = links_.emission.MakeAddr24(static_cast<uint8_t>(page), static_cast<uint16_t>(value));
        // The logical address is compared without its page, and the call is still emitted after
        // the warning.
        if ((value & 0xFFFF) >= links_.emission.XmemWindowStart()) lexer_.ReportWarning(true, kMsgLongCallToXmem);
        if (!operands_.FirstName().empty()) links_.driver.MapFileAddCall(operands_.FirstName().c_str());
    } else {
        lexer_.ReportError(kMsgAsmLcallOperand);
        return;
    }
    links_.line.AddAsmLineEntry();
    // No callee symbol is passed here, unlike in EncodeCall, even when the address was a name.
    links_.transfer.EmitCall(target, 0xCF, nullptr, nullptr);
    record.MarkSelfEmitted();
}

// ---- data ----

void AsmInstructionEncoder::EncodeDw(Assemble& record) {
    // Data bytes are not opcodes, so the prefix check is switched off for the whole statement.
    statement_.prefixCheck = false;
    uint32_t field = operands_.FieldAddress(record);
    for (;;) {
        record.PutWord(operands_.EvaluateOperand16(field, 0, 0));
        if (Token().code != ',') return;
        lexer_.NextAsmToken();
        // A comma at the end of the statement is accepted and adds no word.
        if (Token().code == kTokEnd) return;
        // The field moves on by hand, one word at a time, within its page: the low 16 bits wrap
        // without carrying, so 0x05FFFE is followed by 0x050000.
        field = links_.emission.MakeAddr24(static_cast<uint8_t>(field >> 16), static_cast<uint16_t>(field + 2));
    }
}

void AsmInstructionEncoder::EncodeDb(Assemble& record) {
    statement_.prefixCheck = false;
    for (;;) {
        if (Token().code == kTokString) {
            // The characters are copied as they stand in the token, by length, with no terminating
            // zero; an empty string adds nothing.
            for (std::size_t i = 0; i < Token().length; ++i) record.Put(static_cast<uint8_t>(Token().start[i]));
            lexer_.NextAsmToken();
        } else {
            // The field address is asked for anew for each value, so it follows the bytes put so
            // far, strings included. The cast keeps the low byte of the result.
            record.Put(
                static_cast<uint8_t>(operands_.EvaluateOperand(operands_.FieldAddress(record), kFixByte, 0, false, 0)));
        }
        if (Token().code != ',') return;
        lexer_.NextAsmToken();
        // As in EncodeDw, a trailing comma ends the list without another byte.
        if (Token().code == kTokEnd) return;
    }
}
