// Calls inside whole functions through the compile harness.
#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"

namespace {

// The line end inside the argument list makes the reversal read on into the next source line, and
// the call must still compile without a diagnostic.
TEST(CallCompile, ArgumentsAndTheCallInAFunction) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nint a, b;\nroot int g(int x, int y) { }\nroot int f(void) { g(a,\n b); }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    const uint32_t g = *harness.Global("g");
    char call[16];
    // The call instruction is CD with the address behind it, low byte first, so an address of
    // 0x1234 is looked for as CD 34 12.
    std::snprintf(call, sizeof call, "CD %02X %02X", g & 0xFF, (g >> 8) & 0xFF);
    EXPECT_NE(code.find(call), std::string::npos) << code;
    EXPECT_NE(code.find("27 04"), std::string::npos) << code;  // both arguments removed
}

TEST(CallCompile, ArgumentsTakeTheirParametersTypesFromThePrototype) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot int g(long x);\nroot int f(void) { g(1); }\nroot int g(long x) { }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // The constant 1 alone would take two bytes; widened to the declared long it takes four, and
    // the removal has to match.
    EXPECT_NE(code.find("27 04"), std::string::npos) << code;  // the int went as a long
}

TEST(CallCompile, BitIsCompiledInlineAfterItsCheck) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nunsigned BIT(void *p, int n);\nchar *q;\nroot int f(void) { BIT(q,\n 3); }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // The count must be exactly one: the check of the arguments may not emit the instruction a
    // second time.
    int bitLines = 0;
    for (const CompiledLine& line : r.lines)
        if (line.text == "bit 3, (hl)") ++bitLines;
    EXPECT_EQ(bitLines, 1);
}

}  // namespace
