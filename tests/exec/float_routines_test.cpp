// The fixture's float routines called directly on the Z180 and the Tarvex
// models, each
// result compared bit for bit with the same operation in C++ (IEEE single,
// rounded to nearest even; NaN compared as any NaN).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "exec_harness.h"
#include "routine_suite.h"

namespace {

// Runs each conversion, arithmetic, comparison and zero-test routine by name and holds its
// registers, flags and stack against a result computed by the host's own float arithmetic. The
// typed suite instantiates every test twice, once per routine list, and the two lists differ only
// in the processor. Operands travel as raw bit patterns split into 16-bit words: CallPair and
// CallBcDe place them, BcDe and StackLong put results together again. The tests also pin the
// calling rules, such as who removes a pushed operand and which registers survive.
const char* const kFloatRoutines[] = {"F_add", "F_sub", "F_mul", "F_div", "cf_eq", "cf_ne", "cf_lt", "cf_le",
                                      "cf_gt", "cf_ge", "C__F",  "I__F",  "U__F",  "L__F",  "G__F",  "F__C",
                                      "F__I",  "F__U",  "F__L",  "F__G",  "Hc_Bf", "Hi_Bf", "Hu_Bf", "Bl_Bf",
                                      "Bg_Bf", "Bf_Hc", "Bf_Hi", "Bf_Hu", "Bf_Bl", "Bf_Bg", "F_neg", "F_not",
                                      "flt_0"};

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }
uint16_t Low(uint32_t v) { return static_cast<uint16_t>(v); }
uint16_t High(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

struct FloatRoutineList {
    static constexpr const char* kFile = "float_routines.c";
    // A reference rather than a pointer, so that the array keeps its length in its type.
    static constexpr auto& kNames = kFloatRoutines;
    static constexpr long kStepLimit = 2'000'000;
    static constexpr ExecCpu kCpu = ExecCpu::Z180;
};

struct TarvexFloatRoutineList : FloatRoutineList {
    // Hides the base's kCpu; the file, names and step limit are inherited, so both processors run
    // the same routines.
    static constexpr ExecCpu kCpu = ExecCpu::Tarvex;
};

template <class List>
class FloatRoutines : public RoutineSuite<List> {
protected:
    // The pushed left operand (high word deepest) and the right one in BC:DE.
    RoutineResult CallPair(const std::string& name, float a, float b) {
        // The stack list is pushed in order, so a's low word ends up on top. For 1.0f, 0x3F800000,
        // that pushes 0x3F80 and then 0x0000.
        return this->Call(name, {.de = Low(Bits(b)), .bc = High(Bits(b)), .stack = {High(Bits(a)), Low(Bits(a))}});
    }
    RoutineResult CallBcDe(const std::string& name, uint32_t v) { return this->Call(name, {.de = Low(v), .bc = High(v)}); }
    // Reads a 4-byte result left on the stack: the low word lies at the final stack pointer and
    // the high word two bytes above, the same layout CallPair pushes.
    uint32_t StackLong(const RoutineResult& r) const {
        return static_cast<uint32_t>(this->model_->PeekWord(r.sp + 2)) << 16 | this->model_->PeekWord(r.sp);
    }
};

constexpr float kInf = std::numeric_limits<float>::infinity();
// The tests pair each value with each, 400 pairs per routine. Both zeros, infinities and NaN are
// here, and so are denormals (1.4e-45f, -7.5e-40f) and values near the largest float, where
// 3.4e38f + 3.4e38f must overflow to infinity.
const std::vector<float> kFloats = {0.0f,     -0.0f,     1.0f,      -1.0f,        0.5f,     3.0f,      0.1f,
                                    1.0f / 3, -2.5e10f,  123456.79f, 16777215.0f, 1e-3f,    3.4e38f,   -3.4e38f,
                                    1.2e-38f, 1.4e-45f,  -7.5e-40f, kInf,         -kInf,    std::nanf("")};

using FloatRoutineLists = testing::Types<FloatRoutineList, TarvexFloatRoutineList>;
TYPED_TEST_SUITE(FloatRoutines, FloatRoutineLists, RoutineCpuName);

// Comparing bits keeps 0.0f and -0.0f apart, which a float comparison would call equal. NaN needs
// its own branch because its sign and payload may differ between the host and the routine.
void ExpectSameFloat(uint32_t got, float expected) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(FloatOf(got))) << std::hex << got;
    else
        EXPECT_EQ(got, Bits(expected)) << FloatOf(got) << " for " << expected;
}

TYPED_TEST(FloatRoutines, ArithmeticRoundsLikeIeeeSingle) {
    struct Case {
        const char* routine;
        // The float return type makes the host's result a single before it is compared.
        std::function<float(float, float)> op;
    };
    const std::vector<Case> cases = {
        {"F_add", [](float a, float b) { return a + b; }},
        {"F_sub", [](float a, float b) { return a - b; }},
        {"F_mul", [](float a, float b) { return a * b; }},
        {"F_div", [](float a, float b) { return a / b; }},
    };
    for (const Case& c : cases) {
        for (float a : kFloats) {
            for (float b : kFloats) {
                SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(a) + ", " + std::to_string(b));
                const RoutineResult r = this->CallPair(c.routine, a, b);
                ExpectSameFloat(this->BcDe(r), c.op(a, b));
                EXPECT_EQ(r.StackBytesTaken(), 0);  // the caller removes the operand
            }
        }
    }
}

TYPED_TEST(FloatRoutines, ComparisonsTakeTheOperandAndSetTheZeroFlag) {
    struct Case {
        const char* routine;
        std::function<bool(float, float)> holds;
    };
    const std::vector<Case> cases = {
        {"cf_eq", [](float a, float b) { return a == b; }}, {"cf_ne", [](float a, float b) { return a != b; }},
        {"cf_lt", [](float a, float b) { return a < b; }},  {"cf_le", [](float a, float b) { return a <= b; }},
        {"cf_gt", [](float a, float b) { return a > b; }},  {"cf_ge", [](float a, float b) { return a >= b; }},
    };
    for (const Case& c : cases) {
        for (float a : kFloats) {
            for (float b : kFloats) {
                SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(a) + ", " + std::to_string(b));
                const RoutineResult r = this->CallPair(c.routine, a, b);
                // With a NaN operand only cf_ne holds. A routine that got cf_ge by inverting cf_lt
                // would fail here.
                EXPECT_EQ(r.hl, c.holds(a, b) ? 1 : 0);
                // The flag is the inverse of HL: zero set means the comparison is false, so a
                // caller can branch without testing HL.
                EXPECT_EQ(this->ZeroFlag(r), !c.holds(a, b));
                // Unlike the arithmetic routines, a comparison removes the pushed left operand
                // itself.
                EXPECT_EQ(r.StackBytesTaken(), 4);
            }
        }
    }
}

TYPED_TEST(FloatRoutines, ConversionsInRegisters) {
    // 16777217 is 2^24 + 1, halfway between two floats, and must round to the even one, 16777216.
    // The negative values double as large unsigned ones: -1 read as unsigned rounds up to
    // 4294967296.0f.
    const std::vector<int32_t> longs = {0, 1, -1, 7, -32768, 32767, 65535, 16777217, -123456789, INT32_MIN,
                                        INT32_MAX};
    for (int32_t v : longs) {
        SCOPED_TRACE(v);
        const uint32_t u = static_cast<uint32_t>(v);
        ExpectSameFloat(this->BcDe(this->CallBcDe("Bl_Bf", u)), static_cast<float>(v));
        ExpectSameFloat(this->BcDe(this->CallBcDe("Bg_Bf", u)), static_cast<float>(u));
        // The same low word is read three ways. For 65535 it is 0xFFFF, so Hi_Bf must give -1,
        // Hu_Bf 65535 and Hc_Bf 255.
        const int16_t word = static_cast<int16_t>(v);
        ExpectSameFloat(this->BcDe(this->Call("Hi_Bf", {.hl = Low(u)})), static_cast<float>(word));
        ExpectSameFloat(this->BcDe(this->Call("Hu_Bf", {.hl = Low(u)})), static_cast<float>(Low(u)));
        // H is left filled, as in 0x7FFF for 32767, so the routine has to ignore it and convert L
        // alone.
        ExpectSameFloat(this->BcDe(this->Call("Hc_Bf", {.hl = Low(u)})), static_cast<float>(u & 0xFF));
    }
    // Conversion to an integer truncates toward zero: -1.5f gives -1 and 255.9f gives 255. Each
    // value fits a 32-bit signed integer, because the C++ cast used as the reference is undefined
    // outside the target's range.
    const std::vector<float> inRange = {0.0f, -0.0f, 0.99f, -0.99f, 1.5f, -1.5f, 255.9f, 32767.0f, -32768.0f,
                                        1e9f, -2147483648.0f, 16777217.0f, 1e-30f};
    for (float f : inRange) {
        SCOPED_TRACE(f);
        EXPECT_EQ(static_cast<int32_t>(this->BcDe(this->CallBcDe("Bf_Bl", Bits(f)))), static_cast<int32_t>(f));
        // The guards keep the narrower casts defined as well; -32768.0f fails this one and is
        // checked only through Bf_Bl.
        if (std::fabs(f) < 32768.0f) EXPECT_EQ(static_cast<int16_t>(this->CallBcDe("Bf_Hi", Bits(f)).hl), static_cast<int16_t>(f));
        // All of HL is compared, so H must come back as 0.
        if (f >= 0 && f < 256.0f) EXPECT_EQ(this->CallBcDe("Bf_Hc", Bits(f)).hl, static_cast<uint8_t>(f));
    }
    // 3e9f is exact as a float and above INT32_MAX, so a signed conversion could not pass for the
    // unsigned one.
    EXPECT_EQ(this->BcDe(this->CallBcDe("Bf_Bg", Bits(3e9f))), 3000000000u);
    EXPECT_EQ(this->CallBcDe("Bf_Hu", Bits(65535.0f)).hl, 65535);
}

TYPED_TEST(FloatRoutines, ConversionsOnTheStackKeepEveryRegister) {
    struct Case {
        const char* routine;
        std::vector<uint16_t> pushed;
        // Positive when the slot shrinks: a 2-byte integer replaced by a 4-byte float gives -2,
        // the reverse gives 2.
        int bytesTaken;    // the slot's change of size
        uint32_t expected;  // the new slot: 4 bytes, or 2 in the low half
    };
    const std::vector<Case> cases = {
        {"C__F", {0x1281}, -2, Bits(129.0f)},  // a char: only its low byte counts
        {"I__F", {Low(static_cast<uint32_t>(-300))}, -2, Bits(-300.0f)},
        {"U__F", {0xFFFF}, -2, Bits(65535.0f)},
        {"L__F", {High(static_cast<uint32_t>(-100000)), Low(static_cast<uint32_t>(-100000))}, 0, Bits(-100000.0f)},
        {"G__F", {0xFFFF, 0xFFFF}, 0, Bits(4294967295.0f)},
        {"F__L", {High(Bits(-1234.9f)), Low(Bits(-1234.9f))}, 0, static_cast<uint32_t>(-1234)},
        {"F__G", {High(Bits(4e9f)), Low(Bits(4e9f))}, 0, 4000000000u},
        {"F__I", {High(Bits(-2.5f)), Low(Bits(-2.5f))}, 2, Low(static_cast<uint32_t>(-2))},
        {"F__U", {High(Bits(40000.0f)), Low(Bits(40000.0f))}, 2, 40000},
        {"F__C", {High(Bits(200.7f)), Low(Bits(200.7f))}, 2, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // Distinct values in the registers show any that is lost or swapped; AF is included, so
        // the flags must survive too.
        const RoutineResult r =
            this->Call(c.routine, {.hl = 0x1111, .de = 0x2222, .bc = 0x3333, .af = 0x4455, .stack = c.pushed});
        EXPECT_EQ(r.StackBytesTaken(), c.bytesTaken);
        EXPECT_EQ(r.hl, 0x1111);
        EXPECT_EQ(r.de, 0x2222);
        EXPECT_EQ(r.bc, 0x3333);
        EXPECT_EQ(r.af, 0x4455);
        // A 2-byte slot is read as one word, since the word above it is no longer part of the
        // result. For F__C this also demands a zero high byte.
        if (c.bytesTaken == 2)
            EXPECT_EQ(this->model_->PeekWord(r.sp), c.expected);
        else
            EXPECT_EQ(this->StackLong(r), c.expected);
    }
}

TYPED_TEST(FloatRoutines, NegationNotAndZeroTest) {
    for (float f : kFloats) {
        SCOPED_TRACE(f);
        ExpectSameFloat(this->BcDe(this->CallBcDe("F_neg", Bits(f))), -f);
        const RoutineResult notted = this->CallBcDe("F_not", Bits(f));
        EXPECT_EQ(notted.hl, f == 0.0f ? 1 : 0);
        // F_not and flt_0 set the flag in opposite senses: for 0.0f, F_not returns 1 with zero
        // clear, while flt_0 sets zero. -0.0f, bits 0x80000000, must count as zero in both, and
        // NaN as nonzero.
        EXPECT_EQ(this->ZeroFlag(notted), f != 0.0f);
        EXPECT_EQ(this->ZeroFlag(this->CallBcDe("flt_0", Bits(f))), f == 0.0f);
    }
}

}  // namespace
