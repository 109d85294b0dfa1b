// The fixture's run-time routines called directly on the Z180 and the Tarvex
// models with tables of operands, each result compared with the same
// operation in C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "exec_harness.h"
#include "routine_suite.h"

namespace {

// A program that links every routine tested here: main jumps over the calls.
const char* const kRoutineNames[] = {
    "c_mult", "c_div",  "c_udv",  "c_asl",  "c_asr",  "c_usr",  "e_",     "n_",     "o_",     "x_",
    "a_",     "c_neg",  "c_com",  "c_not",  "L_add",  "L_sub",  "G_mul",  "L_div",  "G_div",  "L_mod",
    "G_mod",  "L_asl",  "L_asr",  "G_asr",  "L_or",   "L_xor",  "L_and",  "eq_4",   "neq_4",  "cl_lt",
    "cl_le",  "cl_gt",  "cl_ge",  "cg_lt",  "cg_le",  "cg_gt",  "cg_ge",  "L_neg",  "L_com",  "L_not",
    "long_0", "swap4_", "I__L",   "U__L",   "C__L",   "L__I",   "Hi_Bl",  "Hu_Bl",  "Hc_Bl",  "llong_",
    "slong_", "IBIT",   "EBIT",   "IRES",   "ERES",   "ISET",   "ESET",   "C__G",   "I__G",   "U__G",
    "L__C",   "L__U",   "G__C",   "G__I",   "G__U",   "Hi_Bg",  "Hu_Bg",  "Hc_Bg",  "llong_s", "slong_s",
    "slong_ss", "st4_", "st4_s",  "st4_ss", "ldir_func", "lddr_func", "doldir_s", "_switch",
    "c_divt"};

// The list for the Z180. RoutineSuite reads these constants at compile time, and kCpu also picks
// the model type that the calls run on.
struct IntRoutineList {
    static constexpr const char* kFile = "routines.c";
    static constexpr auto& kNames = kRoutineNames;
    static constexpr long kStepLimit = 200'000;
    static constexpr ExecCpu kCpu = ExecCpu::Z180;
};

// Inherits the names, file and step limit and hides only kCpu, so both processors run the same
// routines on the same operands.
struct TarvexIntRoutineList : IntRoutineList {
    static constexpr ExecCpu kCpu = ExecCpu::Tarvex;
};

// Each list makes its own RoutineSuite instance with its own static harness, program and model, so
// the two processors share no state. The base class depends on List, which is why the tests reach
// its members through this->.
template <class List>
class Routines : public RoutineSuite<List> {
protected:
    // A 4-byte left operand pushed as generated code does: BC (high) first.
    static std::vector<uint16_t> Pushed(uint32_t v) {
        // 0x12345678 becomes {0x1234, 0x5678}. The low word is pushed last and so lies at the
        // lower address, which gives the four bytes the order of a long in memory.
        return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
    }
    // The Z180's interrupt enable flip-flops; the Tarvex's priority 0 (on)
    // or 3 (off).
    void SetInterruptsEnabled(bool enabled) {
        // The branch for the other processor is discarded at compile time, because the two models
        // keep this state in different places. model_ must exist already: Call makes it on first
        // use, so a test needs a Call before this one.
        if constexpr (List::kCpu == ExecCpu::Tarvex) {
            this->model_->Regs().ip = enabled ? 0x00 : 0x03;
        } else {
            this->model_->Set(regIFF1, enabled);
            this->model_->Set(regIFF2, enabled);
        }
    }
    // On the Tarvex only the low two bits of ip count here, so whatever the higher bits hold does
    // not change the answer. On the Z180 IFF1 alone decides.
    bool InterruptsEnabled() const {
        if constexpr (List::kCpu == ExecCpu::Tarvex)
            return (this->model_->Regs().ip & 3) == 0;
        else
            return this->model_->Get(regIFF1) != 0;
    }
};

using RoutineLists = testing::Types<IntRoutineList, TarvexIntRoutineList>;
// Runs each TYPED_TEST below once for each list, with the processor's name in the name of the
// instance.
TYPED_TEST_SUITE(Routines, RoutineLists, RoutineCpuName);

// Operands at the edges where 16-bit code tends to differ: zero, both signs of small numbers, the
// byte boundary 255/256 and both ends of the int range. The tests mostly pair each value with
// every other.
const std::vector<int16_t> kWords = {0, 1, -1, 2, -2, 3, 7, -7, 100, -100, 1000, 255, 256, 32767, -32768, 12345};
// The same idea for 32 bits: 65535 and 65536 lie on either side of the boundary between the DE and
// BC halves, so a carry lost between them shows.
const std::vector<int32_t> kLongs = {0,      1,         -1,         2,        -3,     100000, -100000,
                                     65535,  65536,     2147483647, INT32_MIN, 12345678, 7,     -123456789};

TYPED_TEST(Routines, SixteenBitArithmeticInRegisters) {
    for (int16_t a : kWords) {
        for (int16_t b : kWords) {
            const uint16_t ua = static_cast<uint16_t>(a), ub = static_cast<uint16_t>(b);
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            // Multiplied as unsigned: two 16-bit values promoted to int may overflow it.
            EXPECT_EQ(this->Call("c_mult", {.hl = ua, .de = ub}).hl, static_cast<uint16_t>(unsigned{ua} * ub));
            // The product is checked for zero as well. Only the divisions are left out, as C++
            // gives no value to compare with.
            if (b == 0) continue;
            // The left operand in DE, the right one in HL.
            const RoutineResult div = this->Call("c_div", {.hl = ub, .de = ua});
            // -32768 / -1 is 32768 in C++, where both operands are promoted to int, and no 16-bit
            // result can equal that. The routine is still called and must return, but its values
            // are not compared.
            if (!(a == -32768 && b == -1)) {
                // One call gives the quotient in HL and the remainder in DE. The quotient
                // truncates toward 0 and the remainder takes the sign of the left operand: -7 / 2
                // is -3 with remainder -1.
                EXPECT_EQ(static_cast<int16_t>(div.hl), a / b);
                EXPECT_EQ(static_cast<int16_t>(div.de), a % b);
            }
            // The same bit patterns read as unsigned: -1 / 2 becomes 65535 / 2, which is 32767
            // with remainder 1. The pair left out above needs no exception here.
            const RoutineResult udv = this->Call("c_udv", {.hl = ub, .de = ua});
            EXPECT_EQ(udv.hl, ua / ub);
            EXPECT_EQ(udv.de, ua % ub);
        }
    }
}

// An int divided by a power of two: HL / 2^A, truncating toward 0 as C
// does, negated for a negative divisor (bit 7 of B).
TYPED_TEST(Routines, DivisionByAPowerOfTwo) {
    for (int16_t a : kWords) {
        // Stops at 14 because 2^15 as a positive divisor no longer fits a 16-bit int.
        for (int k = 0; k <= 14; ++k) {
            for (bool negative : {false, true}) {
                // Negative dividends are what tell this from a plain shift: -7 / 4 must give -1,
                // while an arithmetic shift right by 2 gives -2.
                const int divisor = negative ? -(1 << k) : 1 << k;
                SCOPED_TRACE(std::to_string(a) + " / " + std::to_string(divisor));
                // A is the high byte of AF, hence k << 8: a shift of 3 is passed as 0x0300.
                // Likewise 0x8000 in BC sets bit 7 of B.
                const RoutineResult r = this->Call("c_divt", {.hl = static_cast<uint16_t>(a),
                                                              .bc = static_cast<uint16_t>(negative ? 0x8000 : 0),
                                                              .af = static_cast<uint16_t>(k << 8)});
                // Both sides are cut to 16 bits, so -32768 / -1 is compared too: 32768 wraps to
                // -32768.
                EXPECT_EQ(static_cast<int16_t>(r.hl), static_cast<int16_t>(a / divisor));
            }
        }
    }
}

TYPED_TEST(Routines, SixteenBitShifts) {
    for (int16_t a : kWords) {
        // Counts run through the width of the operand, 0 to 15. A count of 0 must return the value
        // unchanged.
        for (uint16_t n = 0; n <= 15; ++n) {
            const uint16_t ua = static_cast<uint16_t>(a);
            SCOPED_TRACE(std::to_string(a) + " by " + std::to_string(n));
            // The count goes in HL and the value in DE. ua is promoted to int, and even 65535 <<
            // 15 = 2147450880 still fits it, so the expected value is defined before it is cut to
            // 16 bits.
            EXPECT_EQ(this->Call("c_asl", {.hl = n, .de = ua}).hl, static_cast<uint16_t>(ua << n));
            // The sign bit is copied in: -7 >> 1 is -4, rounding down, unlike a division.
            EXPECT_EQ(static_cast<int16_t>(this->Call("c_asr", {.hl = n, .de = ua}).hl), a >> n);
            // Zeros come in from the left: 0xFFF9 >> 1 is 0x7FFC.
            EXPECT_EQ(this->Call("c_usr", {.hl = n, .de = ua}).hl, ua >> n);
        }
    }
}

TYPED_TEST(Routines, SixteenBitPushedLeftOperand) {
    for (int16_t a : kWords) {
        for (int16_t b : kWords) {
            const uint16_t ua = static_cast<uint16_t>(a), ub = static_cast<uint16_t>(b);
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            // The left operand lies on the stack and the right one in HL. The same call is reused
            // for all five routines, each starting from these operands.
            const RoutineCall call{.hl = ub, .stack = {ua}};
            const RoutineResult eq = this->Call("e_", call), ne = this->Call("n_", call);
            EXPECT_EQ(eq.hl, a == b ? 1 : 0);
            // The zero flag mirrors the truth value in HL: it is set when the result is 0, so for
            // e_ it is set when the operands differ.
            EXPECT_EQ(this->ZeroFlag(eq), a != b);
            EXPECT_EQ(ne.hl, a != b ? 1 : 0);
            EXPECT_EQ(this->ZeroFlag(ne), a == b);
            // The routine removes the pushed operand itself, so the caller has nothing to clean
            // up.
            EXPECT_EQ(eq.StackBytesTaken(), 2);
            EXPECT_EQ(this->Call("o_", call).hl, ua | ub);
            EXPECT_EQ(this->Call("x_", call).hl, ua ^ ub);
            EXPECT_EQ(this->Call("a_", call).hl, ua & ub);
        }
    }
}

TYPED_TEST(Routines, SixteenBitUnary) {
    for (int16_t a : kWords) {
        const uint16_t ua = static_cast<uint16_t>(a);
        // The cast back to 16 bits makes -32768 its own negative: 0x8000 gives 0x8000.
        EXPECT_EQ(this->Call("c_neg", {.hl = ua}).hl, static_cast<uint16_t>(-ua)) << a;
        EXPECT_EQ(this->Call("c_com", {.hl = ua}).hl, static_cast<uint16_t>(~ua)) << a;
        const RoutineResult notted = this->Call("c_not", {.hl = ua});
        // The result is 1 for 0 alone, and the flag again follows the result and not the operand:
        // it is set for every nonzero a.
        EXPECT_EQ(notted.hl, a == 0 ? 1 : 0) << a;
        EXPECT_EQ(this->ZeroFlag(notted), a != 0) << a;
    }
}

// One routine with the C++ operation it must match. defined is asked first, because expected may
// run a division that is undefined in C++ for some pairs.
struct LongCase {
    const char* routine;
    std::function<bool(int32_t, int32_t)> defined;  // false: the pair is skipped
    std::function<uint32_t(int32_t, int32_t)> expected;
};

TYPED_TEST(Routines, LongArithmeticAndLogic) {
    const auto always = [](int32_t, int32_t) { return true; };
    // INT32_MIN / -1 overflows int32_t, and C++ leaves both / and % undefined for it. Unlike the
    // 16-bit test, the pair must be skipped before expected is computed, not only before the
    // comparison.
    const auto divisible = [](int32_t a, int32_t b) { return b != 0 && !(a == INT32_MIN && b == -1); };
    // The unsigned divisions need only a nonzero divisor: INT32_MIN and -1 become 0x80000000 /
    // 0xFFFFFFFF, which is 0.
    const auto nonzero = [](int32_t, int32_t b) { return b != 0; };
    // Arithmetic on the unsigned values wraps modulo 2^32, where a signed sum such as 2147483647 +
    // 1 would be undefined in the test itself.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    // G_mul stands for signed operands as well, since the low 32 bits of a product are the same
    // for both. The lambdas hold u by reference, so the list must not outlive this test body.
    const std::vector<LongCase> cases = {
        {"L_add", always, [&](int32_t a, int32_t b) { return u(a) + u(b); }},
        {"L_sub", always, [&](int32_t a, int32_t b) { return u(a) - u(b); }},
        {"G_mul", always, [&](int32_t a, int32_t b) { return u(a) * u(b); }},
        {"L_div", divisible, [&](int32_t a, int32_t b) { return u(a / b); }},
        {"L_mod", divisible, [&](int32_t a, int32_t b) { return u(a % b); }},
        {"G_div", nonzero, [&](int32_t a, int32_t b) { return u(a) / u(b); }},
        {"G_mod", nonzero, [&](int32_t a, int32_t b) { return u(a) % u(b); }},
        {"L_and", always, [&](int32_t a, int32_t b) { return u(a) & u(b); }},
        {"L_or", always, [&](int32_t a, int32_t b) { return u(a) | u(b); }},
        {"L_xor", always, [&](int32_t a, int32_t b) { return u(a) ^ u(b); }},
    };
    for (const LongCase& c : cases) {
        for (int32_t a : kLongs) {
            for (int32_t b : kLongs) {
                if (!c.defined(a, b)) continue;
                SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(a) + ", " + std::to_string(b));
                // The right operand travels in BC:DE, high word in BC: 100000, or 0x186A0, is
                // passed as BC = 1 and DE = 0x86A0. The left one is on the stack.
                const RoutineResult r =
                    this->Call(c.routine, {.de = static_cast<uint16_t>(b), .bc = static_cast<uint16_t>(u(b) >> 16),
                                     .stack = this->Pushed(u(a))});
                EXPECT_EQ(this->BcDe(r), c.expected(a, b));
                // Both words of the left operand are gone after the return.
                EXPECT_EQ(r.StackBytesTaken(), 4);
            }
        }
    }
}

TYPED_TEST(Routines, LongComparisons) {
    // Needs no defined member like LongCase's, since every pair of longs can be compared.
    struct Compare {
        const char* routine;
        std::function<bool(int32_t, int32_t)> holds;
    };
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    // The cl_ routines compare as signed and the cg_ ones as unsigned. The pair -1, 0 separates
    // them: cl_lt holds, but cg_lt does not, as -1 reads as 0xFFFFFFFF.
    const std::vector<Compare> cases = {
        {"eq_4", [](int32_t a, int32_t b) { return a == b; }},
        {"neq_4", [](int32_t a, int32_t b) { return a != b; }},
        {"cl_lt", [](int32_t a, int32_t b) { return a < b; }},
        {"cl_le", [](int32_t a, int32_t b) { return a <= b; }},
        {"cl_gt", [](int32_t a, int32_t b) { return a > b; }},
        {"cl_ge", [](int32_t a, int32_t b) { return a >= b; }},
        {"cg_lt", [&](int32_t a, int32_t b) { return u(a) < u(b); }},
        {"cg_le", [&](int32_t a, int32_t b) { return u(a) <= u(b); }},
        {"cg_gt", [&](int32_t a, int32_t b) { return u(a) > u(b); }},
        {"cg_ge", [&](int32_t a, int32_t b) { return u(a) >= u(b); }},
    };
    for (const Compare& c : cases) {
        for (int32_t a : kLongs) {
            for (int32_t b : kLongs) {
                SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(a) + ", " + std::to_string(b));
                const RoutineResult r =
                    this->Call(c.routine, {.de = static_cast<uint16_t>(b), .bc = static_cast<uint16_t>(u(b) >> 16),
                                     .stack = this->Pushed(u(a))});
                EXPECT_EQ(r.hl, c.holds(a, b) ? 1 : 0);
                // As for the 16-bit comparisons, the flag is set when the comparison is false.
                EXPECT_EQ(this->ZeroFlag(r), !c.holds(a, b));
                EXPECT_EQ(r.StackBytesTaken(), 4);
            }
        }
    }
}

TYPED_TEST(Routines, LongShifts) {
    for (int32_t a : kLongs) {
        for (uint16_t n = 0; n <= 31; ++n) {
            SCOPED_TRACE(std::to_string(a) + " by " + std::to_string(n));
            const uint32_t ua = static_cast<uint32_t>(a);
            // The count fills BC:DE like any long right operand, so BC is cleared explicitly.
            const RoutineCall call{.de = n, .bc = 0, .stack = this->Pushed(ua)};
            EXPECT_EQ(this->BcDe(this->Call("L_asl", call)), ua << n);
            // For -3 shifted by 1 this expects -2, the sign copied in. G_asr on the same bits,
            // 0xFFFFFFFD, must give 0x7FFFFFFE.
            EXPECT_EQ(static_cast<int32_t>(this->BcDe(this->Call("L_asr", call))), a >> n);
            EXPECT_EQ(this->BcDe(this->Call("G_asr", call)), ua >> n);
        }
    }
}

TYPED_TEST(Routines, LongUnaryAndTests) {
    for (int32_t a : kLongs) {
        const uint32_t ua = static_cast<uint32_t>(a);
        // The single operand goes in registers, with nothing pushed.
        const RoutineCall call{.de = static_cast<uint16_t>(ua), .bc = static_cast<uint16_t>(ua >> 16)};
        EXPECT_EQ(this->BcDe(this->Call("L_neg", call)), 0u - ua) << a;
        EXPECT_EQ(this->BcDe(this->Call("L_com", call)), ~ua) << a;
        EXPECT_EQ(this->Call("L_not", call).hl, a == 0 ? 1 : 0) << a;
        // Here the flag describes the operand: it is set when the long is 0. The comparison and
        // negation routines set it when their result is 0, the opposite sense for a test against
        // zero.
        EXPECT_EQ(this->ZeroFlag(this->Call("long_0", call)), a == 0) << a;
    }
}

TYPED_TEST(Routines, ConversionsAndStackExchange) {
    for (int16_t a : kWords) {
        const uint16_t ua = static_cast<uint16_t>(a);
        SCOPED_TRACE(a);
        // On the stack: widened in place, every register kept.
        const RoutineResult widened = this->Call("I__L", {.hl = 0x1111, .de = 0x2222, .bc = 0x3333, .stack = {ua}});
        // Negative because the stack grows: one word goes in and two come out, so the stack
        // pointer ends two bytes lower.
        EXPECT_EQ(widened.StackBytesTaken(), -2);
        EXPECT_EQ(widened.hl, 0x1111);
        EXPECT_EQ(widened.de, 0x2222);
        EXPECT_EQ(widened.bc, 0x3333);
        // 0xFFFF is the high word and is dropped by the narrowing, which leaves one of the two
        // words.
        EXPECT_EQ(this->Call("L__I", {.hl = 0x1111, .stack = {0xFFFF, ua}}).StackBytesTaken(), 2);
        // In registers: HL into BC:DE.
        EXPECT_EQ(static_cast<int32_t>(this->BcDe(this->Call("Hi_Bl", {.hl = ua}))), a);
        // For -1 the three routines part ways: Hi_Bl gives 0xFFFFFFFF, Hu_Bl 0x0000FFFF and Hc_Bl
        // 0x000000FF.
        EXPECT_EQ(this->BcDe(this->Call("Hu_Bl", {.hl = ua})), ua);
        EXPECT_EQ(this->BcDe(this->Call("Hc_Bl", {.hl = ua})), ua & 0xFFu);
        // To unsigned long the 16-bit pattern is taken as unsigned.
        EXPECT_EQ(this->BcDe(this->Call("Hi_Bg", {.hl = ua})), ua);
        EXPECT_EQ(this->BcDe(this->Call("Hu_Bg", {.hl = ua})), ua);
        EXPECT_EQ(this->BcDe(this->Call("Hc_Bg", {.hl = ua})), ua & 0xFFu);
    }
    // Five different patterns, so any mix-up of words shows. The pushed long must arrive in BC:DE
    // with its high word in BC.
    const RoutineResult swapped = this->Call("swap4_", {.hl = 0x5555, .de = 0x2222, .bc = 0x1111, .stack = {0xAAAA, 0xBBBB}});
    EXPECT_EQ(swapped.de, 0xBBBB);
    EXPECT_EQ(swapped.bc, 0xAAAA);
    EXPECT_EQ(swapped.hl, 0x5555);
    // An exchange leaves four bytes on the stack, so the pointer does not move.
    EXPECT_EQ(swapped.StackBytesTaken(), 0);
}

// A value pushed before the call is converted in place: 2 or 4 bytes in,
// 2 or 4 out, every register of the pending operand kept. Widening to
// unsigned long takes an int's 16-bit pattern as unsigned, as the
// compiler's register conversions do.
TYPED_TEST(Routines, StackConversionsOfEveryPair) {
    struct Case {
        const char* routine;
        int from, to;  // bytes
        std::function<uint32_t(uint32_t)> expected;
    };
    // Returns all 32 bits; for the one routine that uses it the result is cut to a word further
    // down.
    const auto same = [](uint32_t v) { return v; };
    const auto lowByte = [](uint32_t v) { return v & 0xFFu; };
    const auto lowWord = [](uint32_t v) { return v & 0xFFFFu; };
    // The cast through int16_t makes bit 15 the sign: 0xFFF9 becomes 0xFFFFFFF9, while 7 stays 7.
    const auto signExtended = [](uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); };
    const std::vector<Case> cases = {
        {"C__L", 2, 4, lowByte},  {"C__G", 2, 4, lowByte},  {"I__L", 2, 4, signExtended}, {"I__G", 2, 4, lowWord},
        {"U__L", 2, 4, lowWord},  {"U__G", 2, 4, lowWord},  {"L__C", 4, 2, lowByte},      {"L__I", 4, 2, lowWord},
        {"L__U", 4, 2, lowWord},  {"G__C", 4, 2, lowByte},  {"G__I", 4, 2, lowWord},      {"G__U", 4, 2, same},
    };
    // One pool serves both source widths. A routine that takes 2 bytes gets only the low word of
    // the longs, so 65536 becomes 0 there.
    std::vector<uint32_t> values;
    for (int16_t w : kWords) values.push_back(static_cast<uint16_t>(w));
    for (int32_t l : kLongs) values.push_back(static_cast<uint32_t>(l));
    for (const Case& c : cases) {
        for (uint32_t value : values) {
            const uint32_t source = c.from == 2 ? value & 0xFFFFu : value;
            SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(source));
            const std::vector<uint16_t> pushed =
                c.from == 2 ? std::vector<uint16_t>{static_cast<uint16_t>(source)} : this->Pushed(source);
            // Every register gets its own mark, AF included, so a conversion that disturbs even
            // the flags fails below.
            const RoutineResult r = this->Call(c.routine, {.hl = 0x1111, .de = 0x2222, .bc = 0x3333, .af = 0x4455, .stack = pushed});
            // Widening gives 2 - 4 = -2 and narrowing 4 - 2 = 2.
            EXPECT_EQ(r.StackBytesTaken(), c.from - c.to);
            const uint32_t expected = c.to == 2 ? c.expected(source) & 0xFFFFu : c.expected(source);
            // The converted value is read from the model's memory where the stack pointer ended,
            // low word first. This must happen before the next Call, which runs on the same model.
            uint32_t result = this->model_->PeekWord(r.sp);
            if (c.to == 4) result |= static_cast<uint32_t>(this->model_->PeekWord(static_cast<uint16_t>(r.sp + 2))) << 16;
            EXPECT_EQ(result, expected);
            EXPECT_EQ(r.hl, 0x1111);
            EXPECT_EQ(r.de, 0x2222);
            EXPECT_EQ(r.bc, 0x3333);
            EXPECT_EQ(r.af, 0x4455);
        }
    }
}

// Four bytes at HL loaded into BC:DE or stored from it, or stored from
// the four bytes behind the call; HL is kept. The stores for shared
// variables hold interrupts off while they write and leave them as they
// found them.
TYPED_TEST(Routines, LongLoadsAndStores) {
    constexpr uint16_t kAt = 0x9000;
    // Puts the long together from two little-endian words, the low one at kAt.
    const auto peekLong = [&] { return this->model_->PeekWord(kAt) | static_cast<uint32_t>(this->model_->PeekWord(kAt + 2)) << 16; };
    for (int32_t a : kLongs) {
        const uint32_t ua = static_cast<uint32_t>(a);
        SCOPED_TRACE(a);
        for (const char* load : {"llong_", "llong_s"}) {
            // Called only to make the model, which does not exist before the first Call. Without
            // it the pokes would go through a null pointer when this test runs alone.
            this->Call("long_0", {});
            this->model_->PokeWord(kAt, static_cast<uint16_t>(ua));
            this->model_->PokeWord(kAt + 2, static_cast<uint16_t>(ua >> 16));
            const RoutineResult r = this->Call(load, {.hl = kAt});
            EXPECT_EQ(this->BcDe(r), ua) << load;
            EXPECT_EQ(r.hl, kAt) << load;
        }
        for (const char* store : {"slong_", "slong_s", "slong_ss"}) {
            // Cleared before each store, so that the value left by the previous routine cannot
            // pass for this one's.
            this->model_->PokeWord(kAt, 0);
            this->model_->PokeWord(kAt + 2, 0);
            const RoutineResult r = this->Call(store, {.hl = kAt, .de = static_cast<uint16_t>(ua), .bc = static_cast<uint16_t>(ua >> 16)});
            EXPECT_EQ(peekLong(), ua) << store;
            EXPECT_EQ(r.hl, kAt) << store;
        }
        // The bytes in the order they lie in memory, low byte first: 12345678, or 0xBC614E, gives
        // 4E 61 BC 00.
        const std::vector<uint8_t> bytes = {static_cast<uint8_t>(ua), static_cast<uint8_t>(ua >> 8),
                                            static_cast<uint8_t>(ua >> 16), static_cast<uint8_t>(ua >> 24)};
        for (const char* store : {"st4_", "st4_s", "st4_ss"}) {
            // Both states are tried, since a store that simply turned interrupts on at its end
            // would pass if they had been on before.
            for (int enabled : {0, 1}) {
                this->model_->PokeWord(kAt, 0);
                this->model_->PokeWord(kAt + 2, 0);
                this->SetInterruptsEnabled(enabled);
                const RoutineResult r = this->Call(store, {.hl = kAt, .inlineBytes = bytes});
                EXPECT_EQ(peekLong(), ua) << store;
                EXPECT_EQ(r.hl, kAt) << store;
                // The routine finds its operand through its return address and has to return
                // behind those four bytes, with the stack balanced.
                EXPECT_EQ(r.StackBytesTaken(), 0) << store;
                EXPECT_EQ(this->InterruptsEnabled(), enabled != 0) << store;
            }
        }
    }
    // The model is shared by the whole suite, so later tests do not inherit the state of the last
    // loop.
    this->SetInterruptsEnabled(false);
}

// BC bytes from HL to DE, upward (ldir) or downward (lddr), a byte at a
// time, so that an overlap repeats the pattern as the instructions do; a
// count of 0 moves nothing.
TYPED_TEST(Routines, BlockCopies) {
    struct Case {
        const char* routine;
        bool down;
    };
    constexpr uint16_t kBase = 0x9000;
    for (const Case& c : {Case{"ldir_func", false}, Case{"doldir_s", false}, Case{"lddr_func", true}}) {
        // 300 needs both bytes of BC; 0 is the case where the bare instructions would take the
        // count as 65536.
        for (uint16_t count : {0, 1, 7, 300}) {
            for (int overlap : {0, 3}) {
                SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(count) + " overlap " + std::to_string(overlap));
                this->Call("long_0", {});
                // The expected image. It gets the same start values as the model and the same copy
                // done in C++. Neighbouring bytes differ, so a copy that is off by one shows.
                std::vector<uint8_t> memory(1024);
                for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 1);
                for (std::size_t i = 0; i < memory.size(); ++i) this->model_->Poke(static_cast<uint16_t>(kBase + i), memory[i]);
                // Sources and destinations as the routine is called: the first
                // byte's address upward, the last one's downward.
                const int source = 400, destination = overlap ? source + overlap : 40;
                const int step = c.down ? -1 : 1;
                // Downward the copy starts at the last byte. With a count of 0 this is -1, which
                // only shifts the start addresses, as nothing is moved.
                const int first = c.down ? count - 1 : 0;
                // Byte by byte in the routine's direction, because memmove would hide the overlap.
                // Upward with overlap 3, byte 406 is read after 403 was overwritten, so the first
                // three source bytes repeat; downward the source arrives intact.
                for (int i = 0; i < count; ++i) memory[destination + first + step * i] = memory[source + first + step * i];
                this->Call(c.routine, {.hl = static_cast<uint16_t>(kBase + source + first),
                                 .de = static_cast<uint16_t>(kBase + destination + first),
                                 .bc = count});
                // Compares the whole area, not only the destination, to catch bytes written
                // outside it.
                for (std::size_t i = 0; i < memory.size(); ++i) {
                    if (this->model_->Peek(static_cast<uint16_t>(kBase + i)) != memory[i]) {
                        ADD_FAILURE() << "byte " << i;
                        // One report for each copy is enough; a shifted copy would otherwise list
                        // hundreds of bytes.
                        break;
                    }
                }
            }
        }
    }
}

// HL = the value, BC = the number of cases, DE = the table (value,
// address, page a case). The routine drops its return address and jumps
// to the case's address, or to the code right behind the table.
TYPED_TEST(Routines, SwitchJumpsToItsCaseOrBehindTheTable) {
    constexpr uint16_t kTable = 0x9000, kStubs = 0x9200;
    // Several values share a byte: 0x0100 has the low byte of 0, and 0x00FF the low byte of -1. A
    // routine that compares only one byte would pick the wrong case.
    const std::vector<int16_t> caseValues = {0, 1, -1, 32767, -32768, 0x0100, 0x00FF, 12345};
    this->Call("long_0", {});
    for (std::size_t i = 0; i < caseValues.size(); ++i) {
        // An entry takes 5 bytes: two for the value, two for the address and one for the page.
        const uint16_t at = static_cast<uint16_t>(kTable + 5 * i);
        const uint16_t stub = static_cast<uint16_t>(kStubs + 4 * i);
        this->model_->PokeWord(at, static_cast<uint16_t>(caseValues[i]));
        this->model_->PokeWord(at + 2, stub);
        this->model_->Poke(at + 4, 0);
        // ld hl, i; ret
        this->model_->Poke(stub, 0x21);
        // Each stub returns its own index in HL, which tells the test where the routine jumped.
        this->model_->PokeWord(stub + 1, static_cast<uint16_t>(i));
        this->model_->Poke(stub + 3, 0xC9);
    }
    // Writes the code that a lookup without a match must reach. With 8 cases it stands at 0x9000 +
    // 40 = 0x9028.
    const auto behind = [&](std::size_t count) {
        const uint16_t at = static_cast<uint16_t>(kTable + 5 * count);
        // ld hl, 0xFFFF; ret (over whatever follows in the table)
        this->model_->Poke(at, 0x21);
        this->model_->PokeWord(at + 1, 0xFFFF);
        this->model_->Poke(at + 3, 0xC9);
    };
    const std::size_t count = caseValues.size();
    std::vector<int16_t> lookups = caseValues;
    // Near misses that match a case in one byte only: 0x0101 has the high byte of 0x0100 and the
    // low byte of 1.
    for (int16_t miss : {2, -2, 0x0101, 0x01FF, 0x7FFE, -32767}) lookups.push_back(miss);
    behind(count);
    for (int16_t value : lookups) {
        SCOPED_TRACE(value);
        const auto found = std::find(caseValues.begin(), caseValues.end(), value);
        const uint16_t expected = found == caseValues.end() ? 0xFFFF : static_cast<uint16_t>(found - caseValues.begin());
        // The stub returns to a return address pushed below the dropped one.
        const RoutineResult r =
            this->Call("_switch", {.hl = static_cast<uint16_t>(value), .de = kTable, .bc = static_cast<uint16_t>(count), .stack = {0xFFF0}});
        EXPECT_EQ(r.hl, expected);
        // The two bytes are the pushed 0xFFF0, taken by the stub's ret. The routine's own return
        // address must already be gone by then.
        EXPECT_EQ(r.StackBytesTaken(), 2);
    }
    // No cases: straight behind the (empty) table.
    behind(0);
    EXPECT_EQ(this->Call("_switch", {.hl = 0, .de = kTable, .bc = 0, .stack = {0xFFF0}}).hl, 0xFFFF);
}

// The I/O bit routines take the port pushed over the bit number; bit n
// lies in the port n / 8 on. Internal registers take the port's low byte.
TYPED_TEST(Routines, IoBitsTestClearAndSetTheirPortsBit) {
    struct Case {
        uint16_t port;
        uint16_t bit;
    };
    // The cases cross port boundaries: bit 31 from 0x12FF lies in port 0x1302, so the addition
    // must carry into the high byte, and bit 9 from 0xFFFE lies in the last port, 0xFFFF.
    const Case cases[] = {{0x4000, 0}, {0x4000, 7}, {0x4000, 8}, {0x4000, 15}, {0x12FF, 31}, {0xFFFE, 9}};
    for (const Case& c : cases) {
        const uint16_t target = static_cast<uint16_t>(c.port + c.bit / 8);
        const uint8_t mask = static_cast<uint8_t>(1 << (c.bit % 8));
        // The bit number is pushed first, which leaves the port on top.
        const std::vector<uint16_t> pushed = {c.bit, c.port};
        this->Call("ESET", {.stack = pushed});  // makes the model
        for (uint8_t before : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
            const std::string what = std::to_string(c.port) + " bit " + std::to_string(c.bit);
            this->model_->SetExternalIo(target, before);
            const RoutineResult test = this->Call("EBIT", {.stack = pushed});
            EXPECT_EQ(test.hl, (before & mask) ? 1 : 0) << what;
            EXPECT_EQ(this->ZeroFlag(test), (before & mask) == 0) << what;
            // ERES runs on what ESET left behind. Its expected value can still be written from
            // before, as setting a bit and then clearing it equals clearing it.
            this->Call("ESET", {.stack = pushed});
            EXPECT_EQ(this->model_->ExternalIo(target), before | mask) << what;
            this->Call("ERES", {.stack = pushed});
            EXPECT_EQ(this->model_->ExternalIo(target), before & ~mask) << what;
            // The next port must still read 0. This relies on the order of the cases: bit 8 of
            // 0x4000 writes port 0x4001, so it has to follow the cases that check 0x4001 as their
            // neighbour.
            EXPECT_EQ(this->model_->ExternalIo(static_cast<uint16_t>(target + 1)), 0) << what;
        }
    }
    // Internal: the high byte of the address does not count.
    for (uint16_t bit : {0, 5, 12}) {
        // Only the low byte 0x20 of the pushed 0x7720 is used. Bit 12 therefore lies in register
        // 0x21 with mask 0x10.
        const uint8_t reg = static_cast<uint8_t>(0x20 + bit / 8);
        const uint8_t mask = static_cast<uint8_t>(1 << (bit % 8));
        const std::vector<uint16_t> pushed = {bit, 0x7720};
        this->model_->SetInternalIo(reg, 0x00);
        EXPECT_EQ(this->Call("IBIT", {.stack = pushed}).hl, 0);
        this->Call("ISET", {.stack = pushed});
        EXPECT_EQ(this->model_->InternalIo(reg), mask);
        EXPECT_EQ(this->Call("IBIT", {.stack = pushed}).hl, 1);
        // Starting from all ones shows that IRES clears its own bit and leaves the other seven.
        this->model_->SetInternalIo(reg, 0xFF);
        this->Call("IRES", {.stack = pushed});
        EXPECT_EQ(this->model_->InternalIo(reg), 0xFF & ~mask);
    }
}

// Every routine of the fixture library assembles for the Tarvex too (most
// share their bodies with the Z180, whose instructions the Tarvex has):
// a program that calls each one compiles without a message. BIT, RES and
// SET are left out: the Tarvex assembler reads those names as its
// instructions.
TEST(TarvexRoutines, EveryRoutineAssembles) {
    std::ifstream library(std::string(VLW_SOURCE_DIR) + "/tests/data/target/lib/default.h");
    std::stringstream text;
    text << library.rdbuf();
    const std::string all = text.str();
    std::string program = "main()\n{\n#asm\n\tjp routines_end\n";
    int routines = 0;
    // Takes the names from the library's own headers, so a routine added there is covered without
    // a change here.
    for (std::size_t at = all.find("BeginHeader "); at != std::string::npos; at = all.find("BeginHeader ", at + 1)) {
        // 12 is the length of "BeginHeader ", so the names run from behind it to the end of the
        // comment. Commas and line ends then become spaces, and the stream splits the rest into
        // words.
        std::string names = all.substr(at + 12, all.find("*/", at) - at - 12);
        for (char& c : names)
            if (c == ',' || c == '\n') c = ' ';
        std::istringstream words(names);
        for (std::string name; words >> name;) {
            // Whole names are compared, so IBIT or ESET are still called.
            if (name == "BIT" || name == "RES" || name == "SET" || name == "WrPortI") continue;
            // The calls are only assembled and linked: main jumps over them, so they need no
            // operands.
            program += "\tcall " + name + "\n";
            ++routines;
        }
    }
    program += "routines_end:\n#endasm\n}\n";
    // Fails when the library could not be read or its headers were not recognised, since an empty
    // program would pass the checks below.
    EXPECT_GT(routines, 100);
    ExecHarness harness(ExecCpu::Tarvex);
    const CompiledProgram compiled = harness.CompileText("tarvex_routines.c", program);
    EXPECT_TRUE(compiled.compiled);
    // The text is searched as well as the compiled flag, so that a warning alone also fails the
    // test.
    EXPECT_EQ(compiled.diagnostics.find("error"), std::string::npos) << compiled.diagnostics;
    EXPECT_EQ(compiled.diagnostics.find("warning"), std::string::npos) << compiled.diagnostics;
    EXPECT_FALSE(compiled.records.empty());
}

}  // namespace
