// The disassembler's tables, per processor: mnemonic names, the opcode
// tables (main, ED, CB, index) with their operand descriptors, the
// instruction-length tables, and the clock-cycle tables of the disassembly
// window. The tables are built once from the instruction sets, in one place
// (cc_distab.cpp), and read only afterwards.
#pragma once
#include <cstdint>

// Operand kinds (the low 12 bits of a descriptor).
enum OperandKind : uint16_t {
    kOpNone = 0,
    kOpAf = 1,
    kOpAfAlt = 2,
    kOpDe = 3,
    kOpIndexRegister = 4,
    kOpA = 5,
    kOpSpIndirect = 6,
    kOpCIndirect = 7,
    kOpByte = 8,
    kOpPort = 9,
    kOpRelative = 10,
    kOpWord = 11,
    kOpWordIndirect = 12,
    kOpSpecialRegister = 13,
    kOpReg8High = 14,
    kOpReg8Low = 15,
    kOpPair = 16,
    kOpStackPair = 17,
    kOpPairIndirect = 18,
    kOpRestart = 19,
    kOpCondition = 20,
    kOpShortCondition = 21,
    kOpBitNumber = 22,
    kOpInterruptMode = 23,
    kOpPageAddress = 24,
    kOpSp = 25,
    kOpDeAlt = 26,
    kOpPriority = 27,
    kOpIp = 28,
    kOpXpc = 29,
    kOpIndexed = 30,
    kOpSpOffset = 31,
    kOpHl = 32,
    kOpIndexIndirect = 33,
    kOpPairAlt = 34,
    kOpBc = 35,
    kOpSwappedIndexed = 36,
};

// Flags of a descriptor.
inline constexpr uint16_t kOpNoMarkFirst = 0x1000;   // a first operand takes no alternate mark
inline constexpr uint16_t kOpSymbol = 0x2000;        // the address may be shown by a symbol's name
inline constexpr uint16_t kOpIndexedForm = 0x4000;   // under 0xDD or 0xFD the (hl) operand becomes (ix+d) or (iy+d)
inline constexpr uint16_t kOpNoMarkSecond = 0x8000;  // a single or second operand takes no alternate mark

inline constexpr int kMnemonicCount = 78;
inline constexpr uint8_t kMnemonicUnknown = 77;  // "???"
inline constexpr uint8_t kMnemonicDefer = 78;    // an index entry that defers to the main table

// Mnemonic indices the decoder tells apart.
enum : uint8_t {
    kMnAnd = 2,
    kMnCp = 6,
    kMnEx = 17,
    kMnLd = 30,
    kMnOr = 38,
    kMnRes = 51,
    kMnSet = 68,
    kMnXor = 76,
};

struct OpcodeEntry {
    uint8_t mnemonic = kMnemonicUnknown;
    uint32_t operands = 0;  // first operand in the low 16 bits, second in the high 16

    uint16_t First() const { return static_cast<uint16_t>(operands); }
    uint16_t Second() const { return static_cast<uint16_t>(operands >> 16); }
};

struct DisassemblerTables {
    const char (*mnemonics)[7];  // six characters, blank-padded
    OpcodeEntry main[256];
    OpcodeEntry ed[256];
    OpcodeEntry cb[256];
    OpcodeEntry index[256];
    bool passOver[kMnemonicCount];  // false: the mnemonic makes the answer false
};

// Main: low four bits the length (7 ED prefix, 8 DD, 9 FD); ED: the length;
// index: the extra length under a DD or FD prefix, 0 when not valid.
struct InstructionLengthTables {
    uint8_t main[256];
    uint8_t ed[256];
    uint8_t index[256];
};

// Clock counts by opcode: main (0 at the prefixes, 255 a conditional
// return), CB, DD, ED and FD (by the byte after the prefix).
struct CycleTables {
    uint8_t main[256];
    uint8_t cb[256];
    uint8_t dd[256];
    uint8_t ed[256];
    uint8_t fd[256];
};

// The tables of the CPU word (0 Z180, 1 Tarvex; any other word: the Z180's).
const DisassemblerTables& DisassemblerTablesFor(int cpuWord);
const InstructionLengthTables& InstructionLengthTablesFor(int cpuWord);
const CycleTables& ClockCycleTables();
