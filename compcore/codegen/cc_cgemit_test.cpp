// Code generation and the inline assembler over the real caches and fixups.
#include "cc_cgemit.h"

#include <gtest/gtest.h>

#include "cc_cgwrite.h"
#include "cc_move.h"
#include "cc_operand.h"
#include "cc_stab.h"
#include "compcore/symbols/symbol_entries.h"
#include "realemit_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(RealEmission, GeneratedCodeLandsInTheCodeCache) {
    RealEmitWorld w(kCpuZ180);
    object pointee = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    w.mover.LoadPrimary(pointee);
    EXPECT_EQ(w.CodeHex(), "7E 23 66 6F");
    EXPECT_EQ(w.lines, Lines{"ld l, a"});
    EXPECT_EQ(w.Here(), 0x4004u);
    EXPECT_TRUE(w.Messages().empty());
}

// A pointer is loaded as type void, whose size is 0; its value still takes
// both bytes (once only "ld h, 0" was emitted).
TEST(RealEmission, PointerValuesLoadBothBytes) {
    struct Case {
        int cpu;
        bool addressInHl;
        const char* bytes;
    } cases[] = {
        {kCpuZ180, false, "2A 50 80"},
        {kCpuTarvex, false, "2A 50 80"},
        {kCpuZ180, true, "7E 23 66 6F"},
    };
    for (const Case& c : cases) {
        RealEmitWorld w(c.cpu);
        symbol p = MakeStatic("p", kTypeInt, 0x8050);
        p.chain = kLevelPointer;
        object value = c.addressInHl ? MakeObject::FromTypeAndLocation(kTypeInt, kLevelPointer, kLocPrimary, true)
                                     : MakeObject::FromSymbol(p);
        w.mover.LoadPrimary(value);
        EXPECT_EQ(w.CodeHex(), c.bytes) << c.cpu << c.addressInHl;
        EXPECT_EQ(value.typeChain, static_cast<uint32_t>(kLevelPointer));
        EXPECT_EQ(value.type, kTypeInt);
        EXPECT_TRUE(w.Messages().empty());
    }
}

// A run-time routine called before it is defined: the call's address field
// is patched in the cache when the routine's label appears.
TEST(RealEmission, RoutineCallPatchedByTheLaterDefinition) {
    RealEmitWorld w(kCpuZ180);
    w.mover.CallRuntimeRoutine("I..F");
    EXPECT_EQ(w.CodeHex(), "CD 00 00");
    EXPECT_EQ(w.fixups.PendingGlobalNames(), Lines{"I__F"});
    w.Assemble("I__F:: ret");
    EXPECT_EQ(w.CodeHex(), "CD 03 40 C9");
    w.CloseScopes();
    EXPECT_TRUE(w.Messages().empty());
}

// Each address of an extern not yet defined is a site of its own in the
// fixup tables; the definition patches both.
TEST(RealEmission, UndefinedExternQueuesASiteForEachAddress) {
    RealEmitWorld w(kCpuZ180);
    symbol ext = MakeStatic("ext", kTypeInt, 0);
    ext.kind = kKindExtern;
    OperandQueries queries(w.links);
    for (int i = 0; i < 2; ++i) {
        object o = MakeObject::FromSymbol(ext);
        EXPECT_FALSE(queries.IsAddressKnown(o));
        w.mover.LoadPrimary(o);
    }
    EXPECT_EQ(w.CodeHex(), "2A 00 00 2A 00 00");
    const MVFixupRec* local = w.fixups.FindLocal("ext");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->pending.size(), 2u);
    // The function's scope closes: both sites wait in the global scope.
    w.fixups.CloseFixupScope(1);
    const MVFixupRec* global = w.fixups.FindGlobal("ext");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->pending.size(), 2u);
    EXPECT_FALSE(global->resolved);
    w.Assemble("ext:: nop");
    EXPECT_EQ(w.CodeHex(), "2A 06 40 2A 06 40 00");
    w.CloseScopes();
    EXPECT_TRUE(w.Messages().empty());
}

// A generated "ljp" line on the Z180 becomes the far jump sequence with AF
// kept; the same line in user assembly stays an error of the assembler.
TEST(RealEmission, Z180GeneratedLjpLineBecomesTheFarJump) {
    RealEmitWorld w(kCpuZ180);
    CodeWriter(w.links).Line("ljp 1171460");
    EXPECT_EQ(w.CodeHex(), "F5 3E 11 ED 39 38 F1 C3 04 E0");
    EXPECT_TRUE(w.Messages().empty());

    RealEmitWorld user(kCpuZ180);
    user.Assemble("ljp 1171460");
    EXPECT_EQ(user.CodeHex(), "");
    EXPECT_FALSE(user.Messages().empty());
}

TEST(RealEmission, ForwardReferencesOfUserAssembly) {
    RealEmitWorld w(kCpuZ180);
    w.Assemble("jr ahead\nld hl, ahead\nahead: nop");
    EXPECT_EQ(w.CodeHex(), "18 03 21 05 40 00");
    w.Assemble("jp nowhere");
    w.CloseScopes();
    EXPECT_EQ(w.Count(kMsgLocalUnresolved) + w.Count(kMsgGlobalUnresolved), 1);
}

// The cache asks the assembler before every byte: after an I/O-prefixed
// instruction the next opcode of the listed kind gets a 0x00 first.
TEST(RealEmission, IoPrefixPaddingThroughTheCache) {
    RealEmitWorld w(kCpuTarvex);
    w.Assemble("ioi ld a, (hl)\nld b, (hl)\nld b, (hl)");
    EXPECT_EQ(w.CodeHex(), "D3 7E 00 46 46");
}

// In a debug block every instruction of user text gets the restart byte
// and a line entry; data gets an entry but no restart byte, and the
// instruction after a prefix none of its own.
TEST(RealEmission, DebugBlockRestartBytesAndLineEntries) {
    RealEmitWorld w(kCpuTarvex);
    w.Assemble("nop\ndb 1\ndw 2\nioi ld a, (hl)", true);
    EXPECT_EQ(w.CodeHex(), "EF 00 01 02 00 EF D3 7E");
    EXPECT_TRUE(w.Messages().empty());
    ASSERT_EQ(w.driver.lineEntries.size(), 4u);
    EXPECT_EQ(w.driver.lineEntries[0].address, w.Origin() + 1);
}

// A line the compiler writes gets no restart byte, no line entry and no
// 3040, where the same user line in a debug block gets all three.
TEST(RealEmission, GeneratedLinesAreNotUserText) {
    RealEmitWorld w(kCpuTarvex);
    w.XmemRegion(MakeAddr24(0x10, 0xE000), 0x1000);
    w.SelectXmem();
    const ADDR24 start = w.Here();
    w.Assemble("ret", true);
    EXPECT_EQ(hex_text::Row(w.CodeSince(start)), "EF C9");
    EXPECT_EQ(w.driver.lineEntries.size(), 1u);
    EXPECT_EQ(w.Count(kMsgAsmRetInWindow), 1);

    const ADDR24 generated = w.Here();
    w.generatedLines.EmitAsmLine("ret");
    w.output.EmitAsmLine("ret");
    EXPECT_EQ(hex_text::Row(w.CodeSince(generated)), "C9 C9");
    EXPECT_EQ(w.driver.lineEntries.size(), 1u);
    EXPECT_EQ(w.Count(kMsgAsmRetInWindow), 1);
    EXPECT_EQ(w.lines, (Lines{"ret", "ret"}));
}

// The root entry stub of an xmem function, written through the generated
// line entry and assembled into root code; the function's name then stands
// for the stub.
TEST(RealEmission, PendingStubAssembledIntoRootCode) {
    RealEmitWorld w(kCpuTarvex);
    w.switches.noBouncers = true;
    symbol function = MakeStatic("far", kTypeInt, MakeAddr24(0x10, 0xE000));
    w.stubs.PushPendingStub(&function);
    w.stubs.FlushPendingStubsAndStrings();
    EXPECT_EQ(w.lines, (Lines{"pop de", "ld a,xpc", "ld h, a", "push hl", "inc sp", "push de", "ljp 1105920"}));
    EXPECT_EQ(w.CodeHex(), "D1 ED 77 67 E5 33 D5 C7 00 E0 10");
    EXPECT_EQ(function.stubAddress, 0x4000u);
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealEmission, PushIntConstant) {
    RealEmitWorld w(kCpuZ180);
    w.mover.PushIntConstant(0x1234);
    EXPECT_EQ(w.CodeHex(), "21 34 12 E5");
    EXPECT_EQ(w.state.RunningStackOffset, -2);
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealEmission, VariableOriginMovesTheRootVariableCache) {
    RealEmitWorld w(kCpuZ180);
    w.emissionServices.SetRootVariableAddress(0xD000);
    EXPECT_EQ(w.emission.slots.RootVarCache->CurrentAddress(), 0xD000u);
}

// The HL look-back with the real disassembler of each processor: after x is
// stored from HL, its reload into HL is left out only when nothing between
// can change HL or x, or bring the code there with something else in HL.
struct BetweenCase {
    int cpu;
    const char* between;  // assembled as the lines of an #asm block
    bool reloaded;
};

class LookBackWired : public ::testing::Test {
protected:
    // Stores HL into x, assembles the text, reloads x; answers the reload's bytes.
    static std::string StoreTextReload(int cpu, const std::string& between) {
        RealEmitWorld w(cpu);
        w.state.lookBack.enabled = true;
        symbol x = MakeStatic("x", kTypeInt, 0x8000);
        object destination = MakeObject::FromSymbol(x);
        w.mover.StorePrimary(destination);
        w.Assemble(between);
        const ADDR24 reload = w.Here();
        object again = MakeObject::FromSymbol(x);
        w.mover.LoadPrimary(again);
        EXPECT_TRUE(w.Messages().empty()) << between;
        return hex_text::Row(w.CodeSince(reload));
    }
};

TEST_F(LookBackWired, WhatLiesBetweenDecides) {
    const BetweenCase cases[] = {
        {kCpuTarvex, " inc a", false},
        {kCpuZ180, " inc a", false},
        {kCpuTarvex, " ld de, 0x800A", false},  // the constant a loop's test compares with
        {kCpuZ180, " ld de, 0x800A", false},
        {kCpuZ180, " mlt de", false},
        {kCpuTarvex, " ioi ld hl, (0x9000)", true},
        {kCpuTarvex, " ld hl, 5", true},
        {kCpuZ180, " inc hl", true},
        {kCpuZ180, " ex de, hl", true},
        {kCpuTarvex, " ld l, a", true},
        {kCpuZ180, " ld a, 1\n ld (0x8000), a", true},  // a char stored over x
        {kCpuTarvex, " ld a, 1\n ld (0x8001), a", true},
        {kCpuTarvex, " ld (sp+2), hl\n ld hl, (sp+4)", true},
        {kCpuZ180, " push de\n pop de", true},
        {kCpuZ180, " jp 0x4000", true},
        {kCpuZ180, " mlt hl", true},
        // The long form of "ld hl, (nn)".
        {kCpuZ180, " db 0xED, 0x6B, 0x00, 0x90", true},
        {kCpuTarvex, " db 0xED, 0x6B, 0x00, 0x90", true},
        {kCpuTarvex, " inc a\nhere:", true},  // a label can be jumped to with anything in HL
    };
    for (const BetweenCase& c : cases)
        EXPECT_EQ(StoreTextReload(c.cpu, c.between), c.reloaded ? "2A 00 80" : "")
            << (c.cpu == kCpuZ180 ? "Z180: " : "Tarvex: ") << c.between;
}

TEST_F(LookBackWired, JumpPatchedToTheReload) {
    RealEmitWorld w(kCpuTarvex);
    w.state.lookBack.enabled = true;
    symbol x = MakeStatic("x", kTypeInt, 0x8000);
    object destination = MakeObject::FromSymbol(x);
    w.mover.StorePrimary(destination);
    w.fixups.PatchJump({kOpcodeJp, 0x4000}, w.Here());
    const ADDR24 reload = w.Here();
    object again = MakeObject::FromSymbol(x);
    w.mover.LoadPrimary(again);
    EXPECT_EQ(hex_text::Row(w.CodeSince(reload)), "2A 00 80");
}

// A label the code generator makes after the store counts even when the
// look-back is switched on only after it, as a loop's test is.
TEST_F(LookBackWired, GeneratedLabelBeforeTheSwitch) {
    RealEmitWorld w(kCpuZ180);
    symbol x = MakeStatic("x", kTypeInt, 0x8000);
    object destination = MakeObject::FromSymbol(x);
    w.mover.StorePrimary(destination);
    CodeWriter& writer = w.mover.Writer();
    writer.DefineLabelHere(writer.NewLabel());
    w.state.lookBack.enabled = true;
    const ADDR24 reload = w.Here();
    object again = MakeObject::FromSymbol(x);
    w.mover.LoadPrimary(again);
    EXPECT_EQ(hex_text::Row(w.CodeSince(reload)), "2A 00 80");
}

// Only a whole word in memory stands for a later load: not a char (HL holds
// only its L, and its load clears H), not a port, which may read back
// something else than was written.
TEST_F(LookBackWired, OnlyAWordInMemoryIsLeftOut) {
    struct Case {
        const char* what;
        int32_t storedType;
        int32_t loadedType;
        bool io;
        const char* reload;
    } cases[] = {
        {"int, then int", kTypeInt, kTypeInt, false, ""},
        {"int, then unsigned", kTypeInt, kTypeUnsigned, false, ""},
        {"int, then its low byte", kTypeInt, kTypeChar, false, "2A 00 80 26 00"},
        {"char from HL, then char", kTypeChar, kTypeChar, false, "2A 00 80 26 00"},
        {"char from HL, then int", kTypeChar, kTypeInt, false, "2A 00 80"},
        {"int in I/O space", kTypeInt, kTypeInt, true, "D3 2A 00 80"},
    };
    for (const Case& c : cases) {
        RealEmitWorld w(kCpuTarvex);
        w.state.lookBack.enabled = true;
        symbol stored = MakeStatic("x", c.storedType, 0x8000);
        object destination = MakeObject::FromSymbol(stored);
        destination.ioi = c.io;
        w.mover.StorePrimary(destination);
        symbol loaded = MakeStatic("y", c.loadedType, 0x8000);
        object again = MakeObject::FromSymbol(loaded);
        again.ioi = c.io;
        const ADDR24 reload = w.Here();
        w.mover.LoadPrimary(again);
        EXPECT_EQ(hex_text::Row(w.CodeSince(reload)), c.reload) << c.what;
        EXPECT_TRUE(w.Messages().empty()) << c.what;
    }
}

// A Tarvex local reached from SP: the same offset is left out, another
// local is loaded.
TEST_F(LookBackWired, TarvexLocalsBySpOffset) {
    RealEmitWorld w(kCpuTarvex);
    w.state.lookBack.enabled = true;
    symbol i = MakeSymbol("i", kKindAuto, kTypeInt, 0, 2);
    symbol j = MakeSymbol("j", kKindAuto, kTypeInt, 0, 4);
    object destination = MakeObject::FromSymbol(i);
    w.mover.StorePrimary(destination);
    ADDR24 reload = w.Here();
    object again = MakeObject::FromSymbol(i);
    w.mover.LoadPrimary(again);
    EXPECT_EQ(hex_text::Row(w.CodeSince(reload)), "");
    reload = w.Here();
    object other = MakeObject::FromSymbol(j);
    w.mover.LoadPrimary(other);
    EXPECT_EQ(hex_text::Row(w.CodeSince(reload)), "C4 04");
}

}  // namespace
