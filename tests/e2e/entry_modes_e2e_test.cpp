// Compiles to files through the compiler's entry points (vlwcc always
// compiles for the board), Include BIOS off, for each "romc" setting, and
// judges the files each one leaves: the image kinds, the download package's
// checksums, and nothing at all when no listing is asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "appglobals.h"
#include "cc_go.h"
#include "compile_session.h"
#include "driver_doubles.h"
#include "e2e_support.h"
#include "msgbox.h"

namespace fs = std::filesystem;

namespace {

class QuietBoxes final : public vl::MessageBoxes {
public:
    int Show(const vl::MessageBoxRequest& request) override {
        return request.buttons == vl::BoxButtons::Ok ? vl::kAnswerOk : vl::kAnswerNo;
    }
};

// The BIOS compiled first, then the program to files, in a copy of the
// install tree whose program directory and settings folder the process uses.
class EntryModeCompile : public testing::TestWithParam<const char*> {
protected:
    EntryModeCompile() {
        setenv("VLW_PROGRAM_DIR", install.ProgramDirectory().c_str(), 1);
        setenv("XDG_CONFIG_HOME", install.ConfigDirectory().c_str(), 1);
        vl::AppGlobals globals;
        vl::RecordStartupDirectories(globals);
        CompilerEntry(config).ReadSettingsFile(ConfigDirectoriesOf(globals), boxes);
        config.ccsvrm = 1;  // keep the listing, to see whether one was written
        settings.AssumeTarvexCpu = std::string(GetParam()) == "tarvex";
        environment.SetIncludeBios(false);
        environment.SetTargetlessBuild(true);
        environment.SetCompileBiosFirst(true);
    }

    // The program's result; its files are work/two_functions.*.
    uint16_t CompileProgram(int16_t romc) {
        config.romc = romc;
        const std::string source = install.WorkDirectory() + "two_functions.c";
        fs::copy_file(std::string(VLW_SOURCE_DIR) + "/examples/two_functions.c", source);
        return session.CompileProgram(source, kCompileToFiles);
    }
    bool Wrote(const std::string& extension) const {
        return fs::exists(install.WorkDirectory() + "two_functions." + extension);
    }
    std::string File(const std::string& extension) const {
        return ReadWholeFile(install.WorkDirectory() + "two_functions." + extension);
    }
    std::string Messages() { return DiagnosticMessages(session.CompileDiagnostics()); }

    InstallCopy install;
    FrontEndSettings settings;
    CompilerSettings config;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    QuietBoxes boxes;
    NoBoard board;
    NoProgress progress;
    NoLink link;
    CompileSession session{{.settings = settings,
                            .config = config,
                            .environment = environment,
                            .boxes = boxes,
                            .board = board,
                            .progress = progress,
                            .link = link,
                            .programDirectory = install.ProgramDirectory(),
                            .biosSourcePath = install.ProgramDirectory() + "bios/TarvexBios.c"}};
};

TEST_P(EntryModeCompile, Romc0WritesTheFlatImageAndItsHex) {
    ASSERT_EQ(CompileProgram(0), 0) << Messages();
    EXPECT_TRUE(Wrote("BIN"));
    EXPECT_TRUE(Wrote("HEX"));
    EXPECT_FALSE(Wrote("DLP"));
    EXPECT_TRUE(HexProblems(install.WorkDirectory() + "two_functions.HEX").empty());
}

TEST_P(EntryModeCompile, Romc1WritesTheImageFromItsFirstKilobyte) {
    ASSERT_EQ(CompileProgram(1), 0) << Messages();
    EXPECT_TRUE(Wrote("BPF"));
    EXPECT_FALSE(Wrote("BIN"));
    EXPECT_FALSE(Wrote("DLP"));
}

TEST_P(EntryModeCompile, Romc2WritesNoListingAndNoImage) {
    ASSERT_EQ(CompileProgram(2), 0) << Messages();
    for (const char* extension : {"rom", "ROM", "BIN", "BPF", "BDL", "HEX", "HDL", "DLP"})
        EXPECT_FALSE(Wrote(extension)) << extension;
}

TEST_P(EntryModeCompile, Romc3WritesADownloadPackageWhoseChecksumsHold) {
    ASSERT_EQ(CompileProgram(3), 0) << Messages();
    ASSERT_TRUE(Wrote("BIN"));
    EXPECT_TRUE(Wrote("HEX"));
    ASSERT_TRUE(Wrote("DLP"));
    EXPECT_FALSE(ReadPackage(File("DLP"), File("BIN")).empty());
}

// Without the BIOS in the image there is no start-up code, but the BIOS's
// names for its parameter block and time stamp still resolve.
TEST_P(EntryModeCompile, AProgramReadingTheParameterBlockNamesCompilesCleanly) {
    config.romc = 0;
    const std::string source = install.AddWorkFile("pp.c",
                                                   "unsigned long stamp; char first;\n"
                                                   "void main() { stamp = vl_timestamp; first = prog_param[0]; }\n");
    EXPECT_EQ(session.CompileProgram(source, kCompileToFiles), 0) << Messages();
    EXPECT_EQ(Messages(), "");
}

INSTANTIATE_TEST_SUITE_P(BothProcessors, EntryModeCompile, testing::Values("tarvex", "z180"));

}  // namespace
