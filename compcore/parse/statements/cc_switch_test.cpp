// Switch, case and default through the compile harness: the layouts of the
// body and the dispatch code with their jump targets, nesting, the messages,
// and switches compiled again in a follow-on region.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"
#include "repeat_text.h"
#include "statement_program.h"

namespace {

// "_switch" placed after the function, so that the function's code starts the region.
constexpr const char* kSwitchRoutine = "#asm\n_switch::\n ret\n#endasm\n";

// The stand-in hides the library's "_switch", and the compile says so (3033);
// besides that warning nothing may be reported.
bool OnlyTheStandInIsReported(const CompileResult& r) { return r.diagnostics.size() == 1 && r.Count(3033) == 1; }

CompileResult CompileSwitchBody(CompileHarness& harness, const std::string& body, const char* memory = "root",
                          CompileOptions options = TarvexOptions()) {
    return harness.Compile(std::string("#nodebug\nint x, c;\n") + memory + " void f(void) { " + body + " }\n" +
                               kSwitchRoutine,
                           options);
}

struct SwitchLayoutCase {
    const char* body;
    std::string layout;  // from the region's start, "@NN" an address in it
};

using statement_bytes::kLoadC;
using statement_bytes::kLoadX;
using statement_bytes::kStore1;
using statement_bytes::kStore2;

TEST(SwitchStatements, Layouts) {
    const std::string c = kLoadC;
    const std::string x = kLoadX;
    const std::string x1 = kStore1;
    const std::string x2 = kStore2;
    const SwitchLayoutCase cases[] = {
        // jp D; the cases; jp E; D: the dispatch, the jump on in root; E
        {"switch (c) { case 1: x = 1; break; case 2: x = 2; }",
         c + " C3 @18 " + x1 + " C3 @2F " + x2 +
             " C3 @2F 01 02 00 11 @22 CD @30 00 01 00 @06 00 02 00 @0F 00 C3 @2F C9 C9"},
        // rows in label order; the jump to default last
        {"switch (c) { case 2: x = 2; default: x = 1; case -1: ; }",
         c + " C3 @15 " + x2 + " " + x1 +
             " C3 @2F 01 02 00 11 @1F CD @30 00 02 00 @06 00 FF FF @12 00 C3 @2C C3 @0C C9 C9"},
        // no case: no "_switch", no table
        {"switch (c) { default: x = 1; }", c + " C3 @0F " + x1 + " C3 @15 C3 @12 C3 @06 C9 C9"},
        {"switch (c) x = 1;", c + " C3 @0F " + x1 + " C3 @12 C3 @12 C9 C9"},
        // the inner switch's entries go; the outer's count and (absent) default are back
        {"switch (c) { case 1: switch (x) { case 1: x = 2; default: ; } case 2: break; }",
         c + " C3 @30 " + x + " C3 @15 " + x2 +
             " C3 @2A 01 01 00 11 @1F CD @48 00 01 00 @0C 00 C3 @27 C3 @12 C3 @47 C3 @47"
             " 01 02 00 11 @3A CD @48 00 01 00 @06 00 02 00 @2A 00 C3 @47 C9 C9"},
        // continue in a switch continues the loop around it
        {"while (c) switch (x) { case 1: continue; }",
         c + " CC CA @28 " + x + " C3 @13 C3 @00 C3 @25 01 01 00 11 @1D CD @29 00 01 00 @0D 00 C3 @25 C3 @00 C9 C9"},
        // ... and without a loop it is nothing
        {"switch (c) { case 1: continue; }", c + " C3 @09 C3 @1B 01 01 00 11 @13 CD @1C 00 01 00 @06 00 C3 @1B C9 C9"},
    };
    for (const SwitchLayoutCase& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileSwitchBody(harness, test.body);
        EXPECT_TRUE(OnlyTheStandInIsReported(r)) << test.body << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.body;
        EXPECT_EQ(harness.Parser().CaseFreePosition, 0);
        EXPECT_EQ(harness.Parser().SwitchDefaultAddress, ParseState::kNoSwitch);
        EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    }
}

// Outside root code the dispatch needs no jump to go on in root code.
TEST(SwitchStatements, DispatchOutsideTarvexRootEndsWithTheTable) {
    const char* body = "switch (c) { case 1: x = 1; }";
    CompileHarness harness;
    CompileResult r = CompileSwitchBody(harness, body, "xmem");
    EXPECT_TRUE(OnlyTheStandInIsReported(r)) << r.Messages();
    // the table's row carries the case's page; the function ends with lret
    EXPECT_EQ(r.Code("programxmem"), std::string(kLoadC) + " C3 0F E0 " + kStore1 +
                                         " C3 1E E0 01 01 00 11 19 E0 CD " +
                                         AtRegion("@00", r.Region("programcode")->start) +
                                         " 00 01 00 06 E0 10 ED 45");

    r = CompileSwitchBody(harness, body, "root", CompileOptions{});
    EXPECT_TRUE(OnlyTheStandInIsReported(r)) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), AtRegion(std::string(kLoadC) + " C3 @0F " + kStore1 +
                                            " C3 @1D 01 01 00 11 @18 CD @1E 01 00 @06 00 C9 C9",
                                        r.Region("programcode")->start));
}

struct SwitchMessageCase {
    const char* body;
    int number;
};

TEST(SwitchStatements, Messages) {
    const SwitchMessageCase cases[] = {
        {"case 1: x = 1;", 482},
        {"switch (c) { case 1L: x = 1; }", 483},
        {"switch (c) { case 1: case 1: x = 1; }", 2101},
        {"switch (c) { default: default: x = 1; }", 2129},
        {"default: x = 1;", 2129},
        {"switch c) x = 1;", 2051},
        {"switch (c) { case 1 x = 1; }", 2051},
        {"switch (c) { default x = 1; }", 2051},
    };
    for (const SwitchMessageCase& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileSwitchBody(harness, test.body);
        EXPECT_EQ(r.Count(test.number), 1) << test.body << "\n" << r.Messages();
        EXPECT_EQ(harness.Parser().CaseFreePosition, 0);
        EXPECT_EQ(harness.Parser().SwitchDefaultAddress, ParseState::kNoSwitch);
    }
}

// A switch refused as the twentieth level pushes nothing and pops nothing:
// its break leaves the innermost loop, and every level is gone at the end.
TEST(SwitchStatements, TwentiethLevelSwitchIsRefusedWithoutUnbalancingTheLoops) {
    std::string body;
    for (int i = 0; i < 19; ++i) body += "while (c) ";
    body += "switch (x) { case 1: break; }";
    CompileHarness harness;
    const CompileResult r = CompileSwitchBody(harness, body);
    EXPECT_EQ(r.Count(612), 1) << r.Messages();
    EXPECT_EQ(r.Count(495), 0) << r.Messages();
    EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    EXPECT_EQ(harness.Parser().BreakJumpStack.top, 0);
    EXPECT_EQ(harness.Parser().CaseFreePosition, 0);
}

// The table holds 4096 cases for all open switches together.
TEST(SwitchStatements, CaseLabelBeyondTheTableIsRefused) {
    std::string body = "switch (c) {";
    for (int i = 0; i < 4097; ++i) body += "\n case " + std::to_string(i) + ":";
    body += "\n x = 1; }";
    CompileHarness harness;
    const CompileResult r = CompileSwitchBody(harness, body);
    ASSERT_EQ(r.Count(608), 1) << r.Messages();
    for (const CompiledDiagnostic& d : r.diagnostics)
        if (d.number == 608) {
            EXPECT_EQ(d.line, 3 + 4097);  // the last label's line
        }
    EXPECT_EQ(harness.Parser().CaseFreePosition, 0);
}

// The inner switch's head ends past the region's margin: at its body's
// room check the inner switch alone is compiled again in the follow-on
// region. The outer switch's case, default and count must be as they were
// before the inner switch began, and its own entries untouched.
TEST(SwitchStatements, SwitchCompiledAgainInTheFollowOnRegion) {
    const std::string text = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
                             "#nodebug\nint x, c;\nroot void f(void) {\n switch (c) {\n default: case 1:\n" +
                             Repeat(" x = 1;\n", 20) +
                             " switch (x) { case 5: x = 2; break; case 6: ; }\n }\n}\n" + kSwitchRoutine;
    CompileHarness harness;
    const CompileResult r = harness.Compile(text, TarvexOptions());
    // the overlaps and the stand-in's warning only
    EXPECT_EQ(r.diagnostics.size(), static_cast<std::size_t>(r.Count(2121) + 1)) << r.Messages();
    EXPECT_EQ(r.Count(3033), 1) << r.Messages();
    // the outer head, the stores, the jump to r2
    EXPECT_EQ(r.Code("r1"), std::string(kLoadC) + " C3 2C 60 " + Repeat(std::string(kStore1) + " ", 20) + "C3 00 60");
    const std::string inner = std::string(kLoadX) + " C3 12 60 " + kStore2 +
                              " C3 29 60 C3 29 60 01 02 00 11 1C 60 CD 42 60 00 05 00 06 60 00 06 00 0F 60 00 C3 29 60";
    // the outer dispatch: its one case in r1, the jump on in root, its default
    const std::string outer = "C3 41 60 01 01 00 11 36 60 CD 42 60 00 01 00 06 40 00 C3 3E 60 C3 06 40";
    EXPECT_EQ(r.Code("r2"), inner + " " + outer + " C9 C9");
    EXPECT_EQ(harness.Parser().CaseFreePosition, 0);
    EXPECT_EQ(harness.Parser().SwitchDefaultAddress, ParseState::kNoSwitch);
    EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    EXPECT_EQ(harness.Parser().BreakJumpStack.top, 0);
}

}  // namespace
