/*
 * Compiles short source texts through the harness and checks what the top-level loop leaves
 * behind: code bytes, restart entries, message counts and parser state. Most cases are BIOS
 * compiles, where Finish requests no start-up entry, so a region can be compared byte for byte. A
 * test that needs other settings changes the options or the environment before it compiles.
 * Several compiles in one test share one harness, and the parser state and variable address read
 * afterwards are those of the latest compile.
 */
#include "cc_toplevel.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"

namespace {

class TopLevelTest : public ::testing::Test {
protected:
    CompileResult Program(const std::string& text) { return harness.Compile(text, options); }
    // Works on a copy of the options, so the BIOS flag does not carry over into a later Program
    // call.
    CompileResult Bios(const std::string& text) {
        CompileOptions bios = options;
        bios.bios = true;
        return harness.Compile(text, bios);
    }
    static int EntriesIn(const CompileResult& r, uint32_t low, uint32_t high) {
        int count = 0;
        for (const CompiledEntry& e : r.entries)
            if (e.address >= low && e.address < high) ++count;
        return count;
    }

    CompileHarness harness;
    CompileOptions options;
};

// The bytes 00 and 76 are the nop and the halt, so both blocks are assembled. Once the word is
// reported and skipped, the semicolon left behind must not raise either message again.
TEST_F(TopLevelTest, StrayWordBetweenAsmBlocksIsReportedOnce) {
    const CompileResult r = Bios("#asm\n nop\n#endasm\nfoo;\n#asm\n halt\n#endasm\n");
    EXPECT_EQ(r.Count(517), 1) << r.Messages();
    EXPECT_EQ(r.Count(408), 1) << r.Messages();
    EXPECT_EQ(r.Code("rootcode"), "00 76");
}

// The undefined name is reported once and counts as false, so a is not declared. In the second
// condition the comparison binds tighter than &&, and its left operand needs more than 16 bits.
TEST_F(TopLevelTest, ConditionValuesAreCompiledExpressions) {
    const CompileResult r = Program("#if UNDEFINED_NAME\nint a;\n#endif\n#if 0x10001 && 2 > 1\nint b;\n#endif\n");
    EXPECT_EQ(r.Count(493), 1) << r.Messages();
    EXPECT_FALSE(harness.Global("a"));
    EXPECT_TRUE(harness.Global("b"));
}

TEST_F(TopLevelTest, StatementAtTopLevelIsNoDeclaration) {
    const CompileResult r = Program("x = 5;\n");
    ASSERT_GE(r.diagnostics.size(), 2u) << r.Messages();
    EXPECT_EQ(r.diagnostics[0].number, 517) << r.Messages();
    EXPECT_EQ(r.diagnostics[1].number, 408) << r.Messages();
}

// CompileAsmBlock turns debugging off before it reads the options, so without the debug option no
// restart byte precedes the nop.
TEST_F(TopLevelTest, PlainAsmBlockGoesToRootCodeWithoutEntries) {
    const CompileResult r = Bios("#asm\n nop\n#endasm\n");
    EXPECT_EQ(r.Code("rootcode"), "00");
    EXPECT_TRUE(r.entries.empty());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
}

TEST_F(TopLevelTest, DebugXmemBlockOfTheProgramGetsRestartAndEntry) {
    const CompileResult r = Program("#asm xmem debug\n nop\n#endasm\n");
    EXPECT_EQ(r.Code("programxmem"), "EF 00") << r.Messages();
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].line, 2);
}

// The reference to xnop is what brings the library module in. CompileAsmBlock passes debug on only
// while the main program is being read, so no EF appears here.
TEST_F(TopLevelTest, DebugBlockOfALibraryGetsNeither) {
    const CompileResult r = Program("#use Routines.lib\n#asm\n ld hl, xnop\n#endasm\n");
    // The second byte ends the xmem code on an even address.
    EXPECT_EQ(r.Code("programxmem"), "00 00") << r.Messages();
    EXPECT_TRUE(r.entries.empty());
}

// The unknown word is consumed after the report and option reading goes on, so the block is still
// assembled.
TEST_F(TopLevelTest, UnknownAsmOptionIsNamed) {
    const CompileResult r = Bios("#asm fast\n nop\n#endasm\n");
    ASSERT_EQ(r.Count(524), 1);
    EXPECT_NE(r.Messages().find("fast"), std::string::npos);
    EXPECT_EQ(r.Code("rootcode"), "00");
}

TEST_F(TopLevelTest, BiosEndJumpPointsAtTheProgramWhenTheBiosIsLoaded) {
    const std::string bios = "#asm\n nop\n#endasm\n#pragma CompileProgram\n#asm\n nop\n#endasm\n";
    harness.environment.SetBiosLoaded(true);
    // The first nop is at 0, the jump takes 1 to 3 and the second nop is at 4. The code therefore
    // ends at 5, which Finish patches into the jump, low byte first.
    EXPECT_EQ(Bios(bios).Code("rootcode"), "00 C3 05 00 00");

    // Compiled first by the command, the BIOS is not loaded: the jump stays.
    harness.environment.SetBiosLoaded(false);
    harness.environment.SetCompileBiosFirst(true);
    EXPECT_EQ(Bios(bios).Code("rootcode"), "00 C3 00 00 00");
}

TEST_F(TopLevelTest, FlushlibCompilesTheModuleThereAndTheNextLineOnce) {
    const CompileResult r =
        Program("#use Routines.lib\n#asm\n call blink\n#endasm\n#flushlib\n#asm\n halt\n#endasm\n");
    const std::optional<uint32_t> blink = harness.Global("blink");
    ASSERT_TRUE(blink.has_value()) << r.Messages();
    const CompiledRegion* code = r.Region("programcode");
    // Seven bytes are 3 for the call, 3 for blink and 1 for halt; a line read twice after the
    // rewind would add to them.
    ASSERT_NE(code, nullptr);
    // call blink, blink's body (ld a, 0x5A; ret), then the line after #flushlib once.
    ASSERT_EQ(code->bytes.size(), 7u) << r.Code("programcode") << "\n" << r.Messages();
    EXPECT_EQ(code->bytes[0], 0xCD);
    EXPECT_EQ(*blink, code->start + 3);
    EXPECT_EQ(code->bytes[3], 0x3E);
    EXPECT_EQ(code->bytes[6], 0x76);
    EXPECT_EQ(r.Count(408), 0) << r.Messages();
}

// With a free size of 1 the area's bottom equals the data top, where an empty area ends, so no
// overflow is reported. The first compile supplies the address to compare with.
TEST_F(TopLevelTest, EmptyCommonAreaPutsTheVariableCacheBack) {
    options.freeSize = 1;
    Bios("");
    const uint32_t before = harness.RootVariableAddress();
    const CompileResult r = Bios("#begincommon\n#endcommon\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(harness.RootVariableAddress(), before);
}

TEST_F(TopLevelTest, CommonAreaHoldsItsVariablesBelowTheDataTop) {
    options.freeSize = 0;
    CompileResult r = Bios("#begincommon\nchar c;\n#endcommon\n");
    EXPECT_EQ(r.Count(407), 1) << r.Messages();
    options.freeSize = 2;
    r = Bios("#begincommon\nchar c;\n#endcommon\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(harness.Global("c"), options.dataTop - 1u);
}

// The common area runs from the data top down to data top - free + 1; the
// byte at the data top itself is the cache's (the last variable placed
// before), so a common area of `free` bytes holds free - 1 bytes.
struct CommonAreaCase {
    int16_t free;
    const char* variables;
    int reports;
};

// EndCommonArea compares the lowest address reached with the bottom. For example, int a[16] takes
// 32 bytes: a free size of 0x21 holds 32 and passes, while 0x20 holds 31 and is reported.
TEST_F(TopLevelTest, CommonAreaIsCheckedAgainstTheFreeSetting) {
    const CommonAreaCase cases[] = {
        {0, "char c;", 1},
        {1, "char c;", 1},
        {2, "char c;", 0},
        {0x21, "int a[16];", 0},
        {0x20, "int a[16];", 1},
        {0x400, "char big[512];", 0},
        {0x400, "char big[1023];", 0},
        {0x400, "char big[1024];", 1},
        {0x100, "char big[512];", 1},
    };
    for (const CommonAreaCase& c : cases) {
        options.freeSize = static_cast<uint16_t>(c.free);
        const CompileResult r = Bios(std::string("#begincommon\n") + c.variables + "\n#endcommon\n");
        EXPECT_EQ(r.Count(407), c.reports) << c.free << " " << c.variables << "\n" << r.Messages();
    }
}

TEST_F(TopLevelTest, CommonAreaOutOfOrderIsRefused) {
    // The comma operator runs the empty compile first and then reads the address it left.
    const uint32_t start = (Bios(""), harness.RootVariableAddress());
    CompileResult r = Bios("#endcommon\n");
    EXPECT_EQ(r.Count(2060), 1) << r.Messages();
    EXPECT_EQ(harness.RootVariableAddress(), start);

    // The refused second start leaves the area open, so the single #endcommon still matches and
    // adds no second 2060.
    r = Bios("#begincommon\n#begincommon\n#endcommon\n");
    EXPECT_EQ(r.Count(2060), 1) << r.Messages();
    // The second start changed nothing: the end went back to the first's address.
    EXPECT_EQ(harness.RootVariableAddress(), start);
}

TEST_F(TopLevelTest, DebugDirectiveFollowsTheCompileState) {
    // Begin already selects debugging for the defaults, so #nodebug comes first to make the bit
    // found afterwards the work of #debug.
    Bios("#nodebug\n#debug\n");
    EXPECT_EQ(harness.Parser().DefaultAttributes.first & kCodeDebug, kCodeDebug);
    harness.environment.SetCompileState(1);
    Bios("#debug\n");
    EXPECT_EQ(harness.Parser().DefaultAttributes.first & kCodeDebug, 0);
}

TEST_F(TopLevelTest, StepDirectivesSetTheDefault) {
    Bios("#rst\n");
    EXPECT_EQ(harness.Parser().DefaultAttributes.first & kCodeStep, kCodeStep);
    // #step sets the bit first, so that finding it clear proves #norst cleared it.
    Bios("#step\n#norst\n");
    EXPECT_EQ(harness.Parser().DefaultAttributes.first & kCodeStep, 0);
    // The line after the directive is read as usual, its directives handled.
    const CompileResult r = Bios("#rst\n#define NOP nop\n#asm\n NOP\n#endasm\n");
    EXPECT_EQ(r.Code("rootcode"), "00") << r.Messages();
}

}  // namespace
