/*
 * Checks the evaluator through its one public function: values, refusals, the stopping point and
 * the nesting limit.
 */
#include "cc_ifexpr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Several rows pin grouping: 5 & 3 ^ 1 is (5 & 3) ^ 1, so 1 ^ 1 gives 0, and 1 << 4 | 1 is 16 | 1.
// The last two pin wrapping at 32 bits.
TEST(IntegerConstant, Values) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"65536", 65536},
        {"0x1F", 31},
        {"0XffffL", 0xFFFF},
        {"017", 15},
        {"12UL", 12},
        {"'A'", 65},
        {"'\\n'", 10},
        {"'\\x41'", 0x41},
        {"'\\101'", 0101},
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"-7 / 2", -3},
        {"-7 % 2", -1},
        {"1 << 4 | 1", 17},
        {"-16 >> 2", -4},
        {"3 > 2 && 2 > 1", 1},
        {"0 || 0", 0},
        {"1 == 1 != 0", 1},
        {"~0", -1},
        {"!5", 0},
        {"5 & 3 ^ 1", 0},
        {"1 ? 2 : 3", 2},
        {"0 ? 2 : 1 ? 4 : 5", 4},
        {"-1 < 0", 1},
        {"0x7FFFFFFF + 1", INT32_MIN},
        {"(-2147483647 - 1) / -1", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IntegerConstantResult result = EvaluateIntegerConstant(c.text);
        EXPECT_TRUE(result.constant);
        EXPECT_EQ(result.value, c.value);
    }
}

// The failures arise at different places: no operand, a missing closing token, a zero divisor, or
// a malformed literal.
TEST(IntegerConstant, NotConstant) {
    for (const char* text : {"", "FOO", "1 +", "(1", "1 / 0", "5 % 0", "09x", "'ab'", "''", "1 ? 2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(EvaluateIntegerConstant(text).constant);
    }
}

// The blank before the parenthesis is consumed while looking for another operator, so end begins
// at the parenthesis itself.
TEST(IntegerConstant, StopsWhereTheExpressionEnds) {
    IntegerConstantResult result = EvaluateIntegerConstant("  2 + 3 ) rest");
    EXPECT_TRUE(result.constant);
    EXPECT_EQ(result.value, 5);
    EXPECT_STREQ(result.end, ") rest");
}

TEST(IntegerConstant, DeepNestingIsRefusedNotOverflowed) {
    // Each text recurses by another route: parentheses, prefix operators, and the middle arm of
    // ?:.
    for (const std::string& text : {std::string(100000, '('), std::string(100000, '-') + "1",
                                    std::string(60000, ' ') + [] {
                                        std::string s;
                                        for (int i = 0; i < 30000; ++i) s += "1?";
                                        return s;
                                    }()}) {
        EXPECT_FALSE(EvaluateIntegerConstant(text.c_str()).constant);
    }
    // Moderate nesting must still evaluate.
    EXPECT_EQ(EvaluateIntegerConstant("((((((((((7))))))))))").value, 7);
}

}  // namespace
