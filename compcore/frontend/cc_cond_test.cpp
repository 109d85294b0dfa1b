/*
 * Drives ConditionalCompilation directly, without a reader or a macro table, and checks three
 * visible results: whether the current line is active, how many levels are open, and which
 * messages were recorded. Conditions are passed as callables instead of numbers, so a test can
 * also see whether an expression was evaluated at all. Tables of cases share one fixture object,
 * so each case starts with Reset.
 */
#include "cc_cond.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_reports.h"

namespace {

class ConditionTest : public ::testing::Test {
public:
    // An evaluation that counts how often it was asked.
    std::function<int32_t()> Value(int32_t value) {
        // The count rises when the callable is run, not when it is made. It captures the fixture
        // by pointer, so it must not be kept beyond the test.
        return [this, value] {
            ++evaluations;
            return value;
        };
    }

    // Declared before cond: members are built in declaration order, and cond is constructed from
    // it.
    RecordedReports reports;
    ConditionalCompilation cond{reports};
    int evaluations = 0;
};

// 65536 is 0x10000, whose low half is 0, so it is false; 65537 is 0x10001 and leaves 1; -1 leaves
// 0xFFFF.
TEST(ConditionValue, OnlyTheLowSixteenBitsCount) {
    EXPECT_FALSE(IsConditionTrue(65536));
    EXPECT_TRUE(IsConditionTrue(65537));
    EXPECT_TRUE(IsConditionTrue(-1));
    EXPECT_FALSE(IsConditionTrue(0));
}

// Each case is a sequence of directives; after each one the expected
// activity of the current line ('A' active, '-' inactive) and how many
// expressions were evaluated in all.
TEST_F(ConditionTest, BranchTable) {
    struct Case {
        const char* name;
        // A step receives the fixture as an argument, so the lambdas that build the table need not
        // capture it.
        std::vector<std::function<void(ConditionTest&)>> steps;
        std::string activity;
        int evaluations;
    };
    auto If = [](int32_t v) { return [v](ConditionTest& t) { t.cond.If(t.Value(v)); }; };
    auto Elif = [](int32_t v) { return [v](ConditionTest& t) { t.cond.Elif(t.Value(v)); }; };
    auto Else = [](ConditionTest& t) { t.cond.Else(); };
    auto Endif = [](ConditionTest& t) { t.cond.Endif(); };
    // An #elif after a taken branch is not evaluated, hence one evaluation in the first case.
    // Inside an inactive branch neither the nested #if nor its #elif is, so there only the outer
    // #if counts.
    const Case cases[] = {
        {"if 1, elif 1, else", {If(1), Elif(1), Else, Endif}, "A--A", 1},
        {"if 0, elif 0, elif 1, else", {If(0), Elif(0), Elif(1), Else, Endif}, "--A-A", 3},
        {"if 65536 is false", {If(65536), Else, Endif}, "-AA", 1},
        {"nested in an inactive branch", {If(0), If(1), Elif(1), Else, Endif, Else, Endif}, "-----AA", 1},
        {"nested in an active branch", {If(1), If(0), Else, Endif, Endif}, "A-AAA", 2},
        {"elif after else-taken level", {If(0), Else, Elif(1), Endif}, "-A-A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cond.Reset();
        evaluations = 0;
        std::string activity;
        for (const auto& step : c.steps) {
            step(*this);
            activity += cond.IsActive() ? 'A' : '-';
        }
        EXPECT_EQ(activity, c.activity);
        EXPECT_EQ(evaluations, c.evaluations);
        // Each sequence closes what it opens, so a remaining level means a directive pushed or
        // popped wrongly.
        EXPECT_EQ(cond.CondDepth, 0);
    }
}

TEST_F(ConditionTest, IfdefAndIfndef) {
    struct Case {
        // The line is active exactly when defined and ifndef differ.
        bool ifndef, defined, active;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        cond.Reset();
        cond.IfDefined(c.ifndef, c.defined);
        EXPECT_EQ(cond.IsActive(), c.active) << c.ifndef << c.defined;
    }
}

TEST_F(ConditionTest, TheLevelLimitOpensNoFurtherLevel) {
    for (int i = 0; i < ConditionalCompilation::kMaxDepth; ++i) cond.PushCondition(kCondActive);
    EXPECT_TRUE(reports.texts.empty());
    // The condition is false on purpose: had the level been opened, the line would now be
    // inactive, and the IsActive check below would fail.
    cond.If(Value(0));
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E430"});
    EXPECT_NE(reports.texts[0].find("2047"), std::string::npos);
    EXPECT_EQ(cond.CondDepth, ConditionalCompilation::kMaxDepth);
    // The refused #if opened nothing, so the lines after it stay active and
    // its #endif closes the enclosing level.
    EXPECT_TRUE(cond.IsActive());
    cond.Endif();
    EXPECT_EQ(cond.CondDepth, ConditionalCompilation::kMaxDepth - 1);
}

TEST_F(ConditionTest, TheEndOfInputNamesTheOutermostOpenLevel) {
    cond.If(Value(1), {"LIB/HEADER.LIB", 12});
    cond.If(Value(0), {"LIB/HEADER.LIB", 14});
    cond.Endif();
    cond.EndOfInput();
    ASSERT_EQ(reports.Numbers(), std::vector<std::string>{"E3110"});
    EXPECT_NE(reports.texts[0].find("LIB/HEADER.LIB"), std::string::npos);
    EXPECT_NE(reports.texts[0].find("12"), std::string::npos);
    EXPECT_EQ(cond.CondDepth, 0);
    cond.EndOfInput();  // reported once
    EXPECT_EQ(reports.texts.size(), 1u);
}

TEST_F(ConditionTest, ClosedLevelsGiveNoReportAtTheEnd) {
    cond.If(Value(1), {"A.C", 1});
    cond.Endif();
    cond.EndOfInput();
    EXPECT_TRUE(reports.texts.empty());
}

}  // namespace
