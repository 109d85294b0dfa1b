// The disassembler's tables. Both processors share the Zilog layout of the
// opcode space (x = bits 6-7, y = bits 3-5, z = bits 0-2, p = bits 4-5,
// q = bit 3); the builders below fill the Z180 tables from it and then give
// the Tarvex its own rows, so every row of both processors is written here.
#include "cc_distab.h"

#include <initializer_list>
#include <utility>

namespace {

// A row's position is its mnemonic number, so this list, the Tarvex list and the enum below must
// keep the same order. Each name is padded with blanks to six characters, which with the closing
// zero fills the seven bytes of a row.
const char kZ180Mnemonics[kMnemonicCount][7] = {
    "adc   ", "add   ", "and   ", "bit   ", "call  ", "ccf   ", "cp    ", "cpd   ", "cpdr  ", "cpi   ",
    "cpir  ", "cpl   ", "daa   ", "dec   ", "di    ", "djnz  ", "ei    ", "ex    ", "exx   ", "halt  ",
    "im    ", "in    ", "in0   ", "inc   ", "ind   ", "indr  ", "ini   ", "inir  ", "jp    ", "jr    ",
    "ld    ", "ldd   ", "lddr  ", "ldi   ", "ldir  ", "mlt   ", "neg   ", "nop   ", "or    ", "otdr  ",
    "otdm  ", "otdmr ", "otir  ", "otim  ", "otimr ", "out   ", "out0  ", "outd  ", "outi  ", "pop   ",
    "push  ", "res   ", "ret   ", "reti  ", "retn  ", "rl    ", "rla   ", "rlc   ", "rlca  ", "rld   ",
    "rr    ", "rra   ", "rrc   ", "rrca  ", "rrd   ", "rst   ", "sbc   ", "scf   ", "set   ", "sla   ",
    "slp   ", "sra   ", "srl   ", "sub   ", "tst   ", "tstio ", "xor   ", "???   ",
};

const char kTarvexMnemonics[kMnemonicCount][7] = {
    "adc   ", "add   ", "and   ", "bit   ", "call  ", "ccf   ", "cp    ", "---   ", "---   ", "---   ",
    "---   ", "cpl   ", "bool  ", "dec   ", "mul   ", "djnz  ", "ioi   ", "ex    ", "exx   ", "ioe   ",
    "altd  ", "ldp   ", "---   ", "inc   ", "ipset ", "ipres ", "---   ", "---   ", "jp    ", "jr    ",
    "ld    ", "ldd   ", "lddr  ", "ldi   ", "ldir  ", "mlt   ", "neg   ", "nop   ", "or    ", "---   ",
    "lret  ", "lcall ", "ljp   ", "---   ", "---   ", "---   ", "---   ", "---   ", "---   ", "pop   ",
    "push  ", "res   ", "ret   ", "reti  ", "---   ", "rl    ", "rla   ", "rlc   ", "rlca  ", "rld   ",
    "rr    ", "rra   ", "rrc   ", "rrca  ", "---   ", "rst   ", "sbc   ", "scf   ", "set   ", "sla   ",
    "---   ", "sra   ", "srl   ", "sub   ", "---   ", "---   ", "xor   ", "???   ",
};

// Mnemonic indices (the Z180 names; the Tarvex reuses some rows).
enum : uint8_t {
    ADC = 0, ADD = 1, AND = 2, BIT = 3, CALL = 4, CCF = 5, CP = 6, CPD = 7, CPDR = 8, CPI = 9, CPIR = 10,
    CPL = 11, DAA = 12, DEC = 13, DI = 14, DJNZ = 15, EI = 16, EX = 17, EXX = 18, HALT = 19, IM = 20, IN = 21,
    IN0 = 22, INC = 23, IND = 24, INDR = 25, INI = 26, INIR = 27, JP = 28, JR = 29, LD = 30, LDD = 31,
    LDDR = 32, LDI = 33, LDIR = 34, MLT = 35, NEG = 36, NOP = 37, OR = 38, OTDR = 39, OTDM = 40, OTDMR = 41,
    OTIR = 42, OTIM = 43, OTIMR = 44, OUT = 45, OUT0 = 46, OUTD = 47, OUTI = 48, POP = 49, PUSH = 50,
    RES = 51, RET = 52, RETI = 53, RETN = 54, RL = 55, RLA = 56, RLC = 57, RLCA = 58, RLD = 59, RR = 60,
    RRA = 61, RRC = 62, RRCA = 63, RRD = 64, RST = 65, SBC = 66, SCF = 67, SET = 68, SLA = 69, SLP = 70,
    SRA = 71, SRL = 72, SUB = 73, TST = 74, TSTIO = 75, XOR = 76, BAD = 77,
    // Tarvex rows.
    BOOL = 12, MUL = 14, IOI = 16, IOE = 19, ALTD = 20, LDP = 21, IPSET = 24, IPRES = 25, LRET = 40,
    LCALL = 41, LJP = 42,
};

// Marks an operand that is (hl) in the main table. Under a DD or FD prefix, such an operand costs
// one displacement byte in BuildLengths.
constexpr uint16_t F = kOpIndexedForm;

// Replaces the whole entry, so a later call for the same opcode wins and an omitted operand
// becomes kOpNone. The second operand goes to the high half: ld a,(nn) has kinds 5 and 12 and is
// stored as 0x000C0005.
void Set(OpcodeEntry* table, int opcode, uint8_t mnemonic, uint16_t first = 0, uint16_t second = 0) {
    table[opcode].mnemonic = mnemonic;
    table[opcode].operands = first | static_cast<uint32_t>(second) << 16;
}

void Clear(OpcodeEntry* table, std::initializer_list<int> opcodes) {
    for (int opcode : opcodes) table[opcode] = OpcodeEntry{};
}

// A register-pair operand written by its instruction (inc, dec, mlt, the
// loads from memory): each pair named by its own kind, so that HL is known
// as written and the instruction is not passed over by the load tracking.
uint16_t WrittenPair(int p) {
    static const uint16_t kinds[4] = {kOpBc, kOpDe, kOpIndexRegister, kOpSp};
    return kinds[p];
}

// Indexed by bits 3-5 of the opcode, for the register forms (0x80 to 0xBF) as well as the
// immediate ones (0xC6, 0xCE and so on).
const uint8_t kAlu[8] = {ADD, ADC, SUB, SBC, AND, XOR, OR, CP};
// BAD holds the place of 0x30 to 0x37 in the CB table; BuildCb skips it, so those rows stay
// unknown.
const uint8_t kRotate[8] = {RLC, RRC, RL, RR, SLA, SRA, BAD, SRL};

void BuildZ180Main(OpcodeEntry* t) {
    for (int op = 0; op < 256; ++op) {
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        // Register code 6 stands for (hl). With 0x34, y is 6 and z is 4, so inc gets the flag and
        // its prefixed form a displacement.
        const uint16_t hlForm = y == 6 ? F : 0;
        if (x == 0) {
            switch (z) {
                case 0:
                    if (y == 0) Set(t, op, NOP);
                    else if (y == 1) Set(t, op, EX, kOpAf, kOpAfAlt);
                    else if (y == 2) Set(t, op, DJNZ, kOpRelative);
                    else if (y == 3) Set(t, op, JR, kOpRelative);
                    else Set(t, op, JR, kOpShortCondition, kOpRelative);
                    break;
                case 1:
                    // HL has the kind that a prefix can turn into IX or IY; the other three pairs
                    // share kOpPair and are told apart by the opcode.
                    if (q == 0) Set(t, op, LD, p == 2 ? kOpIndexRegister : kOpPair, kOpWord);
                    else Set(t, op, ADD, kOpIndexRegister, kOpPair);
                    break;
                case 2: {
                    // Bit 3 gives the direction and p the operands: 0x02 and 0x12 store A through
                    // a pair, 0x22 stores HL at a word address, 0x32 stores A there. The opcodes
                    // eight higher are the matching loads.
                    const uint16_t memory = p < 2 ? kOpPairIndirect : kOpWordIndirect;
                    const uint16_t reg = p == 2 ? kOpIndexRegister : kOpA;
                    if (q == 0) Set(t, op, LD, memory, reg);
                    else Set(t, op, LD, reg, memory);
                    break;
                }
                case 3: Set(t, op, q == 0 ? INC : DEC, WrittenPair(p)); break;
                case 4: Set(t, op, INC, kOpReg8High | hlForm); break;
                case 5: Set(t, op, DEC, kOpReg8High | hlForm); break;
                case 6: Set(t, op, LD, kOpReg8High | hlForm, kOpByte); break;
                default: {
                    static const uint8_t fixed[8] = {RLCA, RRCA, RLA, RRA, DAA, CPL, SCF, CCF};
                    Set(t, op, fixed[y]);
                }
            }
        } else if (x == 1) {
            // By the layout, 0x76 would be a load from (hl) to (hl); the processor uses that place
            // for halt, so it has to be taken out before the general rule.
            if (op == 0x76) Set(t, op, HALT);
            else Set(t, op, LD, kOpReg8High | hlForm, kOpReg8Low | (z == 6 ? F : 0));
        } else if (x == 2) {
            // The flag kOpNoMarkSecond covers a single operand as well as a second one, so the
            // same descriptor fits both forms set below.
            const uint16_t source = kOpReg8Low | kOpNoMarkSecond | (z == 6 ? F : 0);
            const uint8_t m = kAlu[y];
            // These three operations name A as their first operand, while the others show the
            // source alone: 0x86 becomes add a,(hl), but 0x96 becomes sub (hl). The immediate
            // forms further down follow the same split.
            if (m == ADD || m == ADC || m == SBC) Set(t, op, m, kOpA, source);
            else Set(t, op, m, source);
        } else {
            switch (z) {
                case 0: Set(t, op, RET, kOpCondition); break;
                case 1:
                    // With q at 1, p picks four unrelated instructions: 0xC9 ret, 0xD9 exx, 0xE9
                    // jp (hl) and 0xF9 ld sp,hl. The jump carries no F, because jp (ix) has no
                    // displacement byte.
                    if (q == 0) Set(t, op, POP, kOpStackPair);
                    else if (p == 0) Set(t, op, RET);
                    else if (p == 1) Set(t, op, EXX);
                    else if (p == 2) Set(t, op, JP, kOpPairIndirect);
                    else Set(t, op, LD, kOpSp, kOpIndexRegister);
                    break;
                case 2: Set(t, op, JP, kOpCondition, kOpWord | kOpSymbol); break;
                case 3:
                    switch (y) {
                        case 0: Set(t, op, JP, kOpWord | kOpSymbol); break;
                        case 2: Set(t, op, OUT, kOpPort, kOpA); break;
                        case 3: Set(t, op, IN, kOpA, kOpPort); break;
                        case 4: Set(t, op, EX, kOpSpIndirect, kOpIndexRegister); break;
                        case 5: Set(t, op, EX, kOpDe, kOpIndexRegister); break;
                        case 6: Set(t, op, DI); break;
                        case 7: Set(t, op, EI); break;
                        default: break;  // the CB prefix
                    }
                    break;
                case 4: Set(t, op, CALL, kOpCondition, kOpWord | kOpSymbol); break;
                // The prefixes 0xDD, 0xED and 0xFD keep the unknown entry here. BuildLengths gives
                // them marker values in place of a length.
                case 5:
                    if (q == 0) Set(t, op, PUSH, kOpStackPair);
                    else if (p == 0) Set(t, op, CALL, kOpWord | kOpSymbol);
                    break;  // else the DD, ED and FD prefixes
                case 6: {
                    const uint8_t m = kAlu[y];
                    if (m == ADD || m == ADC || m == SBC) Set(t, op, m, kOpA, kOpByte);
                    else Set(t, op, m, kOpByte);
                    break;
                }
                default: Set(t, op, RST, kOpRestart); break;
            }
        }
    }
    // The restart to 30h is followed by the page and address of a far call.
    Set(t, 0xF7, RST, kOpRestart, kOpPageAddress);
}

// Fills the CB table of both processors, which works because the mnemonic rows used here have the
// same names in both lists.
void BuildCb(OpcodeEntry* t) {
    for (int op = 0; op < 256; ++op) {
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        const uint16_t operand = kOpReg8Low | (z == 6 ? F : 0);
        if (x == 0) {
            if (kRotate[y] != BAD) Set(t, op, kRotate[y], operand);
        } else {
            static const uint8_t bitOps[4] = {0, BIT, RES, SET};
            // For x from 1 to 3, y is a bit number, not an operation. The byte 0xC6 has x = 3, y =
            // 0 and z = 6, which gives set 0,(hl). The first element of bitOps is a filler, since
            // x = 0 is handled above.
            Set(t, op, bitOps[x], kOpBitNumber, operand);
        }
    }
}

void BuildZ180Ed(OpcodeEntry* t) {
    for (int op = 0; op < 256; ++op) {
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, q = y & 1;
        // Code 6 names no register, so in0 and out0 have no row at 0x30 and 0x31. The tst at 0x34
        // does exist and is set by the next branch.
        if (x == 0 && y != 6) {
            if (z == 0) Set(t, op, IN0, kOpReg8High, kOpPort);
            else if (z == 1) Set(t, op, OUT0, kOpPort, kOpReg8High);
            else if (z == 4) Set(t, op, TST, kOpReg8High);
        } else if (x == 0 && z == 4) {
            Set(t, op, TST, kOpReg8High);
        } else if (x == 1) {
            switch (z) {
                case 0: if (y != 6) Set(t, op, IN, kOpReg8High, kOpCIndirect); break;
                case 1: if (y != 6) Set(t, op, OUT, kOpCIndirect, kOpReg8High); break;
                case 2: Set(t, op, q == 0 ? SBC : ADC, kOpHl, kOpPair); break;
                case 3:
                    // A store reads the pair and can use the general kind, while the load must
                    // name the pair it writes, hence WrittenPair.
                    if (q == 0) Set(t, op, LD, kOpWordIndirect, kOpPair);
                    else Set(t, op, LD, WrittenPair(y >> 1), kOpWordIndirect);
                    break;
                // Here 0x44 is neg, 0x4C, 0x5C, 0x6C and 0x7C are mlt, and 0x64 and 0x74 take an
                // immediate byte. The remaining opcode, 0x54, stays unknown.
                case 4:
                    if (y == 0) Set(t, op, NEG);
                    else if (q == 1) Set(t, op, MLT, WrittenPair(y >> 1));
                    else if (y == 4) Set(t, op, TST, kOpByte);
                    else if (y == 6) Set(t, op, TSTIO, kOpByte);
                    break;
                case 5:
                    if (y == 0) Set(t, op, RETN);
                    else if (y == 1) Set(t, op, RETI);
                    break;
                case 6:
                    // The mode does not simply follow y: 0x46, 0x56 and 0x5E are im, while 0x4E is
                    // left unknown. All three share one descriptor, so the mode must be worked out
                    // from the opcode.
                    if (y == 0 || y == 2 || y == 3) Set(t, op, IM, kOpInterruptMode);
                    else if (y == 6) Set(t, op, SLP);
                    break;
                default:
                    if (y <= 1) Set(t, op, LD, kOpSpecialRegister, kOpA);
                    else if (y <= 3) Set(t, op, LD, kOpA, kOpSpecialRegister);
                    else if (y == 4) Set(t, op, RRD);
                    else if (y == 5) Set(t, op, RLD);
                    break;
            }
        } else if (x == 2 && y >= 4 && z <= 3) {
            // The row is the direction and repetition (y - 4), the column the kind of transfer
            // (z). For 0xB1, y is 6 and z is 1, so block[2][1] gives cpir.
            static const uint8_t block[4][4] = {
                {LDI, CPI, INI, OUTI}, {LDD, CPD, IND, OUTD}, {LDIR, CPIR, INIR, OTIR}, {LDDR, CPDR, INDR, OTDR}};
            Set(t, op, block[y - 4][z]);
        }
    }
    // These four have y below 4 and so fall outside the block rule above.
    Set(t, 0x83, OTIM);
    Set(t, 0x8B, OTDM);
    Set(t, 0x93, OTIMR);
    Set(t, 0x9B, OTDMR);
}

// The Tarvex: the Z180 layout where the processors agree, its own rows
// where it differs, nothing where it has no instruction.
void BuildTarvexMain(OpcodeEntry* t) {
    // Must run first, because it writes nearly all rows and would overwrite the Tarvex's own.
    BuildZ180Main(t);
    for (int op = 0xA0; op <= 0xBF; ++op)
        Set(t, op, t[op].mnemonic, kOpReg8Low | kOpNoMarkSecond | ((op & 7) == 6 ? F : 0));
    // Drops the Z180 meaning of these opcodes; each of them gets a Tarvex row below. The clearing
    // has to stay between the shared build and those rows, or it would wipe them.
    Clear(t, {0xC7, 0xCF, 0xF7, 0xD3, 0xDB, 0xF3, 0xFB, 0x76, 0x27, 0xEC, 0xFC, 0xDC, 0xCC, 0xE4, 0xF4, 0xC4,
              0xD4, 0xE3, 0xEB});
    Set(t, 0x27, ADD, kOpSp, kOpByte);
    Set(t, 0x76, ALTD);
    Set(t, 0xD3, IOI);
    Set(t, 0xDB, IOE);
    Set(t, 0xC4, LD, kOpIndexRegister, kOpSpOffset);
    Set(t, 0xD4, LD, kOpSpOffset, kOpIndexRegister);
    Set(t, 0xE4, LD, kOpHl, kOpSwappedIndexed);
    Set(t, 0xF4, LD, kOpSwappedIndexed, kOpHl);
    // The descriptor is that of an ordinary jump and does not show the page byte. BuildLengths
    // recognises 0xC7 and 0xCF by opcode and counts three address bytes, so moving either
    // instruction means changing the test there too.
    Set(t, 0xC7, LJP, kOpWord | kOpSymbol);
    Set(t, 0xCF, LCALL, kOpWord | kOpSymbol);
    Set(t, 0xCC, BOOL, kOpIndexRegister);
    Set(t, 0xDC, AND, kOpIndexRegister, kOpDe);
    Set(t, 0xEC, OR, kOpIndexRegister, kOpDe);
    Set(t, 0xFC, RR, kOpIndexRegister);
    Set(t, 0xFB, RR, kOpDe);
    Set(t, 0xF3, RL, kOpDe);
    Set(t, 0xE3, EX, kOpDeAlt | kOpNoMarkFirst, kOpIndexRegister);
    Set(t, 0xEB, EX, kOpDe | kOpNoMarkFirst, kOpIndexRegister);
    Set(t, 0xF7, MUL);
}

void BuildTarvexEd(OpcodeEntry* t) {
    // The pair number sits in bits 4-5, so the rows of one instruction lie 16 apart: adc is at
    // 0x4A, 0x5A, 0x6A and 0x7A.
    for (int p = 0; p < 4; ++p) {
        Set(t, 0x4A + 16 * p, ADC, kOpHl, kOpPair);
        Set(t, 0x42 + 16 * p, SBC, kOpHl, kOpPair);
        Set(t, 0x43 + 16 * p, LD, kOpWordIndirect, kOpPair);
        Set(t, 0x4B + 16 * p, LD, WrittenPair(p), kOpWordIndirect);
        Set(t, 0x49 + 16 * p, LD, kOpPairAlt, kOpBc);
        Set(t, 0x41 + 16 * p, LD, kOpPairAlt, kOpDe);
    }
    // One descriptor serves all four opcodes, so the priority itself has to be derived from the
    // opcode.
    for (int op : {0x46, 0x4E, 0x56, 0x5E}) Set(t, op, IPSET, kOpPriority);
    Set(t, 0x44, NEG);
    Set(t, 0x45, LRET);
    Set(t, 0x4D, RETI);
    Set(t, 0x5D, IPRES);
    Set(t, 0x54, EX, kOpSpIndirect, kOpHl);
    Set(t, 0x47, LD, kOpSpecialRegister, kOpA);
    Set(t, 0x4F, LD, kOpSpecialRegister, kOpA);
    Set(t, 0x57, LD, kOpA, kOpSpecialRegister);
    Set(t, 0x5F, LD, kOpA, kOpSpecialRegister);
    Set(t, 0x67, LD, kOpXpc, kOpA);
    Set(t, 0x77, LD, kOpA, kOpXpc);
    Set(t, 0x76, PUSH, kOpIp);
    Set(t, 0x7E, POP, kOpIp);
    Set(t, 0x64, LDP, kOpIndexIndirect, kOpHl);
    Set(t, 0x6C, LDP, kOpHl, kOpIndexIndirect);
    Set(t, 0x65, LDP, kOpWordIndirect, kOpIndexRegister);
    Set(t, 0x6D, LDP, kOpIndexRegister, kOpWordIndirect);
    Set(t, 0xA0, LDI);
    Set(t, 0xA8, LDD);
    Set(t, 0xB0, LDIR);
    Set(t, 0xB8, LDDR);
}

void BuildTarvexIndex(OpcodeEntry* t) {
    // An untouched entry would mean an unknown instruction, not a fallback to the main table.
    // Every row is therefore made to defer before the exceptions are written.
    for (int op = 0; op < 256; ++op) t[op].mnemonic = kMnemonicDefer;
    Set(t, 0x64, LDP, kOpIndexIndirect, kOpHl);
    Set(t, 0x6C, LDP, kOpHl, kOpIndexIndirect);
    Set(t, 0x65, LDP, kOpWordIndirect, kOpIndexRegister);
    Set(t, 0x6D, LDP, kOpIndexRegister, kOpWordIndirect);
    // Without a prefix, 0x7C and 0x7D are loads of A from H and L. They need rows of their own
    // here, since deferring would show the wrong instruction.
    Set(t, 0x7C, LD, kOpHl, kOpIndexRegister);
    Set(t, 0x7D, LD, kOpIndexRegister, kOpHl);
    Set(t, 0xE4, LD, kOpHl, kOpSwappedIndexed);
    Set(t, 0xF4, LD, kOpSwappedIndexed, kOpHl);
}

// Bytes an operand takes after the opcode (and the displacement).
int OperandBytes(uint16_t descriptor, bool longAddress) {
    // The mask removes the flags, so kOpWord with kOpSymbol (0x200B) still matches kOpWord. A
    // displacement announced by kOpIndexedForm is not counted here; markIndexed adds it.
    switch (descriptor & 0xFFF) {
        case kOpByte:
        case kOpPort:
        case kOpRelative:
        case kOpSpOffset:
        case kOpSwappedIndexed:
        case kOpIndexed: return 1;
        case kOpWord: return longAddress ? 3 : 2;
        case kOpWordIndirect: return 2;
        case kOpPageAddress: return 3;
        default: return 0;
    }
}

int EntryBytes(const OpcodeEntry& entry, bool longAddress) {
    // Both operands count: in ld (hl),n the first takes no byte and the second one, which makes 1
    // here and a main length of 2.
    return OperandBytes(entry.First(), longAddress) + OperandBytes(entry.Second(), longAddress);
}

bool HasIndexedForm(const OpcodeEntry& entry) {
    return (entry.First() & kOpIndexedForm) || (entry.Second() & kOpIndexedForm);
}

// The opcodes that take a DD or FD prefix.
const int kZ180Indexed[] = {0x09, 0x19, 0x29, 0x39, 0x21, 0x22, 0x2A, 0x23, 0x2B, 0x34, 0x35, 0x36, 0x46, 0x4E,
                            0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x86, 0x8E,
                            0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE, 0xCB, 0xE1, 0xE5, 0xE3, 0xE9, 0xF9};
const int kTarvexIndexed[] = {0xC4, 0xD4, 0xCC, 0xDC, 0xEC, 0xFC, 0x64, 0x65, 0x6C, 0x6D, 0x7C, 0x7D, 0xE4, 0xF4};

void BuildLengths(const DisassemblerTables& tables, InstructionLengthTables& lengths, bool tarvex) {
    for (int op = 0; op < 256; ++op) {
        // On the Z180 the same two opcodes are restarts without an address, hence the test of the
        // processor.
        const bool longAddress = tarvex && (op == 0xC7 || op == 0xCF);
        lengths.main[op] = static_cast<uint8_t>(1 + EntryBytes(tables.main[op], longAddress));
        const OpcodeEntry& ed = tables.ed[op];
        // The prefix and the opcode make two bytes, also for an unknown ED instruction.
        lengths.ed[op] = static_cast<uint8_t>(2 + (ed.mnemonic == kMnemonicUnknown ? 0 : EntryBytes(ed, false)));
        lengths.index[op] = 0;
    }
    // These four replace the lengths from the loop, which saw unknown entries. The value for 0xCB
    // must be in place before markIndexed subtracts it: 4 - 2 leaves 2 extra bytes. The markers 7,
    // 8 and 9 lie above the longest main length, which is 4.
    lengths.main[0xCB] = 2;
    lengths.main[0xED] = 7;
    lengths.main[0xDD] = 8;
    lengths.main[0xFD] = 9;
    auto markIndexed = [&](int op) {
        int total = 4;  // DD CB d op
        if (op != 0xCB) {
            const OpcodeEntry& own = tables.index[op];
            // A row of the index table goes before the main one. For 0x65 on the Tarvex, ldp takes
            // 2 + 2 = 4 bytes, while the unprefixed opcode is a one-byte load, so the extra length
            // is 3.
            const OpcodeEntry& entry = own.mnemonic == kMnemonicDefer ? tables.main[op] : own;
            total = 2 + (HasIndexedForm(entry) ? 1 : 0) + EntryBytes(entry, false);
        }
        // Stores the difference, not the total. For 0x36, prefix, opcode, displacement and
        // immediate make 4; the main length is 2, so 2 is stored.
        lengths.index[op] = static_cast<uint8_t>(total - (lengths.main[op] & 0x0F));
    };
    for (int op : kZ180Indexed) markIndexed(op);
    if (tarvex)
        for (int op : kTarvexIndexed) markIndexed(op);
}

void MarkFalse(bool* passOver, std::initializer_list<int> mnemonics) {
    for (int m : mnemonics) passOver[m] = false;
}

// Holds the finished tables of both processors. The braces leave every opcode entry at its
// default, unknown without operands, so the builders need to write just the rows that exist.
struct AllTables {
    DisassemblerTables z180{};
    DisassemblerTables tarvex{};
    InstructionLengthTables z180Lengths{};
    InstructionLengthTables tarvexLengths{};

    AllTables() {
        z180.mnemonics = kZ180Mnemonics;
        BuildZ180Main(z180.main);
        BuildZ180Ed(z180.ed);
        BuildCb(z180.cb);
        // The Z180 has no index rows of its own, so each prefixed opcode is looked up in the main
        // table.
        for (int op = 0; op < 256; ++op) z180.index[op].mnemonic = kMnemonicDefer;
        tarvex.mnemonics = kTarvexMnemonics;
        BuildTarvexMain(tarvex.main);
        BuildTarvexEd(tarvex.ed);
        BuildCb(tarvex.cb);
        BuildTarvexIndex(tarvex.index);
        // The lengths are derived from the descriptors, so both calls must follow all builders of
        // their processor.
        BuildLengths(z180, z180Lengths, false);
        BuildLengths(tarvex, tarvexLengths, true);
        for (DisassemblerTables* t : {&z180, &tarvex}) {
            // The braces above left these flags false, so they are raised first and then lowered
            // for the exceptions.
            for (bool& pass : t->passOver) pass = true;
            // Calls, jumps, returns, restarts, block moves and exx.
            MarkFalse(t->passOver, {4, 14, 15, 18, 28, 29, 31, 32, 33, 34, 40, 41, 42, 50, 52, 53, 65, BAD});
        }
        // The Z180's other returns, block searches and transfers, and the
        // digit rotations also change HL, memory or the flow.
        MarkFalse(z180.passOver, {RETN, CPD, CPDR, CPI, CPIR, IND, INDR, INI, INIR, OUTI, OUTD, OTDR, OTIM, OTIMR,
                                  RLD, RRD});
    }
};

// The tables are built at the first call and live until the program ends, so references into them
// stay valid.
const AllTables& Tables() {
    static const AllTables tables;
    return tables;
}

// Works from general to particular: the loop gives each opcode a default by its bit pattern, then
// the lists overwrite the exceptions. An opcode absent from the lists keeps its default, so the
// order of the steps matters.
CycleTables BuildCycles() {
    CycleTables c{};
    for (int op = 0; op < 256; ++op) {
        const int x = op >> 6, z = op & 7;
        int n = 2;  // one-byte register operations
        // Code 6 in either register field means a memory access: 0x46 reads (hl), 0x70 writes it,
        // and both count 5. In the arithmetic rows (x = 2), bits 3-5 are the operation, so just z
        // is tested there.
        if (x == 1 || x == 2) n = (z == 6 || (x == 1 && ((op >> 3) & 7) == 6)) ? 5 : 2;
        c.main[op] = static_cast<uint8_t>(n);
        // With (hl), a bit test reads memory without writing it back and counts 7, whereas the
        // other operations count 10.
        c.cb[op] = static_cast<uint8_t>(z == 6 ? ((op >> 6) == 1 ? 7 : 10) : 4);
        c.ed[op] = 4;
        c.dd[op] = c.fd[op] = static_cast<uint8_t>(x == 1 || x == 2 ? 9 : 4);
    }
    const std::initializer_list<std::pair<int, int>> main = {
        {0x00, 2}, {0x01, 6}, {0x11, 6}, {0x21, 6}, {0x31, 6}, {0x09, 2}, {0x19, 2}, {0x29, 2}, {0x39, 2},
        {0x10, 5}, {0x18, 5}, {0x20, 5}, {0x28, 5}, {0x30, 5}, {0x38, 5}, {0x2A, 11}, {0x22, 13}, {0x3A, 9},
        {0x32, 10}, {0x36, 7}, {0x34, 8}, {0x35, 8}, {0x06, 4}, {0x0E, 4}, {0x16, 4}, {0x1E, 4}, {0x26, 4},
        {0x2E, 4}, {0x3E, 4}, {0x7E, 5}, {0x76, 2}, {0xC3, 7}, {0xC2, 7}, {0xCA, 7}, {0xD2, 7}, {0xDA, 7},
        {0xE2, 7}, {0xEA, 7}, {0xF2, 7}, {0xFA, 7}, {0xC4, 9}, {0xC9, 8}, {0xCD, 12}, {0xE3, 2}, {0xE5, 10},
        {0xC5, 10}, {0xD5, 10}, {0xF5, 10}, {0xC1, 7}, {0xD1, 7}, {0xE1, 7}, {0xF1, 7}, {0xF7, 12},
        {0xE9, 4}, {0xF9, 2}, {0xC6, 4}, {0xCE, 4}, {0xD6, 4}, {0xDE, 4}, {0xE6, 4}, {0xEE, 4}, {0xF6, 4},
        {0xFE, 4}, {0xC7, 10}, {0xCF, 12}, {0xD7, 10}, {0xDF, 10}, {0xE7, 10}, {0xEF, 10}, {0xFF, 10}};
    for (const auto& [op, n] : main) c.main[op] = static_cast<uint8_t>(n);
    // A conditional return has no single count, as it depends on whether it is taken; 255 is a
    // marker that must not be added up as clocks.
    for (int op : {0xC0, 0xC8, 0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8}) c.main[op] = 255;
    for (int op : {0xCB, 0xDD, 0xED, 0xFD}) c.main[op] = 0;
    const std::initializer_list<std::pair<int, int>> index = {{0x09, 4}, {0x21, 8},  {0x2A, 13}, {0x22, 15},
                                                              {0x36, 11}, {0x46, 9}, {0x7E, 9},  {0xE3, 15},
                                                              {0xE5, 12}, {0xE1, 9}, {0xE9, 6},  {0xF9, 4}};
    // IX and IY forms cost the same, so one list fills both tables.
    for (const auto& [op, n] : index) c.dd[op] = c.fd[op] = static_cast<uint8_t>(n);
    c.ed[0x46] = 4;
    c.ed[0x76] = 9;
    c.ed[0x7E] = 7;
    return c;
}

}  // namespace

const DisassemblerTables& DisassemblerTablesFor(int cpuWord) {
    return cpuWord == 1 ? Tables().tarvex : Tables().z180;
}

const InstructionLengthTables& InstructionLengthTablesFor(int cpuWord) {
    return cpuWord == 1 ? Tables().tarvexLengths : Tables().z180Lengths;
}

// Takes no CPU word, as one set of counts serves every caller. It is built separately from the
// opcode tables, at its own first use.
const CycleTables& ClockCycleTables() {
    static const CycleTables tables = BuildCycles();
    return tables;
}
