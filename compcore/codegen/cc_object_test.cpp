/*
 * Checks how operand records are built from symbols, constants and plain type-and-location pairs,
 * and what the queries on them answer about size, type code, displacement, stack offset and
 * address. The tests set parsing, emission and switch state directly in the rig, then put a
 * question to the query object, which works on that same rig through its links. Address queries
 * also leave traces behind, such as queued references, pending stubs and reported errors. The
 * order of calls within a test therefore matters, since later counts include what earlier calls
 * queued.
 */
#include "cc_object.h"

#include <gtest/gtest.h>

#include "cc_instr.h"
#include "cc_operand.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "compcore/symbols/symbol_entries.h"
#include "compcore/codegen/constant_operands.h"

namespace {
namespace object_test {

class OperandTest : public ::testing::Test {
protected:
    // Must stay declared before queries: members are initialised in declaration order, and queries
    // is built from rig.links.
    CodeGenRig rig;
    OperandQueries queries{rig.links};
};

TEST_F(OperandTest, FromSymbolTakesPlacementAndFlags) {
    symbol s = MakeSymbol("port", 5, kTypeChar, kLevelPointer, -3);
    // The flag word is packed: the access class starts at bit 2 and the six-bit cofunction field
    // at bit 7. Filling that field with ones (0x3F) shows that it comes back whole, with no
    // neighbouring bits mixed in.
    s.flags = kSymInternalIo | (kAccessShared << 2) | kSymFirsttime | (0x3F << 7);
    object o = MakeObject::FromSymbol(s);
    EXPECT_EQ(o.location, kLocStaticLocal);
    EXPECT_EQ(o.value, -3);
    EXPECT_TRUE(o.lvalue);
    EXPECT_EQ(o.lvalueAtCreation, 1);
    EXPECT_TRUE(o.ioi);
    EXPECT_FALSE(o.ioe);
    EXPECT_EQ(o.accessClass, kAccessShared);
    EXPECT_EQ(o.cofunctionField, 0x3F);
    EXPECT_EQ(o.functionFlags, 2);
    EXPECT_FALSE(o.assignable);  // the symbol's own flag replaces it

    // The array gives the opposite pair of answers to the pointer above: not an lvalue, yet
    // assignable. Neither flag can be derived from the other.
    symbol array = MakeSymbol("table", kKindStatic, kTypeInt, kLevelArray);
    EXPECT_FALSE(MakeObject::FromSymbol(array).lvalue);
    EXPECT_TRUE(MakeObject::FromSymbol(array).assignable);
}

TEST_F(OperandTest, InitWithoutASymbolKeepsOnlyTheFunctionFlags) {
    object record;
    // Non-default values are planted first, so that what Init keeps can be told from what it
    // resets.
    record.functionFlags = 3;
    record.accessClass = 2;
    record.ioi = true;
    record.pendingCondition[2] = 7;
    record.Init(kLocPrimary, kTypeInt, 0, nullptr, 0, nullptr, false, false);
    EXPECT_EQ(record.functionFlags, 3);
    EXPECT_EQ(record.accessClass, 0);
    EXPECT_FALSE(record.ioi);
    // Init leaves the pending condition as it was, so code that reuses a record has to clear it
    // itself, as EmitOperatorCode does before computing a new value.
    EXPECT_EQ(record.pendingCondition[2], 7);
}

TEST_F(OperandTest, ConstantsOfEveryKind) {
    object minusOne = MakeObject::FromShort(-1);
    EXPECT_EQ(minusOne.type, kTypeInt);
    // The short is sign-extended to the full 32 bits, while the char 0xFF below stays 255 because
    // char is unsigned here.
    EXPECT_EQ(static_cast<uint32_t>(minusOne.value), 0xFFFFFFFFu);
    EXPECT_EQ(minusOne.location, kLocConstant);
    EXPECT_FALSE(minusOne.assignable);
    EXPECT_EQ(MakeObject::FromChar(0xFF).value, 255);
    EXPECT_EQ(MakeObject::FromUnsigned(0xFFFF).value, 0xFFFF);
    object pushed = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocStack, false);
    EXPECT_EQ(pushed.location, kLocStack);
    EXPECT_TRUE(pushed.assignable);
    // Starts from a stack operand to show that SetConstant replaces the location as well as the
    // value.
    object record = pushed;
    MakeObject::SetConstant(record, kTypeLong, 7);
    EXPECT_EQ(record.location, kLocConstant);
    EXPECT_EQ(record.value, 7);
}

TEST_F(OperandTest, ConstantEqualsComparesIntegersAndFloats) {
    EXPECT_TRUE(OperandQueries::ConstantEquals(ConstantOperand::Int(0), 0.0));
    // All 32 bits are set, so the value must be read as unsigned; read as signed it would be -1
    // and the comparison would fail.
    EXPECT_TRUE(OperandQueries::ConstantEquals(ConstantOperand::UnsignedLong(0xFFFFFFFFu), 4294967295.0));
    EXPECT_TRUE(OperandQueries::ConstantEquals(ConstantOperand::Float(0.5f), 0.5));
    EXPECT_FALSE(OperandQueries::ConstantEquals(ConstantOperand::Float(0.5f), 1.0));
    EXPECT_FALSE(OperandQueries::ConstantEquals(MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false), 0));
}

// A constant folded beyond its type ('\xFF' + '\x01' is a char of 0x100) is
// 0 or 1 as the value of its type, as it would be loaded; an address keeps
// its bits.
TEST_F(OperandTest, ConstantEqualsTakesTheValueOfTheConstantsType) {
    struct Case {
        int32_t type;
        uint32_t bits;
        double number;
        bool equal;
    };
    // The bits are cut to the width of the type before comparing: char 0x1FF becomes 255, not 0;
    // unsigned 0x18000 becomes 32768; int 0xFFFF becomes -1. A long 0x10000 keeps its 65536 and so
    // differs from 0.
    const Case cases[] = {
        {kTypeChar, 0x100, 0, true},          {kTypeChar, 0xFFFFFF00, 0, true}, {kTypeChar, 0x101, 1, true},
        {kTypeChar, 0x1FF, 0, false},         {kTypeUnsigned, 0x10000, 0, true}, {kTypeUnsigned, 0xFFFE0001, 1, true},
        {kTypeUnsigned, 0x18000, 0, false},   {kTypeInt, 0x10000, 0, true},      {kTypeInt, 0xFFFF, -1, true},
        {kTypeLong, 0x10000, 0, false},       {kTypeUnsignedLong, 0xFFFFFFFFu, 4294967295.0, true},
    };
    for (const Case& c : cases) {
        object record;
        MakeObject::SetConstant(record, c.type, static_cast<int32_t>(c.bits));
        EXPECT_EQ(OperandQueries::ConstantEquals(record, c.number), c.equal) << c.type << " " << std::hex << c.bits;
    }
    object address = ConstantOperand::Address(0x10000);
    // The low byte of 0x10000 is 0, so cutting the address to a char would make it equal 0. The
    // false answer shows that it is not cut.
    address.type = kTypeChar;
    EXPECT_FALSE(OperandQueries::ConstantEquals(address, 0));
}

TEST_F(OperandTest, IxDisplacementOnlyWithinTheByteRange) {
    symbol local = MakeSymbol("c", kKindAuto, kTypeChar, 0, 125);
    object o = MakeObject::FromSymbol(local);
    // Zero doubles as the answer for an operand that IX cannot reach, so it does not by itself
    // mean a displacement of 0.
    EXPECT_EQ(queries.IxDisplacement(o), 0);  // no IX frame
    rig.parsing.ixFrame = true;
    EXPECT_EQ(queries.IxDisplacement(o), 125);
    // The upper limit is 125, not the 127 a signed byte could hold, and it applies even to a
    // one-byte char. The lower limit, -128, is accepted in full.
    o.value = 126;
    EXPECT_EQ(queries.IxDisplacement(o), 0);
    o.value = -128;
    EXPECT_EQ(queries.IxDisplacement(o), -128);
    // The displacement is still -128, accepted just above for a char, so here the long type alone
    // causes the refusal.
    o.type = kTypeLong;
    EXPECT_EQ(queries.IxDisplacement(o), 0);
}

TEST_F(OperandTest, SizesAndTypeCodes) {
    object pushedChar = MakeObject::FromTypeAndLocation(kTypeChar, 0, kLocStack, false);
    // A pushed char takes two bytes because the processor pushes register pairs; the constant char
    // below counts as one.
    EXPECT_EQ(queries.OperandValueSize(pushedChar), 2);
    EXPECT_EQ(queries.OperandValueSize(MakeObject::FromChar(1)), 1);

    symbol longs = MakeSymbol("longs", kKindStatic, kTypeLong, kLevelArray);
    object array = MakeObject::FromSymbol(longs);
    // The second argument chooses what is measured: 0 gives the two bytes of the array's address,
    // 2 gives the four bytes of a long element, and 1 is tested against the parser's pointedSize.
    EXPECT_EQ(queries.OperandSize(array, 0), 2);
    EXPECT_EQ(queries.OperandSize(array, 2), 4);
    rig.parsing.pointedSize = 4;
    EXPECT_EQ(queries.OperandSize(array, 1), 4);

    object pointerToLong = MakeObject::FromTypeAndLocation(kTypeLong, kLevelPointer, kLocPrimary, false);
    EXPECT_EQ(queries.OperandTypeCode(pointerToLong, 1), kTypeLong);
    EXPECT_EQ(queries.OperandTypeCode(pointerToLong, 0), kTypeVoid);
    EXPECT_EQ(queries.OperandTypeCode(MakeObject::FromLong(1), 1), kTypeLong);
    // This record has no declarator level, yet with its last argument true it answers kTypeVoid
    // for code 0, just as the pointer does.
    object addressOfLong = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, true);
    EXPECT_EQ(queries.OperandTypeCode(addressOfLong, 0), kTypeVoid);

    EXPECT_EQ(queries.TypeSize(kTypeVoid), 0);
    EXPECT_EQ(queries.TypeSize(9), 0);
    EXPECT_EQ(queries.TypeSize(kTypeFloat), 4);
}

TEST_F(OperandTest, StaticStorageFunctionsAndPointers) {
    symbol f = MakeSymbol("f", kKindStatic, kTypeInt, kLevelFunction);
    object function = MakeObject::FromSymbol(f);
    EXPECT_TRUE(queries.IsFunctionOperand(function));
    object inRegister = function;
    inRegister.location = kLocPrimary;
    EXPECT_TRUE(OperandQueries::HasStaticStorage(inRegister, kLocPrimary));
    symbol local = MakeSymbol("x", kKindAuto, kTypeInt, 0);
    object frame = MakeObject::FromSymbol(local);
    // Both records now sit in kLocPrimary but get different answers, so the current location does
    // not decide; the static function still counts as static storage after being loaded.
    frame.location = kLocPrimary;
    EXPECT_FALSE(OperandQueries::HasStaticStorage(frame, kLocPrimary));
    // The type chain holds one level per four bits with the outermost lowest, so this reads as
    // pointer to function. A plain function is not a function pointer.
    EXPECT_TRUE(OperandQueries::IsFunctionPointer(
        MakeObject::FromTypeAndLocation(kTypeInt, kLevelPointer | (kLevelFunction << 4), kLocPrimary, false)));
    EXPECT_FALSE(OperandQueries::IsFunctionPointer(function));
}

TEST_F(OperandTest, UndefinedExternQueuesOneSitePerAddress) {
    symbol x = MakeSymbol("ext", kKindExtern, kTypeInt, 0);
    object o = MakeObject::FromSymbol(x);
    EXPECT_FALSE(queries.IsAddressKnown(o));
    rig.emission.codeAddress = 0x4001;
    // While the symbol is unresolved, the result is just the offset (0 here, 2 below), and a
    // reference is queued for the current code address so the place can be completed later.
    EXPECT_EQ(queries.OperandAddress(o, 0, 0), 0u);
    rig.emission.codeAddress = 0x4004;
    EXPECT_EQ(queries.OperandAddress(o, 2, 0), 2u);
    ASSERT_EQ(rig.emission.references.size(), 2u);
    EXPECT_EQ(rig.emission.references[0].site, 0x4001u);
    EXPECT_EQ(rig.emission.references[1].site, 0x4004u);
    EXPECT_EQ(rig.emission.references[1].flags, kRefLocal | kRefGlobal);
    EXPECT_EQ(rig.emission.references[1].name, "ext");

    rig.emission.resolved.insert("ext");
    // The operand was built before this assignment, so the address is read through the symbol at
    // query time: 0x8000 + 1 gives 0x8001, and no third reference is queued.
    x.address = 0x8000;
    EXPECT_EQ(queries.OperandAddress(o, 1, 0), 0x8001u);
    EXPECT_EQ(rig.emission.references.size(), 2u);
}

TEST_F(OperandTest, BiosSymbolBeforeAReference) {
    symbol x = MakeSymbol("bios_var", kKindExtern, kTypeInt, 0);
    // A name found among the BIOS values gives its address at once, with nothing left to queue.
    rig.bios.values["bios_var"] = 0x1234;
    EXPECT_EQ(queries.OperandAddress(MakeObject::FromSymbol(x), 0, 0), 0x1234u);
    EXPECT_TRUE(rig.emission.references.empty());
}

TEST_F(OperandTest, StringLiteralIsReferencedByItsLabel) {
    object literal;
    // The marker takes the place of a symbol, so the label is kept in the record's own name. The
    // literal's value 3 and the query's offset 1 add up to the reference's addend of 4.
    literal.Init(kLocStatic, kTypeChar, kLevelArray, StringLiteralMarker(), 3, nullptr, false, false);
    literal.name = "__STR1";
    EXPECT_FALSE(literal.assignable);
    rig.reporter.WatchCompileMode = 1;
    queries.OperandAddress(literal, 1, 0);
    ASSERT_EQ(rig.emission.references.size(), 1u);
    EXPECT_EQ(rig.emission.references[0].name, "__STR1");
    EXPECT_EQ(rig.emission.references[0].flags, kRefLocal | kRefQueryOnly);
    EXPECT_EQ(rig.emission.references[0].addend, 4);
    EXPECT_STREQ(queries.OperandName(literal), "__STR1");
}

TEST_F(OperandTest, AddressOfAConstantIsReportedOnlyAsTheFirstError) {
    EXPECT_EQ(queries.OperandAddress(ConstantOperand::Int(5), 0, 0), 0u);
    EXPECT_TRUE(rig.Reported(kMsgAddressOfConstant));
    EXPECT_EQ(rig.Errors().size(), 1u);
    // Repeating the bad query leaves the count at 1, so the number of errors does not tell how
    // many such operands were met.
    queries.OperandAddress(ConstantOperand::Int(5), 0, 0);
    EXPECT_EQ(rig.Errors().size(), 1u);
}

// An xmem function without a stub yet: under "No Bouncers" on the Tarvex the
// reference goes through the stub to be written; on the Z180 the setting has
// no effect.
TEST_F(OperandTest, XmemFunctionUnderNoBouncers) {
    symbol f = MakeSymbol("far_f", kKindStatic, kTypeInt, kLevelFunction);
    // The address needs more than 16 bits.
    f.address = 0x03E100;
    rig.switches.noBouncers = true;
    EXPECT_EQ(queries.OperandAddress(MakeObject::FromSymbol(f), 0, kRefNoPatch), 0u);
    ASSERT_EQ(rig.emission.pendingStubs.size(), 1u);
    // The queue holds a pointer to the symbol itself, so the symbol must outlive the queue's use.
    EXPECT_EQ(rig.emission.pendingStubs[0], &f);
    EXPECT_TRUE(f.moreFlags & kSymViaRootStub);
    ASSERT_EQ(rig.emission.references.size(), 1u);
    EXPECT_EQ(rig.emission.references[0].flags, kRefViaStub | kRefLocal | kRefGlobal);

    // Once the stub has an address, the query returns it directly.
    f.stubAddress = 0x1100;
    EXPECT_EQ(queries.OperandAddress(MakeObject::FromSymbol(f), 0, 0), 0x1100u);

    symbol g = MakeSymbol("far_g", kKindStatic, kTypeInt, kLevelFunction);
    g.address = 0x03E100;
    rig.switches.tarvex = false;
    EXPECT_EQ(queries.OperandAddress(MakeObject::FromSymbol(g), 0, 0), 0x03E100u);
    // The one pending stub is still that of the first function; the second was answered with its
    // full address.
    EXPECT_EQ(rig.emission.pendingStubs.size(), 1u);
}

TEST_F(OperandTest, StackOffsetOfLocalCountsPushesAndInterruptSaves) {
    symbol local = MakeSymbol("x", kKindAuto, kTypeInt, 0, 2);
    object o = MakeObject::FromSymbol(local);
    rig.parsing.frameBase = 4;
    rig.state.RunningStackOffset = -2;
    // Built on the same links as queries, so the ipset emitted here shows up in the offset asked
    // for next.
    InstructionEmitters emitters(rig.links);
    emitters.EmitIpset(1);
    // 9 is the local's 2, plus the frame base 4, plus 2 for the pushes (the running offset goes
    // negative as the stack grows), plus 1 for the ipset save. In a cofunction the answer is 2
    // lower.
    EXPECT_EQ(queries.StackOffsetOfLocal(o), 9);
    rig.parsing.cofunction = true;
    EXPECT_EQ(queries.StackOffsetOfLocal(o), 7);
}

}  // namespace object_test
}  // namespace
