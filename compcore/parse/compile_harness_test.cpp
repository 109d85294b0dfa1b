#include "compile_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(CompileHarnessTest, FixtureBiosCompilesOnBothProcessors) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        options.bios = true;
        harness.environment.IsBiosLoaded = true;
        std::ifstream file(harness.ProgramDirectory() + "/bios/TarvexBios.c");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const CompileResult r = harness.Compile(text, options);
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        // ld a, 0; jp bios_main; ret (bios_main and the start-up routines); vrst30: jp _b_all;
        // premain: call _GLOBAL_INIT; ret; on the Z180 dkStartup: jp _GLOBAL_INIT and the
        // page-switch routine (out0 (0x38), a; ex (sp), hl; ld a, h; sub 0x10; ld h, a;
        // ex (sp), hl; ret); the jump
        // into the program (patched to the end); the chain, empty: the bank register saved and restored.
        const bool tarvex = cpu == kCpuTarvex;
        const std::string chain = tarvex ? "ED 77 F5 F1 ED 67 C9" : "ED 38 38 F5 F1 ED 39 38 C9";
        const std::string calls = tarvex ? "CD 10 00 C9 C3 17 00" : "CD 1D 00 C9 C3 1D 00 ED 39 38 E3 7C D6 10 67 E3 C9 C3 26 00";
        EXPECT_EQ(r.Code("rootcode"), "3E 00 C3 05 00 C9 C3 05 00 " + calls + " " + chain) << cpu;
        EXPECT_EQ(harness.Global("bios_main"), 5u) << cpu;
        EXPECT_EQ(harness.Global("premain"), 9u) << cpu;
        EXPECT_EQ(harness.Global("_GLOBAL_INIT"), tarvex ? 0x10u : 0x1Du) << cpu;
    }
}

TEST(CompileHarnessTest, ProgramFollowsTheBios) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        const CompileResult r = harness.Compile("#asm\nstart::\n nop\n jp start\n#endasm\n", options);
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        ASSERT_NE(r.Region("programcode"), nullptr) << cpu;
        // Behind the BIOS's initialisation chain.
        const uint32_t start = cpu == kCpuTarvex ? 0x17 : 0x26;
        EXPECT_EQ(r.Region("programcode")->start, start) << cpu;
        EXPECT_EQ(r.Code("programcode"), AtRegion("00 C3 @00", start)) << cpu;
    }
}

TEST(CompileHarnessTest, DiagnosticsCarryNumberFileAndPosition) {
    CompileHarness harness;
    CompileOptions options;
    const CompileResult r = harness.Compile("#asm\n nop\n#endasm\n  bad;\n", options);
    ASSERT_EQ(r.Count(408), 1) << r.Messages();
    const CompiledDiagnostic& d = r.diagnostics.back();
    EXPECT_EQ(d.number, 408);
    EXPECT_NE(d.file.find("main.c"), std::string::npos) << d.file;
    EXPECT_EQ(d.line, 4);
}

TEST(CompileHarnessTest, EveryProgramSeesTheCostatementBlockType) {
    CompileHarness harness;
    harness.Compile("");
    const uint32_t before = harness.RootVariableAddress();
    const CompileResult r = harness.Compile("FuncBlk block;\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(harness.RootVariableAddress(), before - 13);
    EXPECT_EQ(harness.Global("block"), before - 13);
}

TEST(CompileHarnessTest, LibraryRoutineIsLinkedAtTheEnd) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#use Routines.lib\n#asm\n call blink\n#endasm\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), AtRegion("CD @03 3E 5A C9", r.Region("programcode")->start));
}

}  // namespace
