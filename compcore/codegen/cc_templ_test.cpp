/*
 * Checks the bytes and the recorded state of template selection against a rig that logs emitted
 * code. Several cases walk the sequence of a real move: select a template, emit the operand bytes,
 * ask for the displacement step, then flush the trailing part. Refused combinations must report
 * one error and emit nothing. The closing case runs a list of Z180 instructions through the
 * emitter and compares the result with what the binutils assembler makes, so the opcode tables are
 * checked against an independent source.
 */
#include "cc_templ.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codegen_fixture.h"
#include "z180_oracle.h"
#include "compcore/codegen/constant_operands.h"

namespace {

class TemplateTest : public ::testing::Test {
protected:
    // The rig starts as a Tarvex, so Z180 cases must switch before selecting.
    void Z180() { rig.switches.tarvex = false; }

    // Declared before the emitter because members are built in this order and the emitter keeps a
    // reference to the rig's links.
    CodeGenRig rig;
    TemplateEmitter templates{rig.links};
};

TEST_F(TemplateTest, TarvexLoadOfBcFromTheStack) {
    ASSERT_TRUE(templates.SelectLoadTemplate(Reg::BC, kModeSpRelative));
    // The stack offset follows C4 directly; 44 4D, which copy HL to BC, are trailing and wait for
    // the flush.
    templates.EmitConstantByte(4);
    templates.EmitDisplacement(0);
    templates.FlushTemplate();
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"C4 04 44 4D"});
    EXPECT_EQ(rig.state.templates.currentRegister, Reg::BC);
    EXPECT_EQ(rig.state.templates.lastMode, kModeSpRelative);
    EXPECT_TRUE(rig.state.templates.pendingTrailing.Empty());
}

TEST_F(TemplateTest, Z180LoadOfHlFromAStatic) {
    Z180();
    ASSERT_TRUE(templates.SelectLoadTemplate(Reg::HL, kModeDirect));
    templates.EmitConstantWord(0x8123);
    templates.FlushTemplate();
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"2A 23 81"});
    // The address word came from EmitConstantWord, not from an immediate field of the template, so
    // the recorded size is 0.
    EXPECT_EQ(rig.state.templates.lastImmediateSize, 0);
}

TEST_F(TemplateTest, ImmediateSizesAreRecorded) {
    ASSERT_TRUE(templates.SelectLoadTemplate(Reg::DE, kModeImmediate));
    EXPECT_EQ(rig.state.templates.lastImmediateSize, 2);
    ASSERT_TRUE(templates.SelectLoadTemplate(Reg::A, kModeImmediate));
    EXPECT_EQ(rig.state.templates.lastImmediateSize, 1);
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"11 3E"});
}

// A Tarvex cell that exists takes the missing displacement from the common table.
TEST_F(TemplateTest, TarvexThroughHlBorrowsTheCommonDisplacement) {
    ASSERT_TRUE(templates.SelectLoadTemplate(Reg::HL, kModeThroughHl));
    EXPECT_TRUE(std::ranges::equal(rig.state.templates.pendingDisplacement.bytes,
                                   TemplateEmitter::LoadCell(false, Reg::A, 2).displacement.bytes));
    // One byte still to move makes the pending step go out; with 0 it would be dropped.
    templates.EmitDisplacement(1);
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"DD E4 00 23"});
}

// One combination that must fail, with the message expected for it. The kind decides which select
// method gets called, and reg is ignored for kind 2.
struct Refusal {
    const char* what;
    bool tarvex;
    int kind;  // 0 load, 1 store, 2 immediate byte store
    uint8_t reg;
    uint8_t mode;
    int message;
};

TEST_F(TemplateTest, RefusalsAreReportedAndEmitNothing) {
    const Refusal cases[] = {
        {"Z180 BC through HL, load", false, 0, Reg::BC, kModeThroughHl, kMsgNoLoadTemplate},
        {"Z180 BC through HL, store", false, 1, Reg::BC, kModeThroughHl, kMsgNoStoreTemplate},
        {"immediate byte store, direct", false, 2, Reg::None, kModeDirect, kMsgNoImmediateStoreTemplate},
        {"Z180 SP-relative", false, 0, Reg::HL, kModeSpRelative, kMsgNoAddressingClass},
        {"Tarvex in registers", true, 0, Reg::HL, kModeInRegisters, kMsgNoAddressingClass},
        {"Tarvex immediate store", true, 1, Reg::HL, kModeImmediate, kMsgNoAddressingClass},
        {"Tarvex A from the stack", true, 0, Reg::A, kModeSpRelative, kMsgNoAddressingClass},
        {"Z180 BC direct from a byte", false, 0, Reg::B, kModeDirect, kMsgNoLoadTemplate},
        {"register beyond the table", false, 0, Reg::AF, kModeImmediate, kMsgNoLoadTemplate},
    };
    for (const Refusal& c : cases) {
        // A fresh rig per case keeps earlier errors and output out of the counts below.
        CodeGenRig fresh;
        fresh.switches.tarvex = c.tarvex;
        TemplateEmitter t(fresh.links);
        bool ok = c.kind == 0   ? t.SelectLoadTemplate(c.reg, c.mode)
                  : c.kind == 1 ? t.SelectStoreTemplate(c.reg, c.mode)
                                : t.SelectImmediateByteStoreTemplate(1, c.mode);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(fresh.Reported(c.message)) << c.what;
        EXPECT_EQ(fresh.Errors().size(), 1u) << c.what;
        EXPECT_TRUE(fresh.output.log.empty()) << c.what;
    }
}

struct CountingGuard : HlGuard {
    void FreeHl() override { ++calls; }
    int calls = 0;
};

TEST_F(TemplateTest, SpRelativeTarvexLoadFreesHlFirst) {
    CountingGuard guard;
    TemplateEmitter guarded{rig.links, &guard};
    // HL is the destination itself here, so the guard is not asked.
    guarded.SelectLoadTemplate(Reg::HL, kModeSpRelative);
    EXPECT_EQ(guard.calls, 0);
    guarded.SelectLoadTemplate(Reg::DE, kModeSpRelative);
    EXPECT_EQ(guard.calls, 1);
    guarded.SelectStoreTemplate(Reg::HL, kModeSpRelative);
    EXPECT_EQ(guard.calls, 1);
    // EB, the trailing exchange of the DE load, is absent: no flush ran before the store replaced
    // the pending template.
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"C4 C4 D4"});
}

TEST_F(TemplateTest, ImmediateByteStoreThroughHlAndIx) {
    ASSERT_TRUE(templates.SelectImmediateByteStoreTemplate(1, kModeIxIndexed));
    EXPECT_EQ(rig.state.templates.currentRegister, Reg::None);
    EXPECT_EQ(rig.state.templates.lastImmediateSize, 1);
    ASSERT_TRUE(templates.SelectImmediateByteStoreTemplate(1, kModeThroughHl));
    templates.EmitDisplacement(1);
    // DD 36 is the IX form, 36 the HL form and 23 the step after it; the operand bytes were left
    // out.
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"DD 36 36 23"});
}

TEST_F(TemplateTest, ItemsEmitTheirBytesLowFirst) {
    OpcodeOperand item(rig.output);
    item.PrepareFromConstant(MakeObject::FromLong(0x12345678), rig.reporter);
    EXPECT_EQ(item.Count(), 4);
    EXPECT_EQ(item.EmitBytes(2), 2);
    // Three are asked for but two remain, so the answer is 2 and the item is used up.
    EXPECT_EQ(item.EmitBytes(3), 2);
    EXPECT_EQ(item.Count(), 0);
    EXPECT_EQ(item.EmitBytes(1), 0);
    EXPECT_EQ(rig.output.log, std::vector<std::string>{"78 56 34 12"});

    OpcodeOperand pointer(rig.output);
    pointer.PrepareFromConstant(ConstantOperand::Address(0x0312345), rig.reporter);
    EXPECT_EQ(pointer.Count(), 2);
    EXPECT_EQ(pointer.Value(), 0x2345u);

    InitializedData data(rig.emission);
    data.PrepareFromConstant(MakeObject::FromChar(0x9A), rig.reporter);
    data.EmitBytes(4);
    EXPECT_EQ(rig.emission.constants, std::vector<uint8_t>{0x9A});

    OpcodeOperand structure(rig.output);
    // Type 16 without a declarator level matches none of the scalar types, so the item ends empty
    // and the error is reported.
    structure.PrepareFromConstant(MakeObject::FromTypeAndLocation(16, 0, kLocConstant, false), rig.reporter);
    EXPECT_EQ(structure.Count(), 0);
    EXPECT_TRUE(rig.Reported(kMsgInvalidConstantItem));
}

// Every Z180 template, with the operand bytes the move puts after it, gives
// the bytes binutils-z80 makes of the instruction.
struct Row {
    // Source text for the assembler; it may hold two instructions when the template itself expands
    // to two.
    std::string assembly;
    int kind;  // 0 load, 1 store, 2 immediate byte store, 3 the displacement template
    uint8_t reg;
    uint8_t mode;
    std::vector<uint8_t> operands;
};

std::vector<Row> Z180Rows() {
    const char* names[] = {"b", "c", "d", "e", "h", "l", "a"};
    std::vector<Row> rows;
    // Register numbers B to A run from 0 to 6 and index names directly, in the row order of the
    // template tables.
    for (uint8_t r = Reg::B; r <= Reg::A; ++r) {
        const std::string n = names[r];
        rows.push_back({"ld " + n + ", 0x5a", 0, r, kModeImmediate, {0x5A}});
        rows.push_back({"ld " + n + ", (hl)", 0, r, kModeThroughHl, {}});
        rows.push_back({"ld " + n + ", (ix+5)", 0, r, kModeIxIndexed, {0x05}});
        rows.push_back({"ld (hl), " + n, 1, r, kModeThroughHl, {}});
        // 0xFD is the displacement -3 as a signed byte, 256 - 3 = 253.
        rows.push_back({"ld (ix-3), " + n, 1, r, kModeIxIndexed, {0xFD}});
        // Direct byte stores go through A: for B the template 78 32 is ld a, b and then the store
        // opcode. A itself needs the store alone.
        rows.push_back({r == Reg::A ? "ld (0x1234), a" : "ld a, " + n + "\n ld (0x1234), a", 1, r, kModeDirect,
                        {0x34, 0x12}});
    }
    const std::vector<Row> more = {
        {"ld a, (0x1234)", 0, Reg::A, kModeDirect, {0x34, 0x12}},
        {"ld bc, 0x1234", 0, Reg::BC, kModeImmediate, {0x34, 0x12}},
        {"ld de, 0x1234", 0, Reg::DE, kModeImmediate, {0x34, 0x12}},
        {"ld hl, 0x1234", 0, Reg::HL, kModeImmediate, {0x34, 0x12}},
        {"ld bc, (0x1234)", 0, Reg::BC, kModeDirect, {0x34, 0x12}},
        {"ld de, (0x1234)", 0, Reg::DE, kModeDirect, {0x34, 0x12}},
        {"ld hl, (0x1234)", 0, Reg::HL, kModeDirect, {0x34, 0x12}},
        {"ld (0x1234), bc", 1, Reg::BC, kModeDirect, {0x34, 0x12}},
        {"ld (0x1234), de", 1, Reg::DE, kModeDirect, {0x34, 0x12}},
        {"ld (0x1234), hl", 1, Reg::HL, kModeDirect, {0x34, 0x12}},
        {"ld (hl), 0x5a", 2, Reg::None, kModeThroughHl, {0x5A}},
        {"ld (ix+7), 0x5a", 2, Reg::None, kModeIxIndexed, {0x07, 0x5A}},
        {"inc hl", 3, Reg::A, kModeThroughHl, {}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

TEST_F(TemplateTest, Z180RowsAgreeWithBinutils) {
    const std::vector<Row> rows = Z180Rows();
    std::vector<std::string> source;
    for (const Row& row : rows) source.push_back(" " + row.assembly);
    const std::vector<uint8_t> expected = AssembleZ180(source);
    ASSERT_FALSE(expected.empty());
    // All rows are assembled as one block, so at marks where the current row's bytes begin and
    // moves by what the emitter made.
    std::size_t at = 0;
    for (const Row& row : rows) {
        CodeGenRig fresh;
        fresh.switches.tarvex = false;
        TemplateEmitter t(fresh.links);
        bool selected = true;
        if (row.kind == 0) selected = t.SelectLoadTemplate(row.reg, row.mode);
        if (row.kind == 1) selected = t.SelectStoreTemplate(row.reg, row.mode);
        if (row.kind == 2) selected = t.SelectImmediateByteStoreTemplate(1, row.mode);
        if (row.kind == 3) t.EmitTemplate(TemplateEmitter::LoadCell(false, row.reg, 2).displacement);
        ASSERT_TRUE(selected) << row.assembly;
        for (uint8_t b : row.operands) t.EmitConstantByte(b);
        t.FlushTemplate();
        const std::vector<uint8_t>& made = fresh.output.bytes;
        // The bound is checked first because the slice below would otherwise run past the end of
        // expected.
        ASSERT_LE(at + made.size(), expected.size()) << row.assembly;
        ASSERT_EQ(made, std::vector<uint8_t>(expected.begin() + at, expected.begin() + at + made.size()))
            << row.assembly;
        at += made.size();
    }
    // Reaching the exact end shows that the assembler made no bytes beyond the rows' own.
    EXPECT_EQ(at, expected.size());
}

}  // namespace
