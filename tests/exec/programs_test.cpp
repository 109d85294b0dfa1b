// Every program of tests/exec/programs runs on the Z180 model to its end
// with all its checks holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "exec_harness.h"

namespace {

std::vector<std::string> Programs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExecProgramPath("")))
        if (entry.path().extension() == ".c") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExecProgram : public testing::TestWithParam<std::string> {};

TEST_P(ExecProgram, RunsWithEveryCheckHolding) {
    ExecHarness harness;
    const ExecRun run = harness.RunFile(ExecProgramPath(GetParam()));
    EXPECT_TRUE(run.Passed()) << run.Describe();
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, info.param.size() - 2);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ExecProgram, testing::ValuesIn(Programs()), TestName);

}  // namespace
