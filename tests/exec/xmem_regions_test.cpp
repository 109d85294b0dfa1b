// Z180 xmem code that fills the flash below the RAM goes on above it: the
// settings put the RAM low (pages 0x14 to 0x40), so that a program of some
// 30 KB of xmem code runs over the jump into the upper region.
#include <gtest/gtest.h>

#include <string>

#include "exec_harness.h"

namespace {

constexpr int kFunctions = 150;
constexpr int kRounds = 12;
constexpr char kRamLow[] = "rams  = 14\r\nrame  = 40\r\n";
constexpr uint32_t kRamStart = 0x14000, kRamEnd = 0x40000;

// Each function sums a loop of its own, so that every one differs and the
// loops themselves lie wherever the code happens to be.
std::string FunctionText(int n) {
    const std::string name = "f" + std::to_string(n);
    return "xmem int " + name + "(int a)\n{\n    int i, s;\n    s = " + std::to_string(n) +
           ";\n    for (i = 0; i < a; i++) {\n        s = s + i * " + std::to_string(n % 7 + 1) +
           ";\n        if (s > 20000) s = s - 20000;\n        switch (i & 3) {\n        case 0: s = s + 1; break;\n"
           "        case 1: s = s ^ 5; break;\n        case 2: s = s - 3; break;\n        default: s = s + " +
           std::to_string(n % 5) + ";\n        }\n    }\n    return s;\n}\n";
}

int Expected(int n) {
    int s = n;
    for (int i = 0; i < kRounds; ++i) {
        s = s + i * (n % 7 + 1);
        if (s > 20000) s = s - 20000;
        switch (i & 3) {
            case 0: s = s + 1; break;
            case 1: s = s ^ 5; break;
            case 2: s = s - 3; break;
            default: s = s + n % 5;
        }
    }
    return s;
}

// A window address's physical byte (page 0xFF lies below page 0).
uint32_t Physical(uint32_t page, uint32_t address) { return (page * 0x1000u + address) & 0xFFFFF; }

uint32_t PhysicalOf(const CompiledProgram& program, const std::string& function) {
    const uint32_t entry = program.symbols.at(function);
    return Physical(entry >> 16, entry & 0xFFFF);
}

TEST(XmemRegions, Z180CodeRunsOnFromBelowTheRamToAboveIt) {
    ExecHarness harness;
    harness.UseSettings(kRamLow);
    std::string text = "#use \"Exec.lib\"\n#useix\nint r;\n";
    for (int n = 0; n < kFunctions; ++n) text += FunctionText(n);
    text += "main()\n{\n";
    for (int n = 0; n < kFunctions; ++n)
        text += "    r = f" + std::to_string(n) + "(" + std::to_string(kRounds) + ");\n    ASSERT(r == " +
                std::to_string(Expected(n)) + ");\n";
    text += "}\n";
    const CompiledProgram program = harness.CompileText("regions.c", text);
    ASSERT_TRUE(program.compiled) << program.diagnostics;
    // The first function lies below the RAM, the last one above it.
    bool below = false, above = false;
    for (const RomRecord& record : program.records) {
        const uint32_t physical = Physical(record.page, record.address);
        if (record.address >= 0xE000 && physical < kRamStart) below = true;
        if (record.address >= 0xE000 && physical >= kRamEnd) above = true;
    }
    EXPECT_TRUE(below && above);
    const ExecRun run = harness.Run(program);
    EXPECT_TRUE(run.Passed()) << run.Describe();
}

// One function larger than the code room below the RAM: its loop's jump
// back and its switch's dispatch to the cases below both come from above.
TEST(XmemRegions, Z180FunctionSpanningTheJumpToTheUpperRegionRunsRight) {
    ExecHarness harness;
    harness.UseSettings(kRamLow);
    const CompiledProgram program =
        harness.Compile(std::string(VLW_SOURCE_DIR) + "/tests/exec/low_ram/follow_on.c");
    ASSERT_TRUE(program.compiled) << program.diagnostics;
    EXPECT_LT(PhysicalOf(program, "straddle"), kRamStart);
    EXPECT_GE(PhysicalOf(program, "after"), kRamEnd);
    const ExecRun run = harness.Run(program);
    EXPECT_TRUE(run.Passed()) << run.Describe();
    EXPECT_EQ(run.records, std::vector<uint16_t>{10240});
}

}  // namespace
