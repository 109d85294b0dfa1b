/*
 * Drives the operand moves against a rig that records what is emitted, and compares that record
 * with expected code. A test builds an operand record, asks the mover or a MoveObject for a load,
 * push, pop or store, then checks both the output and the record, because the changed location and
 * flags steer the next move. A rig begins with the tarvex switch on, so Z180 cases turn it off
 * before the first move. Tests that cover both processors in one body use a second rig, which
 * keeps stack offset, errors and output apart.
 */
#include "cc_move.h"

#include <gtest/gtest.h>

#include "cc_cgstate.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "compcore/symbols/symbol_entries.h"
#include "z180_oracle.h"

namespace {

using Log = std::vector<std::string>;

class MoveTest : public ::testing::Test {
protected:
    void Z180() { rig.switches.tarvex = false; }
    // The address goes into the symbol, and the record only points to that symbol. The symbol must
    // therefore outlive the record, and a second call with another address changes it for both.
    object Static(symbol& s, uint32_t address) {
        s.address = address;
        return MakeObject::FromSymbol(s);
    }

    CodeGenRig rig;
    // Must stay below the rig: members are initialised in declaration order, and the mover is
    // built from the rig's links.
    OperandMover mover{rig.links};
};

// Loads

TEST_F(MoveTest, IntThroughTheAddressInHl) {
    Z180();
    // Location primary with lvalue set means HL holds the int's address and not yet its value.
    object pointee = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    mover.LoadPrimary(pointee);
    // The low byte waits in A because writing L first would spoil the address still needed for the
    // high byte. H can be loaded directly, as that is the last read.
    EXPECT_EQ(rig.output.log, (Log{"7E 23 66", "ld l, a"}));
    EXPECT_EQ(pointee.location, kLocPrimary);
    EXPECT_FALSE(pointee.lvalue);

    CodeGenRig tarvex;
    OperandMover m(tarvex.links);
    object same = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
    m.LoadPrimary(same);
    EXPECT_EQ(tarvex.output.log, Log{"DD E4 00"});
}

TEST_F(MoveTest, LongConstantGoesToDeThenBc) {
    object value = MakeObject::FromLong(0x12345678);
    mover.LoadPrimary(value);
    // The low word 0x5678 goes to DE and the high word 0x1234 to BC, each encoded low byte first
    // after its opcode.
    EXPECT_EQ(rig.output.log, Log{"11 78 56 01 34 12"});
    EXPECT_EQ(value.location, kLocPrimary);
}

TEST_F(MoveTest, CharLoadsIntoAWhenAByteIsAllowed) {
    Z180();
    symbol c = MakeSymbol("c", kKindStatic, kTypeChar, 0);
    object byte = Static(c, 0x8010);
    // This call accepts a byte in A, so one byte load is enough and charInA records that L does
    // not hold the value.
    mover.LoadPrimaryWidened(byte);
    EXPECT_EQ(rig.output.log, Log{"3A 10 80"});
    EXPECT_TRUE(byte.charInA);
    object word = Static(c, 0x8010);
    mover.LoadPrimary(word);  // into HL: a word load, then H cleared
    // Adjacent template bytes share one log entry, so the first load still stands in front. The
    // word load also reads the neighbour at 0x8011 into H, which 26 00 then replaces with zero.
    EXPECT_EQ(rig.output.log, (Log{"3A 10 80 2A 10 80 26 00"}));
    EXPECT_FALSE(word.charInA);
}

TEST_F(MoveTest, LoadIntoHlSpillsTheOperandPendingThere) {
    Z180();
    symbol x = MakeSymbol("x", kKindStatic, kTypeInt, 0);
    symbol y = MakeSymbol("y", kKindStatic, kTypeInt, 0);
    object first = Static(x, 0x8000);
    mover.LoadPrimary(first);
    // The mover keeps the address of this record and later changes it through that pointer, so the
    // record must live until the pending state is gone.
    mover.SetPendingPrimary(first, false);
    rig.output.Clear();
    object second = Static(y, 0x8002);
    mover.LoadPrimary(second);
    EXPECT_EQ(rig.output.log, (Log{"push hl", "2A 02 80"}));
    EXPECT_EQ(first.location, kLocStack);
    // One pushed word moves SP down by two. The spilled record and this count have to agree, or
    // later SP-relative addresses would be off.
    EXPECT_EQ(rig.state.RunningStackOffset, -2);
    EXPECT_EQ(rig.state.pending.operand, nullptr);
}

TEST_F(MoveTest, LoadIntoDeDoesNotDisturbAPendingHl) {
    symbol x = MakeSymbol("x", kKindStatic, kTypeInt, 0);
    object first = Static(x, 0x8000);
    mover.LoadPrimary(first);
    mover.SetPendingPrimary(first, false);
    object constant = MakeObject::FromShort(7);
    // The target is DE, so the value pending in HL survives: no push appears and the pending
    // record stays registered.
    MoveObject(mover, constant).Load(Reg::DE, false, false);
    EXPECT_EQ(rig.output.log, (Log{"2A 00 80 11 07 00"}));
    EXPECT_EQ(rig.state.pending.operand, &first);
}

// With neither an IX frame nor the tarvex switch, no addressing mode fits the local, and the load
// ends in a message with no code.
TEST_F(MoveTest, Z180LocalWithoutIxIsNotAddressable) {
    Z180();
    symbol local = MakeSymbol("x", kKindAuto, kTypeInt, 0, 2);
    object o = MakeObject::FromSymbol(local);
    mover.LoadPrimary(o);
    EXPECT_TRUE(rig.Reported(kMsgNotAddressableHere));
    EXPECT_TRUE(rig.output.log.empty());
}

TEST_F(MoveTest, LocalsByIxAndBySp) {
    symbol local = MakeSymbol("x", kKindAuto, kTypeInt, 0, 2);
    rig.parsing.frameBase = 4;
    object bySp = MakeObject::FromSymbol(local);
    // The displacement is the frame base 4 plus the symbol's offset 2, with nothing pushed so far.
    mover.LoadPrimary(bySp);  // Tarvex, SP + 6
    EXPECT_EQ(rig.output.log, Log{"C4 06"});

    CodeGenRig z180;
    z180.switches.tarvex = false;
    z180.parsing.ixFrame = true;
    OperandMover m(z180.links);
    symbol i = MakeSymbol("i", kKindAuto, kTypeInt, 0, -6);
    object byIx = MakeObject::FromSymbol(i);
    m.LoadPrimary(byIx);
    EXPECT_EQ(z180.output.log.back(), "ld l, a");
    // The low byte is at ix-6 and the high byte at ix-5. The closing "ld l, a" is an assembly
    // line, so it shows up in the log but not among the template bytes.
    std::vector<uint8_t> expected = AssembleZ180({" ld a, (ix-6)", " ld h, (ix-5)"});
    EXPECT_EQ(z180.output.bytes, expected);
}

TEST_F(MoveTest, IoSpaceStatic) {
    symbol port = MakeSymbol("port", kKindStatic, kTypeInt, 0);
    // The flag must be set before the record is built, since the record copies its I/O space from
    // the symbol at that moment.
    port.flags |= kSymInternalIo;
    object o = Static(port, 0x0040);
    mover.LoadPrimary(o);
    // The prefix D3 comes directly before the ordinary word load 2A 40 00. The Z180 rig below
    // refuses the same operand and emits nothing.
    EXPECT_EQ(rig.output.log, Log{"D3 2A 40 00"});

    CodeGenRig z180;
    z180.switches.tarvex = false;
    OperandMover m(z180.links);
    object again = Static(port, 0x0040);
    m.LoadPrimary(again);
    EXPECT_TRUE(z180.Reported(kMsgIoSpaceBlockCopyZ180));
    EXPECT_TRUE(z180.output.bytes.empty());
}

TEST_F(MoveTest, NothingMovesAfterAnErrorOrForAConstantOnlyRecord) {
    object value = MakeObject::FromShort(3);
    // A record marked this way is left as it was, still a constant. The second half shows that a
    // raised error flag stops an ordinary constant too; the single log check at the end covers
    // both.
    value.constantOnly = 1;
    mover.LoadPrimary(value);
    EXPECT_EQ(value.location, kLocConstant);
    rig.reporter.ErrorInExpression = 1;
    object other = MakeObject::FromShort(3);
    mover.LoadPrimary(other);
    EXPECT_TRUE(rig.output.log.empty());
}

// Push and pop

TEST_F(MoveTest, LongPushAndPop) {
    object value = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, false);
    // BC is pushed first so that the low word in DE ends at the lower address, the order a long
    // has in memory. The pop runs in reverse and brings the offset from -4 back to 0.
    MoveObject(mover, value).Push(Reg::None);
    EXPECT_EQ(value.location, kLocStack);
    MoveObject(mover, value).Pop(Reg::None);
    EXPECT_EQ(value.location, kLocPrimary);
    EXPECT_EQ(rig.output.log, (Log{"push bc", "push de", "pop de", "pop bc"}));
    EXPECT_EQ(rig.state.RunningStackOffset, 0);
}

TEST_F(MoveTest, CharInAIsWidenedBeforeThePush) {
    object value = MakeObject::FromTypeAndLocation(kTypeChar, 0, kLocPrimary, false);
    value.charInA = true;
    mover.PushPrimary(value);
    // The stack takes whole words, so the char moves to L and H is cleared before the push. The
    // type becomes int to match what now lies there.
    EXPECT_EQ(rig.output.log, (Log{"ld l, a", "26 00", "push hl"}));
    EXPECT_EQ(value.type, kTypeInt);
    EXPECT_FALSE(value.charInA);
}

TEST_F(MoveTest, PushAndPopOutOfPlace) {
    object value = MakeObject::FromShort(1);
    MoveObject(mover, value).Push(Reg::None);
    EXPECT_TRUE(rig.Reported(kMsgPushNotInRegisters));
    // A raised error flag suppresses further moves, so it is cleared here to let the pop reach its
    // own check.
    rig.reporter.ErrorInExpression = 0;
    MoveObject(mover, value).Pop(Reg::None);
    EXPECT_TRUE(rig.Reported(kMsgPopNotOnStack));
    EXPECT_TRUE(rig.output.log.empty());
}

// Addresses

TEST_F(MoveTest, AddressOfALocal) {
    Z180();
    rig.parsing.frameBase = 4;
    symbol local = MakeSymbol("x", kKindAuto, kTypeInt, 0, 2);
    object o = MakeObject::FromSymbol(local);
    mover.LoadAddressIntoHl(o);
    // HL gets frame base 4 plus offset 2 and then SP. The record stays an lvalue because HL now
    // holds the address, and a later load or store goes through it.
    EXPECT_EQ(rig.output.log, (Log{"21 06 00", "add hl, sp"}));
    EXPECT_TRUE(o.lvalue);
    EXPECT_EQ(o.location, kLocPrimary);

    rig.output.Clear();
    rig.parsing.cofunction = true;
    rig.state.RunningStackOffset = -4;  // left out in a cofunction
    object c = MakeObject::FromSymbol(local);
    mover.LoadAddressIntoHl(c);
    // The constant stays 6 although two words count as pushed. The base is the word at ix+0 and
    // ix+1 instead of SP, fetched through DE, which is saved around the addition.
    EXPECT_EQ(rig.output.log, (Log{"21 06 00", "push de", "DD 5E 00 DD 56 01", "add hl, de", "pop de"}));
}

TEST_F(MoveTest, AddressRefusals) {
    object constant = MakeObject::FromShort(1);
    MoveObject(mover, constant).LoadAddress(Reg::HL);
    EXPECT_TRUE(rig.Reported(kMsgAddressOfConstantMove));
    rig.reporter.ErrorInExpression = 0;

    // For an array both messages are expected from the one call.
    symbol table = MakeSymbol("table", kKindStatic, kTypeInt, kLevelArray);
    object array = MakeObject::FromSymbol(table);
    mover.LoadAddressIntoHl(array);
    EXPECT_TRUE(rig.Reported(kMsgArrayAddress));
    EXPECT_TRUE(rig.Reported(kMsgArrayValueAddress));
    rig.reporter.ErrorInExpression = 0;

    // Type 16 is the first structure tag; a structure does not fit the primary register, so
    // loading its value is refused.
    symbol s = MakeSymbol("s", kKindStatic, 16, 0);
    object structure = MakeObject::FromSymbol(s);
    mover.LoadPrimary(structure);
    EXPECT_TRUE(rig.Reported(kMsgStructureValue));
    EXPECT_TRUE(rig.output.log.empty());
}

TEST_F(MoveTest, ArrayValueDecaysToItsAddress) {
    symbol table = MakeSymbol("table", kKindStatic, kTypeInt, kLevelArray);
    const int16_t dims[] = {10, 0};
    object array = Static(table, 0x9000);
    array.dimensions = dims;
    mover.LoadPrimary(array);
    // 21 loads the address 0x9000 itself; a load from memory would begin with 2A. The array level
    // turns into a pointer level, and the dimension list moves past the 10.
    EXPECT_EQ(rig.output.log, Log{"21 00 90"});
    EXPECT_EQ(array.typeChain, kLevelPointer);
    EXPECT_EQ(array.dimensions, dims + 1);
    EXPECT_FALSE(array.lvalue);
}

// Stores

TEST_F(MoveTest, CharConstantIntoAnIxLocal) {
    Z180();
    rig.parsing.ixFrame = true;
    symbol local = MakeSymbol("c", kKindAuto, kTypeChar, 0, -3);
    object destination = MakeObject::FromSymbol(local);
    object five = MakeObject::FromChar(5);
    mover.StoreOperand(destination, five);
    // The displacement -3 is the signed byte FD, and the constant 5 is stored directly without
    // passing through a register.
    EXPECT_EQ(rig.output.bytes, (std::vector<uint8_t>{0xDD, 0x36, 0xFD, 0x05}));
    EXPECT_EQ(rig.output.bytes, AssembleZ180({" ld (ix-3), 5"}));
    EXPECT_EQ(rig.emission.forgetBoth, 1);
}

TEST_F(MoveTest, IntThroughAnAddressOnTheStack) {
    object destination = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, true);
    mover.StorePrimary(destination);
    // The address is popped into IY so that HL keeps the value being stored. HL still holds it
    // afterwards, which is why the destination ends up in the primary register.
    EXPECT_EQ(rig.output.log, (Log{"pop iy", "ld (iy+0), hl"}));
    EXPECT_EQ(destination.location, kLocPrimary);

    CodeGenRig z180;
    z180.switches.tarvex = false;
    OperandMover m(z180.links);
    object again = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, true);
    m.StorePrimary(again);
    // Without a word store through IY, the value goes out as two bytes, L at the lower address.
    EXPECT_EQ(z180.output.log, (Log{"pop iy", "ld (iy+0), l", "ld (iy+1), h"}));

    CodeGenRig io;
    OperandMover mi(io.links);
    object port = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStack, true);
    // Set by hand, since a record without a symbol has no flags to take the I/O space from.
    port.ioi = true;
    mi.StorePrimary(port);
    EXPECT_TRUE(io.Reported(kMsgIncompatibleOperands));
    EXPECT_TRUE(io.output.log.empty());
}

TEST_F(MoveTest, SkipStoreSkipsOnce) {
    symbol x = MakeSymbol("x", kKindStatic, kTypeInt, 0);
    object destination = Static(x, 0x8000);
    destination.skipStore = true;
    destination.noLoad = true;
    mover.StorePrimary(destination);
    EXPECT_TRUE(rig.output.log.empty());
    // The request is used up by the one store it suppressed, so the next store to this record is
    // not skipped by it.
    EXPECT_FALSE(destination.skipStore);
    EXPECT_FALSE(destination.noLoad);
}

TEST_F(MoveTest, LongConstantIntoASharedStatic) {
    Z180();
    symbol x = MakeSymbol("shared_l", kKindStatic, kTypeLong, 0);
    // The access class sits two bits up in the symbol's flags, where the record's initialisation
    // reads it.
    x.flags |= kAccessShared << 2;
    object destination = Static(x, 0x8100);
    object value = MakeObject::FromLong(0x11223344);
    mover.StoreOperand(destination, value);
    // HL takes the destination and the four constant bytes follow the call inline, lowest first.
    // The call's address is zero here; the routine's name is held in the reference list.
    EXPECT_EQ(rig.output.log, (Log{"21 00 81 CD 00 00 44 33 22 11"}));
    // An assertion, because indexing an empty list on the next line would be undefined.
    ASSERT_EQ(rig.emission.references.size(), 1u);
    EXPECT_EQ(rig.emission.references[0].name, "st4_s");

    CodeGenRig tarvex;
    OperandMover m(tarvex.links);
    object d2 = Static(x, 0x8100);
    object v2 = MakeObject::FromLong(0x11223344);
    m.StoreOperand(d2, v2);
    // Here the value travels in registers, 0x3344 in DE and 0x1122 in BC, with the address in HL,
    // so a different routine is called.
    EXPECT_EQ(tarvex.output.log, (Log{"11 44 33 01 22 11 21 00 81 CD 00 00"}));
    ASSERT_EQ(tarvex.emission.references.size(), 1u);
    EXPECT_EQ(tarvex.emission.references[0].name, "slong_s");
}

TEST_F(MoveTest, AWordConstantGoesThroughTheAddressInHlByteByByte) {
    for (bool tarvex : {false, true}) {
        CodeGenRig r;
        r.switches.tarvex = tarvex;
        OperandMover m(r.links);
        // HL is taken by the address, so the constant cannot be loaded there. Both processors
        // write 0x34, step HL and write 0x12.
        object destination = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, true);
        object value = MakeObject::FromShort(0x1234);
        m.StoreOperand(destination, value);
        EXPECT_EQ(r.output.bytes, AssembleZ180({" ld (hl), 0x34", " inc hl", " ld (hl), 0x12"})) << tarvex;
        EXPECT_EQ(r.reporter.ErrorInExpression, 0) << tarvex;
    }
}

TEST_F(MoveTest, StoresIntoStaticsByTemplate) {
    Z180();
    symbol i = MakeSymbol("i", kKindStatic, kTypeInt, 0);
    symbol c = MakeSymbol("c", kKindStatic, kTypeChar, 0);
    symbol l = MakeSymbol("l", kKindStatic, kTypeLong, 0);
    object toInt = Static(i, 0x8000);
    object seven = MakeObject::FromShort(7);
    mover.StoreOperand(toInt, seven);
    object toChar = Static(c, 0x8002);
    toChar.charInA = false;  // the char waits in L
    mover.StorePrimary(toChar);
    object toLong = Static(l, 0x8004);
    mover.StorePrimary(toLong);
    // The char in L passes through A, which alone can be stored to a fixed address as a byte. The
    // long puts DE at 0x8004 and BC two bytes higher.
    EXPECT_EQ(rig.output.bytes, AssembleZ180({" ld hl, 7", " ld (0x8000), hl", " ld a, l", " ld (0x8002), a",
                                             " ld (0x8004), de", " ld (0x8006), bc"}));
}

TEST_F(MoveTest, CopiesGoThroughTheRightRegisters) {
    Z180();
    rig.parsing.ixFrame = true;
    symbol from = MakeSymbol("from", kKindStatic, kTypeChar, 0);
    symbol to = MakeSymbol("to", kKindStatic, kTypeChar, 0);
    object destination = Static(to, 0x8001);
    object source = Static(from, 0x8000);
    mover.StoreOperand(destination, source);
    symbol local = MakeSymbol("i", kKindAuto, kTypeInt, 0, 4);
    symbol global = MakeSymbol("g", kKindStatic, kTypeInt, 0);
    object toLocal = MakeObject::FromSymbol(local);
    object value = Static(global, 0x8002);
    mover.StoreOperand(toLocal, value);
    EXPECT_TRUE(rig.Errors().empty());
    // The byte copy passes through A and the word copy through HL, whose halves go separately to
    // ix+4 and ix+5.
    EXPECT_EQ(rig.output.bytes, AssembleZ180({" ld a, (0x8000)", " ld (0x8001), a", " ld hl, (0x8002)",
                                             " ld (ix+4), l", " ld (ix+5), h"}));
}

// The HL look-back

class Passable : public InstructionDecoder {
public:
    // Accepts whatever it is given and reports three bytes. That is right only because the
    // instruction placed between store and reload, "ld de, 5", is three bytes long.
    bool DisassembleInstruction(uint32_t, const uint8_t*, int& length) override {
        length = 3;
        return true;
    }
};

class LookBackTest : public MoveTest {
protected:
    // Stores HL into x, emits a 3-byte instruction, then reloads x into HL.
    Log StoreSomethingReload(bool between = true) {
        symbol& x = variable;
        object destination = Static(x, 0x8000);
        passing.StorePrimary(destination);
        if (between) {
            object de = MakeObject::FromShort(5);
            MoveObject(passing, de).Load(Reg::DE, false, false);
        }
        // Drops the store and the filler from the log, so what is returned belongs to the reload
        // alone.
        rig.output.Clear();
        object again = Static(x, 0x8000);
        passing.LoadPrimary(again);
        // Even when no code is emitted, the record must say that the value is in HL.
        EXPECT_EQ(again.location, kLocPrimary);
        return rig.output.log;
    }

    symbol variable = MakeSymbol("x", kKindStatic, kTypeInt, 0);
    Passable decoder;
    OperandMover passing{rig.links, {.decoder = &decoder}};  // passes over what the decoder reads
};

TEST_F(LookBackTest, ReloadAfterPassableInstructionsEmitsNothing) {
    rig.state.lookBack.enabled = true;
    EXPECT_TRUE(StoreSomethingReload().empty());
}

// The look-back is off unless a test enables it, so the reload is emitted in full.
TEST_F(LookBackTest, SwitchedOff) { EXPECT_EQ(StoreSomethingReload(), Log{"2A 00 80"}); }

TEST_F(LookBackTest, NotPassable) {
    rig.state.lookBack.enabled = true;
    symbol& x = variable;
    object destination = Static(x, 0x8000);
    // This mover was given no decoder, so the DE load cannot be passed over. The reload is emitted
    // and the look-back switches itself off.
    mover.StorePrimary(destination);
    object de = MakeObject::FromShort(5);
    MoveObject(mover, de).Load(Reg::DE, false, false);
    rig.output.Clear();
    object again = Static(x, 0x8000);
    mover.LoadPrimary(again);
    EXPECT_EQ(rig.output.log, Log{"2A 00 80"});
    EXPECT_FALSE(rig.state.lookBack.enabled);
}

// A label between the store and the reload can be jumped to with anything in HL.
TEST_F(LookBackTest, LabelInBetween) {
    rig.state.lookBack.enabled = true;
    object destination = Static(variable, 0x8000);
    passing.StorePrimary(destination);
    passing.CodeReachableAt(rig.emission.CodeAddress());
    rig.output.Clear();
    object again = Static(variable, 0x8000);
    passing.LoadPrimary(again);
    EXPECT_EQ(rig.output.log, Log{"2A 00 80"});

    // Enabled again because a look-back that fails can turn itself off, and then this half would
    // pass without testing the label.
    rig.state.lookBack.enabled = true;
    object store2 = Static(variable, 0x8000);
    passing.StorePrimary(store2);
    passing.Writer().DefineLabelHere("L1");
    rig.output.Clear();
    object again2 = Static(variable, 0x8000);
    passing.LoadPrimary(again2);
    EXPECT_EQ(rig.output.log, Log{"2A 00 80"});
}

TEST_F(MoveTest, ZeroFromATruthValue) {
    rig.state.truthValueInHl = true;
    mover.LoadHlConstant(0);
    // After "bool hl" H is zero whichever truth value was held, so copying H to L clears the pair.
    // The flag is dropped, and the next zero uses the plain constant load.
    EXPECT_EQ(rig.output.log, (Log{"bool hl", "ld l, h"}));
    EXPECT_FALSE(rig.state.truthValueInHl);
    mover.LoadHlConstant(0);
    EXPECT_EQ(rig.output.log.back(), "21 00 00");
}

}  // namespace
