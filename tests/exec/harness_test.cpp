// The harness itself: how a run ends and what it reports.
#include <gtest/gtest.h>

#include "exec_harness.h"

namespace {

// Feeds small programs to the harness and checks the resulting ExecRun: how the run ended, what it
// recorded and what Describe says about it. RunText compiles and runs in one step; tests that
// compare addresses call CompileText first, so that they can look up the program's symbols, and
// then Run. Each test makes its own harness, so settings and processor choice do not carry over.
// The parameterized tests repeat on both processors.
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
    // A failed check does not end the run: the program goes on to its normal exit, and the RECORD
    // after the failing ASSERT still delivers 2.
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
    // The small limit keeps the test short, since the loop never ends by itself.
    const ExecRun run = harness.Run(program, 10'000);
    ASSERT_EQ(run.end, ExecRun::End::StepLimit) << run.Describe();
    EXPECT_EQ(run.steps, 10'000);
    ASSERT_TRUE(program.Symbol("spin"));
    // The jump targets itself, so wherever the limit falls the program counter is at spin. The
    // ASSERT_TRUE before it guards the dereference.
    EXPECT_EQ(run.pc, *program.Symbol("spin"));
    EXPECT_NE(run.Describe().find("step limit"), std::string::npos);
}

TEST(ExecHarness, AProgramThatDoesNotCompileSaysSo) {
    ExecHarness harness;
    // RunText reports a compile error through the run's end instead of a separate result, so a
    // caller that checks only Passed still sees a failure.
    const ExecRun run = harness.RunText("broken.c", "main() { undeclared = 1; }\n");
    EXPECT_EQ(run.end, ExecRun::End::NotCompiled);
    EXPECT_FALSE(run.Passed());
    EXPECT_NE(run.Describe().find("did not compile"), std::string::npos);
}


// With index checks on, an index outside its array ends the run in the
// array bound trap, called from the function that indexed, on either
// processor.
class ExecHarnessOnEachCpu : public testing::TestWithParam<ExecCpu> {};

// On the Tarvex the floor is the stack segment's first page.
TEST_P(ExecHarnessOnEachCpu, AStackRunningIntoTheDataStopsTheRun) {
    ExecHarness harness(GetParam());
    // The recursion has no base case, and the addition after the call keeps each level's frame in
    // use, so the stack grows until it meets the floor.
    const ExecRun run = harness.RunText("deep.c",
                                        "#useix\n"
                                        "int down(int n) { return down(n + 1) + 1; }\n"
                                        "main() { down(0); }\n");
    EXPECT_EQ(run.end, ExecRun::End::StackIntoData) << run.Describe();
}

TEST_P(ExecHarnessOnEachCpu, AnIndexOutsideItsArrayEndsInTheBoundTrap) {
    ExecHarness harness(GetParam());
    // Comes before the compile so that the program is built with the index checks in it.
    harness.UseSettings("index = 1\n");
    // put(0) to put(3) stay inside a[4], and s = 0 + 3 gives the one record, 3. put(4) is the
    // first index outside, and RECORD(1) after it must not be reached.
    const CompiledProgram program = harness.CompileText("bounds.c",
                                                        "#use \"Exec.lib\"\n"
                                                        "#useix\n"
                                                        "int a[4];\n"
                                                        "int i, s;\n"
                                                        "void put(int k) { a[k] = k; }\n"
                                                        "main() {\n"
                                                        "  for (i = 0; i < 4; i++) put(i);\n"
                                                        "  s = a[0] + a[3];\n"
                                                        "  RECORD(s);\n"
                                                        "  put(4);\n"
                                                        "  RECORD(1);\n"
                                                        "}\n");
    const ExecRun run = harness.Run(program);
    // Fatal, because the trap's number and caller mean something only if the run ended in a trap.
    ASSERT_EQ(run.end, ExecRun::End::Trap) << run.Describe();
    EXPECT_EQ(run.trap, kTrapArrayBound);
    EXPECT_EQ(run.records, std::vector<uint16_t>{3});
    const std::optional<uint16_t> put = program.Symbol("put"), main = program.Symbol("main");
    ASSERT_TRUE(put && main);
    ASSERT_LT(*put, *main);  // put's code lies before main's
    // The two bounds together place the caller inside put, where the indexing is, and not in main,
    // which passed the bad index.
    EXPECT_GT(run.trapCaller, *put);
    EXPECT_LT(run.trapCaller, *main);
    EXPECT_NE(run.Describe().find("array bound"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cpus, ExecHarnessOnEachCpu, testing::Values(ExecCpu::Z180, ExecCpu::Tarvex),
                         [](const testing::TestParamInfo<ExecCpu>& info) {
                             // The name becomes the suffix of each test's name, so a failure shows
                             // its processor instead of an index.
                             return info.param == ExecCpu::Tarvex ? "Tarvex" : "Z180";
                         });

// The Tarvex model stops at an instruction it does not have, and the run
// says where.
TEST(ExecHarness, AnUnknownTarvexInstructionStopsTheRunAtItsAddress) {
    ExecHarness harness(ExecCpu::Tarvex);
    // The label stands directly before the two raw bytes, so its symbol is the address of the
    // instruction itself.
    const CompiledProgram program = harness.CompileText("unknown.c",
                                                        "main() {\n"
                                                        "#asm\n"
                                                        "unknown_here::\n"
                                                        "  db 0xED, 0x00\n"
                                                        "#endasm\n"
                                                        "}\n");
    const ExecRun run = harness.Run(program);
    ASSERT_EQ(run.end, ExecRun::End::UnknownInstruction) << run.Describe();
    // The program counter must stay on the instruction and not move past it. The symbol is
    // compared as an optional, so a missing label fails the check without a dereference.
    EXPECT_EQ(run.pc, program.Symbol("unknown_here"));
    EXPECT_NE(run.Describe().find("an instruction the processor does not have"), std::string::npos);
}

}  // namespace
