// The for statement through the compile harness: its layouts with their jump
// targets, the second compile of the increment and the condition from their
// saved text, and the reading state put back after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "compile_harness.h"
#include "repeat_text.h"

namespace {

// x DFFD, c DFFB, i DFF9, n DFF7
const std::string kLoopGlobals = "#nodebug\nint x, c, i, n;\n";

CompileResult CompileLoopBody(CompileHarness& harness, const std::string& body) {
    return harness.Compile(kLoopGlobals + "root void f(void) { " + body + " }\n", TarvexOptions());
}

std::string ProgramCode(CompileHarness& harness, const std::string& text) {
    const CompileResult r = harness.Compile(text, TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    return r.Code("programcode");
}

// Code pieces over the globals: ld hl,(c) and its truth test; i < n and
// i < 9 (carry set when true); x = 1; i++.
const std::string kTruthOfC = "2A FB DF CC";
const std::string kInitI = "21 00 00 22 F9 DF";
const std::string kILessN = "ED 5B F7 DF 2A F9 DF F3 3F FB 29 3F FC ED 52";
const std::string kILess9 = "11 09 80 2A F9 DF 29 3F FC ED 52";
// The second test after the increment: i is still in HL from its store.
const std::string kILessNAgain = "ED 5B F7 DF F3 3F FB 29 3F FC ED 52";
const std::string kILess9Again = "11 09 80 29 3F FC ED 52";
const std::string kStoreX = "21 01 00 22 FD DF";
const std::string kIncrementI = "2A F9 DF 23 22 F9 DF";

}  // namespace

TEST(ForStatement, Layouts) {
    struct Case {
        const char* body;
        std::string layout;  // from the region's start, "@NN" an address in it
    };
    const Case cases[] = {
        // init; cond, false -> X; B: body; increment; cond, true -> B; X
        {"for (i = 0; i < n; i++) x = 1;",
         kInitI + " " + kILessN + " D2 @33 " + kStoreX + " " + kIncrementI + " " + kILessNAgain + " 38 E5 C9"},
        // init; B: body; jp B
        {"for (i = 0;;) x = 1;", kInitI + " " + kStoreX + " C3 @06 C9"},
        // break past the loop
        {"for (;;) { if (c) break; x = 1; }", kTruthOfC + " CA @0A C3 @13 " + kStoreX + " C3 @00 C9"},
        // continue to the increment
        {"for (; i < 9; i++) { if (c) continue; x = 1; }",
         kILess9 + " D2 @2F " + kTruthOfC + " CA @18 C3 @1E " + kStoreX + " " + kIncrementI + " " + kILess9Again +
             " 38 DF C9"},
        // The second test looks back: k is in HL after the increment's store.
        {"static int k; for (k = 9; k; k = k - 1) x = 1;",
         "21 09 00 22 F5 DF 2A F5 DF CC CA @1D " + kStoreX + " 2A F5 DF 2B 22 F5 DF CC 20 F0 C9"},
        // ... but not where a continue arrives: HL holds c on that way.
        {"for (i = 9; i; ) { if (c) continue; i = x; }",
         "21 09 00 22 F9 DF 2A F9 DF CC CA @23 " + kTruthOfC + " CA @17 C3 @1D 2A FD DF 22 F9 DF 2A F9 DF CC 20 EA C9"},
    };
    for (const Case& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileLoopBody(harness, test.body);
        EXPECT_TRUE(r.diagnostics.empty()) << test.body << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.body;
        EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    }
}

// The frame routines of a debug function, standing in as labels; each hides
// the library's routine, which the compile notes (3033).
const std::string kFrameRoutines = "#asm\nrspixffn_::\nsspixffn_::\n ret\n#endasm\n";

TEST(ForStatement, StepModeMarksEachPart) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(kLoopGlobals + "root debug step void f(void) {\n for (i = 0; i < n; i++)\n  x = 1;\n}\n" + kFrameRoutines,
                        TarvexOptions());
    EXPECT_EQ(r.diagnostics.size(), 2u) << r.Messages();
    EXPECT_EQ(r.Count(3033), 2) << r.Messages();
    // init; C: cond, false -> X; jp S; K: increment; jp C; S: body; jp K; X
    // (each part behind its restart, EF)
    const std::string layout = "D9 21 00 00 CD @44 00 EF " + kInitI + " EF " + kILessN + " D2 @3A C3 @30 EF " +
                               kIncrementI + " C3 @0F EF " + kStoreX + " C3 @25 EF D9 21 00 00 CD @44 00 C9 C9";
    const uint32_t start = r.Region("programcode")->start;
    EXPECT_EQ(r.Code("programcode"), AtRegion(layout, start));
    // the statement, its condition, its increment, the body
    ASSERT_GE(r.entries.size(), 4u);
    const uint16_t columns[] = {2, 14, 21, 3};
    const uint32_t offsets[] = {0x09, 0x10, 0x26, 0x31};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.entries[k].line, k < 3 ? 4 : 5);
        EXPECT_EQ(r.entries[k].column, columns[k]);
        EXPECT_EQ(r.entries[k].address, start + offsets[k]);
    }
}

// An error in the condition or the increment is reported by their first
// compile only: as often as the same text reports in a while loop or an
// expression statement.
TEST(ForStatement, ErrorsAreReportedOnce) {
    struct Case {
        const char* loop;
        const char* alone;
    };
    const Case cases[] = {
        {"for (i = 0; i < 9 +; i++) x = 1;", "while (i < 9 +) x = 1;"},
        {"for (i = 0; i < 9; i = i + ) x = 1;", "i = i + ;"},
        {"for (i = 0; i < y; i++) x = 1;", "while (i < y) x = 1;"},
        {"for (i = 0; i < 9; i = y) x = 1;", "i = y;"},
    };
    for (const Case& test : cases) {
        CompileHarness harness;
        const CompileResult loop = CompileLoopBody(harness, test.loop);
        const CompileResult alone = CompileLoopBody(harness, test.alone);
        EXPECT_FALSE(alone.diagnostics.empty()) << test.alone;
        EXPECT_EQ(loop.diagnostics.size(), alone.diagnostics.size()) << test.loop << "\n" << loop.Messages();
        for (const CompiledDiagnostic& d : alone.diagnostics)
            EXPECT_EQ(loop.Count(d.number), alone.Count(d.number)) << test.loop << "\n" << loop.Messages();
    }
}

// The increment's first code is dropped: a call in it to a function defined
// later leaves no patch site there, where the body's code now lies.
TEST(ForStatement, OnlyTheKeptIncrementIsPatched) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(kLoopGlobals +
                                                "int g(void);\n"
                                                "root void f(void) { for (i = 0; i < 9; i = i + g()) x = 1; }\n"
                                                "root int g(void) { x = 3; }\n",
                                            TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t start = r.Region("programcode")->start;
    const std::optional<uint32_t> g = harness.Global("g");
    ASSERT_TRUE(g.has_value());
    const std::string code = r.Code("programcode");
    // init; cond; B: body; K: the increment with its call; cond; X
    const std::string body = AtRegion(kInitI + " " + kILess9 + " D2 @30 " + kStoreX + " ", start);
    EXPECT_EQ(code.substr(0, body.size()), body) << code;
    char call[16];
    std::snprintf(call, sizeof call, "CD %02X %02X", *g & 0xFF, (*g >> 8) & 0xFF);
    EXPECT_EQ(code.find("CD"), code.find(call)) << code;
    EXPECT_NE(code.find(call), std::string::npos) << code;
}

namespace {

// `count` terms of " + 0" split over continuation lines of about 200 characters.
std::string LongSum(int count) {
    std::string text = "0";
    for (int k = 0; k < count; ++k) {
        text += " + 0";
        if (k % 50 == 49) text += " \\\n";
    }
    return text;
}

}  // namespace

// Reading on into a long logical line moves the line buffers; the increment
// and the condition are read again from copies, and the statement after the
// loop from the line it stood in.
TEST(ForStatement, LongLinesInTheBodyGiveTheSameCode) {
    const std::string shortBody = "x = 0;";
    const std::string nested =
        "#define Z8 0+0+0+0+0+0+0+0\n#define Z64 Z8+Z8+Z8+Z8+Z8+Z8+Z8+Z8\n"
        "#define Z512 Z64+Z64+Z64+Z64+Z64+Z64+Z64+Z64\n";
    const std::string loop = "for (i = 0; i < n; i++) ";
    const std::string after = " x = 1; }\n";
    CompileHarness harness;
    const std::string expected =
        ProgramCode(harness, kLoopGlobals + "root void f(void) { " + loop + "{\n" + shortBody + "\n}" + after);
    const std::string bodies[] = {
        "x = " + LongSum(750) + ";",  // 3000 characters through continuation lines
        "x = Z512 + Z512;",           // a macro expanded to over 3000 characters
        "x = Z512 + \\\n" + LongSum(400) + ";",
    };
    for (const std::string& body : bodies) {
        const std::string text = kLoopGlobals + nested + "root void f(void) { " + loop + "{\n" + body + "\n}" + after;
        EXPECT_EQ(ProgramCode(harness, text), expected) << body.substr(0, 40);
    }
}

// The condition ends at a line's end in a name of a function-like macro:
// the next line is read ahead to look for its '('.
TEST(ForStatement, ALineReadAheadIsReadAgain) {
    // The same text with a plain variable in place of the macro's name.
    const auto plain = [](std::string text) {
        for (std::size_t at = text.find('M'); at != std::string::npos; at = text.find('M', at)) text[at] = 'V';
        return text;
    };
    const std::string texts[] = {
        "root void f(void) { for (i = 0; i < M\n; i = i + M) x = M; x = 2; }\n",
        "root void f(void) { for (i = 0; i < M; i = i + M\n) x = M; x = 2; }\n",
        "root void f(void) { for (i = 0; i < M; i = i + M) x = M\n; x = 2; }\n",
    };
    CompileHarness harness;
    for (const std::string& text : texts) {
        const std::string expected = ProgramCode(harness, kLoopGlobals + "int V;\n" + plain(text));
        EXPECT_EQ(ProgramCode(harness, kLoopGlobals + "#define M(a) a\nint M;\n" + text), expected) << text;
    }
}

// The body's first statement finds the region full: the whole for statement
// is compiled again in the follow-on region, its increment once.
TEST(ForStatement, RetriedFromItsBodysFirstStatement) {
    const std::string regions =
        "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n";
    const std::string loop = " for (i = 0; i < n; i++) x = 1;\n x = 2;\n}\n";
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(regions + kLoopGlobals + "root void f(void) {\n" + Repeat(" x = 1;\n", 20) + loop, TarvexOptions());
    EXPECT_EQ(r.Code("r1"), Repeat(kStoreX + " ", 20) + "C3 00 60");
    const std::string layout = kInitI + " " + kILessN + " D2 @33 " + kStoreX + " " + kIncrementI + " " +
                               kILessNAgain + " 38 E5 21 02 00 22 FD DF C9";
    EXPECT_EQ(r.Code("r2"), AtRegion(layout, 0x6000));
    EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    EXPECT_EQ(harness.Parser().BreakJumpStack.top, 0);
    EXPECT_EQ(harness.Parser().ContinueJumpStack.top, 0);
}

// On either processor the second test compares the value the increment
// just stored, which is still in HL: the store is followed by the constant
// of the compare, with no load of the tested variable between.
TEST(ForStatement, TheSecondTestTakesTheStoredValueFromHl) {
    struct Case {
        int cpu;
        const char* function;
        const char* store;  // the increment's store; "g" for the global's address
    } cases[] = {
        {kCpuZ180, "root nodebug void a1() { for (g = 0; g < 10; g = g + 1) h = 1; }", "g"},
        {kCpuTarvex, "root nodebug void a1() { for (g = 0; g < 10; g = g + 1) h = 1; }", "g"},
        // A Tarvex local reached from SP: ld (sp+0), hl.
        {kCpuTarvex, "root nodebug void a1() { int i; for (i = 0; i < 10; i = i + 1) h = 1; }", "D4 00"},
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const CompileResult r = harness.Compile(std::string("int g, h;\n") + c.function + "\n", CpuOptions(c.cpu));
        ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
        std::string store = c.store;
        if (store == "g") {
            const std::optional<uint32_t> g = harness.Global("g");
            ASSERT_TRUE(g.has_value());
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, "22 %02X %02X", *g & 0xFF, (*g >> 8) & 0xFF);
            store = bytes;
        }
        const std::string code = r.Code("programcode");
        EXPECT_NE(code.find(store + " 11 0A 80 29"), std::string::npos)
            << (c.cpu == kCpuZ180 ? "Z180: " : "Tarvex: ") << c.function << "\n" << code;
    }
}
