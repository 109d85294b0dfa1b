// The compile that vlwcc runs holds the real part at each of its seams: each
// case compiles a small program through vlwcc, on every processor it applies
// to, and checks what only the real part gives: the messages (each as
// "file:line:column: number"), and the files and the bytes they hold.
//
// A case may compile with a settings file in the working folder, with
// further arguments, and with the program directory prepared first (a
// library of its own added, say).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cc_settings.h"
#include "e2e_support.h"
#include "enciphered_library.h"
#include "text_pattern.h"

namespace {

namespace fs = std::filesystem;

// What one processor's compile left: its run and readers of its files.
class CompiledCase {
public:
    CompiledCase(std::string cpu, ToolRun run, std::string folder)
        : cpu(std::move(cpu)), run(std::move(run)), folder_(std::move(folder)) {}

    const std::string cpu;
    const ToolRun run;

    std::string File(const std::string& name) const { return folder_ + name; }
    bool Wrote(const std::string& name) const { return fs::exists(File(name)); }

private:
    std::string folder_;
};

struct ServiceCase {
    const char* name;
    std::string program;  // p.c
    std::vector<std::string> cpus;
    std::vector<std::string> diagnostics;  // every one, in order
    int status = 0;
    // What the files show; none: the messages say it all.
    std::function<void(const CompiledCase&)> check;
    std::string settings;  // vlw.cfg of the working folder; empty: none
    std::vector<std::string> arguments;  // before the program's name
    // Changes to the copy of the program directory before the compile.
    std::function<void(const InstallCopy&)> prepare;
};

void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

std::string ServiceCaseName(const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; }

// Each diagnostic of vlwcc's standard error as "file:line:column: number".
std::vector<std::string> ServiceDiagnostics(const std::string& err) {
    static const text_pattern::Pattern diagnostic(
        R"(^(?:error|serious warning|trivial warning|warning) (\S+:\d+:\d+: \d+):)");
    std::vector<std::string> placed;
    for (const std::string& line : DiagnosticLines(err)) {
        text_pattern::Captures m;
        if (diagnostic.Finds(line, &m)) placed.push_back(m[1]);
    }
    return placed;
}

constexpr const char* kSmallProgram = "int g;\nvoid f() { g = g + 1; }\nmain() { g = 0; f(); }\n";

// The outputs of a compile to files with one value of "romc": those the
// README lists are there, the others are not.
std::function<void(const CompiledCase&)> WritesOnly(std::vector<std::string> written,
                                                    std::vector<std::string> absent) {
    return [written, absent](const CompiledCase& c) {
        for (const std::string& name : written) EXPECT_TRUE(c.Wrote(name)) << name;
        for (const std::string& name : absent) EXPECT_FALSE(c.Wrote(name)) << name;
        for (const auto& entry : fs::directory_iterator(c.File("")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary stayed: " << entry.path();
    };
}

// The flat image of a compile to files begins with the BIOS's root code, as
// the BIOS's own compile made it.
void BeginsWithTheBios(const CompiledCase& c) {
    const ListingScan listing = ScanListingFile(c.File("p.rom"));
    ASSERT_FALSE(listing.malformed);
    ASSERT_EQ(listing.trailer.count("scod_base"), 1u);
    const uint32_t biosEnd = listing.trailer.at("scod_base");
    ASSERT_GT(biosEnd, 0u);
    const std::string image = ReadWholeFile(c.File("p.BIN"));
    const std::string bios = ReadWholeFile(c.File("TarvexBios.BIN"));
    ASSERT_GE(image.size(), biosEnd);
    ASSERT_GE(bios.size(), biosEnd);
    EXPECT_EQ(image.substr(0, biosEnd), bios.substr(0, biosEnd));
    ASSERT_FALSE(listing.records.empty());
    EXPECT_EQ(listing.records[0].physical, 0u) << "the listing starts with the BIOS";
}

// A library read enciphered: one function it describes, one it does not.
void AddEncipheredLibrary(const InstallCopy& install) {
    const std::string plain = install.ProgramDirectory() + "lib/Secret.src";
    std::ofstream(plain, std::ios::binary) << "/*** BeginHeader secret_fn */\nvoid secret_fn(void);\n/*** EndHeader */\n"
                                              "void secret_fn(void) { }\n"
                                              "/*** BeginHeader told_fn */\nvoid told_fn(void);\n/*** EndHeader */\n"
                                              "void told_fn(void) { }\n"
                                              "/*** BeginHeader */\n/*** EndHeader */\n"
                                              "/* START FUNCTION DESCRIPTION ********************************\n"
                                              "told_fn                   <Secret.lib>\n\n"
                                              "SYNTAX:       void told_fn(void);\n\n"
                                              "DESCRIPTION:  Does nothing, openly.\n"
                                              "END DESCRIPTION **********************************************/\n";
    WriteEncipheredCopy(plain, FrontEndSettings{}.LibraryKey, "lib", "enciphered");
    fs::remove(plain);
    std::ofstream(install.ProgramDirectory() + "Lib.dir", std::ios::app) << "lib/Secret.lib\tenciphered\n";
}

const ServiceCase kServiceCases[] = {
    // A compile to files writes what the README lists for each "romc" value
    // (the BIOS's files beside the program's); the flat image carries the
    // BIOS it was compiled against, with no board to read it from.
    {.name = "FilesRomc0",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             WritesOnly({"p.BIN", "p.HEX", "p.rom", "TarvexBios.BIN", "TarvexBios.HEX"}, {"p.BPF", "p.DLP"})(c);
             BeginsWithTheBios(c);
         },
     .settings = "romc = 0\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc1",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.BPF", "p.rom"}, {"p.BIN", "p.DLP"}),
     .settings = "romc = 1\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc2",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.map", "p.brk"}, {"p.rom", "p.BIN", "p.BPF", "p.HEX", "p.DLP"}),
     .settings = "romc = 2\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc3",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.BIN", "p.HEX", "p.DLP", "p.rom"}, {"p.BPF"}),
     .settings = "romc = 3\n",
     .arguments = {"--files"}},
    // The map shows a function of an enciphered library under a mask unless
    // the library describes it.
    {.name = "EncipheredLibraryNamesMasked",
     .program = "#use Secret.lib\nmain() { secret_fn(); told_fn(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             const std::string map = ReadWholeFile(c.File("p.map"));
             EXPECT_EQ(map.find("secret_fn"), std::string::npos) << map;
             EXPECT_NE(map.find("####"), std::string::npos) << map;
             EXPECT_NE(map.find("told_fn"), std::string::npos) << map;
         },
     .prepare = AddEncipheredLibrary},
};

class CompileService : public testing::TestWithParam<ServiceCase> {};

TEST_P(CompileService, GivesWhatTheRealPartGives) {
    const ServiceCase& c = GetParam();
    for (const std::string& cpu : c.cpus) {
        SCOPED_TRACE(cpu);
        InstallCopy install;
        install.AddWorkFile("p.c", c.program);
        if (c.prepare) c.prepare(install);
        std::vector<std::string> arguments = {"--cpu", cpu, "--out", "out"};
        if (!c.settings.empty()) install.AddWorkFile("vlw.cfg", c.settings);
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("p.c");
        const ToolRun run = RunVlwcc(install, arguments);
        EXPECT_EQ(ServiceDiagnostics(run.err), c.diagnostics) << run.err;
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.check) c.check(CompiledCase(cpu, run, install.WorkDirectory() + "out/"));
    }
}

INSTANTIATE_TEST_SUITE_P(Vlwcc, CompileService, testing::ValuesIn(kServiceCases), ServiceCaseName);

}  // namespace
