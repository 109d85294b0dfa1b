// The random programs (random_program.h) of a fixed set of seeds, each run
// on the Z180 model as written (an IX frame) and with a frame larger than
// IX's displacement reaches, and on the Tarvex model with an IX frame and
// with a frame reached from SP: every expression gives the dialect's value
// and the compiler refuses none. A failure names the first wrong expression
// and writes the program and that expression alone under the build folder
// (tests/exec/random_program_failures/); scripts/random_programs.sh runs any number
// of seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "random_program_runner.h"

namespace {

constexpr int kExpressions = 40;
constexpr uint64_t kSeeds = 30;

class RandomProgramSeeds : public testing::TestWithParam<uint64_t> {
protected:
    void RunOn(randprog::Mode mode) {
        const uint64_t seed = GetParam();
        const randprog::RandomProgram program = randprog::GenerateRandomProgram(seed, kExpressions);
        ExecHarness harness(randprog::CpuOf(mode));
        const randprog::Failure failure = randprog::RunRandomProgram(harness, mode, program);
        if (!failure.Failed()) return;
        const std::filesystem::path folder = std::filesystem::path(VLW_BINARY_DIR) / "random_program_failures";
        std::filesystem::create_directories(folder);
        const std::string stem = "random_" + std::to_string(seed) + "_" + randprog::ModeName(mode);
        std::ofstream(folder / (stem + ".c")) << randprog::ModeText(mode, program.text);
        std::string where = program.fileName + ": no expression named";
        if (failure.caseIndex >= 0) {
            const randprog::LoneCase& alone = program.alone[failure.caseIndex];
            std::ofstream(folder / (stem + "_alone.c")) << alone.ProgramText();
            where = program.Describe(failure.caseIndex) + "\n  expected: " + alone.Expectations() +
                    "\n  alone: " + (folder / (stem + "_alone.c")).string();
        }
        ADD_FAILURE() << randprog::ModeName(mode) << ": " << failure.KindName()
                      << (failure.message.empty() ? "" : " " + failure.message) << ": " << where << "\n  "
                      << failure.detail;
    }
};

// A suite for each processor and frame: where one test entry runs a whole
// suite (the sanitizer builds), the four run side by side.
class RandomProgramsZ180IxFrame : public RandomProgramSeeds {};
class RandomProgramsZ180LargeFrame : public RandomProgramSeeds {};
class RandomProgramsTarvexIxFrame : public RandomProgramSeeds {};
class RandomProgramsTarvexSpFrame : public RandomProgramSeeds {};

TEST_P(RandomProgramsZ180IxFrame, EveryExpressionGivesItsValue) { RunOn(randprog::Mode::Z180IxFrame); }
TEST_P(RandomProgramsZ180LargeFrame, EveryExpressionGivesItsValue) { RunOn(randprog::Mode::Z180LargeFrame); }
TEST_P(RandomProgramsTarvexIxFrame, EveryExpressionGivesItsValue) { RunOn(randprog::Mode::TarvexIxFrame); }
TEST_P(RandomProgramsTarvexSpFrame, EveryExpressionGivesItsValue) { RunOn(randprog::Mode::TarvexSpFrame); }

std::string SeedName(const testing::TestParamInfo<uint64_t>& info) { return "seed" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Fixed, RandomProgramsZ180IxFrame, testing::Range<uint64_t>(1, kSeeds + 1), SeedName);
INSTANTIATE_TEST_SUITE_P(Fixed, RandomProgramsZ180LargeFrame, testing::Range<uint64_t>(1, kSeeds + 1), SeedName);
INSTANTIATE_TEST_SUITE_P(Fixed, RandomProgramsTarvexIxFrame, testing::Range<uint64_t>(1, kSeeds + 1), SeedName);
INSTANTIATE_TEST_SUITE_P(Fixed, RandomProgramsTarvexSpFrame, testing::Range<uint64_t>(1, kSeeds + 1), SeedName);

}  // namespace
