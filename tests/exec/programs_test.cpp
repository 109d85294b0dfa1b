// Every program of tests/exec/programs runs to its end with all its checks
// holding: on the Z180 model as written and with a frame larger than IX's
// displacement reaches, and on the Tarvex model with an IX frame (as
// written) and with a frame reached from SP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <tuple>

#include "exec_harness.h"

namespace {

std::vector<std::string> Programs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExecProgramPath("")))
        if (entry.path().extension() == ".c") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ProgramName(const std::string& file) {
    std::string name = file.substr(0, file.size() - 2);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class ExecProgram : public testing::TestWithParam<std::string> {};

TEST_P(ExecProgram, RunsWithEveryCheckHolding) {
    ExecHarness harness;
    const ExecRun run = harness.RunFile(ExecProgramPath(GetParam()));
    EXPECT_TRUE(run.Passed()) << run.Describe();
}

std::string TestName(const testing::TestParamInfo<std::string>& info) { return ProgramName(info.param); }

INSTANTIATE_TEST_SUITE_P(Programs, ExecProgram, testing::ValuesIn(Programs()), TestName);

using Variant = std::tuple<std::string, ExecCpu, ExecFrame>;

// Variants a program cannot run, each with the reason.
const std::map<Variant, std::string>& Unrunnable() {
    static const std::string z180Interrupts = "it tests the Z180's interrupt returns (an interrupt retn function)";
    static const std::string z180Ports = "its #asm reads ports with the Z180's in0 and in (c)";
    static const std::string sliceStacks =
        "its slices' bodies recurse on stacks of their own of 200 bytes or less, which a 200-byte array in "
        "every frame overruns";
    static const std::map<Variant, std::string> cases = {
        {{"interrupts.c", ExecCpu::Tarvex, ExecFrame::AsWritten}, z180Interrupts},
        {{"interrupts.c", ExecCpu::Tarvex, ExecFrame::StackPointer}, z180Interrupts},
        {{"io_bits.c", ExecCpu::Tarvex, ExecFrame::AsWritten}, z180Ports},
        {{"io_bits.c", ExecCpu::Tarvex, ExecFrame::StackPointer}, z180Ports},
        {{"slice_time.c", ExecCpu::Z180, ExecFrame::Large}, sliceStacks},
        {{"xmem_tasks.c", ExecCpu::Z180, ExecFrame::Large}, sliceStacks},
    };
    return cases;
}

class ExecProgramVariant : public testing::TestWithParam<Variant> {};

TEST_P(ExecProgramVariant, RunsWithEveryCheckHolding) {
    const auto& [program, cpu, frame] = GetParam();
    if (const auto reason = Unrunnable().find(GetParam()); reason != Unrunnable().end())
        GTEST_SKIP() << reason->second;
    ExecHarness harness(cpu);
    const ExecRun run = harness.Run(harness.CompileVariant(ExecProgramPath(program), frame));
    EXPECT_TRUE(run.Passed()) << run.Describe();
}

std::string VariantName(const testing::TestParamInfo<Variant>& info) {
    const auto& [program, cpu, frame] = info.param;
    const char* variant = cpu == ExecCpu::Z180 ? "Z180LargeFrame"
                          : frame == ExecFrame::AsWritten ? "TarvexIxFrame"
                                                          : "TarvexSpFrame";
    return ProgramName(program) + "_" + variant;
}

std::vector<Variant> Variants() {
    std::vector<Variant> variants;
    for (const std::string& program : Programs()) {
        variants.emplace_back(program, ExecCpu::Z180, ExecFrame::Large);
        variants.emplace_back(program, ExecCpu::Tarvex, ExecFrame::AsWritten);
        variants.emplace_back(program, ExecCpu::Tarvex, ExecFrame::StackPointer);
    }
    return variants;
}

INSTANTIATE_TEST_SUITE_P(Programs, ExecProgramVariant, testing::ValuesIn(Variants()), VariantName);

// The variants' texts: the #useix line goes, keeping the lines' numbers;
// a function's body begins with the large array.
TEST(ExecFrameVariant, ChangesOnlyTheFrame) {
    const std::string text = "#use \"Exec.lib\"\n#useix\nint f(int a)\n{\n\tint b;\n\tif (a)\n\t{\n\t}\n}\n";
    EXPECT_EQ(ExecFrameVariant(text, ExecFrame::AsWritten), text);
    EXPECT_EQ(ExecFrameVariant(text, ExecFrame::StackPointer),
              "#use \"Exec.lib\"\n\nint f(int a)\n{\n\tint b;\n\tif (a)\n\t{\n\t}\n}\n");
    EXPECT_EQ(ExecFrameVariant(text, ExecFrame::Large),
              "#use \"Exec.lib\"\n#useix\nint f(int a)\n{ char exec_large_frame[200];\n\tint b;\n\tif (a)\n\t{\n\t}\n}\n");
}

// Programs whose code both processors share compile for the Tarvex without
// a message, also with checks that only count their failures.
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
    ExecHarness harness(ExecCpu::Tarvex);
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
        ExecHarness harness(ExecCpu::Tarvex);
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
