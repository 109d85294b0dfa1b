// The random program generator (random_program.h): the same program for a
// seed, every form and context met over a range of seeds, and the
// evaluator's values where the dialect or the choice of expressions is
// subtle.
#include <gtest/gtest.h>

#include <set>

#include "random_program.h"

namespace {

TEST(RandomProgramGenerator, ASeedAlwaysGivesTheSameProgram) {
    const randprog::RandomProgram first = randprog::GenerateRandomProgram(17, 40);
    EXPECT_EQ(first.text, randprog::GenerateRandomProgram(17, 40).text);
    EXPECT_NE(first.text, randprog::GenerateRandomProgram(18, 40).text);
    ASSERT_EQ(first.cases.size(), 40u);
    // Each case is its own line of the program, and each check belongs to a case.
    std::set<int> lines;
    for (const randprog::ProgramCase& c : first.cases) lines.insert(c.line);
    EXPECT_EQ(lines.size(), first.cases.size());
    for (const randprog::ProgramCheck& check : first.checks) ASSERT_LT(check.caseIndex, 40);
}

// Over two hundred seeds, every operand form and type stands on either
// side of every binary operator, truth values meet every context, and every
// operator, cast, call, assignment and nesting depth turns up.
TEST(RandomProgramGenerator, MeetsEveryFormAndContext) {
    std::set<std::string> seen;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        const randprog::RandomProgram program = randprog::GenerateRandomProgram(seed, 40);
        seen.insert(program.covered.begin(), program.covered.end());
    }
    std::vector<std::string> missing;
    for (const std::string& entry : randprog::AllCoverageEntries())
        if (!seen.count(entry)) missing.push_back(entry);
    EXPECT_TRUE(missing.empty()) << missing.size() << " never met, the first: " << missing.front();
}

struct ValueCase {
    const char* what;
    const char* expression;
    std::map<std::string, int64_t> values;
    int code;
    uint32_t bits;
};

// The evaluator on the expressions and on the dialect's rules that
// differ from standard C: the value of each expression, of its type.
TEST(RandomProgramEvaluator, GivesTheDialectsValues) {
    const ValueCase cases[] = {
        {"a char compound assignment's value is the stored byte", "(gc0 *= 3)", {{"gc0", 200}}, 1, 88},
        {"so is a char assignment's", "(gc0 = gi0)", {{"gi0", 600}}, 1, 88},
        {"a long added into a char", "(gc0 += gl0)", {{"gc0", 9}, {"gl0", 100003}}, 1, 172},
        {"int ^ unsigned is unsigned", "(gi0 ^ gu0) / 2", {{"gi0", -11073}, {"gu0", 29434}}, 3, 0x5322},
        {"int | unsigned is unsigned", "(gi0 | gu0) / 2", {{"gi0", -11073}, {"gu0", 29434}}, 3, 0x7B7F},
        {"an unsigned xor becomes an unsigned long without a sign", "(unsigned long)(gi0 ^ gu0)",
         {{"gi0", -11073}, {"gu0", 29434}}, 5, 0xA645},
        {"a truth value converted to long", "(long)(gl0 && gg0) ? 1 : 2", {{"gl0", 127}, {"gg0", 65534}}, 2, 1},
        {"a comparison as a call argument", "7 && fni(gl0 == 5L)", {{"gl0", 0x10000}}, 2, 1},
        {"a char value in a cast on the right", "psg->mc += (char)(int)(gc0++)", {{"gs.mc", 1}, {"gc0", 3}}, 1, 4},
        {"an int value becomes an unsigned long without its sign", "gg0 + gi0", {{"gi0", -1}}, 5, 0xFFFF},
        {"an int constant with it", "gg0 + (-1)", {}, 5, 0xFFFFFFFF},
        {"x * 0 is the constant 0, so the int that follows stays a constant", "gi0 * 0 - 1 + gg0", {}, 5,
         0xFFFFFFFF},
        {"the minus of a char is a char", "-gc0", {{"gc0", 5}}, 1, 251},
        {"two char constants fold to a char of 32 bits, stored as a byte", "'\\xC8' + '\\x64'", {}, 1, 44},
        {"int constants fold without narrowing", "(30000 + 30000) / 2", {}, 2, 30000},
        {"?: with a long arm converts the int one", "gc0 ? gi0 : gl0", {{"gc0", 1}, {"gi0", -2}}, 4, 0xFFFFFFFE},
        {"?: of a char and an int is an int", "gc0 ? gc1 : gi0", {{"gc0", 1}, {"gc1", 200}}, 2, 200},
        {"an int shifted by an unsigned shifts in zeros", "gi0 >> gu0", {{"gi0", -16}, {"gu0", 2}}, 3, 0x3FFC},
        {"an argument is converted to its parameter", "fnl(gi0)", {{"gi0", -1}}, 4, 0xFFFFFFFF ^ 0x12345678},
        {"a postfix increment gives the old value", "gai[idg]++", {{"gai[2]", 7}, {"idg", 2}}, 2, 7},
        {"a negative int constant as a ?: arm becomes an unsigned long with its sign", "gc0 ? (-1) : gg1",
         {{"gc0", 1}}, 5, 0xFFFFFFFF},
        {"so does one assigned to an unsigned long whose value is used", "(gg0 = (-1))", {}, 5, 0xFFFFFFFF},
        {"a char constant beyond a byte enters a sum as its low byte", "~'\\x01' + gu0", {{"gu0", 256}}, 3, 510},
        {"also where the sum is a small step", "-'\\x01' + gu0", {{"gu0", 256}}, 3, 511},
        {"and a product", "~'\\x03' * gu0", {{"gu0", 0xFFFF}}, 3, 0xFF04},
        {"and a relation", "~'\\x1B' <= gi0", {{"gi0", -28}}, 2, 0},
        {"an int constant cast to char is its low byte there", "gi0 <= (unsigned char)(-1000)", {{"gi0", 5}}, 2, 1},
        {"a char constant folded beyond a byte is tested for truth as its byte", "('\\x80' + '\\x80') && gi0",
         {{"gi0", 5}}, 2, 0},
        {"an unsigned one beyond 16 bits as the operand of !", "!(65535U + 1U)", {}, 2, 1},
        {"and as a ?: condition", "(65535U + 1U) ? gi0 : gi1", {{"gi0", 1}, {"gi1", 2}}, 2, 2},
        {"and as the 0 of x * 0", "gu0 * (65535U + 1U)", {{"gu0", 1234}}, 3, 0},
        {"and as the 1 of x % 1", "gu0 % (65535U + 2U)", {{"gu0", 1234}}, 3, 0},
    };
    for (const ValueCase& c : cases) {
        std::string problem;
        const auto lone = randprog::LoneCaseOf(c.expression, c.values, false, &problem);
        ASSERT_TRUE(lone) << c.what << ": " << problem;
        const randprog::ProgramCheck value = lone->Checks().front();
        EXPECT_EQ(value.expected.code, c.code) << c.what;
        EXPECT_EQ(value.expected.bits, c.bits) << c.what << ": " << lone->Expectations();
    }
}

// What the generator never writes: undefined behaviour, and an object read
// and written in one expression.
TEST(RandomProgramEvaluator, RefusesWhatAProgramMayNotContain) {
    const std::pair<const char*, std::map<std::string, int64_t>> refused[] = {
        {"gi0 / gi1", {}},                         // a zero divisor
        {"gu0 / (65535U + 1U)", {{"gu0", 5}}},     // and one that is 0 in its type
        {"gi0 + 1", {{"gi0", 32767}}},             // a signed overflow
        {"gl0 * gl1", {{"gl0", 0x10000}, {"gl1", 0x10000}}},
        {"gi0 << 16", {}},                         // a count beyond the width
        {"gi0 << gi1", {{"gi0", 1}, {"gi1", -1}}},  // a negative count
        {"gi0 << 2", {{"gi0", -1}}},               // a negative number shifted left
        {"gi0 / (-1)", {{"gi0", -32768}}},
        {"-gi0", {{"gi0", -32768}}},
        {"gi0 + (gi0 = 1)", {}},                    // read and written
        {"(gi0 = 1) + gi0++", {}},                  // written twice
        {"*pgi + (gai[3] = 1)", {}},                // the same element through a pointer
        {"gai[idg] + (gai[1] = 1)", {{"idg", 1}}},  // and through an index
    };
    for (const auto& [expression, values] : refused)
        EXPECT_FALSE(randprog::LoneCaseOf(expression, values, false)) << expression;
}

// A case alone gets smaller while it keeps its values computed afresh.
TEST(RandomProgramLoneCase, SimplerVariantsAreValidAndSmaller) {
    const auto lone = randprog::LoneCaseOf("(gc0 += fni(psl->mi) + gl1)", {{"gc0", 9}, {"ls.mi", 5}, {"gl1", 3}}, false);
    ASSERT_TRUE(lone);
    const std::vector<randprog::LoneCase> simpler = lone->Simpler();
    ASSERT_FALSE(simpler.empty());
    std::set<std::string> expressions;
    for (const randprog::LoneCase& s : simpler) {
        EXPECT_LE(s.Size(), lone->Size()) << s.Expression();
        expressions.insert(s.Expression());
    }
    // The call replaced by a global holding its value, the member read
    // through a pointer written as a global holding the member's value.
    EXPECT_TRUE(expressions.count("(gc0 += gi0 + gl1)"));
    EXPECT_TRUE(expressions.count("(gc0 += fni(gi0) + gl1)"));
    EXPECT_TRUE(expressions.count("(gc0 += fni(psl->mi))"));
}

}  // namespace
