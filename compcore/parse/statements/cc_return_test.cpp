// The return statement through the compile harness: the epilog written once,
// the returned value, and the messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cc_config.h"
#include "compile_harness.h"
#include "statement_program.h"

namespace {

CompileOptions WithPrototypeChecks() {
    CompileOptions options = TarvexOptions();
    options.config = [](CompilerSettings& config) { config.tcprot = 1; };
    return options;
}

using statement_bytes::kLoadX;
using statement_bytes::kStore1;
using statement_bytes::kStore2;
using statement_bytes::kTestC;

TEST(Returns, EpilogIsWrittenOnceAndLaterReturnsJumpToIt) {
    const std::string c = kTestC;
    const std::string s1 = kStore1;
    const std::string s2 = kStore2;
    const struct {
        const char* function;
        std::string layout;
    } cases[] = {
        // no jump over the else after a then-branch that returns; the
        // implicit return after the if jumps to the epilog
        {"void f(void) { if (c) return; else x = 2; }", c + " CA @08 C9 " + s2 + " C3 @07"},
        {"void f(void) { if (c) return; }", c + " CA @08 C9 C3 @07"},
        // two returns: the second jumps; a body ending in return gets no implicit one
        {"void f(void) { if (c) return; x = 1; return; }", c + " CA @08 C9 " + s1 + " C3 @07"},
        {"void f(void) { x = 1; }", s1 + " C9"},
        {"int f(void) { return x; }", std::string(kLoadX) + " C9"},
        // a char value comes back as an int
        {"int f(void) { return 'a'; }", "21 61 00 C9"},
    };
    for (const auto& test : cases) {
        CompileHarness harness;
        const CompileResult r =
            harness.Compile(std::string("#nodebug\nint x, c;\nroot ") + test.function + "\n", TarvexOptions());
        EXPECT_TRUE(r.diagnostics.empty()) << test.function << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.function;
    }
}

TEST(Returns, Messages) {
    const struct {
        const char* program;
        int message;
        bool prototypeChecks;
    } cases[] = {
        {"void f(void) { return 1; }", 3006, false},
        {"int f(void) { return; }", 3007, false},
        {"interrupt int f(void) { return 1; }", 3005, false},
        {"int *p; int f(void) { return p; }", 808, true},
        {"struct S { int a; } s; int f(void) { return s; }", 485, false},
        {"struct S { int a; } s; struct S f(int n, ...) { return s; }", 2046, false},
    };
    for (const auto& test : cases) {
        CompileHarness harness;
        const CompileOptions options = test.prototypeChecks ? WithPrototypeChecks() : TarvexOptions();
        const CompileResult r = harness.Compile(std::string("#nodebug\nroot ") + test.program + "\n", options);
        EXPECT_EQ(r.Count(test.message), 1) << test.program << "\n" << r.Messages();
    }
}

TEST(Returns, ValueAgreesWithTheReturnType) {
    const char* const programs[] = {
        "int *p; int *f(void) { return p; }",
        "int f(void) { return 'a'; }",
        "void f(void) { return; }",
        "struct S { int a; } s; struct S f(void) { return s; }",
    };
    for (const char* program : programs) {
        CompileHarness harness;
        const CompileResult r = harness.Compile(std::string("#nodebug\nroot ") + program + "\n", WithPrototypeChecks());
        EXPECT_TRUE(r.diagnostics.empty()) << program << "\n" << r.Messages();
    }
    // Without the option nothing is checked.
    CompileOptions unchecked = TarvexOptions();
    unchecked.config = [](CompilerSettings& config) { config.tcprot = 0; };
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nint *p;\nroot int f(void) { return p; }\n", unchecked);
    EXPECT_EQ(r.Count(808), 0) << r.Messages();
}

// A function returning a pointer gives back the null pointer for 0, in HL
// like any pointer, whatever it points to: a structure, a long, a char.
TEST(Returns, ZeroFromAPointerFunctionIsTheNullPointerInHl) {
    const char* const functions[] = {
        "struct rec { int k; }; struct rec *f(void) { return 0; }",
        "long *f(void) { return 0; }",
        "unsigned long *f(void) { return 0; }",
        "char *f(void) { return 0; }",
    };
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        for (const char* function : functions) {
            CompileHarness harness;
            const CompileResult r = harness.Compile(std::string("#nodebug\nroot ") + function + "\n", CpuOptions(cpu));
            EXPECT_EQ(r.Count(401), 0) << cpu << ": " << function << "\n" << r.Messages();
            // ld hl, 0; ret
            EXPECT_EQ(r.Code("programcode"), "21 00 00 C9") << cpu << ": " << function;
        }
    }
}

// A returned structure goes to the caller's result area, which lies in the
// frame just past the last stack parameter: here past the return address
// and two int parameters.
TEST(Returns, StructureIsCopiedIntoTheFrameAfterTheParameters) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "struct S { int a, b; } s;\n#nodebug\nroot struct S f(int a, int b) { return s; }\n", TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    // ld hl,6; add hl,sp; ex de,hl; ld hl,s; push de; ld bc,4; ldir; pop hl; ret
    const std::string code = r.Code("programcode");
    EXPECT_EQ(code.substr(0, 14), "21 06 00 39 EB") << code;
    EXPECT_EQ(code.substr(code.size() - 23), "D5 01 04 00 ED B0 E1 C9") << code;
}

// A structure a call returned lies on the stack: it is copied from there into
// the result area, and its bytes are released before the epilog returns.
TEST(Returns, StructureLeftOnTheStackByACallIsCopiedAndReleased) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "struct S { int a, b; } s;\n#nodebug\nroot struct S g(void) { return s; }\n"
        "root struct S f(int a) { return g(); }\n",
        TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // add sp,-4; call g; ld hl,8; add hl,sp; ex de,hl; ld hl,0; add hl,sp;
    // push de; ld bc,4; ldir; pop hl; add sp,4; ret
    const std::size_t call = code.find("27 FC CD");
    ASSERT_NE(call, std::string::npos) << code;
    EXPECT_EQ(code.substr(call + 15), "21 08 00 39 EB 21 00 00 39 D5 01 04 00 ED B0 E1 27 04 C9") << code;
}

}  // namespace
