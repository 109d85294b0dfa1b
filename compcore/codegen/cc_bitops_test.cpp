#include "cc_bitops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cc_opcode_target.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "compcore/symbols/symbol_entries.h"
#include "z180_oracle.h"
#include "compcore/codegen/constant_operands.h"

namespace {

using Log = std::vector<std::string>;

// Stands in for the operator handler: folds two constants, hands anything
// else to the operator code and records the result as the handler's commit
// would (in the primary register).
class FoldingApplier : public BinaryOperatorApplier {
public:
    explicit FoldingApplier(TargetOperatorCode& code) : code_(code) {}
    void ApplyBinaryOperator(const char* op, object& left, object& right) override {
        applied.push_back(op);
        if (left.location == kLocConstant && right.location == kLocConstant) {
            // For bit 12 this leaves 12 / 8 = 1 in the bit record, the byte offset that the
            // following "+" adds to the address.
            if (*op == '/') left.value /= right.value;
            return;
        }
        ExpressionHandling h;
        h.left = &left;
        h.right = &right;
        h.resultType = OutermostLevel(left.typeChain) ? kTypeVoid : kTypeInt;
        code_.EmitOperatorCode(h, op);
        left.location = kLocPrimary;
    }
    Log applied;

private:
    TargetOperatorCode& code_;
};

// Tells the operator code that conversions change nothing, so operands keep the types their
// records carry.
class NoConversion : public OperandConverter {
public:
    void ConvertOperand(object&, object&, int32_t, bool, int) override {}
    bool ConversionChangesNothing(object&, int32_t, bool, int) override { return true; }
};

symbol gP = MakeStatic("p", kTypeChar, 0x8000, kLevelPointer);
// A static has no constant record, so using v as the bit number forces the library routine.
symbol gV = MakeStatic("v", kTypeInt, 0x8002, 0);

// Declaration order matters: BitBuiltins calls mover.Links() in its constructor, so the mover has
// to be built before it.
struct BitRig {
    // The arguments arrive as records and consume no text, so "( ," is a complete input:
    // ExpectCharacter takes the bracket, then skips the blank before the comma.
    explicit BitRig(const char* text = "( ,", bool tarvex = true) {
        rig.switches.tarvex = tarvex;
        // The array starts zeroed and its last byte is never copied over, so the text stays
        // terminated.
        std::strncpy(line, text, sizeof line - 1);
        scan.SetScanLine(line);
    }
    // The built-in with the bit and address records its arguments compile to.
    void Compile(int operation, int space, const object& bit, const object& address) {
        // The bit comes first because CompileBitBuiltin compiles the second argument before the
        // address.
        rig.parsing.arguments = {bit, address};
        builtins.CompileBitBuiltin(operation, space);
    }
    const Log& Lines() const { return rig.output.log; }

    CodeGenRig rig;
    char line[64] = {};
    ScanState scan;
    BlockBalance brackets{rig.diagnostics, rig.reporter};
    OperandMover mover{rig.links};
    NoConversion converter;
    TargetOperatorCode code{mover, converter};
    FoldingApplier applier{code};
    BitBuiltins builtins{mover, scan, brackets, applier};
};

object P() { return MakeObject::FromSymbol(gP); }

// The lines from the first one equal to `first` on.
Log From(const Log& log, const std::string& first) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == first) return Log(log.begin() + static_cast<long>(i), log.end());
    // A missing line gives an empty log, which makes the caller's comparison fail.
    return {};
}

TEST(BitBuiltins, ConstantBitIsOneInstruction) {
    BitRig a;
    a.Compile(kBitSet, kSpaceMemory, MakeObject::FromShort(3), P());
    EXPECT_EQ(a.Lines().back(), "set 3, (hl)");
    EXPECT_EQ(a.Lines().size(), 2u);  // p loaded, then the instruction
    EXPECT_EQ(a.rig.parsing.reversals, 1);
    EXPECT_EQ(a.rig.parsing.restores, 1);
    EXPECT_TRUE(a.rig.parsing.expectedCharacters.empty());
    EXPECT_EQ(a.brackets.blockStack.size(), 1u);  // the "(" is counted
}

// Bit 12 lies in byte 12 / 8 = 1, hence one "inc hl", and is bit 12 % 8 = 4 there. From() cuts off
// the load of p, and the lines after the instruction are the ones TestResultToHl writes.
TEST(BitBuiltins, HighBitStepsToItsByteAndTests) {
    BitRig a;
    a.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(12), P());
    EXPECT_EQ(a.applier.applied, (Log{"/", "+"}));
    EXPECT_EQ(From(a.Lines(), "inc hl"), (Log{"inc hl", "bit 4, (hl)", "ld hl, 1", "jr nz, __VL_GEN_LAB1", "bool hl",
                                    "rr hl", "__VL_GEN_LAB1:", "bool hl"}));
}

TEST(BitBuiltins, IoPrefixOnTheTarvex) {
    BitRig a;
    a.Compile(kBitClear, kSpaceInternalIo, MakeObject::FromShort(0), P());
    // The instruction itself is logged as text, so the last raw byte is the prefix.
    EXPECT_EQ(a.rig.output.bytes.back(), 0xD3);
    EXPECT_EQ(a.Lines().back(), "res 0, (hl)");
    BitRig e;
    e.Compile(kBitSet, kSpaceExternalIo, MakeObject::FromShort(7), P());
    EXPECT_EQ(e.rig.output.bytes.back(), 0xDB);
}

// InlineBit returns right after the report, before it writes a prefix or an instruction.
TEST(BitBuiltins, Z180HasNoIoPrefix) {
    BitRig a("( ,", false);
    a.Compile(kBitTest, kSpaceInternalIo, MakeObject::FromShort(1), P());
    EXPECT_TRUE(a.rig.Reported(kMsgIoSpaceBlockCopyZ180));
    for (const std::string& line : a.Lines()) {
        EXPECT_EQ(line.find("D3"), std::string::npos);
        EXPECT_EQ(line.find("bit"), std::string::npos);
    }
}

TEST(BitBuiltins, VariableBitCallsTheRoutine) {
    BitRig a;
    a.Compile(kBitSet, kSpaceMemory, MakeObject::FromSymbol(gV), P());
    ASSERT_EQ(a.rig.emission.references.size(), 1u);
    EXPECT_EQ(a.rig.emission.references[0].name, "SET");
    // Each argument takes 2 bytes of stack, so the caller drops 4, and the running offset gets the
    // same 4 back and ends at 0.
    EXPECT_EQ(a.Lines().back(), "add sp, 4");
    EXPECT_EQ(a.rig.state.RunningStackOffset, 0);
    // v pushed, then p pushed, before the call.
    int pushes = 0;
    for (const std::string& line : a.Lines()) pushes += line == "push hl";
    EXPECT_EQ(pushes, 2);
}

TEST(BitBuiltins, RoutineNamesBySpace) {
    // Rows follow the operation values and columns the space values, so renumbering either enum
    // without the routine table fails here.
    const char* names[3][3] = {{"BIT", "IBIT", "EBIT"}, {"RES", "IRES", "ERES"}, {"SET", "ISET", "ESET"}};
    for (int op = 0; op < 3; ++op) {
        for (int space = 0; space < 3; ++space) {
            BitRig a;
            a.Compile(op, space, MakeObject::FromSymbol(gV), P());
            ASSERT_EQ(a.rig.emission.references.size(), 1u);
            EXPECT_EQ(a.rig.emission.references[0].name, names[op][space]);
        }
    }
}

TEST(BitBuiltins, BitNumberOutOfRange) {
    // 32 is the first number past the range, and -1 is read as unsigned, which puts it far above
    // 31.
    for (int32_t n : {32, 40, -1}) {
        BitRig a;
        a.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(static_cast<int16_t>(n)), P());
        EXPECT_TRUE(a.rig.Reported(kMsgBitNumberTooLarge)) << n;
        for (const std::string& line : a.Lines()) EXPECT_EQ(line.find("bit "), std::string::npos) << n;
    }
    BitRig f;
    // A float constant is truncated, not rounded: 5.9 selects bit 5.
    f.Compile(kBitSet, kSpaceMemory, ConstantOperand::Float(5.9f), P());
    EXPECT_EQ(f.Lines().back(), "set 5, (hl)");
}

// A character that does not match is reported but not consumed, so the cursor stays on "x" for
// both reports and the instruction is still written.
TEST(BitBuiltins, MissingBracketAndComma) {
    BitRig a("x");
    a.Compile(kBitSet, kSpaceMemory, MakeObject::FromShort(1), P());
    EXPECT_EQ(a.rig.parsing.expectedCharacters, "(,");
    EXPECT_EQ(a.Lines().back(), "set 1, (hl)");
}

// The test result on the Z180, for a byte at 0 and at 0x8000: HL 1 with Z
// clear for a set bit, HL 0 with Z set for a clear one.
TEST(BitBuiltins, Z180TestResultRuns) {
    // Address 0 is the critical case: HL holds 0 when the bit is tested, so a result derived from
    // the address would read 0 for a set bit.
    for (uint16_t address : {0x0000, 0x8000}) {
        for (int bit : {0, 5, 7, 12}) {
            BitRig a("( ,", false);
            object constantAddress = MakeObject::FromShort(static_cast<int16_t>(address));
            a.Compile(kBitTest, kSpaceMemory, MakeObject::FromShort(static_cast<int16_t>(bit)), constantAddress);
            // Assembled for 0x1000, where it is loaded below, so that its label addresses fit.
            const std::vector<uint8_t> code = AssembleZ180(a.rig.output.source, 0x1000);
            ASSERT_FALSE(code.empty());
            for (bool set : {true, false}) {
                Z80Machine m;
                m.Load(0x1000, code);
                const uint16_t byte = static_cast<uint16_t>(address + bit / 8);
                // The clear case sets the seven other bits, so testing a wrong bit shows up: for
                // bit 5 the byte is 0x20 when set and 0xDF when clear.
                m.memory[byte] = set ? static_cast<uint8_t>(1 << (bit % 8)) : static_cast<uint8_t>(~(1 << (bit % 8)));
                // The stack lies apart from the code at 0x1000 and from the tested bytes at 0, 1,
                // 0x8000 and 0x8001.
                m.Set(regSP, 0xF000);
                ASSERT_TRUE(m.Run(0x1000, static_cast<uint16_t>(0x1000 + code.size())));
                EXPECT_EQ(m.Get(regHL), set ? 1 : 0) << address << " bit " << bit;
                EXPECT_EQ((m.Flags() & Z80Machine::kZero) != 0, !set) << address << " bit " << bit;
            }
        }
    }
}

}  // namespace
