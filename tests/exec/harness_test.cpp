// The harness itself: how a run ends and what it reports.
#include <gtest/gtest.h>

#include "exec_harness.h"

namespace {

TEST(ExecHarness, AFailingCheckReportsItsFileAndLine) {
    ExecHarness harness;
    const ExecRun run = harness.RunText("checks.c",
                                        "#use \"Exec.lib\"\n"
                                        "int v;\n"
                                        "main() {\n"
                                        "  v = 2;\n"
                                        "  ASSERT(v == 2);\n"
                                        "  ASSERT(v == 3);\n"
                                        "  RECORD(v);\n"
                                        "}\n");
    ASSERT_EQ(run.end, ExecRun::End::Exit) << run.Describe();
    EXPECT_EQ(run.failedLines, std::vector<int>{6});
    EXPECT_EQ(run.records, std::vector<uint16_t>{2});
    EXPECT_NE(run.Describe().find("checks.c:6: check failed"), std::string::npos) << run.Describe();
}

TEST(ExecHarness, ARunawayStopsAtTheStepLimitWithItsAddress) {
    ExecHarness harness;
    const CompiledProgram program = harness.CompileText("forever.c",
                                                        "main() {\n"
                                                        "#asm\n"
                                                        "spin::\n"
                                                        "  jr spin\n"
                                                        "#endasm\n"
                                                        "}\n");
    const ExecRun run = harness.Run(program, 10'000);
    ASSERT_EQ(run.end, ExecRun::End::StepLimit) << run.Describe();
    EXPECT_EQ(run.steps, 10'000);
    ASSERT_TRUE(program.Symbol("spin"));
    EXPECT_EQ(run.pc, *program.Symbol("spin"));
    EXPECT_NE(run.Describe().find("step limit"), std::string::npos);
}

TEST(ExecHarness, AProgramThatDoesNotCompileSaysSo) {
    ExecHarness harness;
    const ExecRun run = harness.RunText("broken.c", "main() { undeclared = 1; }\n");
    EXPECT_EQ(run.end, ExecRun::End::NotCompiled);
    EXPECT_FALSE(run.Passed());
    EXPECT_NE(run.Describe().find("did not compile"), std::string::npos);
}

TEST(ExecHarness, AStackRunningIntoTheDataStopsTheRun) {
    ExecHarness harness;
    const ExecRun run = harness.RunText("deep.c",
                                        "#useix\n"
                                        "int down(int n) { return down(n + 1) + 1; }\n"
                                        "main() { down(0); }\n");
    EXPECT_EQ(run.end, ExecRun::End::StackIntoData) << run.Describe();
}

}  // namespace
