/*
 * Checks the operand mover and the reset of the code generation state against a rig that records
 * emitted bytes, assembly lines, references, calls and jumps. Most tests build an operand by type
 * and location, run one or two mover calls, and compare the log with the exact expected sequence.
 * Where the processor matters, the test sets the rig's tarvex switch first. Pending operands are
 * followed both through the rig's state and through the location left in the operand itself.
 */
#include "cc_loadst.h"

#include <gtest/gtest.h>

#include "cc_cgstate.h"
#include "cc_move.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "compcore/codegen/constant_operands.h"

namespace {

using Log = std::vector<std::string>;

class LoadStoreTest : public ::testing::Test {
protected:
    CodeGenRig rig;
    // Declared after the rig because it is built from the rig's links and keeps a reference to
    // them.
    OperandMover mover{rig.links};
};

TEST_F(LoadStoreTest, CallRuntimeRoutineByName) {
    rig.switches.tarvex = false;
    object pending = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    mover.SetPendingPrimary(pending, false);
    rig.emission.codeAddress = 0x4100;
    const uint32_t field = mover.CallRuntimeRoutine("I..F");
    // The pending int is pushed before the call. The call's target is still 0, as neither the BIOS
    // nor the program knows the name.
    EXPECT_EQ(rig.output.log, (Log{"push hl", "CD 00 00"}));
    EXPECT_EQ(pending.location, kLocStack);
    EXPECT_EQ(field, 0x4101u);
    ASSERT_EQ(rig.emission.references.size(), 1u);
    EXPECT_EQ(rig.emission.references[0].name, "I__F");
    EXPECT_EQ(rig.emission.references[0].site, 0x4101u);
    // The opcode hook flag 0x100 plus the global flag, which is 2.
    EXPECT_EQ(rig.emission.references[0].flags, 0x102);
    EXPECT_EQ(rig.emission.references[0].opcode, 0xCD);
}

TEST_F(LoadStoreTest, BiosSymbolWinsOverAProgramSymbol) {
    symbol routine{};
    routine.name = "c_neg";
    routine.address = 0x2000;
    rig.symbols.globals["c_neg"] = &routine;
    // With no BIOS entry yet, the program symbol's address is used.
    EXPECT_EQ(mover.RuntimeRoutineAddress("c_neg", 0x100, 0xCD), 0x2000u);
    rig.bios.values["c_neg"] = 0x0150;
    mover.CallRuntimeRoutine("c_neg");
    EXPECT_EQ(rig.output.log, Log{"CD 50 01"});
    // The callee is looked up apart from the target, so it is still the program's symbol even
    // though the call goes to the BIOS address 0x0150.
    EXPECT_EQ(rig.emission.calls.back().callee, &routine);
    EXPECT_TRUE(rig.emission.references.empty());
}

TEST_F(LoadStoreTest, LongRoutineNamesAreCut) {
    // Five characters over the limit of 35, so the recorded name loses its tail.
    const std::string longName(40, 'r');
    mover.RuntimeRoutineReference(longName.c_str(), 0, 0);
    ASSERT_EQ(rig.emission.references.size(), 1u);
    EXPECT_EQ(rig.emission.references[0].name.size(), 35u);
}

// A pushed word four bytes above SP, fetched into HL: only the Z180 without
// an IX frame needs its address first; then it is read through HL.
TEST(StackSlot, TheZ180WithoutIxFrameReachesItThroughHl) {
    struct Case {
        bool tarvex;
        bool ixFrame;
        bool throughHl;
    };
    for (const Case c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false}}) {
        CodeGenRig rig;
        rig.switches.tarvex = c.tarvex;
        rig.parsing.ixFrame = c.ixFrame;
        OperandMover mover(rig.links);
        object slot = MakeObject::FromTypeAndLocation(kTypeVoid, kLevelPointer, kLocFrame, true);
        slot.value = 4;
        mover.ReachStackSlot(slot);
        // Loading the address turns the slot into an operand reached through the primary register;
        // in the other two cases it stays a frame operand and no byte is written.
        EXPECT_EQ(slot.location, c.throughHl ? kLocPrimary : kLocFrame);
        if (!c.throughHl) {
            EXPECT_TRUE(rig.output.bytes.empty());
            continue;
        }
        mover.LoadPrimary(slot);
        EXPECT_FALSE(rig.Reported(kMsgNotAddressableHere));
        // Template bytes beside assembly lines: ld hl, 4 / add hl, sp / ld a, (hl) / inc hl / ld h, (hl) / ld l, a.
        EXPECT_EQ(rig.output.log, (Log{"21 04 00", "add hl, sp", "7E 23 66", "ld l, a"}));
    }
}

TEST_F(LoadStoreTest, JumpToRuntimeRoutine) {
    // An address known to the BIOS is used directly as the jump target, here under opcode 0xC3,
    // the absolute JP.
    rig.bios.values["rspixf_"] = 0x0300;
    mover.JumpToRuntimeRoutine("rspixf_");
    ASSERT_EQ(rig.emission.jumps.size(), 1u);
    EXPECT_EQ(rig.emission.jumps[0].target, 0x0300u);
    EXPECT_EQ(rig.emission.jumps[0].opcode, 0xC3);
}

TEST_F(LoadStoreTest, AddressFieldOffsets) {
    // For an instruction the answer is 1 whatever the flags say.
    EXPECT_EQ(OperandMover::AddressFieldOffset(true, kRefFieldAt3), 1);
    EXPECT_EQ(OperandMover::AddressFieldOffset(false, kRefFieldAt3), 3);
    EXPECT_EQ(OperandMover::AddressFieldOffset(false, kRefFieldAt2), 2);
    EXPECT_EQ(OperandMover::AddressFieldOffset(false, 0), 1);
}

TEST_F(LoadStoreTest, WidenedCharInLOnlyChangesType) {
    // The charInA flag is not set, so widening only relabels the operand and the log stays empty.
    object value = MakeObject::FromTypeAndLocation(kTypeChar, 0, kLocPrimary, false);
    mover.LoadPrimaryWidened(value);
    EXPECT_EQ(value.type, kTypeInt);
    EXPECT_TRUE(rig.output.log.empty());
}

TEST_F(LoadStoreTest, PendingPrimary) {
    // A stack operand holds no register, so it cannot become pending.
    object stackValue = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, false);
    mover.SetPendingPrimary(stackValue, false);
    EXPECT_EQ(rig.state.pending.operand, nullptr);

    object a = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    mover.SetPendingPrimary(a, false);
    object b = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    // Asking with the wrong operand still returns the pending one but leaves it recorded; the
    // matching call further down clears it.
    EXPECT_EQ(mover.TakePendingPrimary(b), &a);
    EXPECT_EQ(rig.state.pending.operand, &a);
    EXPECT_EQ(mover.TakePendingPrimary(a), &a);
    EXPECT_EQ(rig.state.pending.operand, nullptr);
    EXPECT_TRUE(rig.output.log.empty());
}

TEST_F(LoadStoreTest, PushWhileAnotherIsPending) {
    object a = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    mover.SetPendingPrimary(a, false);
    object b = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, false);
    mover.PushPrimary(b);
    // The long goes out as two words, BC first, so DE ends up at the lower address. The operand a
    // is not spilled on the way, hence the reported error.
    EXPECT_EQ(rig.output.log, (Log{"push bc", "push de"}));
    EXPECT_TRUE(rig.Reported(kMsgPushNotInRegisters));
}

TEST_F(LoadStoreTest, SpillPushesTheAddressWhenTheRegisterHoldsIt) {
    // A long known by its address: the spill pushes the two bytes of HL, not the four bytes of the
    // value.
    object a = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, true);
    mover.SetPendingPrimary(a, true);
    mover.SpillPendingPrimary();
    EXPECT_EQ(rig.output.log, Log{"push hl"});
    EXPECT_EQ(a.location, kLocStack);
    EXPECT_EQ(rig.state.pending.spilling, nullptr);
}

TEST_F(LoadStoreTest, ConstantsIntoPairsAndStackDiscard) {
    mover.LoadDeConstant(1);
    mover.LoadBcConstant(-1);
    mover.DiscardStackBytes(4);
    // Both constants are stored low byte first: 1 becomes 01 00 after opcode 11, and -1 becomes FF
    // FF after opcode 01.
    EXPECT_EQ(rig.output.log, (Log{"11 01 00 01 FF FF", "add sp, 4"}));
    EXPECT_EQ(rig.state.RunningStackOffset, 4);
    // The address constant is handled as unsigned, while a plain long keeps its own type.
    EXPECT_EQ(OperandMover::OperandRegisterType(ConstantOperand::Address(5)), kTypeUnsigned);
    EXPECT_EQ(OperandMover::OperandRegisterType(MakeObject::FromLong(5)), kTypeLong);
}

TEST_F(LoadStoreTest, AdjustStackKeepsHlOnlyWhenTheOperandIsThere) {
    rig.switches.tarvex = false;
    object inHl = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    // The int occupies HL, so the new stack pointer is computed in the alternate register set
    // between two exx. SP is not part of that exchange and keeps the sum.
    CodeGenForObject(mover, inHl).AdjustStack(8);
    object inA = MakeObject::FromTypeAndLocation(kTypeChar, 0, kLocPrimary, false);
    // A char in A leaves HL free, so the second adjustment needs no exx.
    inA.charInA = true;
    CodeGenForObject(mover, inA).AdjustStack(8);
    EXPECT_EQ(rig.output.log, (Log{"exx", "ld hl, 8", "add hl, sp", "ld sp, hl", "exx", "ld hl, 8", "add hl, sp",
                                   "ld sp, hl"}));
}

}  // namespace

namespace {

TEST(CodeGenStateTest, ResetStartsACompilationAfresh) {
    CodeGenState state;
    object operand;
    // The fields start from values that differ from the reset ones, so a field that Reset passed
    // over would show up below.
    state.pending = {&operand, true, &operand};
    state.lookBack = {0x1234, kModeDirect, 0x8000, 4, true};
    state.truthValueInHl = true;
    state.RunningStackOffset = -4;
    state.InterruptSaveBytes = -2;
    state.templates.currentRegister = Reg::HL;
    state.Reset();
    EXPECT_EQ(state.pending.operand, nullptr);
    EXPECT_EQ(state.pending.spilling, nullptr);
    // The scan point returns to the highest 24-bit value, not to zero.
    EXPECT_EQ(state.lookBack.scanPoint, 0xFFFFFFu);
    EXPECT_FALSE(state.lookBack.enabled);
    EXPECT_FALSE(state.truthValueInHl);
    EXPECT_EQ(state.RunningStackOffset, 0);
    EXPECT_EQ(state.InterruptSaveBytes, 0);
    EXPECT_EQ(state.templates.currentRegister, Reg::None);
}

}  // namespace
