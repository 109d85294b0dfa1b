/*
 * Holds the constant tables that drive the inline assembler and picks one processor's set of them.
 * A CPU word selects an InstructionSet, which ties together the rows, the row count and the
 * condition string. A row found by its mnemonic then gives the token, the opcode bytes, the
 * encoder that parses the operands, and the altd flags. Register names, padding opcodes and
 * warning texts are shared and stand outside the sets.
 */
#include "cc_asmtab.h"

namespace {

using E = AsmEncoder;

// Building a row is constexpr, so both tables are constant-initialized and can be used from other
// static initializers. The arguments are plain ints to keep the tables readable; each must fit a
// byte, since a larger value would be cut without a message.
constexpr InstructionRow Row(const char* mnemonic, int token, int opcode1, int opcode2, AsmEncoder encoder,
                             int flags) {
    // The casts are required, because braces refuse to narrow an int parameter to uint8_t.
    // InstructionRow::Opcode() joins the two bytes with opcode1 low: reti's ED and 4D become
    // 4DEDh, which PutWord would write as ED, then 4D.
    return {mnemonic, static_cast<uint8_t>(token), static_cast<uint8_t>(opcode1), static_cast<uint8_t>(opcode2),
            encoder, {0, 0}, static_cast<uint8_t>(flags)};
}

}  // namespace

// The rows are not in alphabetical order, so a lookup must not assume sorting. What the opcode
// bytes mean depends on the encoder: Fixed rows hold the finished code, while others hold a base
// or a field. For cp, 38h is the operation field, which with 80h gives B8h, the code of cp b. Rows
// with a 16-bit and an 8-bit form keep both: inc has 03h for inc bc and 04h as the base of the
// register form. Token 194 is shared by bit and the ldd family, so only the encoder field
// separates them.
const InstructionRow kZ180Instructions[kZ180RowCount] = {
    Row("ret", 223, 0x00, 0x00, E::Ret, 0),
    Row("reti", 193, 0xED, 0x4D, E::Fixed, 0),
    Row("retn", 193, 0xED, 0x45, E::Fixed, 0),
    Row("cp", 205, 0x38, 0x00, E::Arith8, 0),
    Row("cpd", 193, 0xED, 0xA9, E::Fixed, 0),
    Row("cpdr", 193, 0xED, 0xB9, E::Fixed, 0),
    Row("cpi", 193, 0xED, 0xA1, E::Fixed, 0),
    Row("cpir", 193, 0xED, 0xB1, E::Fixed, 0),
    Row("cpl", 192, 0x2F, 0x00, E::Fixed, 0),
    Row("equ", 240, 0x00, 0x00, E::Fixed, 0),
    Row("im", 211, 0x46, 0x00, E::Im, 0),
    Row("in", 225, 0x00, 0x00, E::In, 0),
    Row("in0", 227, 0x00, 0x00, E::In, 0),
    Row("inc", 209, 0x03, 0x04, E::IncDec, 0),
    Row("ind", 193, 0xED, 0xAA, E::Fixed, 0),
    Row("indr", 193, 0xED, 0xBA, E::Fixed, 0),
    Row("ini", 193, 0xED, 0xA2, E::Fixed, 0),
    Row("inir", 193, 0xED, 0xB2, E::Fixed, 0),
    Row("dw", 242, 0x00, 0x00, E::Dw, 0),
    Row("jp", 219, 0x00, 0x00, E::Jump, 0),
    Row("jr", 220, 0x18, 0x00, E::RelativeJump, 0),
    Row("ex", 200, 0x00, 0x00, E::Ex, 3),
    Row("exx", 192, 0xD9, 0x00, E::Fixed, 0),
    Row("mlt", 229, 0x00, 0x00, E::Mlt, 0),
    Row("nop", 192, 0x00, 0x00, E::Fixed, 0),
    Row("or", 203, 0x30, 0x00, E::Arith8, 0),
    Row("otdr", 193, 0xED, 0xBB, E::Fixed, 0),
    Row("otdm", 193, 0xED, 0x8B, E::Fixed, 0),
    Row("otdmr", 193, 0xED, 0x9B, E::Fixed, 0),
    Row("otir", 193, 0xED, 0xB3, E::Fixed, 0),
    Row("otim", 193, 0xED, 0x83, E::Fixed, 0),
    Row("otimr", 193, 0xED, 0x93, E::Fixed, 0),
    Row("out", 226, 0x00, 0x00, E::Out, 0),
    Row("out0", 228, 0x00, 0x00, E::Out, 0),
    Row("outd", 193, 0xED, 0xAB, E::Fixed, 0),
    Row("outi", 193, 0xED, 0xA3, E::Fixed, 0),
    Row("pop", 199, 0x00, 0x00, E::PushPop, 0),
    Row("push", 198, 0x00, 0x00, E::PushPop, 0),
    Row("rl", 213, 0x10, 0x00, E::RotateShift, 0),
    Row("rla", 192, 0x17, 0x00, E::Fixed, 0),
    Row("rlc", 212, 0x00, 0x00, E::RotateShift, 0),
    Row("rlca", 192, 0x07, 0x00, E::Fixed, 0),
    Row("rld", 193, 0xED, 0x6F, E::Fixed, 0),
    Row("rr", 215, 0x18, 0x00, E::RotateShift, 0),
    Row("rra", 192, 0x1F, 0x00, E::Fixed, 0),
    Row("rrc", 214, 0x08, 0x00, E::RotateShift, 0),
    Row("rrca", 192, 0x0F, 0x00, E::Fixed, 0),
    Row("rrd", 193, 0xED, 0x67, E::Fixed, 0),
    Row("rst", 224, 0x00, 0x00, E::Rst, 0),
    Row("sbc", 208, 0x42, 0x18, E::Arith16, 0),
    Row("scf", 192, 0x37, 0x00, E::Fixed, 0),
    Row("set", 195, 0xC0, 0x00, E::BitOp, 0),
    Row("sla", 216, 0x20, 0x00, E::RotateShift, 0),
    Row("call", 222, 0x00, 0x00, E::Call, 0),
    Row("daa", 192, 0x27, 0x00, E::Fixed, 0),
    Row("slp", 193, 0xED, 0x76, E::Fixed, 0),
    Row("db", 241, 0x00, 0x00, E::Db, 0),
    Row("add", 206, 0x09, 0x00, E::Arith16, 0),
    Row("ccf", 192, 0x3F, 0x00, E::Fixed, 0),
    Row("halt", 192, 0x76, 0x00, E::Fixed, 0),
    Row("sra", 217, 0x28, 0x00, E::RotateShift, 0),
    Row("srl", 218, 0x38, 0x00, E::RotateShift, 0),
    Row("dec", 210, 0x0B, 0x05, E::IncDec, 0),
    Row("sub", 201, 0x10, 0x00, E::Arith8, 0),
    Row("tst", 230, 0x00, 0x00, E::Tst, 0),
    Row("tstio", 231, 0x00, 0x00, E::Tstio, 0),
    Row("xor", 204, 0x28, 0x00, E::Arith8, 0),
    Row("adc", 207, 0x4A, 0x08, E::Arith16, 0),
    Row("bit", 194, 0x40, 0x00, E::BitOp, 0),
    Row("ld", 197, 0x00, 0x00, E::Ld, 3),
    Row("di", 192, 0xF3, 0x00, E::Fixed, 0),
    Row("ei", 192, 0xFB, 0x00, E::Fixed, 0),
    Row("djnz", 221, 0x10, 0x00, E::RelativeJump, 0),
    Row("ldd", 194, 0xED, 0xA8, E::Fixed, 0),
    Row("lddr", 194, 0xED, 0xB8, E::Fixed, 0),
    Row("ldi", 194, 0xED, 0xA0, E::Fixed, 0),
    Row("ldir", 194, 0xED, 0xB0, E::Fixed, 0),
    Row("and", 202, 0x20, 0x00, E::Arith8, 0),
    Row("neg", 193, 0xED, 0x44, E::Fixed, 0),
    Row("res", 196, 0x80, 0x00, E::BitOp, 0),
};

// The same mnemonic can differ from its Z180 row, so a change there must not be copied here
// unchecked: and and or go through Arith16 instead of Arith8, and the ldd family through BlockMove
// instead of Fixed. Flags 3 set both altd bits; ld has only bit 0, so it may follow altd but its
// ix or iy operand may not carry the mark. The bytes of altd, ioi and ioe, 76h, D3h and DBh, are
// the ones the disassembler's IsTarvexPrefix tests.
const InstructionRow kTarvexInstructions[kTarvexRowCount] = {
    Row("ret", 223, 0x00, 0x00, E::Ret, 0),
    Row("reti", 193, 0xED, 0x4D, E::Fixed, 0),
    Row("cp", 205, 0x38, 0x00, E::Arith8, 3),
    Row("cpl", 192, 0x2F, 0x00, E::Fixed, 3),
    Row("equ", 240, 0x00, 0x00, E::Fixed, 3),
    Row("inc", 209, 0x03, 0x04, E::IncDec, 3),
    Row("dec", 210, 0x0B, 0x05, E::IncDec, 3),
    Row("jp", 219, 0x00, 0x00, E::Jump, 0),
    Row("jr", 220, 0x18, 0x00, E::RelativeJump, 0),
    Row("ex", 200, 0x00, 0x00, E::Ex, 3),
    Row("exx", 192, 0xD9, 0x00, E::Fixed, 0),
    Row("mul", 192, 0xF7, 0x00, E::Fixed, 0),
    Row("nop", 192, 0x00, 0x00, E::Fixed, 0),
    Row("or", 203, 0x30, 0x00, E::Arith16, 3),
    Row("pop", 199, 0x00, 0x00, E::PushPop, 3),
    Row("push", 198, 0x00, 0x00, E::PushPop, 0),
    Row("rl", 213, 0x10, 0x00, E::RotateShift, 3),
    Row("rla", 192, 0x17, 0x00, E::Fixed, 3),
    Row("rlc", 212, 0x00, 0x00, E::RotateShift, 3),
    Row("rlca", 192, 0x07, 0x00, E::Fixed, 3),
    Row("rr", 215, 0x18, 0x00, E::RotateShift, 3),
    Row("rra", 192, 0x1F, 0x00, E::Fixed, 3),
    Row("rrc", 214, 0x08, 0x00, E::RotateShift, 3),
    Row("rrca", 192, 0x0F, 0x00, E::Fixed, 3),
    Row("rst", 224, 0x00, 0x00, E::Rst, 0),
    Row("sbc", 208, 0x42, 0x18, E::Arith16, 3),
    Row("scf", 192, 0x37, 0x00, E::Fixed, 3),
    Row("set", 195, 0xC0, 0x00, E::BitOp, 0),
    Row("sla", 216, 0x20, 0x00, E::RotateShift, 3),
    Row("call", 222, 0x00, 0x00, E::Call, 0),
    Row("add", 206, 0x09, 0x00, E::Arith16, 3),
    Row("ccf", 192, 0x3F, 0x00, E::Fixed, 3),
    Row("sra", 217, 0x28, 0x00, E::RotateShift, 3),
    Row("srl", 218, 0x38, 0x00, E::RotateShift, 3),
    Row("sub", 201, 0x10, 0x00, E::Arith8, 3),
    Row("xor", 204, 0x28, 0x00, E::Arith8, 3),
    Row("adc", 207, 0x4A, 0x08, E::Arith16, 3),
    Row("bit", 194, 0x40, 0x00, E::BitOp, 3),
    Row("ld", 197, 0x00, 0x00, E::Ld, 1),
    Row("djnz", 221, 0x10, 0x00, E::RelativeJump, 3),
    Row("ldd", 194, 0xED, 0xA8, E::BlockMove, 0),
    Row("lddr", 194, 0xED, 0xB8, E::BlockMove, 0),
    Row("ldi", 194, 0xED, 0xA0, E::BlockMove, 0),
    Row("ldir", 194, 0xED, 0xB0, E::BlockMove, 0),
    Row("and", 202, 0x20, 0x00, E::Arith16, 3),
    Row("neg", 193, 0xED, 0x44, E::Fixed, 3),
    Row("res", 196, 0x80, 0x00, E::BitOp, 3),
    Row("bool", 232, 0x00, 0x00, E::Arith16, 3),
    Row("ipres", 193, 0xED, 0x5D, E::Fixed, 0),
    Row("ipset", 233, 0xED, 0x00, E::Ipset, 0),
    Row("ioi", 192, 0xD3, 0x00, E::Fixed, 0),
    Row("ioe", 192, 0xDB, 0x00, E::Fixed, 0),
    Row("altd", 192, 0x76, 0x00, E::Fixed, 0),
    Row("ldp", 245, 0x00, 0x00, E::Ldp, 0),
    Row("ljp", 247, 0x00, 0x00, E::Jump, 0),
    Row("lcall", 246, 0x00, 0x00, E::Call, 0),
    Row("lret", 193, 0xED, 0x45, E::Fixed, 0),
    Row("dw", 242, 0x00, 0x00, E::Dw, 0),
    Row("db", 241, 0x00, 0x00, E::Db, 0),
};

// Lower case first, then the same names in upper case; the match is exact.
const RegisterName kRegisterNames[kRegisterNameCount] = {
    {"b", 0},   {"c", 1},    {"d", 2},    {"e", 3},    {"h", 4},     {"l", 5},    {"a", 7},    {"i", 8},
    {"r", 9},   {"iir", 8},  {"eir", 9},  {"bc", 10},  {"de", 11},   {"hl", 12},  {"sp", 13},  {"ix", 14},
    {"iy", 15}, {"af", 16},  {"xpc", 17}, {"B", 0},    {"C", 1},     {"D", 2},    {"E", 3},    {"H", 4},
    {"L", 5},   {"A", 7},    {"I", 8},    {"R", 9},    {"IIR", 8},   {"EIR", 9},  {"BC", 10},  {"DE", 11},
    {"HL", 12}, {"SP", 13},  {"IX", 14},  {"IY", 15},  {"AF", 16},   {"XPC", 17},
};

// Four characters per entry ("*nz|", "*z| "); lower and upper case side by
// side, so a condition's code is its entry's offset divided by 8.
const char kZ180Conditions[] = "*nz|*NZ|*z| *Z| *nc|*NC|*c| *C| *po|*PO|*pe|*PE|*p| *P| *m| *M| ";
// Differs from the Z180 string only in codes 4 and 5, lz and lo in place of po and pe. "*lo|"
// starts at offset 40 and "*LO|" at 44, and both divide by 8 to 5. The blank after a one-letter
// name keeps entries four characters wide; without it all later codes would shift.
const char kTarvexConditions[] = "*nz|*NZ|*z| *Z| *nc|*NC|*c| *C| *lz|*LZ|*lo|*LO|*p| *P| *m| *M| ";

// Opcodes that read or write (hl): arithmetic on (hl), inc (hl), dec (hl).
const uint8_t kIoPaddingOpcodes[10] = {0x8E, 0x86, 0xA6, 0xBE, 0xB6, 0x9E, 0x96, 0xAE, 0x35, 0x34};

// Texts come in pairs, ix at the even index and iy at the odd one after it: rl is 6 and 7, rlc 8
// and 9. The operations are not in token order (rlc's token 212 precedes rl's 213, and set's 195
// precedes res's 196), so an index can't be had by subtracting from the token.
const char* const kIndexFormWarnings[20] = {
    "bit b, (ix+d)", "bit b, (iy+d)", "res b, (ix+d)", "res b, (iy+d)", "set b, (ix+d)",
    "set b, (iy+d)", "rl (ix+d)",     "rl (iy+d)",     "rlc (ix+d)",    "rlc (iy+d)",
    "rr (ix+d)",     "rr (iy+d)",     "rrc (ix+d)",    "rrc (iy+d)",    "sla (ix+d)",
    "sla (iy+d)",    "sra (ix+d)",    "sra (iy+d)",    "srl (ix+d)",    "srl (iy+d)",
};

// Callers must test for null before they build an AsmStatementState from the result, since its
// Tarvex() reads through the pointer unchecked.
const InstructionSet* InstructionSetFor(int cpuWord) {
    // Function statics live as long as the program and are made once, so the returned pointer may
    // be kept, and two calls with the same CPU word give the same address.
    static const InstructionSet z180{kZ180Instructions, kZ180RowCount, kZ180Conditions, kCpuZ180};
    static const InstructionSet tarvex{kTarvexInstructions, kTarvexRowCount, kTarvexConditions, kCpuTarvex};
    if (cpuWord == kCpuZ180) return &z180;
    if (cpuWord == kCpuTarvex) return &tarvex;
    return nullptr;
}
