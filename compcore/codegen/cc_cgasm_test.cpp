// The code generator's output through the real inline assembler.
#include "cc_cgasm.h"

#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "cc_instr.h"
#include "cc_loadst.h"
#include "cc_move.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "z180_oracle.h"

namespace {

// The rig's state and stand-ins, with the output going to an assembler.
struct AssembledRig {
    // One flag sets both the assembler's processor and the generator's switch, so the lines
    // written are ones the assembler knows. Code starts at 0x100, and expected code with absolute
    // jumps has to be assembled at the same origin.
    explicit AssembledRig(bool tarvex) : run(tarvex ? kCpuTarvex : kCpuZ180, 0x100) {
        rig.switches.tarvex = tarvex;
    }
    std::vector<uint8_t> Bytes() { return run.bench.target.Bytes(run.bench.target.Origin(), run.bench.target.End()); }

    // Members are initialized in this order: output takes the assembler and target out of run, and
    // links takes parts of rig as well as output. Moving one of them above what it uses would hand
    // it objects not yet constructed.
    CodeGenRig rig;
    AsmRun run;
    AssemblerCodeOutput output{run.bench.assembler, run.bench.target};
    // Everything but the output comes from the rig, so a test changes the generator's state
    // through rig and reads the result through run.
    CodeGenLinks links{.state = rig.state, .output = output, .emission = rig.emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
};

// The store flag picks the template lookup, reg and mode are its key, and operands are the bytes
// that the template itself lacks. The assembly text may span several instructions, as the BC and
// DE loads do by going through HL.
struct TarvexRow {
    const char* assembly;
    bool store;
    uint8_t reg;
    uint8_t mode;
    std::vector<uint8_t> operands;
};

// Every Tarvex template, with its operand bytes, as the inline assembler
// encodes the instruction.
TEST(AssembledCode, TarvexRowsAgreeWithTheInlineAssembler) {
    const TarvexRow rows[] = {
        {"ld hl, (hl+0)", false, Reg::HL, kModeThroughHl, {}},
        {"ld hl, (ix+5)", false, Reg::HL, kModeIxIndexed, {0x05}},
        {"ld hl, (sp+4)", false, Reg::HL, kModeSpRelative, {0x04}},
        {"ld hl, (sp+4)\nld b, h\nld c, l", false, Reg::BC, kModeSpRelative, {0x04}},
        {"ld hl, (sp+4)\nex de, hl", false, Reg::DE, kModeSpRelative, {0x04}},
        {"ld (ix+5), hl", true, Reg::HL, kModeIxIndexed, {0x05}},
        {"ld (sp+4), hl", true, Reg::HL, kModeSpRelative, {0x04}},
    };
    for (const TarvexRow& row : rows) {
        // A fresh rig for each row keeps the bytes of earlier rows out of the comparison.
        CodeGenRig rig;
        TemplateEmitter t(rig.links);
        ASSERT_TRUE(row.store ? t.SelectStoreTemplate(row.reg, row.mode) : t.SelectLoadTemplate(row.reg, row.mode))
            << row.assembly;
        // Operand bytes follow the selection and come before the flush, so for "ld hl, (ix+5)" the
        // 0x05 is part of the flushed instruction.
        for (uint8_t b : row.operands) t.EmitConstantByte(b);
        t.FlushTemplate();
        AsmRun run(kCpuTarvex);
        EXPECT_EQ(hex_text::Row(rig.output.bytes), run.Assemble(row.assembly)) << row.assembly;
        EXPECT_TRUE(run.Messages().empty()) << row.assembly;
    }
}

TEST(AssembledCode, TarvexInterruptPriority) {
    AssembledRig a(true);
    InstructionEmitters emit(a.links);
    emit.EmitIpset(2);
    emit.EmitIpres();
    EXPECT_EQ(a.Bytes(), (std::vector<uint8_t>{0xED, 0x76, 0xED, 0x4E, 0xED, 0x7E}));
    EXPECT_TRUE(a.run.Messages().empty());
}

// The Z180 substitutes, labels and all, assemble to what binutils makes of them.
TEST(AssembledCode, Z180SubstitutesThroughTheAssembler) {
    AssembledRig a(false);
    InstructionEmitters emit(a.links);
    emit.EmitFlagsToBool(true);
    // On the Z180, "ld a, i" copies the interrupt enable state into the parity flag and "push af"
    // keeps it across "di". After the later "pop af", "jp po" skips "ei" if interrupts were off
    // before.
    emit.EmitIpset(1);
    emit.EmitIpres();
    CodeWriter writer(a.links);
    // These three lines are Tarvex instructions, which the writer replaces on the Z180. "bool hl"
    // becomes a compare with zero that keeps DE and leaves 0 or 1 in HL.
    writer.Line("bool hl");
    writer.Line("rr hl");
    writer.Line("ld a, xpc");
    EXPECT_TRUE(a.run.Messages().empty());
    // The origin matters because "jp po, L2" holds an absolute address: 15 bytes precede L2, which
    // puts it at 0x10F.
    const std::vector<uint8_t> expected = AssembleZ180(
        {" ld hl, 0", " jr z, L1", " inc hl", "L1:", " ld a, i", " push af", " di", " pop af", " jp po, L2", " ei",
         "L2:", " push de", " ld de, 0", " or a", " sbc hl, de", " pop de", " jr z, L3", " ld hl, 1", "L3:", " rr h",
         " rr l", " in0 a, (0x38)"},
        0x100);
    EXPECT_EQ(a.Bytes(), expected);
}

// The table serves generated lines only: a user's Tarvex-only line on the
// Z180 keeps the assembler's error.
TEST(AssembledCode, UserTextIsNotTranslated) {
    // The text goes straight to the assembler without a CodeWriter, so nothing replaces it.
    AsmRun run(kCpuZ180);
    run.Assemble("bool hl");
    EXPECT_FALSE(run.Messages().empty());
}

TEST(AssembledCode, MovesThroughTheAssembler) {
    AssembledRig a(false);
    OperandMover mover(a.links);
    object pointee = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    // The low byte waits in A because HL is still the address until the high byte has been read.
    mover.LoadPrimary(pointee);
    object destination = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, true);
    mover.StorePrimary(destination);
    EXPECT_TRUE(a.run.Messages().empty());
    EXPECT_EQ(a.Bytes(), AssembleZ180({" ld a, (hl)", " inc hl", " ld h, (hl)", " ld l, a", " pop iy",
                                       " ld (iy+0), l", " ld (iy+1), h"}));
}

// Emitter output that the assembler encodes, Z180 bytes as binutils makes them.
TEST(AssembledCode, Z180EmittersAsBinutils) {
    AssembledRig a(false);
    // With this switch on, the expected block copy is an "ldi" loop. "jp pe" repeats it while BC
    // has not reached zero.
    a.rig.switches.dataWaits = true;
    InstructionEmitters emit(a.links);
    // Four bytes are released by two pops. The -6 that follows is added in the alternate register
    // set, between two "exx", so the main HL survives.
    emit.AdjustStackPointer(4, false);
    emit.AdjustStackPointer(-6, true);
    // Entering saves IX, points it at the saved value and reserves the 2 bytes with one "push af".
    // Leaving reloads SP from IX, which drops the locals whatever their size.
    emit.EmitIxFrameEnter(2);
    emit.EmitIxFrameLeave();
    emit.EmitBlockCopy(MakeObject::FromTypeAndLocation(16, 0, kLocStatic, true), 10);
    emit.EmitSwapTop(kTypeInt);
    emit.EmitWidenAToHl();
    emit.EmitSubHlDe();
    emit.EmitReturn(true);
    EXPECT_TRUE(a.run.Messages().empty());
    EXPECT_EQ(a.Bytes(),
              AssembleZ180({" pop af", " pop af", " exx", " ld hl, -6", " add hl, sp", " ld sp, hl", " exx",
                            " push ix", " ld ix, 0", " add ix, sp", " push af", " ld sp, ix", " pop ix", "L1:",
                            " ldi", " jp pe, L1", " ex (sp), hl", " ld l, a", " ld h, 0", " or a", " sbc hl, de",
                            " reti"},
                           0x100));
}

TEST(AssembledCode, TarvexEmitters) {
    AssembledRig a(true);
    a.rig.switches.dataWaits = true;
    InstructionEmitters emit(a.links);
    // One "add sp" takes a signed byte, so -300 is split into -128, -128 and -44.
    emit.AdjustStackPointer(-300, false);
    emit.EmitBlockCopy(MakeObject::FromTypeAndLocation(16, 0, kLocStatic, true), 3);
    emit.EmitFlagsToBool(true);
    EXPECT_TRUE(a.run.Messages().empty());
    // The reference shares the origin 0x100 because the loop's "jp" encodes an absolute address.
    AsmRun reference(kCpuTarvex, 0x100);
    EXPECT_EQ(hex_text::Row(a.Bytes()),
              reference.Assemble("add sp, -128\nadd sp, -128\nadd sp, -44\nloop: ldi\njp lo, loop\nbool hl"));
}

// Generated moves, assembled, run on the Z80: an int through the address in
// HL into an IX local, and a char static widened into HL.
TEST(AssembledCode, Z180MovesRun) {
    AssembledRig a(false);
    // With an IX frame the local's value 4 is its offset from IX, so with IX at 0x9000 the int
    // lands at 0x9004 and 0x9005.
    a.rig.parsing.ixFrame = true;
    OperandMover mover(a.links);
    object pointee = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    symbol local{};
    local.name = "i";
    local.kind = kKindAuto;
    local.type = kTypeInt;
    local.value = 4;
    object destination = MakeObject::FromSymbol(local);
    mover.LoadPrimary(pointee);
    mover.StorePrimary(destination);
    symbol c{};
    c.name = "c";
    c.kind = kKindStatic;
    c.type = kTypeChar;
    c.address = 0x8010;
    object byte = MakeObject::FromSymbol(c);
    mover.LoadPrimary(byte);
    ASSERT_TRUE(a.run.Messages().empty());

    Z80Machine m;
    const std::vector<uint8_t> code = a.Bytes();
    m.Load(0x100, code);
    m.memory[0x8000] = 0x34;
    m.memory[0x8001] = 0x12;
    // 0xF0 has its top bit set and 0x77 lies right after it. Sign extension would give 0xFFF0 and
    // a word load 0x77F0, so only a zero-extended char leaves 0x00F0 in HL.
    m.memory[0x8010] = 0xF0;
    m.memory[0x8011] = 0x77;
    m.Set(regHL, 0x8000);
    m.Set(regIX, 0x9000);
    // The moves end without a return, so the run stops at the address just past the last byte.
    ASSERT_TRUE(m.Run(0x100, static_cast<uint16_t>(0x100 + code.size())));
    EXPECT_EQ(m.memory[0x9004], 0x34);
    EXPECT_EQ(m.memory[0x9005], 0x12);
    EXPECT_EQ(m.Get(regHL), 0x00F0);
}

}  // namespace
