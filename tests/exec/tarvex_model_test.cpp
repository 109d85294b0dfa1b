// The Tarvex model, instruction group by instruction group: each case is
// the instruction's bytes at logical 0, the registers and memory before,
// and the registers and memory after one step.
#include "tarvex_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Regs = TarvexModel::Registers;
using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;

// The flags occupy the low byte of AF, so an expected AF is written as the accumulator in the high
// byte with these values ORed in. For example, 0x8000 | S | H | V is 0x8094. A flag left out of
// such an expression is expected to be clear.
constexpr uint8_t C = TarvexModel::kCarry, N = TarvexModel::kSubtract, V = TarvexModel::kOverflow,
                  H = TarvexModel::kHalf, Z = TarvexModel::kZero, S = TarvexModel::kSign;

// A register left out of before or after is 0, so after has to name every register that ends
// non-zero, including PC and those the instruction leaves alone. Designated initializers must
// follow the order in which Registers declares its fields.
struct Case {
    std::string name;
    // One instruction with its prefixes, because RunCases takes a single step.
    std::vector<uint8_t> code;
    // Replaces the whole register set, so IP starts at 0 here and not at the 0xFF a reset gives.
    Regs before;
    Regs after;
    // Logical addresses, written after the code. An entry that overlaps the first bytes of memory
    // would replace part of the instruction.
    Bytes memoryBefore = {};
    // Just the addresses listed are checked after the step.
    Bytes memoryAfter = {};
};

// Four digits, their terminator and some room fit in the buffer, since a uint16_t never needs more
// than four hex digits. The 8-bit registers are widened on the way in, so an XPC of 0x12 prints as
// 0012.
std::string Hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Spells out both register sets for a failure message. A field added to Registers needs adding
// here too, otherwise two sets that differ just in that field would print the same text.
std::string Describe(const Regs& r) {
    return "AF " + Hex(r.af) + " BC " + Hex(r.bc) + " DE " + Hex(r.de) + " HL " + Hex(r.hl) + " AF' " + Hex(r.af2) +
           " BC' " + Hex(r.bc2) + " DE' " + Hex(r.de2) + " HL' " + Hex(r.hl2) + " IX " + Hex(r.ix) + " IY " +
           Hex(r.iy) + " SP " + Hex(r.sp) + " PC " + Hex(r.pc) + " XPC " + Hex(r.xpc) + " IP " + Hex(r.ip) +
           " IIR " + Hex(r.iir) + " EIR " + Hex(r.eir);
}

// Gives each case a model of its own, so nothing carries over from one case to the next. The
// checks are EXPECT and not ASSERT, so a failing case is reported by name and the rest still run.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        TarvexModel model;
        // Code and memory go in before the registers do, while the mapping is still the identity
        // of reset. Setting before first could put a non-zero XPC in force and move any poke at
        // 0xE000 or above to another physical page.
        for (std::size_t i = 0; i < c.code.size(); ++i) model.Poke(static_cast<uint16_t>(i), c.code[i]);
        for (const auto& [address, value] : c.memoryBefore) model.Poke(address, value);
        model.Regs() = c.before;
        EXPECT_EQ(model.Step(), TarvexModel::StepResult::Ran) << c.name;
        // Compares the complete register set, so a register or flag changed by mistake fails the
        // case even when the intended result is right.
        EXPECT_EQ(model.Regs(), c.after) << c.name << "\n  got:      " << Describe(model.Regs())
                                         << "\n  expected: " << Describe(c.after);
        // These reads go through the mapping as the step left it. A case that changes XPC, such as
        // lcall, therefore needs its addresses below 0xE000, where XPC plays no part.
        for (const auto& [address, value] : c.memoryAfter)
            EXPECT_EQ(model.Peek(address), value) << c.name << " at " << Hex(address);
    }
}

// The offset byte 0xFE separates the two kinds of addressing. From SP it is unsigned, 0x8000 +
// 0xFE = 0x80FE, while from IX it is signed, 0x8010 - 2 = 0x800E. Words lie low byte first, and
// because the expected AF stays 0 in the word loads, a load that set a flag would fail.
TEST(TarvexModel, WordLoadsAndStoresThroughTheStackAndIndexRegisters) {
    RunCases({
        {"ld hl,(sp+4)", {0xC4, 0x04}, {.sp = 0x8000}, {.hl = 0x1234, .sp = 0x8000, .pc = 2},
         {{0x8004, 0x34}, {0x8005, 0x12}}},
        {"ld hl,(sp+n) reads n unsigned", {0xC4, 0xFE}, {.sp = 0x8000}, {.hl = 0xBEEF, .sp = 0x8000, .pc = 2},
         {{0x80FE, 0xEF}, {0x80FF, 0xBE}}},
        {"ld ix,(sp+2)", {0xDD, 0xC4, 0x02}, {.sp = 0x8000}, {.ix = 0x5678, .sp = 0x8000, .pc = 3},
         {{0x8002, 0x78}, {0x8003, 0x56}}},
        {"ld (sp+6),hl", {0xD4, 0x06}, {.hl = 0xA55A, .sp = 0x8000}, {.hl = 0xA55A, .sp = 0x8000, .pc = 2}, {},
         {{0x8006, 0x5A}, {0x8007, 0xA5}}},
        {"ld (sp+0),iy", {0xFD, 0xD4, 0x00}, {.iy = 0x0102, .sp = 0x8000}, {.iy = 0x0102, .sp = 0x8000, .pc = 3}, {},
         {{0x8000, 0x02}, {0x8001, 0x01}}},
        {"ld hl,(ix-2)", {0xE4, 0xFE}, {.ix = 0x8010}, {.hl = 0x4433, .ix = 0x8010, .pc = 2},
         {{0x800E, 0x33}, {0x800F, 0x44}}},
        {"ld hl,(hl+3)", {0xDD, 0xE4, 0x03}, {.hl = 0x8000}, {.hl = 0x6655, .pc = 3}, {{0x8003, 0x55}, {0x8004, 0x66}}},
        {"ld hl,(iy+1)", {0xFD, 0xE4, 0x01}, {.iy = 0x8000}, {.hl = 0x0A0B, .iy = 0x8000, .pc = 3},
         {{0x8001, 0x0B}, {0x8002, 0x0A}}},
        {"ld (ix+1),hl", {0xF4, 0x01}, {.hl = 0x1122, .ix = 0x8000}, {.hl = 0x1122, .ix = 0x8000, .pc = 2}, {},
         {{0x8001, 0x22}, {0x8002, 0x11}}},
        {"ld (hl-1),hl", {0xDD, 0xF4, 0xFF}, {.hl = 0x8001}, {.hl = 0x8001, .pc = 3}, {}, {{0x8000, 0x01}, {0x8001, 0x80}}},
        {"ld (iy+0),hl", {0xFD, 0xF4, 0x00}, {.hl = 0x3344, .iy = 0x8000}, {.hl = 0x3344, .iy = 0x8000, .pc = 3}, {},
         {{0x8000, 0x44}, {0x8001, 0x33}}},
        {"ld hl,ix", {0xDD, 0x7C}, {.ix = 0x7777}, {.hl = 0x7777, .ix = 0x7777, .pc = 2}},
        {"ld iy,hl", {0xFD, 0x7D}, {.hl = 0x1357}, {.hl = 0x1357, .iy = 0x1357, .pc = 2}},
        {"ld hl,(nn)", {0x2A, 0x00, 0x80}, {}, {.hl = 0x0201, .pc = 3}, {{0x8000, 0x01}, {0x8001, 0x02}}},
        {"ld (nn),de", {0xED, 0x53, 0x00, 0x80}, {.de = 0xCAFE}, {.de = 0xCAFE, .pc = 4}, {},
         {{0x8000, 0xFE}, {0x8001, 0xCA}}},
        {"ld a,(ix+5)", {0xDD, 0x7E, 0x05}, {.ix = 0x8000}, {.af = 0x9900, .ix = 0x8000, .pc = 3}, {{0x8005, 0x99}}},
        {"ld (iy-3),7", {0xFD, 0x36, 0xFD, 0x07}, {.iy = 0x8003}, {.iy = 0x8003, .pc = 4}, {}, {{0x8000, 0x07}}},
        {"ld hl',bc", {0xED, 0x69}, {.bc = 0x1111}, {.bc = 0x1111, .hl2 = 0x1111, .pc = 2}},
        {"ld de',de", {0xED, 0x51}, {.de = 0x2222}, {.de = 0x2222, .de2 = 0x2222, .pc = 2}},
        {"ld xpc,a", {0xED, 0x67}, {.af = 0x3400}, {.af = 0x3400, .pc = 2, .xpc = 0x34}},
        {"ld a,xpc", {0xED, 0x77}, {.xpc = 0x56}, {.af = 0x5600, .pc = 2, .xpc = 0x56}},
        {"ld iir,a", {0xED, 0x4F}, {.af = 0x0100}, {.af = 0x0100, .pc = 2, .iir = 0x01}},
        {"ld a,eir", {0xED, 0x57}, {.eir = 0x07}, {.af = 0x0700, .pc = 2, .eir = 0x07}},
    });
}

// The low byte of AF is compared exactly. V means overflow after add, sub, inc and dec but parity
// after and, or and xor: 0x33 & 0x0F is 0x03, which has two bits set, so V is set. The sbc case
// takes the carry in as well, 5 - 3 - 1 = 1. The rla case ends with A at 0 and Z still clear,
// since the accumulator rotates leave Z alone, and ccf moves the old carry into H.
TEST(TarvexModel, EightBitArithmeticKeepsTheZ80Flags) {
    RunCases({
        {"add a,n: carry and zero", {0xC6, 0x01}, {.af = 0xFF00}, {.af = 0x0000 | Z | H | C, .pc = 2}},
        {"add a,b: overflow", {0x80}, {.af = 0x7F00, .bc = 0x0100}, {.af = 0x8000 | S | H | V, .bc = 0x0100, .pc = 1}},
        {"sub n: borrow", {0xD6, 0x02}, {.af = 0x0100}, {.af = 0xFF00 | S | H | N | C, .pc = 2}},
        {"sbc a,(hl)", {0x9E}, {.af = 0x0500 | C, .hl = 0x8000}, {.af = 0x0100 | N, .hl = 0x8000, .pc = 1},
         {{0x8000, 0x03}}},
        {"cp n leaves A", {0xFE, 0x05}, {.af = 0x0500}, {.af = 0x0500 | Z | N, .pc = 2}},
        {"and n sets H and parity", {0xE6, 0x0F}, {.af = 0x3300 | C}, {.af = 0x0300 | H | V, .pc = 2}},
        {"xor a", {0xAF}, {.af = 0x5A00 | C}, {.af = 0x0000 | Z | V, .pc = 1}},
        {"or (ix+1)", {0xDD, 0xB6, 0x01}, {.af = 0x0100, .ix = 0x8000}, {.af = 0x8100 | S | V, .ix = 0x8000, .pc = 3},
         {{0x8001, 0x80}}},
        {"inc a keeps carry", {0x3C}, {.af = 0x7F00 | C}, {.af = 0x8000 | S | H | V | C, .pc = 1}},
        {"dec (hl)", {0x35}, {.hl = 0x8000}, {.af = 0x0000 | Z | N, .hl = 0x8000, .pc = 1}, {{0x8000, 0x01}},
         {{0x8000, 0x00}}},
        {"neg", {0xED, 0x44}, {.af = 0x0100}, {.af = 0xFF00 | S | H | N | C, .pc = 2}},
        {"cpl", {0x2F}, {.af = 0x0F00}, {.af = 0xF000 | H | N, .pc = 1}},
        {"scf", {0x37}, {.af = 0x0000 | H | N}, {.af = 0x0000 | C, .pc = 1}},
        {"ccf", {0x3F}, {.af = 0x0000 | C}, {.af = 0x0000 | H, .pc = 1}},
        {"rla through carry", {0x17}, {.af = 0x8000}, {.af = 0x0000 | C, .pc = 1}},
        {"rrca", {0x0F}, {.af = 0x0100}, {.af = 0x8000 | C, .pc = 1}},
    });
}

// H comes from the carry out of bit 11. The sbc case subtracts the carry too, 2 - 1 - 1 = 0, and
// so sets Z, whereas inc de reaches 0 with no flag set. The operand of add sp is signed: 0xFC is
// -4 and takes 0x8000 to 0x7FFC.
TEST(TarvexModel, SixteenBitArithmetic) {
    RunCases({
        {"add hl,de: carry only", {0x19}, {.af = Z, .de = 0x0001, .hl = 0xFFFF},
         {.af = Z | H | C, .de = 0x0001, .pc = 1}},
        {"sbc hl,de", {0xED, 0x52}, {.af = C, .de = 0x0001, .hl = 0x0002}, {.af = Z | N, .de = 0x0001, .pc = 2}},
        {"adc hl,bc: overflow", {0xED, 0x4A}, {.bc = 0x0001, .hl = 0x7FFF},
         {.af = S | H | V, .bc = 0x0001, .hl = 0x8000, .pc = 2}},
        {"add ix,sp", {0xDD, 0x39}, {.ix = 0x1000, .sp = 0x0234}, {.ix = 0x1234, .sp = 0x0234, .pc = 2}},
        {"inc de wraps", {0x13}, {.de = 0xFFFF}, {.pc = 1}},
        {"add sp,-4", {0x27, 0xFC}, {.sp = 0x8000}, {.sp = 0x7FFC, .pc = 2}},
        {"add sp,+8", {0x27, 0x08}, {.sp = 0x8000}, {.sp = 0x8008, .pc = 2}},
    });
}

// In the first rr case 0x0003 shifts to 0x0001, the old carry enters at bit 15 to give 0x8001, and
// the bit shifted out becomes the new carry. The signed mul is -2 * 3 = -6, or 0xFFFFFFFA, split
// into HL 0xFFFF and BC 0xFFFA. An unsigned product would have the same BC but leave 0x0002 in HL,
// so HL is the half that shows the sign handling.
TEST(TarvexModel, TheTarvexsOwnLogicRotateAndMultiply) {
    RunCases({
        {"bool hl of 0", {0xCC}, {.af = C | S}, {.af = Z, .pc = 1}},
        {"bool hl of 0x8000", {0xCC}, {.af = C, .hl = 0x8000}, {.af = 0, .hl = 1, .pc = 1}},
        {"bool iy", {0xFD, 0xCC}, {.iy = 0x0200}, {.iy = 1, .pc = 2}},
        {"and hl,de", {0xDC}, {.af = C, .de = 0x0FF0, .hl = 0x3C3C}, {.af = 0, .de = 0x0FF0, .hl = 0x0C30, .pc = 1}},
        {"or hl,de", {0xEC}, {.de = 0x8000, .hl = 0x0001}, {.af = S, .de = 0x8000, .hl = 0x8001, .pc = 1}},
        {"and ix,de: zero", {0xDD, 0xDC}, {.de = 0x00FF, .ix = 0xFF00}, {.af = Z, .de = 0x00FF, .pc = 2}},
        {"or iy,de", {0xFD, 0xEC}, {.de = 0x0001, .iy = 0x0100}, {.de = 0x0001, .iy = 0x0101, .pc = 2}},
        {"rr hl: carry in and out", {0xFC}, {.af = C, .hl = 0x0003}, {.af = S | C, .hl = 0x8001, .pc = 1}},
        {"rr hl of 1 gives 0", {0xFC}, {.hl = 0x0001}, {.af = Z | C, .pc = 1}},
        {"rr ix", {0xDD, 0xFC}, {.ix = 0x0004}, {.ix = 0x0002, .pc = 2}},
        {"rr de", {0xFB}, {.af = C, .de = 0x0000}, {.af = S, .de = 0x8000, .pc = 1}},
        {"rl de", {0xF3}, {.de = 0x8001}, {.af = C, .de = 0x0002, .pc = 1}},
        {"mul: signed", {0xF7}, {.bc = 0xFFFE, .de = 0x0003}, {.bc = 0xFFFA, .de = 0x0003, .hl = 0xFFFF, .pc = 1}},
        {"mul: large", {0xF7}, {.bc = 0x1234, .de = 0x0100}, {.bc = 0x3400, .de = 0x0100, .hl = 0x0012, .pc = 1}},
        {"ex de',hl", {0xE3}, {.hl = 0x1111, .de2 = 0x2222}, {.hl = 0x2222, .de2 = 0x1111, .pc = 1}},
        {"ex de,hl", {0xEB}, {.de = 0x1111, .hl = 0x2222}, {.de = 0x2222, .hl = 0x1111, .pc = 1}},
        {"ex (sp),hl", {0xED, 0x54}, {.hl = 0x1234, .sp = 0x8000}, {.hl = 0xBBAA, .sp = 0x8000, .pc = 2},
         {{0x8000, 0xAA}, {0x8001, 0xBB}}, {{0x8000, 0x34}, {0x8001, 0x12}}},
        {"ex (sp),ix", {0xDD, 0xE3}, {.ix = 0x1234, .sp = 0x8000}, {.ix = 0xBBAA, .sp = 0x8000, .pc = 2},
         {{0x8000, 0xAA}, {0x8001, 0xBB}}, {{0x8000, 0x34}, {0x8001, 0x12}}},
        {"exx", {0xD9}, {.bc = 1, .de = 2, .hl = 3, .bc2 = 4, .de2 = 5, .hl2 = 6},
         {.bc = 4, .de = 5, .hl = 6, .bc2 = 1, .de2 = 2, .hl2 = 3, .pc = 1}},
        {"ex af,af'", {0x08}, {.af = 0x1234, .af2 = 0x5678}, {.af = 0x5678, .af2 = 0x1234, .pc = 1}},
    });
}

// In the indexed form the displacement comes before the last opcode byte: DD CB 02 DE is set 3 at
// IX + 2. The shifts put parity in V. For sra b, 0x81 keeps its sign bit and becomes 0xC0, whose
// two set bits set V, and the 1 shifted out sets C. The bit tests leave the carry as it was.
TEST(TarvexModel, BitsRotatesAndShiftsOfTheCbGroup) {
    RunCases({
        {"bit 7,h: set", {0xCB, 0x7C}, {.af = C, .hl = 0x8000}, {.af = S | H | C, .hl = 0x8000, .pc = 2}},
        {"bit 0,(hl): clear", {0xCB, 0x46}, {.hl = 0x8000}, {.af = Z | H | V, .hl = 0x8000, .pc = 2}, {{0x8000, 0xFE}}},
        {"set 3,(ix+2)", {0xDD, 0xCB, 0x02, 0xDE}, {.ix = 0x8000}, {.ix = 0x8000, .pc = 4}, {}, {{0x8002, 0x08}}},
        {"res 0,a", {0xCB, 0x87}, {.af = 0xFF00}, {.af = 0xFE00, .pc = 2}},
        {"sra b", {0xCB, 0x28}, {.bc = 0x8100}, {.af = S | V | C, .bc = 0xC000, .pc = 2}},
        {"srl e", {0xCB, 0x3B}, {.de = 0x0002}, {.de = 0x0001, .pc = 2}},
        {"rl (hl)", {0xCB, 0x16}, {.af = C, .hl = 0x8000}, {.af = C, .hl = 0x8000, .pc = 2}, {{0x8000, 0x80}},
         {{0x8000, 0x01}}},
    });
}

// Operands still come from the main registers, and both the main destination and the main F must
// come out unchanged. In the add case 0x01 + 0xFF gives 0, so AF' becomes 0x0051 while AF stays
// 0x0100. For altd pop bc the redirection covers BC alone: SP itself still moves up by two.
TEST(TarvexModel, AltdPutsTheResultInTheAlternateRegisters) {
    RunCases({
        {"altd ld a,b", {0x76, 0x78}, {.af = 0x1100, .bc = 0x2200}, {.af = 0x1100, .bc = 0x2200, .af2 = 0x2200, .pc = 2}},
        {"altd add a,n: the flags go to F'", {0x76, 0xC6, 0xFF}, {.af = 0x0100},
         {.af = 0x0100, .af2 = 0x0000 | Z | H | C, .pc = 3}},
        {"altd ld hl,(sp+2)", {0x76, 0xC4, 0x02}, {.sp = 0x8000}, {.hl2 = 0x2211, .sp = 0x8000, .pc = 3},
         {{0x8002, 0x11}, {0x8003, 0x22}}},
        {"altd pop bc", {0x76, 0xC1}, {.sp = 0x8000}, {.bc2 = 0x0201, .sp = 0x8002, .pc = 2}, {{0x8000, 0x01}, {0x8001, 0x02}}},
        {"altd ld de,nn", {0x76, 0x11, 0x34, 0x12}, {}, {.de2 = 0x1234, .pc = 4}},
        {"altd ld (hl),b: memory stays memory", {0x76, 0x70}, {.bc = 0x0500, .hl = 0x8000},
         {.bc = 0x0500, .hl = 0x8000, .pc = 2}, {}, {{0x8000, 0x05}}},
    });
}

// The four instructions run in sequence and share A, so each check depends on the steps before it.
// A goes from 0x42 to 0xEE with the ioi load, is stored in port 0x12, and becomes 0x99 with the
// plain load.
TEST(TarvexModel, IoPrefixesTurnTheMemoryOperandIntoAPort) {
    TarvexModel model;
    // ioe ld (hl),a; ioi ld a,(0x0013); ioi ld (0x0012),a; ld a,(0x0013)
    const std::vector<uint8_t> code = {0xDB, 0x77, 0xD3, 0x3A, 0x13, 0x00, 0xD3, 0x32, 0x12, 0x00, 0x3A, 0x13, 0x00};
    for (std::size_t i = 0; i < code.size(); ++i) model.Poke(static_cast<uint16_t>(i), code[i]);
    // Memory at 0x0013 lies just past the 13 bytes of code and differs from what port 0x13 holds.
    // The two loads from the same number then show by their values whether a port or memory was
    // read.
    model.Poke(0x0013, 0x99);
    std::vector<std::pair<uint8_t, uint8_t>> testPort;
    model.testPort = [&](uint8_t port, uint8_t value) { testPort.emplace_back(port, value); };
    model.Regs().af = 0x4200;
    // The full 16-bit port number selects the external port, and its low byte, 0xF2, falls in the
    // test port's range, so this one write has to show up in both places.
    model.Regs().hl = 0x01F2;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_EQ(model.ExternalIo(0x01F2), 0x42);
    EXPECT_EQ(model.PeekPhysical(0x01F2), 0x00) << "memory untouched";
    EXPECT_EQ(testPort, (std::vector<std::pair<uint8_t, uint8_t>>{{0xF2, 0x42}}));
    // A data base of 0xEE does not disturb the last load. With the boundaries at 0xEE the data
    // segment would start at page 0xE, where the window already takes over, so 0x0013 stays root
    // memory.
    EXPECT_EQ(model.InternalIo(TarvexModel::kDataSegPort), 0xEE) << "ioi stored what ioi read: the boundaries at reset";
    EXPECT_EQ(model.A(), 0x99) << "the last load read memory";
}

// Relative jumps count from the end of the instruction: jr with 0xFE at address 0 goes to 2 - 2 =
// 0. The lcall is four bytes long, so it returns to 0x0004. XPC goes to 0x7FFF first, then the
// address with its high byte at 0x7FFE and low byte at 0x7FFD, and SP drops by three. The lret
// case must read the same layout, or far calls would not nest.
TEST(TarvexModel, JumpsCallsAndReturns) {
    RunCases({
        {"jp lz taken (V clear)", {0xE2, 0x34, 0x12}, {}, {.pc = 0x1234}},
        {"jp lo not taken", {0xEA, 0x34, 0x12}, {}, {.pc = 3}},
        {"jr nz back", {0x20, 0xFE}, {}, {.pc = 0}},
        {"djnz falls through at 0", {0x10, 0x10}, {.bc = 0x0100}, {.pc = 2}},
        {"call nn", {0xCD, 0x00, 0x30}, {.sp = 0x8000}, {.sp = 0x7FFE, .pc = 0x3000}, {}, {{0x7FFE, 0x03}, {0x7FFF, 0x00}}},
        {"ret nc", {0xD0}, {.sp = 0x7FFE}, {.sp = 0x8000, .pc = 0x1234}, {{0x7FFE, 0x34}, {0x7FFF, 0x12}}},
        {"ret c not taken", {0xD8}, {.sp = 0x7FFE}, {.sp = 0x7FFE, .pc = 1}},
        {"rst 28", {0xEF}, {.sp = 0x8000}, {.sp = 0x7FFE, .pc = 0x0028}, {}, {{0x7FFE, 0x01}}},
        {"rst 38", {0xFF}, {.sp = 0x8000}, {.sp = 0x7FFE, .pc = 0x0038}},
        {"jp (iy)", {0xFD, 0xE9}, {.iy = 0x4321}, {.iy = 0x4321, .pc = 0x4321}},
        {"ljp: page and address", {0xC7, 0x00, 0xE1, 0x12}, {.xpc = 0x05}, {.pc = 0xE100, .xpc = 0x12}},
        {"lcall pushes XPC, then the return address", {0xCF, 0x00, 0xE2, 0x20}, {.sp = 0x8000, .xpc = 0x07},
         {.sp = 0x7FFD, .pc = 0xE200, .xpc = 0x20}, {}, {{0x7FFF, 0x07}, {0x7FFE, 0x00}, {0x7FFD, 0x04}}},
        {"lret takes them back", {0xED, 0x45}, {.sp = 0x7FFD, .xpc = 0x20}, {.sp = 0x8000, .pc = 0x1234, .xpc = 0x07},
         {{0x7FFD, 0x34}, {0x7FFE, 0x12}, {0x7FFF, 0x07}}},
        {"push af", {0xF5}, {.af = 0xA1B2, .sp = 0x8000}, {.af = 0xA1B2, .sp = 0x7FFE, .pc = 1}, {},
         {{0x7FFE, 0xB2}, {0x7FFF, 0xA1}}},
        {"ld sp,ix", {0xDD, 0xF9}, {.ix = 0x9000}, {.ix = 0x9000, .sp = 0x9000, .pc = 2}},
    });
}

// IP holds four two-bit levels with the current one lowest. Setting level 2 over 0x01 gives 0x01
// << 2 | 2 = 0x06. For ipres, 0x0D is 00001101 in binary and rotates to 01000011, or 0x43, so the
// level removed from the bottom reappears at the top. The opcodes do not run in level order: ED 56
// is level 1 and ED 4E is level 2.
TEST(TarvexModel, InterruptPriorityStack) {
    RunCases({
        {"ipset 1", {0xED, 0x56}, {.ip = 0x00}, {.pc = 2, .ip = 0x01}},
        {"ipset 2", {0xED, 0x4E}, {.ip = 0x01}, {.pc = 2, .ip = 0x06}},
        {"ipset 3", {0xED, 0x5E}, {.ip = 0x00}, {.pc = 2, .ip = 0x03}},
        {"ipset 0", {0xED, 0x46}, {.ip = 0x03}, {.pc = 2, .ip = 0x0C}},
        {"ipres", {0xED, 0x5D}, {.ip = 0x0D}, {.pc = 2, .ip = 0x43}},
        {"push ip: one byte", {0xED, 0x76}, {.sp = 0x8000, .ip = 0x5A}, {.sp = 0x7FFF, .pc = 2, .ip = 0x5A}, {},
         {{0x7FFF, 0x5A}}},
        {"pop ip", {0xED, 0x7E}, {.sp = 0x7FFF, .ip = 0x03}, {.sp = 0x8000, .pc = 2, .ip = 0xA5}, {{0x7FFF, 0xA5}}},
        {"reti: ipres and ret", {0xED, 0x4D}, {.sp = 0x7FFE, .ip = 0x01}, {.sp = 0x8000, .pc = 0x0200, .ip = 0x40},
         {{0x7FFE, 0x00}, {0x7FFF, 0x02}}},
    });
}

// The model finishes a whole ldir within one step: BC goes from 3 to 0 and PC moves past the
// instruction. The timer counts that as one instruction too. V ends clear because BC has reached
// 0, while the single ldi stops with BC at 1 and V set.
TEST(TarvexModel, BlockMovesAndPhysicalLoads) {
    RunCases({
        {"ldir", {0xED, 0xB0}, {.bc = 3, .de = 0x8100, .hl = 0x8000}, {.de = 0x8103, .hl = 0x8003, .pc = 2},
         {{0x8000, 1}, {0x8001, 2}, {0x8002, 3}}, {{0x8100, 1}, {0x8101, 2}, {0x8102, 3}}},
        {"ldi: V while BC is not 0", {0xED, 0xA0}, {.bc = 2, .de = 0x8100, .hl = 0x8000},
         {.af = V, .bc = 1, .de = 0x8101, .hl = 0x8001, .pc = 2}},
        {"ldd", {0xED, 0xA8}, {.bc = 1, .de = 0x8100, .hl = 0x8000}, {.de = 0x80FF, .hl = 0x7FFF, .pc = 2},
         {{0x8000, 9}}, {{0x8100, 9}}},
    });
    // The physical loads need addresses beyond 16 bits, which the cases above cannot express, so
    // they run on a model of their own.
    TarvexModel model;
    // ldp hl,(hl); ldp (0x0010),ix (A = 5: physical 0x50010)
    const std::vector<uint8_t> code = {0xED, 0x6C, 0xDD, 0x65, 0x10, 0x00};
    for (std::size_t i = 0; i < code.size(); ++i) model.Poke(static_cast<uint16_t>(i), code[i]);
    // With A = 3 and HL = 0x1234 the address is 0x30000 + 0x1234 = 0x31234, and the byte there is
    // the low half of the word.
    model.PokePhysical(0x31234, 0xCD);
    model.PokePhysical(0x31235, 0xAB);
    model.Regs().af = 0x0300;
    model.Regs().hl = 0x1234;
    model.Regs().ix = 0x7766;
    ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_EQ(model.Regs().hl, 0xABCD);
    // A supplies the top four address bits, so it changes between the steps to send the store to
    // another 64 KB block than the load.
    model.Regs().af = 0x0500;
    ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_EQ(model.PeekPhysical(0x50010), 0x66);
    EXPECT_EQ(model.PeekPhysical(0x50011), 0x77);
}

// Maps a few logical addresses directly, without running code. The addresses at both ends of each
// segment are checked, since an error in a boundary would show there first.
TEST(TarvexModel, TheWindowFollowsXpcAndTheSegmentsTheirPorts) {
    TarvexModel model;
    EXPECT_EQ(model.Physical(0xD123), 0xD123u) << "identity at reset";
    model.Regs().xpc = 0x10;
    EXPECT_EQ(model.Physical(0xE000), 0x1E000u);
    model.Regs().xpc = 0xF2;
    // 0xFFFF + 0xF2000 is 0x101FFF, and the bit above the 20 is dropped.
    EXPECT_EQ(model.Physical(0xFFFF), 0x01FFFu) << "20 bits";
    // 0xCA starts the data segment at page 0xC and the stack segment at page 0xA. The bases are
    // added to the logical page: 0x0A + 0x86 = 0x90 gives 0x90000, and 0x0C + 0x74 = 0x80 gives
    // 0x80000. Page 0xC also lies above the stack boundary, so the result for 0xC000 depends on
    // the data segment being tested first.
    model.SetInternalIo(TarvexModel::kSegSizePort, 0xCA);
    model.SetInternalIo(TarvexModel::kStackSegPort, 0x86);
    model.SetInternalIo(TarvexModel::kDataSegPort, 0x74);
    EXPECT_EQ(model.Physical(0x9FFF), 0x9FFFu) << "root";
    EXPECT_EQ(model.Physical(0xA000), 0x90000u) << "stack segment";
    EXPECT_EQ(model.Physical(0xBFFF), 0x91FFFu);
    EXPECT_EQ(model.Physical(0xC000), 0x80000u) << "data segment";
    EXPECT_EQ(model.Physical(0xDFFF), 0x81FFFu);
    EXPECT_EQ(model.StackSegmentStart(), 0xA000);
}

// The timer interrupts a program whose priority lies below the timer's, at
// IIR * 256 + 0x40 with the return address pushed and the priority raised;
// reti brings the priority back, and a priority at the timer's holds it off.
TEST(TarvexModel, TheTimerInterruptsThroughIir) {
    // Memory not written here is 0, which decodes as nop, so the program after ipset 0 is simply a
    // run of one-byte instructions.
    TarvexModel model;
    // ipset 0 ... nops; at 0x0240: ioi ld a,(0x23); reti
    model.Poke(0x0000, 0xED);
    model.Poke(0x0001, 0x46);
    for (const auto& [address, value] : Bytes{{0x240, 0xD3}, {0x241, 0x3A}, {0x242, 0x23}, {0x243, 0x00},
                                              {0x244, 0xED}, {0x245, 0x4D}})
        model.Poke(address, value);
    model.Regs().sp = 0x8000;
    model.Regs().iir = 0x02;
    // This sets the low byte of the period; the high byte in the next port is still 0 from reset,
    // which makes the period 5 instructions.
    model.SetInternalIo(TarvexModel::kTimerPeriodPort, 5);
    model.SetInternalIo(TarvexModel::kTimerControlPort, 1);
    // Until this step the current level is 3, which no timer priority exceeds. The shift 0xFF << 2
    // leaves 0 in the low two bits and lets priority 1 through.
    ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);  // ipset 0: IP 0xFF becomes 0xFC
    EXPECT_EQ(model.Regs().ip, 0xFC);
    int steps = 1;
    // The limit of 20 keeps the test from looping forever if the interrupt never comes.
    while (model.Regs().pc != 0x0240 && steps < 20) {
        ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
        ++steps;
    }
    EXPECT_EQ(steps, 5) << "one count per instruction";
    // 0xFC << 2 | 1 is 0x3F1, cut to eight bits.
    EXPECT_EQ(model.Regs().ip, 0xF1);
    const uint16_t interrupted = model.PeekWord(model.Regs().sp);
    // Two bytes of ipset and four nops make the five instructions of the period, so the next one
    // to run is at 6.
    EXPECT_EQ(interrupted, 6);
    ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_EQ(model.A(), 0x80) << "the status bit read";
    EXPECT_EQ(model.InternalIo(TarvexModel::kTimerStatusPort), 0) << "and cleared";
    ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_EQ(model.Regs().pc, interrupted);
    // 0xF1 rotated right by two is 0x7C and not the earlier 0xFC, because the top pair of bits was
    // lost when the interrupt shifted IP. The current level in the low two bits is 0 again, and
    // that is what decides whether the timer may interrupt.
    EXPECT_EQ(model.Regs().ip, 0x7C) << "the priority before the interrupt, rotated back";

    model.Regs().ip = 0x01;  // at the timer's priority
    // Twelve steps cover at least two full periods, so the status bit is certain to have been
    // raised while the level held the timer off. Nothing in the nops reads port 0x23, so the bit
    // stays up.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(model.Step(), TarvexModel::StepResult::Ran);
    EXPECT_NE(model.Regs().pc, 0x0240);
    EXPECT_EQ(model.InternalIo(TarvexModel::kTimerStatusPort), 0x80) << "pending";
}

// Byte sequences the Tarvex has no instruction for stop the model at their
// first byte with every register as it was.
TEST(TarvexModel, AnUnknownInstructionStopsAtItsAddress) {
    // Each sequence needs at least two bytes, because the failure messages below print the first
    // two.
    const std::vector<std::vector<uint8_t>> unknown = {
        {0x76, 0x76},              // altd altd
        {0xD3, 0xD3},              // ioi ioi
        {0x76, 0xD3, 0x7E},        // altd before ioi
        {0xED, 0x00},              // no ED row
        {0xED, 0x70},              // the Z80's in (c)
        {0xED, 0xB1},              // the Z80's cpir
        {0xED, 0x71},              // ld sp',de: no alternate SP
        {0xDD, 0x00},              // no index form
        {0xFD, 0x76, 0x00},
        {0xDD, 0xCB, 0x05, 0x00},  // rlc (ix+5),b
        {0xCB, 0x30},              // sll
    };
    for (const auto& bytes : unknown) {
        TarvexModel model;
        // Starting at 0x100 and not at 0 lets the check tell a PC left in place from one that was
        // reset to 0.
        for (std::size_t i = 0; i < bytes.size(); ++i) model.Poke(static_cast<uint16_t>(0x100 + i), bytes[i]);
        model.Regs().pc = 0x100;
        model.Regs().sp = 0x8000;
        // Taken after PC and SP are set, so the comparison also catches a prefix byte that moved
        // PC before the rest of the instruction was rejected.
        const Regs before = model.Regs();
        EXPECT_EQ(model.Step(), TarvexModel::StepResult::UnknownOpcode) << Hex(bytes[0]) << " " << Hex(bytes[1]);
        EXPECT_EQ(model.Regs(), before) << Hex(bytes[0]) << " " << Hex(bytes[1]);
    }
}

}  // namespace
