// The code generator's output through the real inline assembler.
#include "cc_cgasm.h"

#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "cc_emit.h"
#include "cc_loadst.h"
#include "cc_move.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "z180_oracle.h"

namespace {

// The rig's state and stand-ins, with the output going to an assembler.
struct AssembledRig {
    explicit AssembledRig(bool tarvex) : run(tarvex ? kCpuTarvex : kCpuZ180, 0x100) {
        rig.switches.tarvex = tarvex;
    }
    std::vector<uint8_t> Bytes() { return run.bench.target.Bytes(run.bench.target.Origin(), run.bench.target.End()); }

    CodeGenRig rig;
    AsmRun run;
    AssemblerCodeOutput output{run.bench.assembler, run.bench.target};
    CodeGenLinks links{rig.state,       output,        rig.emission, rig.parsing, rig.switches, rig.reporter,
                       rig.diagnostics, rig.bios,      rig.tags,     rig.symbols};
};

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
        CodeGenRig rig;
        TemplateEmitter t(rig.links);
        ASSERT_TRUE(row.store ? t.SelectStoreTemplate(row.reg, row.mode) : t.SelectLoadTemplate(row.reg, row.mode))
            << row.assembly;
        for (uint8_t b : row.operands) t.EmitConstantByte(b);
        t.FlushTemplate();
        AsmRun run(kCpuTarvex);
        EXPECT_EQ(AsmRun::Hex(rig.output.bytes), run.Assemble(row.assembly)) << row.assembly;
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
    emit.EmitIpset(1);
    emit.EmitIpres();
    emit.Writer().Line("bool hl");
    emit.Writer().Line("rr hl");
    emit.Writer().Line("ld a, xpc");
    EXPECT_TRUE(a.run.Messages().empty());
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
    AsmRun run(kCpuZ180);
    run.Assemble("bool hl");
    EXPECT_FALSE(run.Messages().empty());
}

TEST(AssembledCode, MovesThroughTheAssembler) {
    AssembledRig a(false);
    OperandMover mover(a.links);
    object pointee = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    mover.LoadPrimary(pointee);
    object destination = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, true);
    mover.StorePrimary(destination);
    EXPECT_TRUE(a.run.Messages().empty());
    EXPECT_EQ(a.Bytes(), AssembleZ180({" ld a, (hl)", " inc hl", " ld h, (hl)", " ld l, a", " pop iy",
                                       " ld (iy+0), l", " ld (iy+1), h"}));
}

}  // namespace
