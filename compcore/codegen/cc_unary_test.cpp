/*
 * A table of expected assembly lines is checked against every emitter of UnaryOperatorCode under
 * the four combinations of target and size preference. Text alone does not prove arithmetic, so
 * the last test assembles the Tarvex inline sequences, runs them on an emulated Z80 and compares
 * HL with the result computed in C++. The remaining tests check that a pending operand is left
 * alone and which records count as 4-byte arithmetic.
 */
#include "cc_unary.h"

#include <gtest/gtest.h>

#include "codegen_fixture.h"
#include "z180_oracle.h"
#include "compcore/codegen/constant_operands.h"

namespace {

using Log = std::vector<std::string>;

// There is one Z180 log for both speed and size, because the size preference only matters once the
// target is Tarvex.
struct UnaryCase {
    const char* name;
    void (UnaryOperatorCode::*emit)();
    Log tarvexSpeed;
    Log tarvexSize;
    Log z180;
};

// The first three entries must stay in the order negate, complement, not:
// TarvexFormsComputeTheirValues picks them by index. The 16-bit not has the same Tarvex log twice
// because its emitter tests the target alone, not the size preference.
const UnaryCase kCases[] = {
    {"negate int", &UnaryOperatorCode::EmitNegateInt, {"ex de, hl", "bool hl", "ld l, h", "sbc hl, de"},
     {"call c_neg"}, {"call c_neg"}},
    {"complement int", &UnaryOperatorCode::EmitComplementInt,
     {"ex de, hl", "bool hl", "rr hl", "scf", "sbc hl, de"}, {"call c_com"}, {"call c_com"}},
    {"not int", &UnaryOperatorCode::EmitLogicalNotInt, {"bool hl", "dec hl", "bool hl"},
     {"bool hl", "dec hl", "bool hl"}, {"call c_not"}},
    {"negate long", &UnaryOperatorCode::EmitNegateLong, {"call L_neg"}, {"call L_neg"}, {"call L_neg"}},
    {"complement long", &UnaryOperatorCode::EmitComplementLong, {"call L_com"}, {"call L_com"}, {"call L_com"}},
    {"not long", &UnaryOperatorCode::EmitLogicalNotLong, {"call L_not"}, {"call L_not"}, {"call L_not"}},
    {"negate float", &UnaryOperatorCode::EmitNegateFloat, {"call F_neg"}, {"call F_neg"}, {"call F_neg"}},
    {"not float", &UnaryOperatorCode::EmitLogicalNotFloat, {"call F_not"}, {"call F_not"}, {"call F_not"}},
};

// Returns the rig's whole log, so each call gets a rig of its own. The switches are set before the
// emitter runs, since it reads them while choosing its lines.
Log EmitCase(const UnaryCase& c, bool tarvex, bool forSize, CodeGenRig& rig) {
    rig.switches.tarvex = tarvex;
    rig.parsing.forSize = forSize;
    UnaryOperatorCode unary(rig.links);
    (unary.*c.emit)();
    return rig.output.log;
}

TEST(UnaryOperators, LinesByTargetAndAttribute) {
    for (const UnaryCase& c : kCases) {
        CodeGenRig speed, size, z180, z180Size;
        EXPECT_EQ(EmitCase(c, true, false, speed), c.tarvexSpeed) << c.name;
        EXPECT_EQ(EmitCase(c, true, true, size), c.tarvexSize) << c.name;
        EXPECT_EQ(EmitCase(c, false, false, z180), c.z180) << c.name;
        EXPECT_EQ(EmitCase(c, false, true, z180Size), c.z180) << c.name;
        // A text line calls the routine: nothing pending is pushed, no fixup is made.
        EXPECT_TRUE(speed.emission.references.empty()) << c.name;
        // The condition words are the caller's, once it has recorded the result.
        EXPECT_EQ(speed.emission.markBoth, 0) << c.name;
        EXPECT_EQ(z180.emission.markBoth, 0) << c.name;
    }
}

TEST(UnaryOperators, NothingPendingIsSpilled) {
    CodeGenRig rig;
    object value = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, false);
    // A long waiting in the primary register is the case where a spill would show up, as a line
    // ahead of the call or as a changed pending operand.
    rig.state.pending.operand = &value;
    UnaryOperatorCode(rig.links).EmitNegateLong();
    EXPECT_EQ(rig.output.log, Log{"call L_neg"});
    EXPECT_EQ(rig.state.pending.operand, &value);
}

TEST(UnaryOperators, FourByteArithmetic) {
    EXPECT_TRUE(IsFourByteArithmetic(MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocStatic, true)));
    EXPECT_TRUE(IsFourByteArithmetic(MakeObject::FromTypeAndLocation(kTypeUnsignedLong, 0, kLocPrimary, false)));
    EXPECT_TRUE(IsFourByteArithmetic(ConstantOperand::Float(1.5f)));
    // The base type is still long here; the pointer level alone makes the answer false.
    EXPECT_FALSE(IsFourByteArithmetic(MakeObject::FromTypeAndLocation(kTypeLong, kLevelPointer, kLocStatic, true)));
    EXPECT_FALSE(IsFourByteArithmetic(MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStatic, true)));
}

// The Tarvex inline forms, run through the Z180 translation table on a Z80:
// they compute -x, ~x and !x for every value tried.
TEST(UnaryOperators, TarvexFormsComputeTheirValues) {
    struct Form {
        const UnaryCase& c;
        uint16_t (*expected)(uint16_t);
    };
    const Form forms[] = {
        {kCases[0], [](uint16_t v) { return static_cast<uint16_t>(-v); }},
        {kCases[1], [](uint16_t v) { return static_cast<uint16_t>(~v); }},
        {kCases[2], [](uint16_t v) { return static_cast<uint16_t>(v == 0); }},
    };
    for (const Form& f : forms) {
        CodeGenRig tarvex;
        const Log lines = EmitCase(f.c, true, false, tarvex);
        // The captured lines are written again through a rig set to the Z180, whose source is what
        // gets assembled.
        CodeGenRig z180;
        z180.switches.tarvex = false;
        CodeWriter writer(z180.links);
        for (const std::string& line : lines) writer.PutLine(line.c_str());
        const std::vector<uint8_t> code = AssembleZ180(z180.output.source, 0x100);
        ASSERT_FALSE(code.empty()) << f.c.name;
        Z80Machine m;
        m.Load(0x100, code);
        // These include the edges of the 16-bit range: 0x8000 is its own negation, and only 0
        // gives 1 for the logical not. For 0x0001 the complement computes 0 - 1 - 1 = 0xFFFE.
        for (uint16_t v : {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0x1234}) {
            // Carry is bit 0 of F, so AF is 0 or 1. The result must not depend on it, as code
            // before the operator may leave either value.
            for (uint16_t carry : {0, 1}) {
                m.Set(regHL, v);
                m.Set(regAF, carry);
                m.Set(regSP, 0xF000);
                ASSERT_TRUE(m.Run(0x100, static_cast<uint16_t>(0x100 + code.size())));
                EXPECT_EQ(m.Get(regHL), f.expected(v)) << f.c.name << " " << v << " carry " << carry;
            }
        }
    }
}

}  // namespace
