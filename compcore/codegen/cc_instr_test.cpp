/*
 * Checks the lines and raw bytes that the small instruction emitters write, together with the
 * running stack offset, the count of interrupt-save bytes and the errors reported. Expected output
 * is compared with the log of a CodeGenRig, which holds lines, bytes in hex and labels in the
 * order written. The rig starts as a Tarvex; a test clears the tarvex switch to get the Z180
 * sequences. The table tests build a fresh rig for each row, so logs, errors and label numbers
 * start over.
 */
#include "cc_instr.h"

#include <gtest/gtest.h>

#include "codegen_fixture.h"

namespace {

using Log = std::vector<std::string>;

class EmitterTest : public ::testing::Test {
protected:
    // Works even after emit is built, because the emitters ask for the target each time they
    // write.
    void Z180() { rig.switches.tarvex = false; }

    CodeGenRig rig;
    // The emitters keep a reference to the links, so rig has to be declared, and therefore built,
    // before them.
    InstructionEmitters emit{rig.links};
};

struct Adjustment {
    bool tarvex;
    bool forSize;
    int n;
    bool hlLive;
    Log expected;
};

TEST_F(EmitterTest, AdjustStackPointer) {
    // The Z180 rows sit on both sides of the cost limits. For speed, 4 bytes cost 20 against a
    // limit of 20, while 6 cost 30 and go through HL even when the limit is 26. For size, 10 bytes
    // cost 5 of 5 and 12 cost 6. On the Tarvex -300 splits into -128, -128 and -44, while -400 is
    // past 381 and takes the HL route at once.
    const Adjustment cases[] = {
        {false, false, 0, false, {}},
        {false, false, 4, false, {"pop af", "pop af"}},
        {false, false, -4, true, {"push af", "push af"}},
        {false, false, 6, false, {"ld hl, 6", "add hl, sp", "ld sp, hl"}},
        {false, false, 6, true, {"exx", "ld hl, 6", "add hl, sp", "ld sp, hl", "exx"}},
        {false, true, 10, false, {"pop af", "pop af", "pop af", "pop af", "pop af"}},
        {false, true, 12, false, {"ld hl, 12", "add hl, sp", "ld sp, hl"}},
        {false, false, 3, false, {"ld hl, 3", "add hl, sp", "ld sp, hl"}},
        {true, false, 4, false, {"add sp, 4"}},
        {true, false, -300, false, {"add sp, -128", "add sp, -128", "add sp, -44"}},
        {true, false, -400, true, {"exx", "ld hl, -400", "add hl, sp", "ld sp, hl", "exx"}},
        // The loop ends once n is used up (it used to spin at n = 0).
        {true, false, 254, false, {"add sp, 127", "add sp, 127"}},
        {true, false, 381, false, {"add sp, 127", "add sp, 127", "add sp, 127"}},
    };
    for (const Adjustment& c : cases) {
        CodeGenRig fresh;
        fresh.switches.tarvex = c.tarvex;
        fresh.parsing.forSize = c.forSize;
        InstructionEmitters e(fresh.links);
        e.AdjustStackPointer(c.n, c.hlLive);
        EXPECT_EQ(fresh.output.log, c.expected) << (c.tarvex ? "Tarvex " : "Z180 ") << c.n;
        // Moving SP here does not touch the running stack offset; that count is left to the
        // caller.
        EXPECT_EQ(fresh.state.RunningStackOffset, 0);
    }
}

TEST_F(EmitterTest, IxFrame) {
    Z180();
    emit.EmitIxFrameEnter(4);
    emit.EmitIxFrameLeave();
    // Four bytes of locals arrive in AdjustStackPointer as -4, which on the Z180 is two pushes of
    // AF.
    EXPECT_EQ(rig.output.log, (Log{"push ix", "ld ix, 0", "add ix, sp", "push af", "push af", "ld sp, ix", "pop ix"}));
}

TEST_F(EmitterTest, InterruptPrioritySaveAndRestore) {
    emit.EmitIpset(2);
    EXPECT_EQ(rig.output.log, (Log{"push ip", "ipset 2"}));
    EXPECT_EQ(rig.state.InterruptSaveBytes, -1);
    emit.EmitIpres();
    EXPECT_EQ(rig.output.log.back(), "pop ip");
    EXPECT_EQ(rig.state.InterruptSaveBytes, 0);
    EXPECT_EQ(rig.state.RunningStackOffset, 0);

    CodeGenRig z180;
    z180.switches.tarvex = false;
    InstructionEmitters e(z180.links);
    e.EmitIpset(2);
    // The emitter writes "push ip" and "ipset 2" for both targets; the log shows what the Z180
    // gets in their place.
    EXPECT_EQ(z180.output.log, (Log{"ld a, i", "push af", "di"}));
    EXPECT_EQ(z180.state.InterruptSaveBytes, -2);
    e.EmitIpres();
    // "ld a, i" copied the interrupt enable state into the parity flag, so after the pop "jp po"
    // skips "ei" when interrupts were off at the save.
    EXPECT_EQ(z180.output.log, (Log{"ld a, i", "push af", "di", "pop af", "jp po, __VL_GEN_LAB1", "ei",
                                    "__VL_GEN_LAB1:"}));
    EXPECT_EQ(z180.state.InterruptSaveBytes, 0);
}

TEST_F(EmitterTest, InterruptPriorityOutOfRange) {
    // 4 and -1 lie just outside the levels 0 to 3, and are refused before a line is written or a
    // byte counted.
    emit.EmitIpset(4);
    emit.EmitIpset(-1);
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_TRUE(rig.Reported(kMsgInterruptLevelRange));
    EXPECT_EQ(rig.Errors().size(), 2u);
    EXPECT_EQ(rig.state.InterruptSaveBytes, 0);
}

struct Copy {
    const char* what;
    bool tarvex;
    bool dataWaits;
    int count;
    bool shared;
    bool ioi;
    Log expected;
};

TEST_F(EmitterTest, BlockCopy) {
    // 25 is the largest count copied inline; 0 and anything from 26 up call the routine. The
    // shared row also sets ioi, which shows that the shared class is tested first and no prefix is
    // written.
    const Copy cases[] = {
        {"pragma off", true, false, 10, false, false, {"ldir"}},
        {"30 bytes", true, true, 30, false, false, {"call ldir_func"}},
        {"count 0", false, true, 0, false, false, {"call ldir_func"}},
        {"10 bytes", true, true, 10, false, false, {"__VL_GEN_LAB1:", "ldi", "jp lo, __VL_GEN_LAB1"}},
        {"10 bytes Z180", false, true, 10, false, false, {"__VL_GEN_LAB1:", "ldi", "jp pe, __VL_GEN_LAB1"}},
        {"25 bytes", false, true, 25, false, false, {"__VL_GEN_LAB1:", "ldi", "jp pe, __VL_GEN_LAB1"}},
        {"shared", true, true, 10, true, true, {"call doldir_s"}},
        {"I/O space", true, true, 10, false, true, {"D3", "ldir"}},
        {"I/O space Z180", false, true, 10, false, true, {}},
    };
    for (const Copy& c : cases) {
        CodeGenRig fresh;
        fresh.switches.tarvex = c.tarvex;
        fresh.switches.dataWaits = c.dataWaits;
        InstructionEmitters e(fresh.links);
        object destination = MakeObject::FromTypeAndLocation(16, 0, kLocStatic, true);
        destination.accessClass = c.shared ? kAccessShared : kAccessPlain;
        destination.ioi = c.ioi;
        e.EmitBlockCopy(destination, c.count);
        EXPECT_EQ(fresh.output.log, c.expected) << c.what;
        EXPECT_EQ(fresh.Reported(kMsgIoSpaceBlockCopyZ180), !c.tarvex && c.ioi && !c.shared) << c.what;
    }
}

TEST_F(EmitterTest, ExternalIoPrefix) {
    object destination = MakeObject::FromTypeAndLocation(16, 0, kLocStatic, true);
    destination.ioe = true;
    emit.EmitBlockCopy(destination, 3);
    // I/O space takes plain ldir whatever the data wait setting, and ioe picks the other prefix
    // byte than ioi.
    EXPECT_EQ(rig.output.log, (Log{"DB", "ldir"}));
}

TEST_F(EmitterTest, FlagsToBool) {
    emit.EmitFlagsToBool(true);
    EXPECT_EQ(rig.output.log, Log{"bool hl"});
    CodeGenRig z180;
    z180.switches.tarvex = false;
    InstructionEmitters e(z180.links);
    e.EmitFlagsToBool(true);
    e.EmitFlagsToBool(false);
    // Loading zero leaves the flags alone, so the jump can still test them afterwards. With onZero
    // true the jump keeps HL at 0 when the zero flag is set; with false it keeps 0 when the flag
    // is clear.
    EXPECT_EQ(z180.output.log, (Log{"21 00 00", "jr z, __VL_GEN_LAB1", "inc hl", "__VL_GEN_LAB1:", "21 00 00",
                                    "jr nz, __VL_GEN_LAB2", "inc hl", "__VL_GEN_LAB2:"}));
}

TEST_F(EmitterTest, SwapTopBySize) {
    emit.EmitSwapTop(kTypeInt);
    emit.EmitSwapTop(kTypeVoid);
    emit.EmitSwapTop(kTypeFloat);
    EXPECT_EQ(rig.output.log, (Log{"ex (sp), hl", "ex (sp), hl", "call swap4_"}));
    // A char is neither 2 nor 4 bytes, so the swap is reported and the log stays at three lines.
    emit.EmitSwapTop(kTypeChar);
    EXPECT_TRUE(rig.Reported(kMsgInvalidSwapSize));
    EXPECT_EQ(rig.output.log.size(), 3u);
}

TEST_F(EmitterTest, PushAndPopKeepTheRunningStackOffset) {
    emit.EmitPush(Reg::BC);
    emit.EmitPush(Reg::IY);
    EXPECT_EQ(rig.state.RunningStackOffset, -4);
    emit.EmitPop(Reg::AF);
    EXPECT_EQ(rig.state.RunningStackOffset, -2);
    EXPECT_EQ(rig.output.log, (Log{"push bc", "push iy", "pop af"}));
    // Both registers fall outside BC to IY. PushPopLine refuses them first, so neither the offset
    // nor the log moves.
    emit.EmitPush(Reg::HL + 10);
    emit.EmitPop(Reg::A);
    EXPECT_TRUE(rig.Reported(kMsgInvalidPushPopRegister));
    EXPECT_EQ(rig.Errors().size(), 2u);
    EXPECT_EQ(rig.state.RunningStackOffset, -2);
    EXPECT_EQ(rig.output.log.size(), 3u);
}

TEST_F(EmitterTest, Returns) {
    emit.EmitReturn(true);
    // The low 16 bits, 0xE010, are what is compared with the window start, and they lie inside the
    // window; 0x1000 lies below it.
    rig.emission.codeAddress = 0x04E010;
    emit.EmitReturn(false);
    rig.emission.codeAddress = 0x1000;
    emit.EmitReturn(false);
    EXPECT_EQ(rig.output.log, (Log{"reti", "lret", "ret"}));
    Z180();
    rig.emission.codeAddress = 0x04E010;
    emit.EmitReturn(false);
    EXPECT_EQ(rig.output.log.back(), "ret");
}

TEST_F(EmitterTest, FixedSequences) {
    emit.EmitWidenAToHl();
    emit.EmitSubHlDe();
    emit.EmitAddHlSp();
    emit.EmitExDeHl();
    emit.EmitLdAL();
    emit.EmitAddHlHl();
    emit.EmitAddHlDe();
    // "26 00" is the template for loading H followed by its zero byte; "or a" clears the carry
    // that "sbc" would otherwise subtract as well.
    EXPECT_EQ(rig.output.log, (Log{"ld l, a", "26 00", "or a", "sbc hl, de", "add hl, sp", "ex de, hl", "ld a, l",
                                   "add hl, hl", "add hl, de"}));
}

}  // namespace
