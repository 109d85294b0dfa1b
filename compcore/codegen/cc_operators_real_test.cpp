// Operator code as the compiler reaches it: the operator handler (checks,
// folding, pointer scaling) hands the target's code to TargetOperatorCode,
// over the real inline assembler, caches and fixups; a conditional jump
// after a comparison through the control transfers; the bit built-ins
// stepping to their byte through the handler.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_bitops.h"
#include "cc_exprhand.h"
#include "cc_opcode_target.h"
#include "cc_stab.h"
#include "cc_unary.h"
#include "compcore/symbols/symbol_entries.h"
#include "realemit_fixture.h"
#include "z180_oracle.h"

namespace {
namespace operators_real_test {

using Lines = std::vector<std::string>;

symbol gX = MakeStatic("x", kTypeInt, 0x8000);
symbol gY = MakeStatic("y", kTypeInt, 0x8002);
symbol gU = MakeStatic("u", kTypeUnsigned, 0x8004);
symbol gL = MakeStatic("lx", kTypeLong, 0x8010);
symbol gF = MakeStatic("fa", kTypeFloat, 0x8020);
symbol gG = MakeStatic("fb", kTypeFloat, 0x8024);
symbol gP = MakeStatic("p", kTypeInt, 0x8040, kLevelPointer);
symbol gQ = MakeStatic("q", kTypeInt, 0x8042, kLevelPointer);
symbol gBits = MakeStatic("bits", kTypeChar, 0x8050, kLevelPointer);
symbol gV = MakeStatic("v", kTypeInt, 0x8052);

// Each operation needs a fresh operand, because Apply takes its left operand by reference and
// leaves the result in it: x ends up in kLocPrimary and no longer stands for the variable.
object Var(symbol& s) { return MakeObject::FromSymbol(s); }

// The lines from the first one equal to `first` on.
Lines From(const Lines& lines, const std::string& first) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first) return Lines(lines.begin() + static_cast<long>(i), lines.end());
    // A missing first line gives an empty list, which differs from the non-empty expected
    // sequences, so the comparison fails instead of passing unnoticed.
    return {};
}

struct OperatorWorld : RealEmitWorld {
    explicit OperatorWorld(bool tarvex = true) : RealEmitWorld(tarvex ? kCpuTarvex : kCpuZ180) {}

    void Apply(const char* op, object& left, object right) { ApplyBinaryOperator(context, op, left, right); }
    // A run-time routine placed at the address.
    void Place(const char* name, uint32_t address) {
        symbol* entry = symbols.DeclareSymbol(name, 3, 2, 0, kKindStatic, nullptr, 0);
        // With an address set, a call to the name comes out complete, such as CD 30 02 for c_not
        // at 0x0230. A routine that is not placed leaves CD 00 00 and an entry that Referenced
        // finds.
        entry->address = address;
    }
    // Whether a forward reference to the name waits in the fixup tables.
    bool Referenced(const char* name) { return fixups.FindLocal(name) || fixups.FindGlobal(name); }

    // Declaration order matters here: members are initialised top to bottom, and converter, code
    // and context are each built from members above them.
    FixedDemotionSetting demotion{1};
    TypeConverter converter{mover, demotion};
    TargetOperatorCode code{mover, converter};
    OperatorContext context{.mover = mover, .converter = converter, .code = code};
};

TEST(RealOperators, AdditionAndMultiplication) {
    struct Case {
        bool tarvex;
        const char* op;
        int16_t constant;
        Lines tail;
    };
    // Traced for x = 3, the -5 case saves 3, doubles twice to 12, adds the saved 3 to get 15 and
    // leaves the sign to c_neg. The 7 case moves x to BC for mul and takes the product back from
    // BC into HL.
    const Case cases[] = {
        {true, "+", 2, {"inc hl", "inc hl"}},
        {true, "*", -5, {"push hl", "add hl, hl", "add hl, hl", "pop de", "add hl, de", "call c_neg"}},
        {true, "*", 7, {"ld b, h", "ld c, l", "mul", "ld h, b", "ld l, c"}},
    };
    for (const Case& c : cases) {
        OperatorWorld w(c.tarvex);
        object x = Var(gX);
        w.Apply(c.op, x, MakeObject::FromShort(c.constant));
        EXPECT_EQ(From(w.lines, c.tail.front()), c.tail) << c.op << c.constant;
        EXPECT_EQ(x.location, kLocPrimary) << c.op << c.constant;
        EXPECT_EQ(w.state.RunningStackOffset, 0) << c.op << c.constant;
        EXPECT_TRUE(w.Messages().empty()) << c.op << c.constant;
    }
    OperatorWorld four;
    object x = Var(gX);
    four.Apply("+", x, MakeObject::FromShort(4));
    EXPECT_EQ(four.lines.back(), "add hl, de");

    OperatorWorld z180(false);
    object x2 = Var(gX);
    z180.Apply("*", x2, MakeObject::FromShort(7));
    EXPECT_TRUE(z180.Referenced("c_mult"));
}

TEST(RealOperators, Division) {
    OperatorWorld unsignedShift;
    object u = Var(gU);
    unsignedShift.Apply("/", u, MakeObject::FromUnsigned(8));
    // u into DE, the count 3 into HL, then the unsigned shift.
    EXPECT_EQ(unsignedShift.lines.back(), "call c_usr");
    // The range stops before the call, whose target has no address here. 8 is 2 to the power 3,
    // hence the 3 loaded by 21 03 00.
    EXPECT_EQ(hex_text::Row(unsignedShift.Bytes(0x4000, 0x4007)), "ED 5B 04 80 21 03 00");

    OperatorWorld negativePower;
    object x = Var(gX);
    negativePower.Apply("/", x, MakeObject::FromShort(-4));
    // A holds the shift count, 2 for a divisor of magnitude 4, and B holds 0x80 for the negative
    // divisor; the pointer difference test below divides by a positive 2 and gets B 0 and A 1.
    EXPECT_EQ(From(negativePower.lines, "ld b, 0x80"), (Lines{"ld b, 0x80", "ld a, 2", "call c_divt"}));

    OperatorWorld byThree;
    object x3 = Var(gX);
    byThree.Apply("/", x3, MakeObject::FromShort(3));
    EXPECT_TRUE(byThree.Referenced("c_div"));
    // x into DE, 3 into HL, the call.
    EXPECT_EQ(byThree.CodeHex(), "ED 5B 00 80 21 03 00 CD 00 00");

    OperatorWorld z180(false);
    object u2 = Var(gU);
    z180.Apply("/", u2, MakeObject::FromUnsigned(8));
    EXPECT_TRUE(z180.Referenced("c_udv"));
}

// A comparison, then a jump on "value is 0" (condition 1) at the top of the
// expression: the 0/1 tail is taken back and the jump tests the flags the
// comparison left.
struct ComparisonCase {
    const char* name;
    const char* op;
    bool constantRight;
    int16_t constant;
    Lines sequence;  // from its first line on
    // The first two words select the flag the jump tests. With 0 in the second it is the Z flag,
    // and the first word 1 gives jp nz, 0 gives jp z; with -1 in the second it is jp nc, with 1 jp
    // c. The third word is minus the byte count of the tail that turns the flags into 0 or 1.
    int16_t words[3];
    const char* jump;
};

TEST(RealOperators, TarvexComparisonsAndTheJumpAfterThem) {
    // Signed order is tested as unsigned order: add hl, hl, ccf and rr hl flip bit 15. For x = 3
    // against 5, 0x8003 - 0x8005 borrows, and sbc hl, hl with bool hl turns that carry into 1. The
    // <= case subtracts x from y and inverts the carry, which is clear when the relation holds.
    // For > 32767 the extra scf makes the subtraction of 0xFFFF borrow for every x, so the result
    // is 0.
    const ComparisonCase cases[] = {
        {"x == y", "==", false, 0, {"or a", "sbc hl, de", "bool hl", "dec hl", "bool hl"}, {1, 0, -3}, "C2 00 50"},
        {"x != y", "!=", false, 0, {"or a", "sbc hl, de", "bool hl"}, {0, 0, -1}, "CA 00 50"},
        {"x < 5", "<", true, 5, {"add hl, hl", "ccf", "rr hl", "sbc hl, de", "sbc hl, hl", "bool hl"}, {0, -1, -3},
         "D2 00 50"},
        {"x <= y", "<=", false, 0,
         {"rl de", "ccf", "rr de", "add hl, hl", "ccf", "rr hl", "sbc hl, de", "ccf", "sbc hl, hl", "bool hl"},
         {0, 1, -4}, "DA 00 50"},
        {"x > 32767", ">", true, 32767,
         {"add hl, hl", "ccf", "rr hl", "scf", "sbc hl,de", "ccf", "sbc hl, hl", "bool hl"}, {0, 1, -4},
         "DA 00 50"},
    };
    for (const ComparisonCase& c : cases) {
        OperatorWorld w;
        object x = Var(gX);
        w.Apply(c.op, x, c.constantRight ? MakeObject::FromShort(c.constant) : Var(gY));
        EXPECT_EQ(From(w.lines, c.sequence.front()), c.sequence) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(x.pendingCondition[i], c.words[i]) << c.name << " word " << i;
        EXPECT_EQ(w.stubs.conditions.flagsHoldTest, 1) << c.name;

        // The bytes are copied before the jump is emitted, because EmitConditionalJump cuts the
        // tail off the same code. The != case has a tail of 1 byte, so everything before its bool
        // hl stays and CA 00 50 follows.
        const std::vector<uint8_t> code = w.Code();
        const std::size_t kept = code.size() - static_cast<std::size_t>(-c.words[2]);
        w.facts.comparison = true;
        JumpFixup fixup;
        w.transfers.EmitConditionalJump(fixup, x, 0x5000, 1, false);
        const std::vector<uint8_t> head(code.begin(), code.begin() + static_cast<long>(kept));
        EXPECT_EQ(w.CodeHex(), hex_text::Row(head) + " " + c.jump) << c.name;
        EXPECT_TRUE(w.Messages().empty()) << c.name;
    }
    // The constants as the adjustment leaves them: 0x8005 and 0xFFFF in DE.
    OperatorWorld five;
    object x = Var(gX);
    five.Apply("<", x, MakeObject::FromShort(5));
    EXPECT_NE(five.CodeHex().find("11 05 80"), std::string::npos);
    OperatorWorld max;
    object x2 = Var(gX);
    max.Apply(">", x2, MakeObject::FromShort(32767));
    EXPECT_NE(max.CodeHex().find("11 FF FF"), std::string::npos);
}

// A logical not leaves the flags holding the truth value: the jump after
// it tests them at once.
TEST(RealOperators, JumpAfterALogicalNotAddsNoTest) {
    for (bool tarvex : {true, false}) {
        OperatorWorld w(tarvex);
        w.Place("c_not", 0x0230);
        object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
        UnaryOperatorCode(w.links).EmitLogicalNotInt();
        InstructionEmitters(w.links).MarkTruthValue();  // as the compiler does once the result is recorded
        JumpFixup fixup;
        w.transfers.EmitConditionalJump(fixup, value, 0x5000, 1, false);
        // All of the logical not stays, CC 2B CC inline or the call of c_not, and jp z follows
        // with no test between them. A comparison would have lost its tail here.
        EXPECT_EQ(w.CodeHex(), tarvex ? "CC 2B CC CA 00 50" : "CD 30 02 CA 00 50");
        EXPECT_TRUE(w.Messages().empty());
    }
}

TEST(RealOperators, FourByteOperatorsCallRoutines) {
    OperatorWorld longs;
    object lx = Var(gL);
    // The right operand already occupies the primary registers, and the relation is taken from the
    // other side: lx < value becomes value > lx, so cl_gt is called.
    longs.Apply("<", lx, MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, false));
    EXPECT_TRUE(longs.Referenced("cl_gt"));
    EXPECT_FALSE(longs.Referenced("cl_lt"));

    OperatorWorld floats;
    object fa = Var(gF);
    floats.Apply("+", fa, Var(gG));
    EXPECT_TRUE(floats.Referenced("F_add"));
    EXPECT_EQ(floats.lines.back(), "add sp, 4");
    EXPECT_EQ(floats.state.RunningStackOffset, 0);
}

TEST(RealOperators, FloatRemainderIsAnInvalidType) {
    OperatorWorld w;
    object fa = Var(gF);
    w.Apply("%", fa, Var(gX));
    // An ASSERT rather than an EXPECT, because the next line indexes the first message and an
    // empty list must end the test here.
    ASSERT_EQ(w.Messages().size(), 1u);
    EXPECT_NE(w.Messages()[0].find("Invalid type for '%' operator"), std::string::npos);
}

TEST(RealOperators, PointerDifferenceIsDividedByTheSize) {
    OperatorWorld tarvex;
    object p = Var(gP);
    tarvex.Apply("-", p, Var(gQ));
    // HL holds p from 0x8040 and DE holds q from 0x8042, so sbc hl, de gives p - q in bytes. An
    // int takes 2 bytes, which makes the shift count in A 1: pointers 6 bytes apart differ by 3.
    EXPECT_EQ(From(tarvex.lines, "or a"), (Lines{"or a", "sbc hl, de", "ld b, 0x0", "ld a, 1", "call c_divt"}));
    // p into DE, q into HL: loads of pointer variables.
    EXPECT_EQ(hex_text::Row(tarvex.Bytes(0x4000, 0x4007)), "ED 5B 42 80 2A 40 80");
    EXPECT_TRUE(tarvex.Messages().empty());

    OperatorWorld z180(false);
    object p2 = Var(gP);
    z180.Apply("-", p2, Var(gQ));
    const Lines tail = From(z180.lines, "or a");
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(Lines(tail.begin(), tail.begin() + 2), (Lines{"or a", "sbc hl, de"}));
    EXPECT_TRUE(z180.Referenced("c_div"));
}

// The Z180 relations run: HL 1 exactly when the relation holds, Z set
// exactly when HL is 0, and the jump on "value is 0" after it (the tail
// taken back) taken exactly when the relation does not hold.
class Z180RelationsRun : public ::testing::Test {
protected:
    static constexpr uint16_t kTaken = 0x6000;

    static bool Holds(const std::string& op, int32_t a, int32_t b) {
        if (op == "<") return a < b;
        if (op == "<=") return a <= b;
        if (op == ">") return a > b;
        return a >= b;
    }
    // The same 16 bits count as signed only for int: 0x8000 is -32768 there and 32768 as unsigned.
    // Widening to 32 bits lets Holds compare both kinds with one operator.
    static int32_t Value(int32_t type, uint16_t v) { return type == kTypeInt ? int32_t(int16_t(v)) : int32_t(v); }

    // x op y, or x op constant, or constant op x; with or without the jump.
    std::vector<uint8_t> Compile(const std::string& op, int form, int32_t type, uint16_t constant, bool jump) {
        OperatorWorld w(false);
        symbol xs = MakeStatic("x", type, 0x9000), ys = MakeStatic("y", type, 0x9002);
        object k = type == kTypeInt ? MakeObject::FromShort(static_cast<int16_t>(constant))
                                    : MakeObject::FromUnsigned(constant);
        object left = form == 2 ? k : Var(xs);
        w.Apply(op.c_str(), left, form == 0 ? Var(ys) : form == 1 ? k : Var(xs));
        if (jump) {
            w.facts.comparison = true;
            JumpFixup fixup;
            w.transfers.EmitConditionalJump(fixup, left, kTaken, 1, false);
        }
        EXPECT_TRUE(w.Messages().empty()) << op;
        return w.Code();
    }

    void Check(const std::string& op, int form, int32_t type, uint16_t constant) {
        const std::vector<uint8_t> value = Compile(op, form, type, constant, false);
        const std::vector<uint8_t> jump = Compile(op, form, type, constant, true);
        ASSERT_FALSE(value.empty());
        // The signed limits, -1, 0, 1 and the neighbour of the lowest value: places where signed
        // and unsigned order disagree or a 16-bit signed difference overflows, such as 0x8000 - 1.
        const uint16_t values[] = {0x8000, 0xFFFF, 0, 1, 0x7FFF, 0x8001};
        for (uint16_t xv : values) {
            for (uint16_t yv : values) {
                // y takes part only in form 0; the constant forms make one pass over the inner
                // loop, with the first value.
                if (form != 0 && yv != values[0]) continue;
                const uint16_t other = form == 0 ? yv : constant;
                const bool holds = form == 2 ? Holds(op, Value(type, other), Value(type, xv))
                                             : Holds(op, Value(type, xv), Value(type, other));
                const std::string what = op + " x=" + std::to_string(xv) + " other=" + std::to_string(other) +
                                         " form=" + std::to_string(form) + " type=" + std::to_string(type);
                Z80Machine m;
                m.memory[0x9000] = static_cast<uint8_t>(xv);
                m.memory[0x9001] = static_cast<uint8_t>(xv >> 8);
                m.memory[0x9002] = static_cast<uint8_t>(yv);
                m.memory[0x9003] = static_cast<uint8_t>(yv >> 8);
                m.Set(regSP, 0xF000);
                m.Load(0x4000, value);
                ASSERT_TRUE(m.Run(0x4000, static_cast<uint16_t>(0x4000 + value.size()))) << what;
                EXPECT_EQ(m.Get(regHL), holds ? 1 : 0) << what;
                EXPECT_EQ((m.Flags() & Z80Machine::kZero) != 0, !holds) << what;

                // Taken: the jump lands on a "jp" to the fall-through address
                // that sets no register; the path tells by the B register.
                Z80Machine j;
                j.memory[0x9000] = static_cast<uint8_t>(xv);
                j.memory[0x9001] = static_cast<uint8_t>(xv >> 8);
                j.memory[0x9002] = static_cast<uint8_t>(yv);
                j.memory[0x9003] = static_cast<uint8_t>(yv >> 8);
                j.Set(regSP, 0xF000);
                j.Load(0x4000, jump);
                const uint16_t end = static_cast<uint16_t>(0x4000 + jump.size());
                // 06 01 is ld b, 1 and C3 is jp to the end, so both paths stop at the same address
                // and differ in B: 1 if the jump was taken, 0 if not.
                j.Load(kTaken, {0x06, 0x01, 0xC3, static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8)});
                j.Set(regBC, 0);
                ASSERT_TRUE(j.Run(0x4000, end)) << what;
                EXPECT_EQ(j.Get(regBC) >> 8, holds ? 0 : 1) << what;
                EXPECT_EQ(j.Get(regSP), 0xF000) << what;
            }
        }
    }
};

// The constants include both signed limits, where c + 1 or c - 1 leaves the 16-bit range: x >
// 0x7FFF holds for no int and x >= 0x8000 for every int. Form 0 ignores its constant, hence the
// plain 0.
TEST_F(Z180RelationsRun, SignedAndUnsignedWithTheJumpAfterThem) {
    for (const char* op : {"<", "<=", ">", ">="}) {
        for (uint16_t c : {0x8000, 0xFFFF, 0x0000, 0x0001, 0x7FFF}) {
            Check(op, 1, kTypeInt, c);
            Check(op, 2, kTypeInt, c);
        }
        Check(op, 0, kTypeInt, 0);
        Check(op, 0, kTypeUnsigned, 0);
    }
}

// ---- bit built-ins through the operator handler ----

struct BitWorld : OperatorWorld {
    explicit BitWorld(bool tarvex = true) : OperatorWorld(tarvex) {
        parsing.pointedSize = 1;  // the address is a pointer to the bytes
        std::strcpy(line, "( ,");
        scan.SetScanLine(line);
    }
    void Compile(int operation, int space, const object& bit, const object& address) {
        parsing.arguments = {bit, address};
        builtins.CompileBitBuiltin(operation, space);
    }

    // The base class is complete before these members, so context, mover and scan can be handed
    // on; builtins comes last because it takes brackets and applier.
    char line[8] = {};
    BlockBalance brackets{diagnostics, reporter};
    HandlerOperatorApplier applier{context};
    BitBuiltins builtins{mover, scan, brackets, applier};
};

TEST(RealBitBuiltins, ConstantBitsStepToTheirByte) {
    BitWorld set;
    set.Compile(kBitSet, kSpaceMemory, MakeObject::FromShort(3), Var(gBits));
    EXPECT_EQ(set.lines.back(), "set 3, (hl)");
    // 2A 50 80 loads the pointer into HL and CB DE is set 3, (hl); bit 3 lies in byte 0, so no
    // step comes between.
    EXPECT_EQ(set.CodeHex(), "2A 50 80 CB DE");

    BitWorld test;
    test.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(12), Var(gBits));
    // Bit 12 is bit 4 of byte 1, hence one inc hl. ld hl, 1 leaves the Z flag of the bit test
    // alone; a set bit jumps with HL 1, a clear one runs bool hl and rr hl, which shift the 1 out
    // to 0. The last bool hl sets the flags for either path.
    EXPECT_EQ(From(test.lines, "inc hl"), (Lines{"inc hl", "bit 4, (hl)", "ld hl, 1", "jr nz, __VL_GEN_LAB1",
                                            "bool hl", "rr hl", "__VL_GEN_LAB1:", "bool hl"}));
    EXPECT_TRUE(test.Messages().empty());

    BitWorld io;
    io.Compile(kBitClear, kSpaceInternalIo, MakeObject::FromShort(0), Var(gBits));
    // The byte D3 stands right before CB 86, the access to the I/O space, and not before the load
    // of the pointer, which lives in ordinary memory.
    EXPECT_EQ(io.CodeHex(), "2A 50 80 D3 CB 86");

    BitWorld wide;
    wide.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(40), Var(gBits));
    EXPECT_EQ(wide.Count(kMsgBitNumberTooLarge), 1);
    for (const std::string& line : wide.lines) EXPECT_EQ(line.find("bit "), std::string::npos);
}

TEST(RealBitBuiltins, VariableBitCallsTheRoutine) {
    BitWorld w;
    w.Compile(kBitSet, kSpaceMemory, Var(gV), Var(gBits));
    EXPECT_TRUE(w.Referenced("SET"));
    EXPECT_EQ(w.lines.back(), "add sp, 4");
    EXPECT_EQ(w.state.RunningStackOffset, 0);
}

TEST(RealBitBuiltins, Z180IoSpaceIsAnError) {
    BitWorld w(false);
    w.Compile(kBitTest, kSpaceInternalIo, MakeObject::FromShort(1), Var(gBits));
    EXPECT_EQ(w.Count(kMsgIoSpaceBlockCopyZ180), 1);
    EXPECT_EQ(w.CodeHex().find("D3"), std::string::npos);
    for (const std::string& line : w.lines) EXPECT_EQ(line.find("bit"), std::string::npos);
}

// The address folded with the byte offset by the handler, run on the Z180.
TEST(RealBitBuiltins, Z180TestOfAHighBitRuns) {
    for (uint16_t address : {0x0000, 0x8000}) {
        BitWorld w(false);
        // The address is a constant, so the step of 12 / 8 = 1 byte folds into it: 0x8000 becomes
        // 0x8001. The cast keeps the 16 bits, though 0x8000 then reads as -32768.
        w.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(12), MakeObject::FromShort(int16_t(address)));
        const std::vector<uint8_t> code = w.Code();
        for (bool set : {true, false}) {
            Z80Machine m;
            m.Load(0x4000, code);
            // 0x10 has bit 4 alone and 0xEF has all bits but that one, so testing a wrong bit of
            // the byte fails in both runs.
            m.memory[static_cast<uint16_t>(address + 1)] = set ? 0x10 : 0xEF;
            m.Set(regSP, 0xF000);
            ASSERT_TRUE(m.Run(0x4000, static_cast<uint16_t>(0x4000 + code.size())));
            EXPECT_EQ(m.Get(regHL), set ? 1 : 0) << address;
            EXPECT_EQ((m.Flags() & Z80Machine::kZero) != 0, !set) << address;
        }
    }
}

}  // namespace operators_real_test
}  // namespace
