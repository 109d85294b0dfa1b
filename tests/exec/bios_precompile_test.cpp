// A BIOS that makes a C library function its own with "#precompile": the
// BIOS compiles with the function in it, and a program calls that copy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "exec_harness.h"

namespace {

std::string ReadText(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// The harness's fixture BIOS with the text added at its end. The fixture
// BIOS is all assembly: for the C functions it takes from a library it gets
// the frame routines a C function calls, as default.h's modules of them
// made into a library of their own.
void ExtendBios(const ExecHarness& harness, const std::string& text) {
    const std::string folder = harness.ProgramDirectory();
    const std::string library = ReadText(folder + "lib/default.h");
    const std::size_t from = library.find("/*** BeginHeader sspixffn_ */");
    const std::size_t to = library.find("/*** BeginHeader entint_ */");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::ofstream(folder + "lib/Frames.lib", std::ios::binary) << library.substr(from, to - from);
    std::ofstream(folder + "Lib.dir", std::ios::app) << "lib/Frames.lib\tframe routines for the BIOS\n";
    const std::string bios = ReadText(folder + "bios/TarvexBios.c");
    std::ofstream(folder + "bios/TarvexBios.c", std::ios::binary) << bios << "#use \"Frames.lib\"\n" << text;
}

struct PrecompileCase {
    const char* what;
    const char* biosText;
};

// The function is needed by a BIOS function before the directive (its module
// is compiled by the directive's link), or named only by the directive.
const PrecompileCase kCases[] = {
    {"called before the directive",
     "#use \"Serial.lib\"\nvoid bios_uses() { serAputc(1); }\n#precompile serAputc\n"},
    {"named only by the directive", "#use \"Serial.lib\"\n#precompile serAputc, serAopen\n"},
};

const char* const kProgram =
    "#use \"Exec.lib\"\n#useix\n"
    "main() { serAopen(9600L); serAputc(65); ASSERT(serA_last == 65); serAputc(66); ASSERT(serA_last == 66); }\n";

TEST(BiosPrecompile, AProgramCallsTheBiosCopyOfALibraryFunction) {
    for (const ExecCpu cpu : {ExecCpu::Z180, ExecCpu::Tarvex})
        for (const PrecompileCase& c : kCases) {
            const std::string what = std::string(cpu == ExecCpu::Z180 ? "Z180, " : "Tarvex, ") + c.what;
            ExecHarness harness(cpu);
            ExtendBios(harness, c.biosText);
            const CompiledProgram program = harness.CompileText("calls.c", kProgram);
            ASSERT_TRUE(program.compiled) << what << "\n" << program.diagnostics;
            EXPECT_EQ(program.diagnostics.find("error"), std::string::npos) << what << "\n" << program.diagnostics;
            const ExecRun run = harness.Run(program);
            EXPECT_TRUE(run.Passed()) << what << "\n" << run.Describe();
        }
}

}  // namespace
