#include "cc_cgwrite.h"

#include <gtest/gtest.h>

#include "cc_instr.h"
#include "codegen_fixture.h"
#include "z180_oracle.h"

namespace {

using Log = std::vector<std::string>;

// Code is assembled for the address it is loaded at, because absolute jumps to generated labels,
// such as the one in the interrupt restore, hold full addresses.
constexpr uint16_t kOrigin = 0x0100;
constexpr uint16_t kStackTop = 0xF000;

// Every test gets its own rig, writer and machine. Within one test the written log and source
// accumulate until the test clears them.
class Z180TableTest : public ::testing::Test {
protected:
    // The writer asks this switch for each line, so a test can still change the processor after
    // the writer exists.
    Z180TableTest() { rig.switches.tarvex = false; }

    // Assembles what was written and loads it; answers the end address.
    uint16_t LoadWritten() {
        // Takes all the source written so far, not just the last line.
        const std::vector<uint8_t> code = AssembleZ180(rig.output.source, kOrigin);
        EXPECT_FALSE(code.empty());
        machine.Load(kOrigin, code);
        machine.Set(regSP, kStackTop);
        return static_cast<uint16_t>(kOrigin + code.size());
    }

    // Must be declared before the writer, which keeps a reference to the rig's links.
    CodeGenRig rig;
    CodeWriter writer{rig.links};
    Z80Machine machine;
};

TEST_F(Z180TableTest, TarvexLinesPassUnchanged) {
    rig.switches.tarvex = true;
    // On the Z180 each of these lines would match a row, so an unchanged log shows that the table
    // was not consulted.
    for (const char* line : {"bool hl", "rr hl", "ld a, xpc", "jp lo, L", "ljp 0x11E004", "push ip", "ipset 1"})
        writer.Line("%s", line);
    EXPECT_EQ(rig.output.log, (Log{"bool hl", "rr hl", "ld a, xpc", "jp lo, L", "ljp 0x11E004", "push ip", "ipset 1"}));
    EXPECT_TRUE(rig.emission.jumps.empty());
}

TEST_F(Z180TableTest, LinesMatchWithBlanksIgnored) {
    // The operand is copied without its blanks but keeps its case, so the label comes out as __L7.
    writer.Line("jp\tlo ,  __L7");
    writer.Line("ld a,xpc");
    writer.Line("  ld   xpc , a");
    writer.Line("rl de");
    writer.Line("rr de");
    writer.Line("ld (iy + 0), hl");
    writer.Line("ld (iy+2), hl");  // not a row: passes
    writer.Line("ld hl, (sp+4)");
    EXPECT_EQ(rig.output.log, (Log{"jp pe, __L7", "in0 a, (0x38)", "out0 (0x38), a", "rl e", "rl d", "rr d", "rr e",
                                   "ld (iy+0), l", "ld (iy+1), h", "ld (iy+2), hl", "ld hl, (sp+4)"}));
}

// A row is the whole line, letters of either case; a line that only begins
// like a row, or an operand row without its operand, passes as written.
TEST_F(Z180TableTest, OnlyWholeRowsOfEitherCaseAreTranslated) {
    // "rr h" ends before the pattern does. "ld (iy+0), hlx" matches the whole pattern but leaves
    // "x" over, which a row without an operand refuses. "ljp" and "lcall" leave nothing for a row
    // that needs an operand. A refused line is logged with its own blanks and case.
    const struct {
        const char* line;
        Log written;
    } cases[] = {
        {"LD A , XPC", {"in0 a, (0x38)"}},
        {"Rr  Hl \t", {"rr h", "rr l"}},
        {"\tlret", {"ret"}},
        {"LCALL  __f", {"call __f"}},
        {"rr hl, 1", {"rr hl, 1"}},
        {"rr h", {"rr h"}},
        {"rrr hl", {"rrr hl"}},
        {"ld (iy+0), hlx", {"ld (iy+0), hlx"}},
        {"lret 2", {"lret 2"}},
        {"ljp", {"ljp"}},
        {"lcall \t", {"lcall \t"}},
        {"   ", {"   "}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        rig.output.log.clear();
        writer.Line("%s", c.line);
        EXPECT_EQ(rig.output.log, c.written) << '"' << c.line << '"';
    }
}

TEST_F(Z180TableTest, BankRegisterBytesAsBinutils) {
    writer.Line("ld a, xpc");
    writer.Line("ld xpc, a");
    // In each triple the last 0x38 is the port. The byte before it encodes the instruction
    // together with register A: 0x38 for in0, 0x39 for out0.
    EXPECT_EQ(AssembleZ180(rig.output.source), (std::vector<uint8_t>{0xED, 0x38, 0x38, 0xED, 0x39, 0x38}));
}

TEST_F(Z180TableTest, FarJumpGoesThroughEmitJump) {
    // 1171460 is 0x11E004: page 0x11, logical address 0xE004.
    writer.Line("ljp 1171460");
    ASSERT_EQ(rig.emission.jumps.size(), 1u);
    EXPECT_EQ(rig.emission.jumps[0].target, 0x11E004u);
    EXPECT_EQ(rig.emission.jumps[0].opcode, 0xC3);
    EXPECT_TRUE(rig.emission.jumps[0].keepAf);
    EXPECT_TRUE(rig.output.log.empty());
}

TEST_F(Z180TableTest, BoolHlRunsAsATruthValue) {
    writer.Line("bool hl");
    const uint16_t end = LoadWritten();
    // 0x0100 and 0x8000 have a zero low byte, so a test of L alone would wrongly give 0 for them.
    for (uint16_t hl : {0x0000, 0x0001, 0x0100, 0x8000, 0xFFFF}) {
        // The substitute subtracts with sbc, so an incoming carry must be cleared first. Otherwise
        // HL = 1 with carry set would come out as 0.
        for (uint8_t carry : {0, 1}) {
            machine.Set(regHL, hl);
            machine.Set(regAF, static_cast<uint16_t>(0x5A00 | carry));
            machine.Set(regBC, 0x1234);
            machine.Set(regDE, 0x5678);
            machine.Set(regSP, kStackTop);
            ASSERT_TRUE(machine.Run(kOrigin, end));
            const bool zero = hl == 0;
            EXPECT_EQ(machine.Get(regHL), zero ? 0 : 1) << hl;
            // Z comes from the subtraction and must survive the pop and the load of 1 that follow
            // it.
            EXPECT_EQ((machine.Flags() & Z80Machine::kZero) != 0, zero) << hl;
            EXPECT_EQ(machine.Flags() & Z80Machine::kCarry, 0) << hl;
            EXPECT_EQ(machine.A(), 0x5A);
            EXPECT_EQ(machine.Get(regBC), 0x1234);
            EXPECT_EQ(machine.Get(regDE), 0x5678);
            EXPECT_EQ(machine.Get(regSP), kStackTop);
        }
    }
}

// The byte rotates against a 16-bit rotate through the carry.
TEST_F(Z180TableTest, RotatesMatchSixteenBitRotates) {
    struct Rotate {
        const char* line;
        Z80_REG_T reg;
        bool right;
    };
    // A fresh rig for each rotate keeps the earlier rotates out of the assembled source.
    for (const Rotate& r : {Rotate{"rr hl", regHL, true}, Rotate{"rl de", regDE, false}, Rotate{"rr de", regDE, true}}) {
        CodeGenRig fresh;
        fresh.switches.tarvex = false;
        CodeWriter w(fresh.links);
        w.Line("%s", r.line);
        const std::vector<uint8_t> code = AssembleZ180(fresh.output.source, kOrigin);
        ASSERT_FALSE(code.empty());
        Z80Machine m;
        m.Load(kOrigin, code);
        for (uint16_t value : {0x0000, 0x0001, 0x8000, 0x8001, 0x1234, 0xFFFF}) {
            for (uint16_t carry : {0, 1}) {
                m.Set(r.reg, value);
                m.Set(regAF, carry);
                ASSERT_TRUE(m.Run(kOrigin, static_cast<uint16_t>(kOrigin + code.size())));
                // For 0x8001 with carry set, a right rotate gives 0xC000 and a left rotate 0x0003,
                // both with carry out.
                const uint16_t expected = r.right ? static_cast<uint16_t>((carry << 15) | (value >> 1))
                                                  : static_cast<uint16_t>((value << 1) | carry);
                const uint8_t carryOut = r.right ? (value & 1) : (value >> 15);
                EXPECT_EQ(m.Get(r.reg), expected) << r.line << " " << value;
                EXPECT_EQ(m.Flags() & Z80Machine::kCarry, carryOut) << r.line << " " << value;
            }
        }
    }
}

TEST_F(Z180TableTest, StoreThroughIy) {
    writer.Line("ld (iy+0), hl");
    const uint16_t end = LoadWritten();
    machine.Set(regIY, 0x9000);
    machine.Set(regHL, 0xBEEF);
    ASSERT_TRUE(machine.Run(kOrigin, end));
    // The low byte goes to the lower address.
    EXPECT_EQ(machine.memory[0x9000], 0xEF);
    EXPECT_EQ(machine.memory[0x9001], 0xBE);
}

TEST_F(Z180TableTest, LdiLoopCopiesCountBytes) {
    for (uint16_t count : {1, 25}) {
        CodeGenRig fresh;
        fresh.switches.tarvex = false;
        fresh.switches.dataWaits = true;
        InstructionEmitters e(fresh.links);
        e.EmitBlockCopy(MakeObject::FromTypeAndLocation(16, 0, kLocStatic, true), count);
        const std::vector<uint8_t> code = AssembleZ180(fresh.output.source, kOrigin);
        ASSERT_FALSE(code.empty());
        Z80Machine m;
        m.Load(kOrigin, code);
        // Fills 40 source bytes, more than either count, so that a copy running too far shows up
        // as a nonzero byte at the destination.
        for (int i = 0; i < 40; ++i) m.memory[0x8000 + i] = static_cast<uint8_t>(i + 1);
        m.Set(regHL, 0x8000);
        m.Set(regDE, 0x9000);
        m.Set(regBC, count);
        ASSERT_TRUE(m.Run(kOrigin, static_cast<uint16_t>(kOrigin + code.size())));
        for (int i = 0; i < 40; ++i) EXPECT_EQ(m.memory[0x9000 + i], i < count ? i + 1 : 0) << count << " " << i;
        EXPECT_EQ(m.Get(regBC), 0);
        EXPECT_EQ(m.Get(regHL), 0x8000 + count);
        EXPECT_EQ(m.Get(regDE), 0x9000 + count);
    }
}

// Saves nested twice, each restored: the enable state inside is off, after
// each restore it is what it was before that save, and SP comes back.
TEST_F(Z180TableTest, InterruptStateSaveAndRestore) {
    InstructionEmitters e(rig.links);
    e.EmitIpset(2);
    e.EmitIpset(1);
    e.EmitIpres();
    e.EmitIpres();
    EXPECT_EQ(rig.state.InterruptSaveBytes, 0);
    const uint16_t end = LoadWritten();
    for (uint16_t enabled : {0, 1}) {
        machine.Set(regIFF1, enabled);
        // Both flip-flops are set because the save reads IFF2, through "ld a, i", while ei and di
        // change both.
        machine.Set(regIFF2, enabled);
        machine.Set(regSP, kStackTop);
        ASSERT_TRUE(machine.Run(kOrigin, end));
        EXPECT_EQ(machine.Get(regIFF1), enabled);
        EXPECT_EQ(machine.Get(regIFF2), enabled);
        EXPECT_EQ(machine.Get(regSP), kStackTop);
    }
}

TEST_F(Z180TableTest, InterruptsStayOffBetweenSaveAndRestore) {
    InstructionEmitters e(rig.links);
    e.EmitIpset(0);
    const uint16_t end = LoadWritten();
    machine.Set(regIFF1, 1);
    machine.Set(regIFF2, 1);
    ASSERT_TRUE(machine.Run(kOrigin, end));
    EXPECT_EQ(machine.Get(regIFF1), 0);
    // The saved A and F stay on the stack until a restore takes them off.
    EXPECT_EQ(machine.Get(regSP), kStackTop - 2);
}

// The stack adjustment moves SP by exactly n; up to 8 bytes it leaves every
// other register and the flags alone (A, F and the alternate set carry a
// cofunction's state through it).
TEST_F(Z180TableTest, StackAdjustmentMovesSpAlone) {
    // Up to 8 bytes there is one inc or dec per byte, so 7 gives 7 lines and 0 gives none. Beyond
    // that the count is fixed at three lines, which go through HL.
    struct Case {
        int amount;
        std::size_t lines;
        bool keepsHlAndFlags;
    } cases[] = {{7, 7, true}, {8, 8, true}, {-3, 3, true}, {0, 0, true}, {9, 3, false}, {-40, 3, false}};
    for (const Case& c : cases) {
        rig.output.log.clear();
        // Without this the next load would also run the adjustments of the earlier cases.
        rig.output.source.clear();
        writer.Line("add sp, %d", c.amount);
        ASSERT_EQ(rig.output.log.size(), c.lines) << c.amount;
        // An amount of 0 writes nothing, and loading expects some code.
        if (c.lines == 0) continue;
        const uint16_t end = LoadWritten();
        machine.Set(regSP, kStackTop);
        // F = 0xD7 has S, Z, H, P/V, N and C all set, so clearing any of them would be noticed.
        machine.Set(regAF, 0x5AD7);
        machine.Set(regHL, 0x1234);
        machine.Set(regBC, 0x4321);
        machine.Set(regDE, 0x8765);
        ASSERT_TRUE(machine.Run(kOrigin, end)) << c.amount;
        // For -40 this is 0xF000 - 0x28 = 0xEFD8.
        EXPECT_EQ(machine.Get(regSP), static_cast<uint16_t>(kStackTop + c.amount)) << c.amount;
        EXPECT_EQ(machine.Get(regBC), 0x4321);
        EXPECT_EQ(machine.Get(regDE), 0x8765);
        if (!c.keepsHlAndFlags) continue;
        EXPECT_EQ(machine.Get(regAF), 0x5AD7) << c.amount;
        EXPECT_EQ(machine.Get(regHL), 0x1234) << c.amount;
    }
}

TEST_F(Z180TableTest, FarReturnAndCallBecomeNear) {
    writer.Line("lret");
    writer.Line("lcall __scofabandon");
    writer.Line("add sp, 2");
    EXPECT_EQ(rig.output.log, (Log{"ret", "call __scofabandon", "inc sp", "inc sp"}));

    rig.output.log.clear();
    // The same three lines now have to come out as written, including the stack adjustment that
    // became two single steps above.
    rig.switches.tarvex = true;
    writer.Line("lret");
    writer.Line("lcall __scofabandon");
    writer.Line("add sp, 2");
    EXPECT_EQ(rig.output.log, (Log{"lret", "lcall __scofabandon", "add sp, 2"}));
}

}  // namespace
