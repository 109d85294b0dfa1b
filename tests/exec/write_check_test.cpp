// The pointer write check of debug code on both processors and in every
// frame the execution programs run in: stores into the program's data and
// stack pass, a store into a page without data ends the run in the bound
// trap, called from the function that stored.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "exec_harness.h"

namespace {

using Frame = std::tuple<ExecCpu, ExecFrame>;

std::string FrameName(const testing::TestParamInfo<Frame>& info) {
    const ExecFrame frame = std::get<1>(info.param);
    if (std::get<0>(info.param) == ExecCpu::Z180) return frame == ExecFrame::Large ? "Z180LargeFrame" : "Z180";
    return frame == ExecFrame::AsWritten ? "TarvexIxFrame" : "TarvexSpFrame";
}

class PointerWriteCheck : public testing::TestWithParam<Frame> {};

TEST_P(PointerWriteCheck, AStoreOutsideTheDataEndsInTheBoundTrap) {
    const auto& [cpu, frame] = GetParam();
    ExecHarness harness(cpu);
    const CompiledProgram program =
        harness.CompileVariant(std::string(VLW_SOURCE_DIR) + "/tests/exec/trapping/bad_pointer_store.c", frame);
    ASSERT_TRUE(program.compiled) << program.diagnostics;
    const ExecRun run = harness.Run(program);
    ASSERT_EQ(run.end, ExecRun::End::Trap) << run.Describe();
    EXPECT_EQ(run.trap, kTrapBound) << run.Describe();
    EXPECT_EQ(run.records, (std::vector<uint16_t>{11, 12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(run.failedLines.empty()) << run.Describe();
    const std::optional<uint16_t> store = program.Symbol("put_int"), next = program.Symbol("put_char");
    ASSERT_TRUE(store && next);
    ASSERT_LT(*store, *next);  // put_int's code lies before put_char's
    EXPECT_GT(run.trapCaller, *store);
    EXPECT_LT(run.trapCaller, *next);
}

INSTANTIATE_TEST_SUITE_P(Frames, PointerWriteCheck,
                         testing::Values(Frame{ExecCpu::Z180, ExecFrame::AsWritten},
                                         Frame{ExecCpu::Z180, ExecFrame::Large},
                                         Frame{ExecCpu::Tarvex, ExecFrame::AsWritten},
                                         Frame{ExecCpu::Tarvex, ExecFrame::StackPointer}),
                         FrameName);

}  // namespace
