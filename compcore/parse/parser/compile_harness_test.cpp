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
        harness.environment.SetBiosLoaded(true);
        std::ifstream file(harness.ProgramDirectory() + "/bios/TarvexBios.c");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const CompileResult r = harness.Compile(text, options);
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        const bool tarvex = cpu == kCpuTarvex;
        if (tarvex) {
            // The reset jump; dkDoWatchExpression (the watch's address to
            // the test port through ioe); bios_program; __xexit on the test
            // port and its park; ret (bios_main and the start-up routines),
            // padded so that the statement restart (ret) lies at 0x28; the
            // trap on the test port and its exit; at 0x40 the timer's
            // vector; the reset code (the segments onto the RAM through
            // ioi, the stack, the jump into the program); dkStartup (the
            // tick's hook and count, IIR, the timer's period and priority,
            // ipset 0); the stray-interrupt trap; the tick with its count
            // and hook, ending in reti; vrst30; bios_init (its call of the
            // chain, not yet placed, keeps a byte for the page of a long
            // call, as No Bouncers wants); the jump into the program
            // (patched to the end); the chain, empty: the bank register
            // saved and restored.
            EXPECT_EQ(r.Code("rootcode"),
                      "C3 43 00 "
                      "21 02 00 39 7D DB 32 F8 00 7C DB 32 F9 00 C9 00 00 "
                      "DB 32 FF 00 3E 00 18 FE C9 00 00 00 00 00 00 00 00 00 00 00 C9 "
                      "DB 32 FE 00 C6 E3 6F D9 E1 7C D9 26 00 FE E0 38 03 ED 77 67 C3 14 00 "
                      "C3 86 00 "
                      "3E 86 D3 32 11 00 3E 74 D3 32 12 00 3E CA D3 32 13 00 31 00 C0 2A 12 00 E9 "
                      "21 97 00 22 9D 00 21 00 00 22 9B 00 AF ED 4F 21 00 08 7D D3 32 21 00 7C D3 32 22 00 "
                      "3E 01 D3 32 20 00 ED 46 C9 "
                      "3E 04 C3 29 00 "
                      "F5 E5 D3 3A 23 00 2A 9B 00 23 22 9B 00 2A 9D 00 E9 E1 F1 ED 4D 00 00 97 00 "
                      "C3 1C 00 CD AA 00 00 C9 C3 B1 00 ED 77 F5 F1 ED 67 C9");
            EXPECT_EQ(harness.Global("bios_rst28"), 0x28u);
            EXPECT_EQ(harness.Global("bios_timer_vector"), 0x40u);
            EXPECT_EQ(harness.Global("bios_main"), 0x1Cu);
            EXPECT_EQ(harness.Global("bios_init"), 0xA2u);
            EXPECT_EQ(harness.Global("_GLOBAL_INIT"), 0xAAu);
            continue;
        }
        // The Z180's BIOS runs: the reset jump, the statement restart at 0x28
        // (ret) and rst 0x30 (jp vrst30); the program's start-up address;
        // the internal interrupt vectors at 0x40 (timer 0 to the tick, the
        // others to the stray-interrupt trap); the reset code (the bank area
        // onto the RAM, then the stack); ret; __xexit and the trap on the
        // test port; the stray-interrupt trap; the tick with its count and
        // hook; vrst30; the bouncer _b_all; bios_init; dkStartup setting the
        // MMU, starting the tick and jumping to the chain; the tick's start;
        // the page-switch routine _xpage_switch; the jump into the program;
        // the chain.
        const auto zeros = [](int count) {
            std::string text;
            for (int i = 0; i < count; ++i) text += "00 ";
            return text;
        };
        EXPECT_EQ(r.Code("rootcode"),
                  "C3 52 00 "
                      "21 02 00 39 7D D3 F8 7C D3 F9 C9 "             // dkDoWatchExpression
                      "C6 E3 6F D9 E1 7C D9 26 00 FE E0 38 03 ED 20 38 C3 64 00 " +  // the trap's exit
                      zeros(7) + "C9 00 00 00 00 00 00 00 C3 8E 00 00 00 " + zeros(11) +
                      "6E 00 6E 00 72 00 6E 00 6E 00 6E 00 6E 00 6E 00 6E 00 "
                      "3E ED ED 39 3A 3E 7E ED 39 39 31 00 E0 2A 33 00 E9 C9 "
                      "D3 FF 3E 00 18 FE D3 FE 18 A0 3E 04 18 F8 "
                      "F5 E5 ED 38 10 ED 38 0C 2A 8A 00 23 22 8A 00 2A 8C 00 E9 E1 F1 FB ED 4D 00 00 85 00 "
                      "C3 63 00 D9 E1 46 23 5E 23 56 ED 08 38 C5 21 A6 00 E5 D5 "
                      "ED 01 38 D9 C9 D9 C1 ED 09 38 D9 C9 CD F6 00 C9 E1 ED 09 3A ED 01 39 E5 CD BF 00 C3 F6 00 "
                      "21 85 00 22 8C 00 21 00 00 22 8A 00 21 40 00 7C ED 47 ED 29 33 21 FF 03 "
                      "ED 29 0C ED 21 0D ED 29 0E ED 21 0F 3E 11 ED 39 10 C9 "
                      "ED 39 38 E3 7C D6 10 67 E3 C9 C3 FF 00 ED 38 38 F5 F1 ED 39 38 C9");
        EXPECT_EQ(harness.Global("bios_vectors"), 0x40u);
        EXPECT_EQ(harness.Global("bios_main"), 0x63u);
        EXPECT_EQ(harness.Global("bios_init"), 0xADu);
        EXPECT_EQ(harness.Global("_GLOBAL_INIT"), 0xF6u);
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
        const uint32_t start = cpu == kCpuTarvex ? 0xB1 : 0xFF;
        EXPECT_EQ(r.Region("programcode")->start, start) << cpu;
        EXPECT_EQ(r.Code("programcode"), AtRegion("00 C3 @00", start)) << cpu;
    }
}

// The start-up code enters a program through premain, which default.h gives:
// a program with a main has it compiled behind everything else (it calls
// the BIOS's bios_init, then main); a program without one does not.
TEST(CompileHarnessTest, ProgramWithMainGetsTheLibrarysStartupEntryLast) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        const CompileResult r = harness.Compile("#asm\nmain::\n ret\n#endasm\n", options);
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        const uint32_t start = r.Region("programcode")->start;
        // main: ret; premain: call bios_init; call main; ret
        EXPECT_EQ(r.Code("programcode"),
                  "C9 CD " + AtRegion("@00", harness.Global("bios_init").value_or(0)) + " CD " + AtRegion("@00", start) + " C9")
            << cpu;
        EXPECT_EQ(harness.Global("premain"), start + 1) << cpu;

        CompileHarness withoutMain;
        const CompileResult none = withoutMain.Compile("#asm\nstart::\n ret\n#endasm\n", options);
        EXPECT_TRUE(none.diagnostics.empty()) << cpu << "\n" << none.Messages();
        EXPECT_EQ(none.Code("programcode"), "C9") << cpu;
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
