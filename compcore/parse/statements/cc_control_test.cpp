// If, while, do, break and continue through the compile harness: the code
// layouts with their jump targets, and the messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"
#include "repeat_text.h"
#include "statement_program.h"

namespace {

using statement_bytes::kTestC;
using statement_bytes::kTestX;

struct ControlLayoutCase {
    const char* body;
    std::string layout;  // from the region's start, "@NN" an address in it
};

TEST(ControlStatements, Layouts) {
    const std::string c = kTestC;
    const std::string x = kTestX;
    const ControlLayoutCase cases[] = {
        // T: cond, false -> X; body; jp T; X
        {"while (c) x = 1;", c + " CA @10 21 01 00 22 FD DF C3 @00 C9"},
        // T: body; cond, true -> T (a short jump back)
        {"do x = 1; while (c);", "21 01 00 22 FD DF " + c + " 20 F4 C9"},
        {"if (c) x = 1;", c + " CA @0D 21 01 00 22 FD DF C9"},
        {"if (c) x = 1; else x = 2;", c + " CA @10 21 01 00 22 FD DF C3 @16 21 02 00 22 FD DF C9"},
        // A then-branch that jumps away gets no jump over the else.
        {"while (c) { if (x) break; else x = 2; }",
         c + " CA @1A " + x + " CA @11 C3 @1A 21 02 00 22 FD DF C3 @00 C9"},
        // continue to the loop top, break past the loop
        {"while (c) { if (x) continue; break; }", c + " CA @17 " + x + " CA @11 C3 @00 C3 @17 C3 @00 C9"},
        // in a do: continue to the condition, break past it
        {"do { if (x) continue; break; } while (c);", x + " CA @0A C3 @0D C3 @13 " + c + " 20 ED C9"},
        // break leaves the inner loop only
        {"while (c) { do break; while (x); x = 1; }",
         c + " CA @19 C3 @10 " + x + " 20 F7 21 01 00 22 FD DF C3 @00 C9"},
    };
    for (const ControlLayoutCase& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileBody(harness, test.body);
        EXPECT_TRUE(r.diagnostics.empty()) << test.body << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.body;
    }
}

TEST(ControlStatements, Messages) {
    CompileHarness harness;
    CompileResult r = CompileBody(harness, "break; continue;");
    EXPECT_EQ(r.Count(495), 2) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), "C9");

    r = CompileBody(harness, "do x = 1; (c);");
    EXPECT_EQ(r.Count(492), 1) << r.Messages();
    EXPECT_NE(r.Messages().find("while"), std::string::npos);

    r = CompileBody(harness, "while c) x = 1;");
    EXPECT_EQ(r.Count(2051), 1) << r.Messages();
}

TEST(ControlStatements, TwentiethNestedLoopIsRefusedWithoutUnbalancingTheOthers) {
    std::string body;
    for (int i = 0; i < 20; ++i) body += "while (c) ";
    body += "break;";
    CompileHarness harness;
    const CompileResult r = CompileBody(harness, body);
    EXPECT_EQ(r.Count(612), 1) << r.Messages();
    EXPECT_EQ(r.Count(495), 0) << r.Messages();
    EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
}

TEST(ControlStatements, PendingBreaksBeyondTheStackAreReported) {
    std::string body = "while (c) {";
    for (int i = 0; i < 257; ++i) body += "\n break;";
    body += " }";
    CompileHarness harness;
    const CompileResult r = CompileBody(harness, body);
    ASSERT_EQ(r.Count(609), 1) << r.Messages();
    // The recorded breaks all reach the loop's exit.
    const std::string code = r.Code("programcode");
    const uint32_t start = r.Region("programcode")->start;
    const uint32_t exit = start + 7 + 257 * 3 + 3;
    char jump[16];
    std::snprintf(jump, sizeof jump, "C3 %02X %02X", exit & 0xFF, (exit >> 8) & 0xFF);
    EXPECT_EQ(code.substr(21, 8), jump);
    EXPECT_EQ(code.substr(21 + 255 * 9, 8), jump);
    EXPECT_EQ(harness.Parser().BreakJumpStack.top, 0);
}

}  // namespace

namespace {

// The break's code ends past the region's margin: the break alone is
// compiled again in the follow-on region, and its first jump must not be
// patched as well (it would overwrite the jump into the follow-on region).
TEST(ControlStatements, BreakCompiledAgainInTheFollowOnRegion) {
    const std::string text =
        "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
        "#nodebug\nint x, c;\nroot void f(void) {\n" +
        Repeat(" x = 1;\n", 20) + " while (c) break;\n x = 2;\n}\n";
    CompileHarness harness;
    const CompileResult r = harness.Compile(text, TarvexOptions());
    const std::string first = r.Code("r1");
    // 20 stores, the condition with its exit jump, then the jump to r2
    EXPECT_EQ(first.substr(first.size() - 29), "2A FB DF CC CA 06 60 C3 00 60");
    // the break, the jump to the loop top, the exit
    EXPECT_EQ(r.Code("r2"), "C3 06 60 C3 78 40 21 02 00 22 FD DF C9");
    EXPECT_EQ(harness.Parser().BreakJumpStack.top, 0);
    EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
}

}  // namespace
