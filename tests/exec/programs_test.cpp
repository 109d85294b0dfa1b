// Every program of tests/exec/programs runs on the Z180 model to its end
// with all its checks holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// The Tarvex has no model: programs whose code both processors share compile
// for it without a message. Exec.lib's checks write Z180 ports, so there a
// failed check only counts.
std::string WithCountingChecks(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string program = text.str();
    const std::string use = "#use \"Exec.lib\"";
    program.replace(program.find(use), use.size(),
                    "int exec_failures;\n#define ASSERT(c) do { if (!(c)) ++exec_failures; } while (0)");
    return program;
}

class TarvexProgram : public testing::TestWithParam<std::string> {};

TEST_P(TarvexProgram, CompilesWithoutAMessage) {
    ExecHarness harness;
    harness.CompileForTarvex();
    const CompiledProgram compiled = harness.CompileText(GetParam(), WithCountingChecks(ExecProgramPath(GetParam())));
    EXPECT_TRUE(compiled.compiled) << compiled.diagnostics;
    EXPECT_EQ(compiled.diagnostics.find("error"), std::string::npos) << compiled.diagnostics;
    EXPECT_EQ(compiled.diagnostics.find("warning"), std::string::npos) << compiled.diagnostics;
}

INSTANTIATE_TEST_SUITE_P(Programs, TarvexProgram,
                         testing::Values("structs.c", "struct_from_address.c", "calls_without_frame.c"), TestName);

}  // namespace

namespace {

// These two need what the others do not: escapes.c initialises a global (a
// trivial warning), common_area.c its settings file. Both compile for the
// Tarvex without an error.
TEST(TarvexProgramWithSettings, CompilesWithoutAnError) {
    for (const char* name : {"escapes.c", "common_area.c"}) {
        ExecHarness harness;
        harness.CompileForTarvex();
        std::ifstream settings(std::filesystem::path(ExecProgramPath(name)).replace_extension(".cfg"));
        std::ostringstream lines;
        lines << settings.rdbuf();
        if (!lines.str().empty()) harness.UseSettings(lines.str());
        const CompiledProgram program = harness.CompileText(name, WithCountingChecks(ExecProgramPath(name)));
        EXPECT_TRUE(program.compiled) << name << ":\n" << program.diagnostics;
        EXPECT_EQ(program.diagnostics.find("error"), std::string::npos) << name << ":\n" << program.diagnostics;
    }
}

}  // namespace
