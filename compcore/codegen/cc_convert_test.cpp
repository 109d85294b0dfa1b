/*
 * Checks conversions of operand records against fixed expectations: constant results, emitted
 * instruction lines, run-time routine names, the stack offset, diagnostics and the type written
 * back. The fixture ties a recording code-generation rig to an operand mover and a converter;
 * tests pass in small records and then read the rig's logs. The converter picks the kind of
 * conversion by where the record lives, while the constant table builds its conversion directly.
 * Logs grow within a test, so loops clear those they compare case by case.
 */
#include "cc_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cc_cgstate.h"
#include "codegen_fixture.h"
#include "compcore/codegen/constant_operands.h"

namespace {

using Log = std::vector<std::string>;

class ConversionTest : public ::testing::Test {
protected:
    std::vector<std::string> Texts(int16_t kind) const {
        std::vector<std::string> texts;
        for (const sError* e = rig.diagnostics.list.head.get(); e; e = e->next.get())
            if (e->kind == kind) texts.push_back(e->message);
        return texts;
    }
    // Looks for the number followed by a colon, such as "807:", among the trivial warnings only;
    // the same number reported as an error is not found.
    bool Warned(int number) const {
        for (const std::string& text : Texts(kDiagnosticTrivialWarning))
            if (text.find(std::to_string(number) + ":") != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Routines() const {
        std::vector<std::string> names;
        for (const ReferenceCall& call : rig.emission.references) names.push_back(call.name);
        return names;
    }

    // Declaration order matters: the mover refers to the rig's links, and the converter and the
    // context refer to the mover and the setting, so each must come after what it is built from.
    CodeGenRig rig;
    OperandMover mover{rig.links};
    FixedDemotionSetting demotion{1};
    TypeConverter converter{mover, demotion};
    ConversionContext context{.mover = mover, .settings = demotion};
};

object Value(int32_t type, uint8_t location, uint32_t chain = 0) {
    return MakeObject::FromTypeAndLocation(type, chain, location, false);
}

// The value is compared as 32 unsigned bits, so -3 is written 0xFFFFFFFD. The loss flag is
// separate because a value can change without counting as lossy, as unsigned 65535 made an int
// does.
struct ConstantCase {
    const char* name;
    object from;
    int32_t to;
    uint32_t value;
    bool lost;
};

// Narrowing depends on the source type: int 300 made a char stays 300, while long 300 is cut to
// its low 8 bits, 300 - 256 = 44, and both are lossy. Long 0x8000 exceeds 0x7FFF, so making it an
// int is lossy and sign-extends it to 0xFFFF8000. Floats are truncated toward zero, -3.9 to -3;
// NaN and 1e19 of either sign become 0 with loss.
TEST_F(ConversionTest, ConstantTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ConstantCase cases[] = {
        {"int 300 to char keeps 300", ConstantOperand::Int(300), kTypeChar, 300, true},
        {"int 200 to char", ConstantOperand::Int(200), kTypeChar, 200, false},
        {"long 300 to char", MakeObject::FromLong(300), kTypeChar, 44, true},
        {"int -1 to unsigned long", ConstantOperand::Int(-1), kTypeUnsignedLong, 0xFFFFFFFF, false},
        {"unsigned 65535 to long", MakeObject::FromUnsigned(65535), kTypeLong, 65535, false},
        {"unsigned 65535 to int", MakeObject::FromUnsigned(65535), kTypeInt, 0xFFFFFFFF, false},
        {"int 300 to int", ConstantOperand::Int(300), kTypeInt, 300, false},
        {"long 0x8000 to int", MakeObject::FromLong(0x8000), kTypeInt, 0xFFFF8000, true},
        {"long -1 to unsigned", MakeObject::FromLong(-1), kTypeUnsigned, 0xFFFF, true},
        {"float 3.9 to int", ConstantOperand::Float(3.9f), kTypeInt, 3, false},
        {"float -3.9 to int", ConstantOperand::Float(-3.9f), kTypeInt, 0xFFFFFFFD, true},
        {"float -3.9 to long", ConstantOperand::Float(-3.9f), kTypeLong, 0xFFFFFFFD, false},
        {"float 1e19 to long", ConstantOperand::Float(1e19f), kTypeLong, 0, true},
        {"float -1e19 to long", ConstantOperand::Float(-1e19f), kTypeLong, 0, true},
        {"float NaN to long", ConstantOperand::Float(nan), kTypeLong, 0, true},
        {"float 3e9 to unsigned long", ConstantOperand::Float(3e9f), kTypeUnsignedLong, 3000000000u, false},
        {"float 300.5 to char", ConstantOperand::Float(300.5f), kTypeChar, 44, true},
    };
    for (const ConstantCase& c : cases) {
        object record = c.from;
        // Built directly so that precisionLost can be read afterwards. The constructor already
        // runs the table cell; Commit then writes the type back.
        DoConversion<ConvertConstantValue> conversion(context, record, c.to, false, kConvertForOperators);
        conversion.Commit();
        EXPECT_EQ(static_cast<uint32_t>(record.value), c.value) << c.name;
        EXPECT_EQ(conversion.precisionLost != 0, c.lost) << c.name;
        EXPECT_EQ(record.type, c.to) << c.name;
    }
    EXPECT_TRUE(rig.output.log.empty());
}

// The source type decides the sign: the bits 0x80000000 of an unsigned long must give
// 2147483648.0, not a negative float.
TEST_F(ConversionTest, IntegerConstantsBecomeFloats) {
    object negative = ConstantOperand::Int(-2);
    converter.ConvertOperand(negative, kTypeFloat, false, kConvertForOperators);
    object big = ConstantOperand::UnsignedLong(0x80000000u);
    converter.ConvertOperand(big, kTypeFloat, false, kConvertForOperators);
    float f;
    // A float constant is kept as its bit pattern in the integer value field, so the bits are
    // copied out and not converted.
    std::memcpy(&f, &negative.value, sizeof f);
    EXPECT_EQ(f, -2.0f);
    std::memcpy(&f, &big.value, sizeof f);
    EXPECT_EQ(f, 2147483648.0f);
}

TEST_F(ConversionTest, PrecisionLossIsReportedOnlyWhenEnabled) {
    object record = ConstantOperand::Int(300);
    converter.ConvertOperand(record, kTypeChar, false, kConvertForOperators);
    EXPECT_TRUE(Warned(kMsgPrecisionLost));

    // The second rig starts without diagnostics, so an empty list shows that nothing was reported,
    // although the value is converted as before.
    CodeGenRig quiet;
    OperandMover quietMover{quiet.links};
    FixedDemotionSetting off{0};
    TypeConverter quietConverter{quietMover, off};
    object again = ConstantOperand::Int(300);
    quietConverter.ConvertOperand(again, kTypeChar, false, kConvertForOperators);
    EXPECT_EQ(again.value, 300);
    EXPECT_EQ(quiet.diagnostics.list.head, nullptr);

    // Mode bit 0 clear: no report either.
    rig.diagnostics.ClearDiagnostics();
    object third = ConstantOperand::Int(300);
    converter.ConvertOperand(third, kTypeChar, false, kConvertExactChar);
    EXPECT_FALSE(Warned(kMsgPrecisionLost));
}

// A 16-bit value lives in HL and a 32-bit one in BC:DE, so widening moves HL to DE and fills BC.
// For a signed int, rla shifts the top bit of D into carry and sbc hl, hl spreads it: -2 is FFFE,
// which sets carry and gives the high word FFFF. Optimising for size uses a call instead, logged
// as opcode CD with a zero address.
TEST_F(ConversionTest, TarvexRegisterSequences) {
    struct Case {
        const char* name;
        int32_t from;
        int32_t to;
        bool forSize;
        Log lines;
    };
    const Case cases[] = {
        {"int to unsigned long", kTypeInt, kTypeUnsignedLong, false, {"ex de, hl", "ld bc, 0"}},
        {"int to long, speed", kTypeInt, kTypeLong, false,
         {"ex de, hl", "ld a, d", "rla", "sbc hl, hl", "ld b, h", "ld c, l"}},
        {"int to long, size", kTypeInt, kTypeLong, true, {"CD 00 00"}},
        {"char to long", kTypeChar, kTypeLong, false, {"ld h, 0", "ld b, h", "ld c, h", "ex de, hl"}},
        {"long to char", kTypeLong, kTypeChar, false, {"ex de, hl", "ld h, 0"}},
        {"long to int", kTypeLong, kTypeInt, false, {"ex de, hl"}},
        {"int to char", kTypeInt, kTypeChar, false, {"ld h, 0"}},
    };
    for (const Case& c : cases) {
        rig.output.Clear();
        rig.parsing.forSize = c.forSize;
        object record = Value(c.from, kLocPrimary);
        converter.ConvertOperand(record, c.to, false, kConvertForOperators);
        EXPECT_EQ(rig.output.log, c.lines) << c.name;
        EXPECT_EQ(record.type, c.to) << c.name;
        EXPECT_EQ(record.location, kLocPrimary) << c.name;
    }
    // The references are not cleared between cases, so this also shows that no case but the one
    // for size called a routine.
    EXPECT_EQ(Routines(), Log{"Hi_Bl"});
}

// These float conversions call the same routines on both targets. A register routine is named by
// register and type letter on each side, as in Hi_Bf from HL to BC:DE; a stack routine has just
// the two type letters, as in C__F.
TEST_F(ConversionTest, RoutinesOnBothTargets) {
    for (bool tarvex : {true, false}) {
        rig.switches.tarvex = tarvex;
        rig.emission.references.clear();
        object inHl = Value(kTypeInt, kLocPrimary);
        converter.ConvertOperand(inHl, kTypeFloat, false, kConvertForOperators);
        object pushed = Value(kTypeChar, kLocStack);
        converter.ConvertOperand(pushed, kTypeFloat, false, kConvertForOperators);
        object floatValue = Value(kTypeFloat, kLocPrimary);
        converter.ConvertOperand(floatValue, kTypeUnsigned, false, kConvertForOperators);
        EXPECT_EQ(Routines(), (Log{"Hi_Bf", "C__F", "Bf_Hu"})) << tarvex;
        EXPECT_EQ(pushed.type, kTypeFloat);
    }
    // On the Z180 even the simple widenings are calls.
    rig.emission.references.clear();
    // Relies on the loop above ending with tarvex false.
    object inHl = Value(kTypeInt, kLocPrimary);
    converter.ConvertOperand(inHl, kTypeUnsignedLong, false, kConvertForOperators);
    EXPECT_EQ(Routines(), Log{"Hi_Bg"});
}

// A change of size must also move the running stack offset: cutting 4 bytes to 2 adds 2, widening
// 2 to 4 subtracts 2. A pushed char takes 2 bytes, so char to float subtracts 2 as well. The exx
// pair does the work in the alternate registers and so preserves the main ones. Widening pushes
// the high word first, which leaves the low word on top.
TEST_F(ConversionTest, PushedValuesAreConvertedOnTheStack) {
    struct Case {
        const char* name;
        bool tarvex;
        int32_t from;
        int32_t to;
        Log lines;
        const char* routine;
        int offsetChange;
    };
    const Case cases[] = {
        {"long to int", true, kTypeLong, kTypeInt, {"exx", "pop hl", "ld (sp+0), hl", "exx"}, nullptr, 2},
        {"long to int, Z180", false, kTypeLong, kTypeInt, {"CD 00 00"}, "L__I", 2},
        {"unsigned to long", true, kTypeUnsigned, kTypeLong,
         {"exx", "pop de", "bool hl", "rr hl", "push hl", "push de", "exx"}, nullptr, -2},
        {"int to long", true, kTypeInt, kTypeLong,
         {"exx", "pop de", "ld a, d", "rla", "sbc hl, hl", "push hl", "push de", "exx"}, nullptr, -2},
        {"char to float", true, kTypeChar, kTypeFloat, {"CD 00 00"}, "C__F", -2},
        {"float to char", true, kTypeFloat, kTypeChar, {"CD 00 00"}, "F__C", 2},
        {"int to unsigned", true, kTypeInt, kTypeUnsigned, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        rig.output.Clear();
        rig.emission.references.clear();
        rig.switches.tarvex = c.tarvex;
        rig.state.RunningStackOffset = -4;
        object record = Value(c.from, kLocStack);
        converter.ConvertOperand(record, c.to, false, kConvertForOperators);
        EXPECT_EQ(rig.output.log, c.lines) << c.name;
        EXPECT_EQ(Routines(), c.routine ? Log{c.routine} : Log{}) << c.name;
        EXPECT_EQ(rig.state.RunningStackOffset, -4 + c.offsetChange) << c.name;
        EXPECT_EQ(record.type, c.to) << c.name;
        EXPECT_EQ(record.location, kLocStack) << c.name;
    }
}

// Pointers and 16-bit integers have the same size, so these conversions change only the record's
// type and chain.
TEST_F(ConversionTest, PointerTargets) {
    // Made an untyped pointer: the base type and chain stay.
    object pointer = Value(kTypeLong, kLocPrimary, kLevelPointer);
    converter.ConvertOperand(pointer, kTypeVoid, false, kConvertForOperators);
    EXPECT_EQ(pointer.type, kTypeLong);
    EXPECT_EQ(pointer.typeChain, kLevelPointer);

    // A plain int made a pointer to char.
    object number = Value(kTypeInt, kLocPrimary);
    converter.ConvertOperand(number, kTypeChar, true, kConvertForOperators);
    EXPECT_EQ(number.type, kTypeChar);
    EXPECT_EQ(number.typeChain, kLevelPointer);

    // A pointer value made a number loses its chain.
    object address = Value(kTypeChar, kLocPrimary, kLevelPointer);
    converter.ConvertOperand(address, kTypeUnsigned, false, kConvertForOperators);
    EXPECT_EQ(address.type, kTypeUnsigned);
    EXPECT_EQ(address.typeChain, 0u);

    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_TRUE(rig.Errors().empty());
}

// The cases include a structure converted to its own type, and a float made a pointer both in a
// register and as a constant.
TEST_F(ConversionTest, InvalidPairsReport401AndChangeNothing) {
    const int32_t structure = kTypeFirstTag;
    struct Case {
        object from;
        int32_t to;
        bool pointer;
    };
    const Case cases[] = {
        {Value(structure, kLocPrimary), kTypeInt, false},
        {Value(structure, kLocPrimary), structure, false},
        {Value(kTypeInt, kLocStack), structure, false},
        {Value(kTypeFloat, kLocPrimary), kTypeInt, true},
        {ConstantOperand::Float(1.0f), kTypeChar, true},
    };
    for (const Case& c : cases) {
        rig.diagnostics.ClearDiagnostics();
        object record = c.from;
        converter.ConvertOperand(record, c.to, c.pointer, kConvertForOperators);
        EXPECT_TRUE(rig.Reported(kMsgIncompatibleOperands)) << c.from.type << " to " << c.to;
        EXPECT_EQ(record.type, c.from.type);
        EXPECT_EQ(record.typeChain, c.from.typeChain);
    }
    EXPECT_TRUE(rig.output.log.empty());
}

// The pending int occupies HL, which ex de, hl would overwrite, so the push has to come first. The
// spill also updates the pending record's location and empties the pending slot.
TEST_F(ConversionTest, PendingValueInTheWayIsSpilled) {
    object pending = Value(kTypeInt, kLocPrimary);
    mover.SetPendingPrimary(pending, false);
    object wide = Value(kTypeLong, kLocPrimary);
    converter.ConvertOperand(wide, kTypeInt, false, kConvertForOperators);
    EXPECT_EQ(rig.output.log, (Log{"push hl", "ex de, hl"}));
    EXPECT_EQ(pending.location, kLocStack);
    EXPECT_EQ(rig.state.pending.operand, nullptr);
}

// Long to float would otherwise need run-time code; with constantOnly set, only the record
// changes.
TEST_F(ConversionTest, StaticInitialiserValuesEmitNothing) {
    object record = Value(kTypeLong, kLocPrimary);
    record.constantOnly = 1;
    converter.ConvertOperand(record, kTypeFloat, false, kConvertForOperators);
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_EQ(record.type, kTypeFloat);
}

// Unlike an invalid pair, this reports a different message and still lets the type change go
// through.
TEST_F(ConversionTest, UntypedValueOnTheStackHasNoCode) {
    object record = Value(kTypeVoid, kLocStack);
    converter.ConvertOperand(record, kTypeLong, false, kConvertForOperators);
    EXPECT_TRUE(rig.Reported(kMsgNoConversionCode));
    EXPECT_TRUE(rig.output.log.empty());
    EXPECT_EQ(record.type, kTypeLong);  // the type is still written back
}

// Int and unsigned differ in type only, as do long and unsigned long, so the check calls them
// unchanged although a real conversion would rewrite the type.
TEST_F(ConversionTest, CheckClassifiesWithoutWritingBack) {
    object record = Value(kTypeInt, kLocPrimary);
    EXPECT_TRUE(converter.ConversionChangesNothing(record, kTypeUnsigned, false, 3));
    EXPECT_TRUE(converter.ConversionChangesNothing(record, kTypeInt, false, 3));
    EXPECT_FALSE(converter.ConversionChangesNothing(record, kTypeLong, false, 3));
    object wide = Value(kTypeUnsignedLong, kLocPrimary);
    EXPECT_TRUE(converter.ConversionChangesNothing(wide, kTypeLong, false, 3));
    EXPECT_EQ(record.type, kTypeInt);
    EXPECT_TRUE(rig.output.log.empty());
}

// Source and target are the same record here, so no copy is involved.
TEST_F(ConversionTest, SeamOfTheOperandMovesConvertsInPlace) {
    object record = Value(kTypeInt, kLocPrimary);
    OperandConverter& seam = converter;
    seam.ConvertOperand(record, record, kTypeChar, true, 1);
    EXPECT_EQ(record.typeChain, kLevelPointer);
    EXPECT_EQ(record.type, kTypeChar);
}

// The load runs in a second mover that uses the fixture's converter; both movers share the rig's
// links. Loading a pointer from static memory must keep its chain, or it would turn into a plain
// int.
TEST_F(ConversionTest, AttachedToTheOperandMoves) {
    OperandMover attached{rig.links, {.converter = &converter}};
    object p = MakeObject::FromTypeAndLocation(kTypeInt, kLevelPointer, kLocStatic, true);
    attached.StorePrimary(p);
    EXPECT_EQ(p.location, kLocPrimary);
    EXPECT_EQ(p.type, kTypeInt);
    EXPECT_EQ(p.typeChain, kLevelPointer);
    EXPECT_TRUE(rig.Errors().empty());
}

}  // namespace
