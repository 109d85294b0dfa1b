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
        // the jump into the program (patched to the end).
        EXPECT_EQ(r.Code("rootcode"), "3E 00 C3 05 00 C9 C3 05 00 C3 0C 00") << cpu;
        EXPECT_EQ(harness.Global("bios_main"), 5u) << cpu;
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
        EXPECT_EQ(r.Region("programcode")->start, 0x0Cu) << cpu;
        EXPECT_EQ(r.Code("programcode"), "00 C3 0C 00") << cpu;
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
    EXPECT_EQ(r.Code("programcode"), "CD 0F 00 3E 5A C9");
}

}  // namespace
