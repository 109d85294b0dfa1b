/*
 * Checks the operator code at two depths. Most tests apply one operator to two records through
 * TargetRig and compare the emitted lines, the changes made to the records and the run-time
 * routines referenced. Output passes through TeeOutput, so the same lines are recorded and
 * assembled, which gives real code addresses for the take-back counts. The Z180Relations tests
 * instead assemble the emitted text and run it on a simulated machine, comparing HL, the zero flag
 * and the stack pointer with the relation computed in C++. Operator code rewrites its operand
 * records, so each emission needs newly made ones.
 */
#include "cc_opcode_target.h"

#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "cc_cgasm.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "compcore/symbols/symbol_entries.h"
#include "z180_oracle.h"

namespace {
namespace opcode_target_test {

using Log = std::vector<std::string>;

// Until the real conversions are wired here: constants take the type with
// their value cut as the constant table cuts it, values in registers take
// the type; the "needs no code" answer follows the classes.
class ClassConverter : public OperandConverter {
public:
    // TargetOperatorCode::Convert passes one record for both object parameters, so changing the
    // second is enough. A record with a declarator level keeps its type, and void is not put on a
    // value.
    void ConvertOperand(object&, object& operand, int32_t type, bool, int) override {
        // The cut does not extend the sign: -4 becomes 0xFFFC and 0x10005 becomes 5.
        if (operand.location == kLocConstant && (type == kTypeInt || type == kTypeUnsigned))
            operand.value &= 0xFFFF;
        if (OutermostLevel(operand.typeChain) == kLevelNone && type != kTypeVoid) operand.type = type;
        ++conversions;
    }
    // A pointer or array counts as void here and matches only void. Int and unsigned match each
    // other, as do long and unsigned long, because their bits stay the same; char to int does not
    // match.
    bool ConversionChangesNothing(object& operand, int32_t type, bool, int) override {
        const int32_t from = OutermostLevel(operand.typeChain) ? kTypeVoid : operand.type;
        auto word = [](int32_t t) { return t == kTypeInt || t == kTypeUnsigned; };
        auto dword = [](int32_t t) { return t == kTypeLong || t == kTypeUnsignedLong; };
        return from == type || (word(from) && word(type)) || (dword(from) && dword(type));
    }
    int conversions = 0;
};

// Lines go both to the recorder and to the inline assembler, whose code
// address is the one the take-back counts are measured at.
class TeeOutput : public CodeOutput {
public:
    // Only references are kept, so both outputs must outlive the tee; TargetRig declares them
    // before it.
    TeeOutput(CodeOutput& first, CodeOutput& second) : first_(first), second_(second) {}
    void EmitCodeByte(uint8_t byte) override {
        first_.EmitCodeByte(byte);
        second_.EmitCodeByte(byte);
    }
    void EmitAsmLine(const char* line) override {
        first_.EmitAsmLine(line);
        second_.EmitAsmLine(line);
    }
    void DefineLabelHere(const char* name) override {
        first_.DefineLabelHere(name);
        second_.DefineLabelHere(name);
    }

private:
    CodeOutput& first_;
    CodeOutput& second_;
};

class AssembledEmission : public StandInEmission {
public:
    // Take-back counts are differences of code addresses, so the address has to come from the
    // assembler that really advances. Without a target the inherited field answers.
    uint32_t CodeAddress() override { return target ? target->CurrentCodeAddress() : codeAddress; }
    StandaloneAsmTarget* target = nullptr;
};

// Members are built in declaration order: the tee needs both outputs, the links need the tee and
// the emission, and the mover and the operator code need the links. Keep that order when adding a
// member.
struct TargetRig {
    explicit TargetRig(bool tarvex = true) : run(tarvex ? kCpuTarvex : kCpuZ180, 0x100) {
        // This switch and the CPU given to run must agree, since the generator chooses
        // instructions by the one and the assembler accepts them by the other.
        rig.switches.tarvex = tarvex;
        emission.output = &rig.output;
        emission.target = &run.bench.target;
    }

    // Applies the operator to the two records in the result type.
    ExpressionHandling Emit(const char* op, object& left, object& right, int32_t type) {
        // The returned copy carries the reversed mark, but its left and right still point at the
        // caller's records, which must live as long as it is used.
        ExpressionHandling h;
        h.left = &left;
        h.right = &right;
        h.resultType = type;
        code.EmitOperatorCode(h, op);
        return h;
    }
    const Log& Lines() const { return rig.output.log; }

    CodeGenRig rig;
    AsmRun run;
    AssemblerCodeOutput assembled{run.bench.assembler, run.bench.target};
    TeeOutput tee{rig.output, assembled};
    AssembledEmission emission;
    CodeGenLinks links{.state = rig.state, .output = tee, .emission = emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    OperandMover mover{links};
    ClassConverter converter;
    TargetOperatorCode code{mover, converter};
};

// Fixed addresses let the expected loads be spelled out, as in ld de, (0x8000) for x.
symbol gX = MakeStatic("x", kTypeInt, 0x8000);
symbol gY = MakeStatic("y", kTypeInt, 0x8002);
symbol gU = MakeStatic("u", kTypeUnsigned, 0x8004);
symbol gL = MakeStatic("lx", kTypeLong, 0x8010);
symbol gF = MakeStatic("fa", kTypeFloat, 0x8020);
symbol gG = MakeStatic("fb", kTypeFloat, 0x8024);

object Var(symbol& s) { return MakeObject::FromSymbol(s); }

// Where a sequence begins: the lines from the first one equal to `first`.
Log From(const Log& log, const std::string& first) {
    // When the line is missing the result is empty, so a comparison with a nonempty sequence fails
    // instead of passing unnoticed.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == first) return Log(log.begin() + static_cast<long>(i), log.end());
    return {};
}

TEST(OperatorText, DispatchAsTheHandlerReadsIt) {
    EXPECT_EQ(OperatorOfText("<<"), BinaryOperator::ShiftLeft);
    EXPECT_EQ(OperatorOfText("<="), BinaryOperator::LessOrEqual);
    EXPECT_EQ(OperatorOfText("<"), BinaryOperator::Less);
    EXPECT_EQ(OperatorOfText(">>"), BinaryOperator::ShiftRight);
    // Only the first character counts for &, so && reads as the bit operator.
    EXPECT_EQ(OperatorOfText("&&"), BinaryOperator::BitAnd);
    // = and ! become operators only through their second character, so alone they give None.
    EXPECT_EQ(OperatorOfText("="), BinaryOperator::None);
    EXPECT_EQ(OperatorOfText("!"), BinaryOperator::None);
    EXPECT_STREQ(OperatorText(BinaryOperator::GreaterOrEqual), ">=");
}

TEST(OperatorText, PowersOfTwo) {
    // 1 is refused although it is 2 to the power 0; the accepted values start at 2 and end at the
    // single top bit, 0x80000000.
    for (uint32_t v : {2u, 4u, 16384u, 0x80000000u}) EXPECT_TRUE(IsPowerOfTwo(v)) << v;
    for (uint32_t v : {0u, 1u, 3u, 6u, 0xFFFFFFFFu}) EXPECT_FALSE(IsPowerOfTwo(v)) << v;
}

// Small additions become increments; from 4 on the general form.
TEST(OperatorCode, SmallConstantsIncrement) {
    TargetRig a;
    object x = Var(gX), two = MakeObject::FromShort(2);
    a.Emit("+", x, two, kTypeInt);
    // From skips the load of x, so the expected list holds only what the operator adds.
    EXPECT_EQ(From(a.Lines(), "inc hl"), (Log{"inc hl", "inc hl"}));
    EXPECT_EQ(x.location, kLocPrimary);

    TargetRig b;
    object x2 = Var(gX), four = MakeObject::FromShort(4);
    b.Emit("+", x2, four, kTypeInt);
    // 4 lies outside -3..3, so both operands go into HL and DE and one add follows.
    EXPECT_EQ(b.Lines().back(), "add hl, de");

    TargetRig c;
    object x3 = Var(gX), three = MakeObject::FromShort(3);
    c.Emit("-", x3, three, kTypeInt);
    EXPECT_EQ(From(c.Lines(), "dec hl"), (Log{"dec hl", "dec hl", "dec hl"}));
}

// A char already in A is stepped there without being widened to HL; charInA in the left record
// tells later code where the value is.
TEST(OperatorCode, CharInAIncrementsA) {
    TargetRig a;
    symbol c = MakeStatic("c", kTypeChar, 0x8030);
    object cv = Var(c), one = MakeObject::FromChar(1);
    a.Emit("-", cv, one, kTypeChar);
    EXPECT_TRUE(cv.charInA);
    EXPECT_EQ(a.Lines().back(), "dec a");
}

// The expected tails are shift-and-add chains. For 40, three doublings give 8x, which is pushed,
// two more give 32x, and 32x + 8x = 40x. For -5, x is pushed, two doublings give 4x, adding x
// gives 5x, and c_neg turns the sign.
TEST(OperatorCode, ConstantMultipliers) {
    struct Case {
        int16_t factor;
        Log tail;
    };
    const Case cases[] = {
        {-5, {"push hl", "add hl, hl", "add hl, hl", "pop de", "add hl, de", "call c_neg"}},
        {40, {"add hl, hl", "add hl, hl", "add hl, hl", "push hl", "add hl, hl", "add hl, hl", "pop de",
              "add hl, de"}},
        {8, {"add hl, hl", "add hl, hl", "add hl, hl"}},
        {-1, {"call c_neg"}},
    };
    for (const Case& c : cases) {
        TargetRig a;
        object x = Var(gX), k = MakeObject::FromShort(c.factor);
        a.Emit("*", x, k, kTypeInt);
        const Log& log = a.Lines();
        ASSERT_GE(log.size(), c.tail.size() + 1) << c.factor;
        EXPECT_EQ(Log(log.end() - static_cast<long>(c.tail.size()), log.end()), c.tail) << c.factor;
        // Exactly one line more than the tail is allowed, so a stray instruction ahead of the
        // chain fails too.
        EXPECT_EQ(log.size(), c.tail.size() + 1) << c.factor;  // the load of x before it
        // A pushed partial product must be popped again, or later stack offsets would be wrong.
        EXPECT_EQ(a.rig.state.RunningStackOffset, 0) << c.factor;
    }
}

TEST(OperatorCode, GeneralMultiplyByTarget) {
    TargetRig tarvex;
    object x = Var(gX), seven = MakeObject::FromShort(7);
    // 7 has three bits set, unlike 5 = 4 + 1 and 40 = 32 + 8, and takes the general multiply. The
    // low word of the product is read from BC, hence the two moves into HL at the end.
    tarvex.Emit("*", x, seven, kTypeInt);
    EXPECT_EQ(From(tarvex.Lines(), "ld b, h"), (Log{"ld b, h", "ld c, l", "mul", "ld h, b", "ld l, c"}));

    TargetRig z180(false);
    object x2 = Var(gX), seven2 = MakeObject::FromShort(7);
    z180.Emit("*", x2, seven2, kTypeInt);
    ASSERT_EQ(z180.emission.references.size(), 1u);
    EXPECT_EQ(z180.emission.references[0].name, "c_mult");
}

TEST(OperatorCode, TarvexDivisionByPowersOfTwo) {
    TargetRig a;
    object x = Var(gX), k = MakeObject::FromShort(-4);
    // 4 is 1 shifted left by 2, so A receives the count 2. A plain arithmetic shift would not do
    // for signed values: it turns -5 / 4 into -2, where C wants -1.
    a.Emit("/", x, k, kTypeInt);
    EXPECT_EQ(From(a.Lines(), "ld b, 0x80"), (Log{"ld b, 0x80", "ld a, 2", "call c_divt"}));

    TargetRig b;
    object u = Var(gU), eight = MakeObject::FromUnsigned(8);
    b.Emit("/", u, eight, kTypeUnsigned);
    // The divisor's record is itself rewritten from 8 to its shift count, as 8 is 1 << 3.
    EXPECT_EQ(eight.value, 3);
    // u into DE, the count 3 into HL, then the unsigned shift.
    EXPECT_EQ(b.Lines(), (Log{AsmRun(kCpuTarvex).Assemble("ld de, (0x8004)\nld hl, 3"), "call c_usr"}));
    // c_usr is called by an assembler line, so no symbol reference is recorded, unlike c_div
    // below.
    EXPECT_TRUE(b.emission.references.empty());

    TargetRig c;
    object x3 = Var(gX), three = MakeObject::FromShort(3);
    c.Emit("/", x3, three, kTypeInt);
    // The call is emitted as CD 00 00, with a zero address, while the routine's name goes into the
    // reference list.
    ASSERT_EQ(c.emission.references.size(), 1u);
    EXPECT_EQ(c.emission.references[0].name, "c_div");
    // x into DE, the divisor into HL, then the call.
    EXPECT_EQ(c.Lines(), Log{AsmRun(kCpuTarvex).Assemble("ld de, (0x8000)\nld hl, 3") + " CD 00 00"});

    TargetRig z180(false);
    object u2 = Var(gU), eight2 = MakeObject::FromUnsigned(8);
    // The same unsigned division by 8 stays a routine call on the Z180.
    z180.Emit("/", u2, eight2, kTypeUnsigned);
    ASSERT_EQ(z180.emission.references.size(), 1u);
    EXPECT_EQ(z180.emission.references[0].name, "c_udv");
}

TEST(OperatorCode, TarvexEqualityAndItsTakeBack) {
    TargetRig a;
    object x = Var(gX), y = Var(gY);
    a.Emit("==", x, y, kTypeInt);
    // sbc leaves HL zero when the operands are equal and bool makes a nonzero HL 1. The dec and
    // second bool then invert that: 0 goes to 0xFFFF and on to 1, while 1 goes to 0. The or a
    // clears the carry, which sbc would otherwise subtract as well.
    EXPECT_EQ(From(a.Lines(), "or a"), (Log{"or a", "sbc hl, de", "bool hl", "dec hl", "bool hl"}));
    EXPECT_EQ(x.pendingCondition[0], 1);
    EXPECT_EQ(x.pendingCondition[1], 0);
    // bool hl, dec hl and bool hl are one byte each, so taking back 3 bytes leaves the flags of
    // sbc hl, de as the last result.
    EXPECT_EQ(x.pendingCondition[2], -3);
    EXPECT_EQ(a.emission.markBoth, 1);

    TargetRig b;
    object x2 = Var(gX), y2 = Var(gY);
    b.Emit("!=", x2, y2, kTypeInt);
    EXPECT_EQ(From(b.Lines(), "or a"), (Log{"or a", "sbc hl, de", "bool hl"}));
    EXPECT_EQ(x2.pendingCondition[0], 0);
    // A single bool hl follows the subtraction here, hence 1 byte.
    EXPECT_EQ(x2.pendingCondition[2], -1);
    EXPECT_TRUE(b.run.Messages().empty());
}

struct RelationalCase {
    const char* op;
    bool constantRight;  // x op c, else x op y
    int16_t constant;
    Log sequence;  // from the flip or the carry-in on
    int16_t carrySense;
    int16_t takeBack;
};

// add hl, hl moves the sign into the carry, ccf flips it and rr hl brings it back, so signed order
// becomes unsigned order: -32768 becomes 0 and 32767 becomes 0xFFFF. The rotation also leaves the
// carry clear for sbc, as add hl, hl put a 0 into bit 0. Then sbc hl, hl spreads the carry into
// 0xFFFF or 0, and bool reduces that to 1 or 0.
TEST(OperatorCode, TarvexRelationalSequences) {
    // Lines are compared as text, blanks included. x > 32767 is tested by setting the carry before
    // the subtraction, so the constant need not be raised past 16 bits: even 0xFFFF - 0xFFFF - 1
    // borrows, and the result is 0.
    const RelationalCase cases[] = {
        {"<", true, 5, {"add hl, hl", "ccf", "rr hl", "sbc hl, de", "sbc hl, hl", "bool hl"}, -1, -3},
        {"<=", false, 0,
         {"rl de", "ccf", "rr de", "add hl, hl", "ccf", "rr hl", "sbc hl, de", "ccf", "sbc hl, hl", "bool hl"},
         1, -4},
        {">", true, 32767, {"add hl, hl", "ccf", "rr hl", "scf", "sbc hl,de", "ccf", "sbc hl, hl", "bool hl"}, 1, -4},
        {"<", true, 32767, {"add hl, hl", "ccf", "rr hl", "sbc hl, de", "sbc hl, hl", "bool hl"}, -1, -3},
    };
    for (const RelationalCase& c : cases) {
        TargetRig a;
        object x = Var(gX), y = Var(gY), k = MakeObject::FromShort(c.constant);
        a.Emit(c.op, x, c.constantRight ? k : y, kTypeInt);
        const Log& log = a.Lines();
        EXPECT_EQ(From(log, c.sequence.front()), c.sequence) << c.op << c.constant;
        // The sense is -1 where a set carry means true, and 1 where the bytes taken back begin
        // with ccf, so that the carry left behind is clear for true.
        EXPECT_EQ(x.pendingCondition[1], c.carrySense) << c.op << c.constant;
        // sbc hl, hl takes two bytes and bool hl one, which gives -3; a ccf ahead of them is taken
        // back too and gives -4.
        EXPECT_EQ(x.pendingCondition[2], c.takeBack) << c.op << c.constant;
        EXPECT_EQ(a.emission.markBoth, 1);
        EXPECT_TRUE(a.run.Messages().empty()) << c.op;
    }
    // The constants as adjusted: x < 5 compares against 0x8005, x > 32767 against 0xFFFF.
    TargetRig a;
    object x = Var(gX), five = MakeObject::FromShort(5);
    a.Emit("<", x, five, kTypeInt);
    // The constant's sign bit is flipped at compile time to match the flip HL gets at run time.
    EXPECT_EQ(five.value & 0xFFFF, 0x8005);
    TargetRig b;
    object x2 = Var(gX), max = MakeObject::FromShort(32767);
    b.Emit(">", x2, max, kTypeInt);
    EXPECT_EQ(max.value & 0xFFFF, 0xFFFF);
}

TEST(OperatorCode, FourByteOperatorsCallRoutines) {
    // long x < f(): x is loaded, f()'s value pushed, and the mirrored routine called.
    TargetRig a;
    object lx = Var(gL);
    object result = MakeObject::FromTypeAndLocation(kTypeLong, 0, kLocPrimary, false);
    ExpressionHandling h = a.Emit("<", lx, result, kTypeLong);
    // x < r is the same as r > x, so with the operands reversed the greater-than routine gives the
    // right answer.
    EXPECT_TRUE(h.reversed);
    // The call's value arrives in the primary register, which is needed for x, so it has to be
    // pushed first.
    EXPECT_EQ(result.location, kLocStack);
    ASSERT_EQ(a.emission.references.size(), 1u);
    EXPECT_EQ(a.emission.references[0].name, "cl_gt");
    EXPECT_EQ(a.rig.state.RunningStackOffset, -4);

    // float a + b: a pushed, F_add, 4 bytes released by the caller.
    TargetRig f;
    object fa = Var(gF), fb = Var(gG);
    f.Emit("+", fa, fb, kTypeFloat);
    EXPECT_EQ(fa.location, kLocStack);
    ASSERT_EQ(f.emission.references.size(), 1u);
    EXPECT_EQ(f.emission.references[0].name, "F_add");
    EXPECT_EQ(f.Lines().back(), "add sp, 4");
}

TEST(OperatorCode, InvalidTypesReportTheOperator) {
    TargetRig a;
    object fa = Var(gF), fb = Var(gG);
    // The operator is refused before an operand is loaded, so no line may appear.
    a.Emit("%", fa, fb, kTypeFloat);
    ASSERT_EQ(a.rig.Errors().size(), 1u);
    EXPECT_NE(a.rig.Errors()[0].find("2079: Invalid type for '%' operator"), std::string::npos);
    EXPECT_TRUE(a.Lines().empty());
    EXPECT_EQ(a.emission.markBoth, 0);

    // A structure compared: no code, the operator named, both condition words set.
    TargetRig b;
    object s1 = MakeObject::FromTypeAndLocation(20, 0, kLocStatic, true), s2 = s1;
    b.Emit("<=", s1, s2, 20);
    EXPECT_TRUE(b.rig.Reported(kMsgInvalidOperatorType));
    EXPECT_NE(b.rig.Errors()[0].find("'<='"), std::string::npos);
    EXPECT_TRUE(b.Lines().empty());
    EXPECT_EQ(b.emission.markBoth, 1);
}

TEST(OperatorCode, PointerDifference) {
    symbol p = MakeStatic("p", kTypeInt, 0x8040, kLevelPointer);
    symbol q = MakeStatic("q", kTypeInt, 0x8042, kLevelPointer);
    TargetRig a;
    object pv = Var(p), qv = Var(q);
    a.Emit("-", pv, qv, kTypeVoid);
    // The log ends at the subtraction: the difference is in bytes, with no division by the element
    // size in this operator.
    EXPECT_EQ(From(a.Lines(), "or a"), (Log{"or a", "sbc hl, de"}));
}

// The relational sequences run on the Z180 after the translation table:
// operands read from memory, HL 1 exactly when the relation holds, Z set
// exactly when HL is 0.
class Z180Relations : public ::testing::Test {
protected:
    enum Form { kRightConstant, kLeftConstant, kVariables };

    // 32-bit arguments hold both readings of a 16-bit value, so one comparison serves signed and
    // unsigned. Text other than the first three operators is taken as >=.
    static bool Holds(const std::string& op, int32_t a, int32_t b) {
        if (op == "<") return a < b;
        if (op == "<=") return a <= b;
        if (op == ">") return a > b;
        return a >= b;
    }

    // Compiles x op y (or with a constant on one side) and checks it for every x.
    void Check(const std::string& op, Form form, int32_t type, uint16_t constant) {
        CodeGenRig rig;
        rig.switches.tarvex = false;
        OperandMover mover(rig.links);
        ClassConverter converter;
        TargetOperatorCode code(mover, converter);
        symbol xs = MakeStatic("x", type, 0x9000), ys = MakeStatic("y", type, 0x9002);
        object x = Var(xs), y = Var(ys);
        object k = type == kTypeInt ? MakeObject::FromShort(static_cast<int16_t>(constant))
                                    : MakeObject::FromUnsigned(constant);
        ExpressionHandling h;
        h.left = form == kLeftConstant ? &k : &x;
        // With the constant on the left, k op x is compiled, so the expected value below swaps its
        // arguments too.
        h.right = form == kRightConstant ? &k : form == kLeftConstant ? &x : &y;
        h.resultType = type;
        code.EmitOperatorCode(h, op.c_str());
        const std::vector<uint8_t> bytes = AssembleZ180(rig.output.source, 0x100);
        // Without bytes there is nothing to run. The ASSERT ends only this call of Check, and the
        // test goes on with its next case.
        ASSERT_FALSE(bytes.empty()) << op;
        Z80Machine m;
        m.Load(0x100, bytes);
        // These lie on both sides of zero and of the sign change, where a wrong carry or a missed
        // flip shows.
        const uint16_t values[] = {0x8000, 0xFFFF, 0, 1, 0x7FFF, 0x8001, 0x1234};
        for (uint16_t xv : values) {
            for (uint16_t yv : values) {
                // y is not read when a constant takes part, so one value of it is enough: 7 runs
                // instead of 49.
                if (form != kVariables && yv != values[0]) continue;
                m.memory[0x9000] = static_cast<uint8_t>(xv);
                m.memory[0x9001] = static_cast<uint8_t>(xv >> 8);
                m.memory[0x9002] = static_cast<uint8_t>(yv);
                m.memory[0x9003] = static_cast<uint8_t>(yv >> 8);
                // The machine is kept across runs, so the stack pointer is set each time and
                // compared at the end to catch an unbalanced push or pop.
                m.Set(regSP, 0xF000);
                ASSERT_TRUE(m.Run(0x100, static_cast<uint16_t>(0x100 + bytes.size())));
                const uint16_t other = form == kVariables ? yv : constant;
                // 0xFFFF is -1 as int and 65535 as unsigned, which decides the expected relation.
                auto value = [type](uint16_t v) { return type == kTypeInt ? int32_t(int16_t(v)) : int32_t(v); };
                const bool expected = form == kLeftConstant ? Holds(op, value(other), value(xv))
                                                            : Holds(op, value(xv), value(other));
                const std::string what = op + " x=" + std::to_string(xv) + " other=" + std::to_string(other) +
                                         " form=" + std::to_string(form);
                EXPECT_EQ(m.Get(regHL), expected ? 1 : 0) << what;
                // The flag has to agree with HL, so that a conditional jump can use Z without
                // testing HL again.
                EXPECT_EQ((m.Flags() & Z80Machine::kZero) != 0, !expected) << what;
                EXPECT_EQ(m.Get(regSP), 0xF000) << what;
            }
        }
    }
};

TEST_F(Z180Relations, SignedAndUnsignedOverTheEdges) {
    for (const char* op : {"<", "<=", ">", ">="}) {
        // 0x7FFF and 0x8000 are the constants where an adjustment by one would wrap, such as x <=
        // 32767 turned into x < 32768.
        for (uint16_t c : {0x8000, 0xFFFF, 0x0000, 0x0001, 0x7FFF}) {
            Check(op, kRightConstant, kTypeInt, c);
            Check(op, kLeftConstant, kTypeInt, c);
        }
        Check(op, kVariables, kTypeInt, 0);
        Check(op, kVariables, kTypeUnsigned, 0);
    }
}

}  // namespace opcode_target_test
}  // namespace
