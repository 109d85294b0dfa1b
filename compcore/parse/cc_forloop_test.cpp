// The for statement through the compile harness: its layouts with their jump
// targets, the second compile of the increment and the condition from their
// saved text, and the reading state put back after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"

namespace {

CompileOptions Tarvex() {
    CompileOptions options;
    options.cpu = kCpuTarvex;
    return options;
}

// x DFFD, c DFFB, i DFF9, n DFF7
const std::string kGlobals = "#nodebug\nint x, c, i, n;\n";

CompileResult CompileBody(CompileHarness& harness, const std::string& body) {
    return harness.Compile(kGlobals + "root void f(void) { " + body + " }\n", Tarvex());
}

// Replaces each "@NN" by the little-endian 16-bit address that lies NN
// (hex) bytes past the region's start.
std::string AtRegion(const std::string& layout, uint32_t start) {
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] != '@') {
            out += layout[i];
            continue;
        }
        const uint32_t address = start + static_cast<uint32_t>(std::stoul(layout.substr(i + 1, 2), nullptr, 16));
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, "%02X %02X", address & 0xFF, (address >> 8) & 0xFF);
        out += bytes;
        i += 2;
    }
    return out;
}

std::string Repeat(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

std::string ProgramCode(CompileHarness& harness, const std::string& text) {
    const CompileResult r = harness.Compile(text, Tarvex());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    return r.Code("programcode");
}

}  // namespace

// Code pieces over the globals: ld hl,(c) and its truth test; i < n and
// i < 9 (carry set when true); x = 1; i++.
const std::string kTestC = "2A FB DF CC";
const std::string kInitI = "21 00 00 22 F9 DF";
const std::string kILessN = "ED 5B F7 DF 2A F9 DF F3 3F FB 29 3F FC ED 52";
const std::string kILess9 = "11 09 80 2A F9 DF 29 3F FC ED 52";
const std::string kStoreX = "21 01 00 22 FD DF";
const std::string kIncrementI = "2A F9 DF 23 22 F9 DF";

TEST(ForStatement, Layouts) {
    struct Case {
        const char* body;
        std::string layout;  // from the region's start, "@NN" an address in it
    };
    const Case cases[] = {
        // init; cond, false -> X; B: body; increment; cond, true -> B; X
        {"for (i = 0; i < n; i++) x = 1;",
         kInitI + " " + kILessN + " D2 @36 " + kStoreX + " " + kIncrementI + " " + kILessN + " 38 E2 C9"},
        // init; B: body; jp B
        {"for (i = 0;;) x = 1;", kInitI + " " + kStoreX + " C3 @06 C9"},
        // break past the loop
        {"for (;;) { if (c) break; x = 1; }", kTestC + " CA @0A C3 @13 " + kStoreX + " C3 @00 C9"},
        // continue to the increment
        {"for (; i < 9; i++) { if (c) continue; x = 1; }",
         kILess9 + " D2 @32 " + kTestC + " CA @18 C3 @1E " + kStoreX + " " + kIncrementI + " " + kILess9 +
             " 38 DC C9"},
        // The second test looks back: k is in HL after the increment's store.
        {"static int k; for (k = 9; k; k = k - 1) x = 1;",
         "21 09 00 22 F5 DF 2A F5 DF CC CA @1D " + kStoreX + " 2A F5 DF 2B 22 F5 DF CC 20 F0 C9"},
        // ... but not where a continue arrives: HL holds c on that way.
        {"for (i = 9; i; ) { if (c) continue; i = x; }",
         "21 09 00 22 F9 DF 2A F9 DF CC CA @23 " + kTestC + " CA @17 C3 @1D 2A FD DF 22 F9 DF 2A F9 DF CC 20 EA C9"},
    };
    for (const Case& test : cases) {
        CompileHarness harness;
        const CompileResult r = CompileBody(harness, test.body);
        EXPECT_TRUE(r.diagnostics.empty()) << test.body << "\n" << r.Messages();
        EXPECT_EQ(r.Code("programcode"), AtRegion(test.layout, r.Region("programcode")->start)) << test.body;
        EXPECT_EQ(harness.Parser().JumpTargetCount, 0);
    }
}

// The frame routines of a debug function, standing in as labels.
const std::string kFrameRoutines = "#asm\nrspixffn_::\nsspixffn_::\n ret\n#endasm\n";

TEST(ForStatement, StepModeMarksEachPart) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(kGlobals + "root debug step void f(void) {\n for (i = 0; i < n; i++)\n  x = 1;\n}\n" + kFrameRoutines,
                        Tarvex());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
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
