// Whole function definitions through the compile harness: the bytes of
// each region, the symbols, the line-table entries and the diagnostics.
#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"
#include "repeat_text.h"

namespace {

// Only exact matches of the whole listing text count. The region-crossing test uses this to check
// that the number of restarts listed equals the number of line-table entries.
int CountLines(const CompileResult& r, const std::string& text) {
    int count = 0;
    for (const CompiledLine& line : r.lines)
        if (line.text == text) ++count;
    return count;
}

TEST(FunctionCompile, LocalsFrameAndImplicitReturn) {
    // Two ints take 4 bytes of frame. The first CPU moves the stack pointer by a signed byte: 27
    // FC subtracts 4 and 27 04 gives it back. The Z180 pushes AF twice (F5) and pops it twice
    // (F1). Both end with C9, the return nobody wrote in the source.
    for (int cpu : {kCpuTarvex, kCpuZ180}) {
        CompileHarness harness;
        const CompileResult r = harness.Compile("#nodebug\nroot void f(void) { int a, b; }\n", CpuOptions(cpu));
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        EXPECT_EQ(r.Code("programcode"), cpu == kCpuTarvex ? "27 FC 27 04 C9" : "F5 F5 F1 F1 C9") << cpu;
        EXPECT_EQ(harness.Global("f"), r.Region("programcode")->start);
    }
}

TEST(FunctionCompile, XmemFunctionEnteredThroughItsRootStub) {
    CompileHarness harness;
    CompileResult r = harness.Compile("#nodebug\nxmem void f(void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t root = r.Region("programcode")->start;
    // The stub is a long call with its operand low byte first: 00 E0 is offset E000 and 10 is the
    // page, so it reaches 0x10E000. C9 then returns to the root caller.
    EXPECT_EQ(r.Code("programcode"), "CF 00 E0 10 C9");
    EXPECT_EQ(harness.Global("f"), root);
    EXPECT_EQ(r.Region("programxmem")->start, 0x10E000u);
    EXPECT_EQ(r.Code("programxmem"), "ED 45");  // the function itself: its return

    r = harness.Compile("#nodebug\nxmem void f(void) { }\nxmem void g(void) { }\n", CpuOptions(kCpuZ180));
    // The Z180 stub puts the page before the offset. The second one targets E001 because f is a
    // single return byte. Eight bytes print as 23 characters, and whatever follows the two stubs
    // is left out of the comparison.
    EXPECT_EQ(r.Code("programcode").substr(0, 23), "F7 10 00 E0 F7 10 01 E0");

    r = harness.Compile("#nodebug\nxmem void f(void) { }\n", CpuOptions(kCpuTarvex, true));
    EXPECT_EQ(r.Code("programcode"), "");  // nobody took its address: no stub
    EXPECT_EQ(harness.Global("f"), 0x10E000u);

    // An interrupt function ignores the xmem keyword: its code goes to root and the xmem region
    // stays empty.
    r = harness.Compile("#nodebug\ninterrupt xmem void isr(void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_EQ(harness.Global("isr"), r.Region("programcode")->start);
    EXPECT_EQ(r.Code("programxmem"), "");
}

TEST(FunctionCompile, RefusedAndRepeatedDefinitions) {
    CompileHarness harness;
    // A parameter without a name is refused once a body follows, and the refusal leaves neither
    // code nor an address in the symbol.
    CompileResult r = harness.Compile("#nodebug\nint f(int) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_EQ(r.Count(474), 1) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), "");
    EXPECT_EQ(harness.Global("f"), 0u);

    r = harness.Compile("#nodebug\nroot void f(void) { }\nroot void f(void) { }\n", CpuOptions(kCpuTarvex));
    ASSERT_EQ(r.Count(491), 1) << r.Messages();
    for (const CompiledDiagnostic& d : r.diagnostics)
        if (d.number == 491) {
            EXPECT_EQ(d.line, 3);
        }

    // A root prototype followed by an xmem definition is a conflict, and the message must name
    // both the memory class and the function.
    r = harness.Compile("#nodebug\nroot void f(void);\nxmem void f(void) { }\n", CpuOptions(kCpuTarvex));
    ASSERT_EQ(r.Count(543), 1) << r.Messages();
    EXPECT_NE(r.Messages().find("xmem"), std::string::npos);
    EXPECT_NE(r.Messages().find(" f"), std::string::npos);

    // A prototype that states no memory class doesn't conflict with a definition that does.
    r = harness.Compile("#nodebug\nint f(int a, char *p);\nroot int f(int a, char *p) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
}

TEST(FunctionCompile, EmptyBlockAndMissingSemicolon) {
    CompileHarness harness;
    // The count of exactly one shows that the empty block asks for no semicolon of its own; only
    // the assignment before the closing brace does.
    CompileResult r = harness.Compile("#nodebug\nint x;\nroot void f(void) { {} x = 1 }\n", CpuOptions(kCpuTarvex));
    ASSERT_EQ(r.Count(2051), 1) << r.Messages();
    EXPECT_NE(r.Messages().find("';'"), std::string::npos);
}

TEST(FunctionCompile, SegmentsKeepOrDropTheRestarts) {
    CompileHarness harness;
    // The first two segments spell the same chain in two ways, and the one in g has no chain name,
    // which gives the single 2030.
    const std::string text =
        "int x;\n"
        "root void f(void) {\n"
        "#GLOBAL_INIT { x = 1; }\n"
        " segchain _GLOBAL_INIT { x = 2; }\n"
        " segchain other { x = 3; }\n"
        "}\n"
        "root void g(void) { segchain { x = 4; } }\n";
    const CompileResult r = harness.Compile(text, CpuOptions(kCpuTarvex));
    EXPECT_EQ(r.Count(2030), 1) << r.Messages();
    // Each segment is one store and a return; only the third keeps its restart.
    const std::string segments = "21 01 00 22 FD DF C9 21 02 00 22 FD DF C9 EF 21 03 00 22 FD DF C9";
    // A store is 21 nn 00 (load the constant) and 22 FD DF (write it to x at DFFD). The EF in
    // front of the third is the debug restart. Only the front is compared, since the function's
    // own code follows the segments.
    EXPECT_EQ(r.Code("programcode").substr(0, segments.size()), segments);
}

TEST(FunctionCompile, StatementCrossingItsRegionIsCompiledAgainInTheFollowOn) {
    CompileHarness harness;
    const std::string regions = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n";
    // After the 8-byte prolog each store is 7 bytes with its restart; the
    // 18th ends past the margin.
    const std::string text = regions + "int x;\nextern int y;\nroot void f(void) {\n" + Repeat(" x = 1;\n", 17) +
                             " y = 2;\n x = 3;\n}\nint y;\n";
    const CompileResult r = harness.Compile(text, CpuOptions(kCpuTarvex));
    const std::string first = r.Code("r1");
    // Three bytes print as eight characters. C3 00 60 jumps to 0x6000, where the second region
    // starts.
    EXPECT_EQ(first.substr(first.size() - 8), "C3 00 60");  // the old region ends with the follow jump
    // The address of y, DFFB, is known only after f, so its operand is patched late. If the patch
    // site of the abandoned attempt survived, these bytes would turn up in the first region.
    EXPECT_EQ(first.find("22 FB DF"), std::string::npos);    // y's store never stayed behind
    EXPECT_EQ(r.Code("r2").substr(0, 20), "EF 21 02 00 22 FB DF");  // patched where it landed
    int entriesOfY = 0;
    for (const CompiledEntry& e : r.entries)
        if (e.line == 23) {
            ++entriesOfY;
            EXPECT_EQ(e.address, 0x6001u);
        }
    EXPECT_EQ(entriesOfY, 1);
    // Listing and line table must agree after the second compilation, so the abandoned restart has
    // to leave both.
    EXPECT_EQ(CountLines(r, "rst 0x28"), static_cast<int>(r.entries.size()));
    EXPECT_EQ(r.Count(785), 0) << r.Messages();  // the frame routines link from the fixture's library
}

TEST(FunctionCompile, BlocksAndAsmStatementsAcrossTheMargin) {
    const std::string regions = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n";
    // Stores in a braces block move one by one, so with 16 in front the first nested store stays
    // and only the second moves. An assembly block moves as a whole: its nop starts the second
    // region although the C line after it is what doesn't fit.
    struct Case {
        int before;
        const char* statement;
        const char* follow;  // what the follow-on region starts with
        bool firstStays;
    } cases[] = {
        {17, " { x = 2; x = 3; }\n", "EF 21 02 00 22 FD DF EF 21 03", false},  // the first nested store crosses
        {16, " { x = 2; x = 3; }\n", "EF 21 03 00 22 FD DF", true},            // the second does
        {17, "#asm\n nop\nc x = 2;\n#endasm\n", "00 EF 21 02 00 22 FD DF", false},
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const std::string text =
            regions + "int x;\nroot void f(void) {\n" + Repeat(" x = 1;\n", c.before) + c.statement + "}\n";
        const CompileResult r = harness.Compile(text, CpuOptions(kCpuTarvex));
        EXPECT_EQ(r.Code("r2").substr(0, std::string(c.follow).size()), c.follow) << c.statement;
        // Loading the constant 2 occurs only in the statement under test, so finding it in the
        // first region tells whether that store stayed there.
        EXPECT_EQ(r.Code("r1").find("21 02 00") != std::string::npos, c.firstStays) << c.statement;
        EXPECT_EQ(r.Count(785), 0) << r.Messages();
    }
}

TEST(FunctionCompile, AsmStatementsAndTheirOptions) {
    // A number after @ is a hex offset from the region's start. The function takes 0x11 bytes, so
    // tear-down lies at 11, and its six bytes put set-up at 17.
    struct Case {
        const char* function;
        const char* body;
        const char* code;
        int entries;
    } cases[] = {
        // Prolog, the nop, the implicit return's restart, epilog; then the
        // two frame routines the library links (tear-down, which comes back
        // to the function's own return, then set-up).
        {"debug", "#asm\n nop\n#endasm\n",
         "D9 21 00 00 CD @17 00 EF D9 21 00 00 CD @11 C9 D1 39 F9 D5 D9 C9 D1 39 F9 D5 D9 C9", 1},
        {"debug", "#asm nodebug\n nop\n#endasm\n",
         "D9 21 00 00 CD @17 00 EF D9 21 00 00 CD @11 C9 D1 39 F9 D5 D9 C9 D1 39 F9 D5 D9 C9", 1},
        // An entry per instruction and one after the block.
        {"nodebug", "#asm debug\n nop\n nop\n#endasm\n", "EF 00 EF 00 C9", 3},
        {"nodebug", "asm debug nop\n", "EF 00 C9", 2},
        {"nodebug", "asm nop\n", "00 C9", 0},
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const std::string text = std::string(c.function) + " root void f(void) {\n" + c.body + "}\n";
        const CompileResult r = harness.Compile(text, CpuOptions(kCpuTarvex));
        // The addresses depend on where the region starts, so the @ offsets are resolved against
        // it before comparing.
        EXPECT_EQ(r.Code("programcode"), AtRegion(c.code, r.Region("programcode")->start)) << c.body;
        EXPECT_EQ(static_cast<int>(r.entries.size()), c.entries) << c.body;
    }
}

TEST(FunctionCompile, AsmStatementMessagesAndCLines) {
    CompileHarness harness;
    CompileResult r = harness.Compile("#nodebug\nroot void f(void) {\n#asm xmem\n nop\n#endasm\n}\n",
                                      CpuOptions(kCpuTarvex));
    EXPECT_EQ(r.Count(3041), 1) << r.Messages();
    r = harness.Compile("#nodebug\nroot void f(void) {\n#asm foo\n nop\n#endasm\n}\n", CpuOptions(kCpuTarvex));
    ASSERT_EQ(r.Count(524), 1) << r.Messages();
    EXPECT_NE(r.Messages().find("foo"), std::string::npos);

    r = harness.Compile("#nodebug\nint x;\nroot void f(void) {\n#asm\n nop\nc x = 1;\nC x = 2;\n nop\n#endasm\n}\n",
                        CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // Both spellings of the C line marker compile in place: nop, the stores of 1 and 2, nop,
    // return. No restarts appear because the function is nodebug.
    EXPECT_EQ(r.Code("programcode"), "00 21 01 00 22 FD DF 21 02 00 22 FD DF 00 C9");

    r = harness.Compile("#nodebug\nroot void f(void) {\n#asm\n nop\n", CpuOptions(kCpuTarvex));
    EXPECT_EQ(r.Count(2091), 1) << r.Messages();  // the block without "#endasm", at the end
}

}  // namespace

namespace {

TEST(FunctionCompile, SegmentsHaveNoAutomaticVariables) {
    CompileHarness harness;
    // The segment can't use the function's local a, while the body can, so only the first of the
    // two assignments is reported.
    const CompileResult r = harness.Compile("#nodebug\nroot void f(void) {\n int a;\n#GLOBAL_INIT { a = 1; }\n a = 2;\n}\n",
                                            CompileOptions{});
    EXPECT_EQ(r.Count(451), 1) << r.Messages();
}

}  // namespace
