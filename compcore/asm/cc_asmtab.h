// The inline assembler's tables: the instruction rows of the two processors
// in their fixed row order, the register names, the condition strings, the
// opcodes that take a padding byte after an I/O prefix, and the warning texts
// of the index forms. Everything here is constant data.
#pragma once
#include <cstdint>

#include "cc_cpuword.h"  // kCpuZ180, kCpuTarvex

// The operation that parses a row's operands and writes its bytes.
enum class AsmEncoder : uint8_t {
    Fixed,
    Ret,
    Rst,
    Im,
    Ipset,
    Tst,
    Tstio,
    Mlt,
    Out,
    In,
    IncDec,
    Arith8,
    Arith16,
    RotateShift,
    BitOp,
    Ex,
    PushPop,
    Ld,
    Ldp,
    BlockMove,
    Jump,
    RelativeJump,
    Call,
    Dw,
    Db,
};

// Flags of a row: the instruction may follow an altd prefix (either bit); an
// ix or iy operand may carry the alternate mark (bit 1).
enum : uint8_t {
    kRowAltd = 0x01,
    kRowAltdIndex = 0x02,
};

struct InstructionRow {
    const char* mnemonic;
    uint8_t token;  // 192 and up
    uint8_t opcode1;
    uint8_t opcode2;
    AsmEncoder encoder;
    uint32_t reserved[2];
    uint8_t flags;

    uint16_t Opcode() const { return static_cast<uint16_t>(opcode1 | opcode2 << 8); }
};

// Token codes of the tokenizer.
enum AsmTokenCode : int {
    kTokBad = 0,
    kTokEnd = 128,
    kTokIdentifier = 129,
    kTokNumber = 130,
    kTokString = 131,
    kTokDollar = '$',
    kTokApostrophe = '\'',
    kTokBackquote = '`',
    // Classes of the fixed encoder.
    kTokFixed1 = 192,
    kTokFixed2 = 193,
    kTokFixedMemory = 194,
    kTokBit = 194,  // the bit row shares the memory class's code
    // Mnemonic token codes that encoders tell apart.
    kTokSet = 195,
    kTokRes = 196,
    kTokLd = 197,
    kTokPush = 198,
    kTokPop = 199,
    kTokEx = 200,
    kTokSub = 201,
    kTokAnd = 202,
    kTokOr = 203,
    kTokXor = 204,
    kTokCp = 205,
    kTokAdd = 206,
    kTokAdc = 207,
    kTokSbc = 208,
    kTokInc = 209,
    kTokDec = 210,
    kTokIm = 211,
    kTokRlc = 212,
    kTokRl = 213,
    kTokRrc = 214,
    kTokRr = 215,
    kTokSla = 216,
    kTokSra = 217,
    kTokSrl = 218,
    kTokJp = 219,
    kTokJr = 220,
    kTokDjnz = 221,
    kTokCall = 222,
    kTokRet = 223,
    kTokRst = 224,
    kTokIn = 225,
    kTokOut = 226,
    kTokIn0 = 227,
    kTokOut0 = 228,
    kTokMlt = 229,
    kTokTst = 230,
    kTokTstio = 231,
    kTokBool = 232,
    kTokIpset = 233,
    kTokEqu = 240,
    kTokDb = 241,
    kTokDw = 242,
    kTokLdp = 245,
    kTokLcall = 246,
    kTokLjp = 247,
};

// Register codes.
enum AsmRegister : int {
    kRegNone = -1,
    kRegB = 0,
    kRegC = 1,
    kRegD = 2,
    kRegE = 3,
    kRegH = 4,
    kRegL = 5,
    kRegHlIndirect = 6,  // "(hl)" in an 8-bit field; no register name
    kRegA = 7,
    kRegI = 8,  // also iir
    kRegR = 9,  // also eir
    kRegBc = 10,
    kRegDe = 11,
    kRegHl = 12,
    kRegSp = 13,
    kRegIx = 14,
    kRegIy = 15,
    kRegAf = 16,
    kRegXpc = 17,
};

struct RegisterName {
    const char* name;
    int8_t code;
};


// One processor's table, its row count and its condition string.
struct InstructionSet {
    const InstructionRow* rows;
    int rowCount;
    const char* conditions;
    int cpu;
};

inline constexpr int kZ180RowCount = 80;
inline constexpr int kTarvexRowCount = 59;
inline constexpr int kRegisterNameCount = 38;

extern const InstructionRow kZ180Instructions[kZ180RowCount];
extern const InstructionRow kTarvexInstructions[kTarvexRowCount];
extern const RegisterName kRegisterNames[kRegisterNameCount];
extern const char kZ180Conditions[];
extern const char kTarvexConditions[];
extern const uint8_t kIoPaddingOpcodes[10];
extern const char* const kIndexFormWarnings[20];

// The table of a CPU word; null for any other word.
const InstructionSet* InstructionSetFor(int cpuWord);
