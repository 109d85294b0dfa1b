// Labels and goto through the compile harness: jump targets, the label on a
// debugger restart, the messages, and the undone label attempt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"
#include "repeat_text.h"
#include "statement_program.h"

namespace {

// Stores of 1 and 2 into x.
using statement_bytes::kStore1;
using statement_bytes::kStore2;

TEST(Labels, GotoReachesLabelsBeforeAndAfterIt) {
    const std::string s1 = kStore1;
    const std::string s2 = kStore2;
    const struct {
        const char* body;
        std::string layout;
    } cases[] = {
        // forward, then backward
        {"goto L; x = 1; L: x = 2; goto L;", "C3 @09 " + s1 + " " + s2 + " C3 @09 C9"},
        // two labels on one statement
        {"goto B; A: B: x = 1; goto A;", "C3 @03 " + s1 + " C3 @03 C9"},
    };
    for (const auto& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileBody(harness, test.body);
        EXPECT_TRUE(r.diagnostics.empty()) << test.body << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.body;
    }
}

// A keyword followed by ':' is a label too; its name draws the symbol
// table's reserved-word warning.
TEST(Labels, KeywordFollowedByColonIsALabel) {
    CompileHarness harness;
    const CompileResult r = CompileBody(harness, "while: x = 1; goto while;");
    EXPECT_EQ(r.Count(2096), 1) << r.Messages();
    EXPECT_EQ(r.diagnostics.size(), 1u) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), AtRegion(std::string(kStore1) + " C3 @00 C9", r.Region("programcode")->start));
}

TEST(Labels, Messages) {
    CompileHarness harness;
    CompileResult r = CompileBody(harness, "L: x = 1; L: x = 2;");
    EXPECT_EQ(r.Count(491), 1) << r.Messages();

    r = CompileBody(harness, "goto; x = 1;");
    EXPECT_EQ(r.Count(484), 1) << r.Messages();
    EXPECT_EQ(r.diagnostics.size(), 1u) << r.Messages();

    // A label never defined is reported when the function ends, once.
    r = harness.Compile("#nodebug\nint x;\nroot void f(void) {\n goto nowhere;\n x = 1;\n goto nowhere;\n}\n",
                        TarvexOptions());
    EXPECT_EQ(r.Count(784), 1) << r.Messages();
    EXPECT_NE(r.Messages().find("nowhere"), std::string::npos);

    // A label is local to its function.
    r = harness.Compile("#nodebug\nint x;\nroot void f(void) { L: x = 1; }\nroot void g(void) { goto L; }\n",
                        TarvexOptions());
    EXPECT_EQ(r.Count(784), 1) << r.Messages();
}

// In a debug function every statement starts with the debugger's restart
// (EF). A label that follows a statement which emitted nothing else lies on
// that restart, so that a jump to the label stops there as well.
TEST(Labels, LabelAfterAnEmptyStatementLiesOnItsRestart) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("int x;\ndebug root void f(void) {\n x = 1;\n ;\n L: x = 2;\n goto L;\n}\n", TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // the empty statement's restart; the label's nop and restart; its step nop; x = 2's restart
    const std::size_t empty = code.find("EF 00 EF 00 EF " + std::string(kStore2));
    ASSERT_NE(empty, std::string::npos) << code;
    const uint32_t restart = r.Region("programcode")->start + static_cast<uint32_t>(empty / 3);
    char jump[16];
    std::snprintf(jump, sizeof jump, "C3 %02X %02X", restart & 0xFF, (restart >> 8) & 0xFF);
    EXPECT_NE(code.find(jump, empty), std::string::npos) << code;
}

TEST(Labels, LabelAfterCodeLiesAtTheCurrentAddress) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("int x;\ndebug root void f(void) {\n x = 1;\n L: x = 2;\n goto L;\n}\n", TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // x = 1's code, then the label's restart and step nop
    const std::size_t label = code.find(std::string(kStore1) + " EF 00");
    ASSERT_NE(label, std::string::npos) << code;
    const uint32_t address = r.Region("programcode")->start + static_cast<uint32_t>((label + 18) / 3);
    char jump[16];
    std::snprintf(jump, sizeof jump, "C3 %02X %02X", address & 0xFF, (address >> 8) & 0xFF);
    EXPECT_NE(code.find(jump, label), std::string::npos) << code;
}

// "x" alone on a line: whether it is a label shows only on the next logical
// line, more than 3000 characters made of continuation lines or of a macro's
// expansion. The attempt reads it and is taken back; the statement then reads
// it again and compiles as it does when written on one line.
TEST(Labels, AttemptUndoneAfterReadingALongLogicalLine) {
    std::string sum;
    for (int i = 0; i < 16; ++i) {
        std::string line;
        while (line.size() < 196) line += "+ " + std::to_string((i * 40 + static_cast<int>(line.size())) % 7) + " ";
        sum += line + "\\\n";
    }
    sum += "+ 0";
    ASSERT_GT(sum.size(), 3000u);
    const std::string sumMacro = "#define SUM c " + sum + "\n";
    const struct {
        std::string split;
        std::string together;
    } cases[] = {
        {"c = 0;\n x\n= c " + sum + ";\n c = 1;", "c = 0;\n x = c\n " + sum + ";\n c = 1;"},
        {"c = 0;\n x\n= SUM;\n c = 1;", "c = 0;\n x = SUM;\n c = 1;"},
    };
    for (const auto& test : cases) {
        CompileHarness harness;
        const std::string head = sumMacro + "#nodebug\nint x, c;\nroot void f(void) { ";
        const CompileResult split = harness.Compile(head + test.split + " }\n", TarvexOptions());
        ASSERT_TRUE(split.diagnostics.empty()) << split.Messages();
        const CompileResult together = harness.Compile(head + test.together + " }\n", TarvexOptions());
        ASSERT_TRUE(together.diagnostics.empty()) << together.Messages();
        EXPECT_EQ(split.Code("programcode"), together.Code("programcode"));
        EXPECT_GT(split.Code("programcode").size(), 30u);
    }
}

// The goto's code ends past the region's margin: it is compiled again in the
// follow-on region. The patch site its first attempt recorded must be gone,
// or the label's definition would overwrite the jump into the follow-on
// region.
TEST(Labels, GotoCompiledAgainInTheFollowOnRegion) {
    const std::string text =
        "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
        "#nodebug\nint x, c;\nroot void f(void) {\n" +
        Repeat(" x = 1;\n", 21) + " goto L;\n x = 2;\n L: x = 3;\n}\n";
    CompileHarness harness;
    const CompileResult r = harness.Compile(text, TarvexOptions());
    // only the harness's own region overlapping r1 is reported
    for (const CompiledDiagnostic& d : r.diagnostics) EXPECT_EQ(d.number, 2121) << d.text;
    EXPECT_EQ(r.Code("r1"), Repeat(std::string(kStore1) + " ", 21) + "C3 00 60");
    EXPECT_EQ(r.Code("r2"), "C3 09 60 " + std::string(kStore2) + " 21 03 00 22 FD DF C9");
}

// A label a goto named before, in a debug function, whose statement (its nop
// and restart) crosses the region's margin: the label statement is compiled
// once more in the follow-on region and meets its own first definition,
// which is no second definition. The sweep puts the label at each place
// around the margin.
TEST(Labels, LabelCompiledAgainInTheFollowOnRegionIsNoRedefinition) {
    for (int stores = 14; stores < 18; ++stores) {
        for (int empty = 0; empty < 6; ++empty) {
            const std::string text = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
                                     "int x;\ndebug root void f(void) {\n goto L;\n" + Repeat(" x = 1;\n", stores) +
                                     Repeat(" ;\n", empty) + " L: x = 3;\n goto L;\n}\n";
            CompileHarness harness;
            const CompileResult r = harness.Compile(text, TarvexOptions());
            for (const CompiledDiagnostic& d : r.diagnostics)
                EXPECT_EQ(d.number, 2121) << stores << " stores, " << empty << " empty: " << d.text;
        }
    }
}

// A statement that defines a label of its own in the code it generates (the
// index check of a debug function jumps over its call of the bounds error)
// crosses the region's margin: it is compiled again in the follow-on region,
// where the label must be defined afresh and its jump patched there,
// whatever the first attempt left behind. The sweep puts the statement at
// each place around the margin.
TEST(Labels, GeneratedLabelOfAStatementCompiledAgainInTheFollowOnRegion) {
    CompileOptions options = TarvexOptions();
    options.runFlags |= 0x02;  // index checks
    int movedOn = 0;  // sweeps whose first checked statement went to r2
    for (int stores = 10; stores < 16; ++stores) {
        SCOPED_TRACE(std::to_string(stores) + " stores");
        const std::string text = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
                                 "int x, c, a[4];\ndebug root void f(void) {\n" + Repeat(" x = 1;\n", stores) +
                                 " x = a[c];\n x = a[c];\n}\n";
        CompileHarness harness;
        const CompileResult r = harness.Compile(text, options);
        EXPECT_EQ(r.diagnostics.size(), static_cast<std::size_t>(r.Count(2121))) << r.Messages();
        // In both statements: jr nc over the call of the bounds error (4 bytes).
        const std::string code = r.Code("r1") + " " + r.Code("r2");
        const std::string jumpOver = "30 04 CD";
        const std::size_t first = code.find(jumpOver);
        ASSERT_NE(first, std::string::npos) << code;
        EXPECT_NE(code.find(jumpOver, first + 1), std::string::npos) << code;
        if (first > r.Code("r1").size()) ++movedOn;
    }
    EXPECT_GT(movedOn, 0) << "no sweep compiled a checked statement again";
}

// The code byte at a logical address; null outside every region.
const uint8_t* ByteAt(const CompileResult& r, uint32_t address) {
    for (const CompiledRegion& region : r.regions)
        if (address >= region.start && address < region.start + region.bytes.size())
            return &region.bytes[address - region.start];
    return nullptr;
}

std::string BytesAt(const CompileResult& r, uint32_t address, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const uint8_t* byte = ByteAt(r, address + i);
        if (!byte) break;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", *byte);
        text += hex;
    }
    return text;
}

// Where the "jp" at an address leads, through the jump a region change
// leaves behind.
uint32_t JumpDestination(const CompileResult& r, uint32_t jump) {
    const auto wordAt = [&r](uint32_t address) { return *ByteAt(r, address) | *ByteAt(r, address + 1) << 8; };
    const uint32_t target = wordAt(jump + 1);
    const uint8_t* there = ByteAt(r, target);
    return there && *there == 0xC3 ? wordAt(target + 1) : target;
}

// A label that a jump of an earlier statement waits for, on a statement
// that crosses the region's margin and is compiled again in the follow-on
// region: the jump must land on the label's code wherever it finally lies,
// and the label is no second definition. A C label after a goto, and an
// assembler label inside a later block after a "jp" in an earlier one; the
// sweep puts the label's statement at each place around the margin.
TEST(Labels, AnEarlierJumpReachesALabelWhoseStatementIsCompiledAgain) {
    const struct {
        const char* what;
        const char* jump;
        const char* label;
    } forms[] = {
        {"C", " goto L;\n", " L: x = 3;\n"},
        {"assembly", "#asm\n jp there\n#endasm\n", "#asm\n nop\nthere:\n ld hl, 3\n nop\n#endasm\n"},
    };
    for (const auto& form : forms) {
        int movedOn = 0;  // sweeps whose label went to r2
        for (int stores = 16; stores < 24; ++stores) {
            SCOPED_TRACE(std::string(form.what) + ", " + std::to_string(stores) + " stores");
            const std::string text = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
                                     "#nodebug\nint x;\nroot void f(void) {\n" + std::string(form.jump) +
                                     Repeat(" x = 1;\n", stores) + form.label + "}\n";
            CompileHarness harness;
            const CompileResult r = harness.Compile(text, TarvexOptions());
            EXPECT_EQ(r.diagnostics.size(), static_cast<std::size_t>(r.Count(2121))) << r.Messages();
            ASSERT_EQ(r.Code("r1").substr(0, 3), "C3 ") << r.Code("r1");
            const uint32_t label = JumpDestination(r, r.Region("r1")->start);
            EXPECT_EQ(BytesAt(r, label, 3), "21 03 00") << std::hex << label << "\n"
                                                        << r.Code("r1") << "\n" << r.Code("r2");
            if (label >= 0x6000) ++movedOn;
        }
        EXPECT_GT(movedOn, 0) << form.what << ": no sweep compiled the label's statement again";
    }
}

TEST(Labels, GotoInExtendedMemory) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nint x;\nxmem void f(void) { goto L; x = 1; L: x = 2; goto L; }\n", TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programxmem");
    const std::size_t start = code.find("C3 ");
    ASSERT_NE(start, std::string::npos) << code;
    // the forward jump patched to the label, the backward one at it
    const std::string forward = code.substr(start, 8);
    const std::size_t back = code.find(forward, start + 8);
    ASSERT_NE(back, std::string::npos) << code;
    EXPECT_EQ(code.substr(start + 9, 35), std::string(kStore1) + " " + kStore2);
    EXPECT_NE(forward, "C3 00 00");
}

}  // namespace
