#include "cc_fioz8.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cc_goentry.h"
#include "compile_driver_probe.h"
#include "compiler_probe.h"
#include "driver_doubles.h"
#include "driver_rig.h"
#include "resources.h"
#include "temp_folder.h"
#include "xerr.h"
#include "xerr_probe.h"

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The compiler, its driver and its entry points over a copy of the
// fixture's program directory. The BIOS is the fixture's; programs are
// written beside it. Without Include BIOS no start-up code is needed.
class CompileFileTest : public ::testing::Test, protected DriverRig {
protected:
    CompileFileTest() {
        std::filesystem::copy(FixtureDirectory(), folder.Path(), std::filesystem::copy_options::recursive);
        environment.SetIncludeBios(false);
        environment.SetTargetlessBuild(true);
    }

    uint16_t CompileBios(uint16_t mode = kCompileToFiles) {
        environment.SetCompilingBios(true);
        const uint16_t result = entry.CompileMainProgram(entry.biosSourcePath, mode, request);
        environment.SetCompilingBios(false);
        return result;
    }
    uint16_t CompileProgram(const std::string& name, const std::string& text, uint16_t mode = kCompileToFiles) {
        CompileRequest program = request;
        program.editor = programEditor;
        return entry.CompileMainProgram(folder.AddFile(name, text), mode, program);
    }
    // What each compile asks besides its editor: the fixture's programs need no "main".
    CompileRequest request{.referenceProgramEntry = false};
    // The editor that shows the program, when one does.
    SourceEditBuffer* programEditor = nullptr;
    std::string Messages() const { return DiagnosticMessages(compiler); }
};

struct FlagsCase {
    uint16_t mode;
    int16_t romc;
    uint8_t flags;
};

TEST(OutputFileFlagsTest, FollowTheModeAndTheRomcSetting) {
    const FlagsCase cases[] = {{0, 0, 0x31}, {0, 1, 0x31}, {0, 4, 0x31}, {1, 0, 0x11},
                               {1, 1, 0x10}, {1, 3, 0x12}, {1, 2, 0x01}, {1, 4, 0x01}};
    for (const FlagsCase& c : cases)
        EXPECT_EQ(ChooseOutputFileFlags(c.mode, c.romc), c.flags) << c.mode << " " << c.romc;
}

TEST(RunFlagsTest, WarningLevelsAndChecksBecomeRunFlags) {
    CompilerSettings s;
    s.index = 1, s.ptr = 0, s.stack = 1, s.size = 0, s.warn = 1;
    EXPECT_EQ(BuildRunFlags(s), 0x02 | 0x08 | 0x20);
    s.warn = 2;
    EXPECT_EQ(BuildRunFlags(s), 0x02 | 0x08 | 0x60);
    s.warn = 0;
    EXPECT_EQ(BuildRunFlags(s), 0x02 | 0x08);
}

TEST_F(CompileFileTest, TheBiosCompiledToFilesLeavesTheMapTheLineTableAndTheImages) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const std::string base = folder.Path() + "bios/TarvexBios";
    EXPECT_TRUE(Exists(base + ".map"));
    EXPECT_TRUE(Exists(base + ".brk"));
    EXPECT_TRUE(Exists(base + ".BIN"));
    EXPECT_TRUE(Exists(base + ".HEX"));
}

TEST_F(CompileFileTest, ASourceErrorLeavesTheMapAndTheLineTableButNoImages) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const uint16_t result = CompileProgram("bad.c", "#asm\n ld q, 1\n#endasm\n");
    EXPECT_EQ(result, 3) << Messages();
    EXPECT_TRUE(Exists(folder.Path() + "bad.map"));
    EXPECT_TRUE(Exists(folder.Path() + "bad.brk"));
    EXPECT_FALSE(Exists(folder.Path() + "bad.BIN"));
    EXPECT_FALSE(Exists(folder.Path() + "bad.HEX"));
}

TEST_F(CompileFileTest, AReadOnlyLineTableFileIsNamedAndNothingIsCompiled) {
    const std::string brk = folder.AddFile("prog.brk", "old");
    chmod(brk.c_str(), 0444);
    try {
        CompileProgram("prog.c", "#asm\n nop\n#endasm\n");
        FAIL() << "no exception";
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgBrkReadOnly);
        EXPECT_EQ(XErrProbe::FileName(e), brk);
        EXPECT_STREQ(XErrProbe::SourceFile(e), "compcore\\cc_fioz8");
        EXPECT_EQ(XErrProbe::Line(e), 387);
    }
    EXPECT_FALSE(Exists(folder.Path() + "prog.map"));
    EXPECT_EQ(ReadWholeFile(brk), "old");
}

TEST_F(CompileFileTest, AFolderThatTakesNoFilesIsNamed) {
    const std::string source = folder.AddFile("ro/prog.c", "#asm\n nop\n#endasm\n");
    chmod((folder.Path() + "ro").c_str(), 0555);
    try {
        entry.CompileMainProgram(source, kCompileToFiles, request);
        ADD_FAILURE() << "no exception";
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgBrkFolder);
        EXPECT_EQ(XErrProbe::FileName(e), folder.Path() + "ro/");
        EXPECT_STREQ(XErrProbe::SourceFile(e), "compcore\\cc_fioz8");
        EXPECT_EQ(XErrProbe::Line(e), 392);
    }
    chmod((folder.Path() + "ro").c_str(), 0755);
}

TEST_F(CompileFileTest, AnUnreadableMainFileIsReportedByName) {
    try {
        entry.CompileMainProgram(folder.Path() + "missing.c", kCompileToFiles, request);
        FAIL() << "no exception";
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgCannotOpen);
        EXPECT_EQ(XErrProbe::FileName(e), folder.Path() + "missing.c");
    }
    EXPECT_FALSE(Exists(folder.Path() + "missing.brk"));
}

TEST_F(CompileFileTest, AListingThatCannotBeCreatedFailsTheCompile) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    // A folder in the listing's place: no file can be made there.
    std::filesystem::create_directories(folder.Path() + "prog.rom");
    const uint16_t result = CompileProgram("prog.c", "#asm\n nop\n#endasm\n");
    EXPECT_NE(result & 2, 0);
    EXPECT_FALSE(Exists(folder.Path() + "prog.BIN"));
}

TEST_F(CompileFileTest, WithoutALibraryDirectoryFileNothingIsCompiled) {
    std::filesystem::remove(folder.Path() + "Lib.dir");
    const uint16_t result = CompileProgram("prog.c", "#asm\n nop\n#endasm\n");
    EXPECT_EQ(result, 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("4028"), std::string::npos);
    EXPECT_NE(boxes.shown[0].text.find("LIB.DIR"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(compiler.frontEnd.diagnostics.list.head, nullptr);
    EXPECT_FALSE(Exists(folder.Path() + "prog.brk"));
}

TEST_F(CompileFileTest, ABiosWithAnErrorStopsTheProgramAndTheBiosStateEnds) {
    folder.AddFile("bios/TarvexBios.c", ReadWholeFile(entry.biosSourcePath) + "#asm\n ld q, 1\n#endasm\n");
    environment.SetCompileBiosFirst(true);
    const std::string program = folder.AddFile("prog.c", "#asm\n nop\n#endasm\n");
    const uint16_t result = entry.CompileMainProgram(program, kCompileToFiles, request);
    EXPECT_NE(result & 2, 0);
    EXPECT_FALSE(environment.State().CompilingBios);
    EXPECT_FALSE(Exists(folder.Path() + "prog.brk"));
}

// The compile commands read the reload flag through the entry points; the
// end of a BIOS compile clears that same flag.
TEST_F(CompileFileTest, TheBiosCompileClearsTheReloadFlagTheCommandsRead) {
    entry.ForceBiosReload();
    ASSERT_TRUE(entry.IsBiosReloadNeeded());
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_FALSE(entry.IsBiosReloadNeeded());
}

TEST_F(CompileFileTest, TheBiosCompiledFirstThenTheProgram) {
    environment.SetCompileBiosFirst(true);
    const uint16_t result = CompileProgram("prog.c", "#asm\n ld hl, bios_idle\n#endasm\n");
    EXPECT_EQ(result, 0) << Messages();
    EXPECT_FALSE(environment.State().CompileBiosFirst);
    EXPECT_TRUE(Exists(folder.Path() + "prog.BIN"));
    // The BIOS compiled first writes no listing and no images.
    EXPECT_FALSE(Exists(folder.Path() + "bios/TarvexBios.BIN"));
}

// Where the BIOS's code ends, as the download reads it, follows the board
// and the link: a board whose flash kind flag is clear (here a compile to
// RAM clears it, and it stays so for the compiles after) talked to over the
// serial line ends the BIOS just below the program's start-up code; over
// TCP, or with the flag set, the end the BIOS's compile recorded stays.
class BiosCodeEndTest : public CompileFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BiosCodeEndTest, FollowsTheBoardsFlashKindAndTheLink) {
    settings.AssumeTarvexCpu = GetParam();
    struct Case {
        uint16_t inRam;
        bool tcp;
        bool belowStartup;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "RAM " << c.inRam << " TCP " << c.tcp);
        request.inRam = c.inRam;
        request.useTcp = c.tcp;
        ASSERT_EQ(CompileBios(), 0) << Messages();
        const uint32_t recorded = compiler.memoryMap.BiosCodeEnd;
        ASSERT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n"), 0) << Messages();
        const MemoryMap& map = compiler.memoryMap;
        EXPECT_EQ(map.BiosCodeEnd, c.belowStartup ? uint32_t{map.StartupAreaStart} - 1 : recorded);
        EXPECT_NE(recorded, uint32_t{map.StartupAreaStart} - 1) << "the case would not tell the two apart";
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, BiosCodeEndTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tarvex" : "Z180"; });

// The program's editor: counts the backups it writes.
class BackupEditor final : public SourceEditBuffer {
public:
    std::string FileName() override { return name; }
    bool Modified() override { return false; }
    void WriteToStream(std::ostream&) override {}
    void WriteBackup() override { ++backups; }
    std::string name;
    int backups = 0;
};

TEST_F(CompileFileTest, AfterTheBiosTheProgramsEditorWritesItsBackupOnce) {
    for (const bool biosFails : {false, true}) {
        SCOPED_TRACE(biosFails);
        if (biosFails)
            folder.AddFile("bios/TarvexBios.c", ReadWholeFile(entry.biosSourcePath) + "#asm\n ld q, 1\n#endasm\n");
        BackupEditor editor;
        programEditor = &editor;
        environment.SetCompileBiosFirst(true);
        CompileProgram("prog.c", "#asm\n nop\n#endasm\n");
        EXPECT_EQ(editor.backups, 1);
        // The program is compiled with its editor; a failed BIOS stops before it.
        EXPECT_EQ(CompilerProbe::Input(compiler).request.editor, biosFails ? nullptr : &editor);
    }
    BackupEditor editor;
    programEditor = &editor;
    environment.SetCompileBiosFirst(false);
    CompileProgram("prog.c", "#asm\n nop\n#endasm\n");
    EXPECT_EQ(editor.backups, 0) << "no backup without the BIOS first";
}

// An editor holding unsaved text of a file.
class TextEditor final : public SourceEditBuffer {
public:
    TextEditor(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
    std::string FileName() override { return name_; }
    bool Modified() override { return true; }
    void WriteToStream(std::ostream& out) override { out << text_; }
    void WriteBackup() override {}

private:
    std::string name_;
    std::string text_;
};

TEST_F(CompileFileTest, TheBiosCompiledFirstIsReadFromItsModifiedEditor) {
    TextEditor bios(entry.biosSourcePath, ReadWholeFile(entry.biosSourcePath) + "#asm\n ld q, 1\n#endasm\n");
    request.biosEditor = &bios;
    environment.SetCompileBiosFirst(true);
    EXPECT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n") & 2, 2) << "the buffer's fault is compiled";
    request.biosEditor = nullptr;
    environment.SetCompileBiosFirst(true);
    EXPECT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n"), 0) << Messages();
}

TEST_F(CompileFileTest, OutputsGoToTheOutputFolderWhenOneIsGiven) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    std::filesystem::create_directories(folder.Path() + "out");
    compiler.outputFolder = folder.Path() + "out";
    ASSERT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n"), 0) << Messages();
    EXPECT_TRUE(Exists(folder.Path() + "out/prog.map"));
    EXPECT_TRUE(Exists(folder.Path() + "out/prog.brk"));
    EXPECT_TRUE(Exists(folder.Path() + "out/prog.BIN"));
    EXPECT_FALSE(Exists(folder.Path() + "prog.map"));
}

// The output folder removed by another program while the listing is being
// written (at the compile's first poll): the compile fails with a box that
// names the file and why, and nothing is thrown.
TEST_F(CompileFileTest, AnOutputFolderRemovedDuringTheCompileIsNamed) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const std::string out = folder.Path() + "out";
    std::filesystem::create_directories(out);
    compiler.outputFolder = out;
    progress.actAtPoll = progress.polls + 1;
    progress.act = [&] { std::filesystem::remove_all(out); };
    boxes.shown.clear();
    EXPECT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n") & 2, 2);
    ASSERT_GT(progress.polls, progress.actAtPoll - 1) << "the compile polled";
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& text = boxes.shown[0].text;
    EXPECT_EQ(text.rfind(std::string(GetResourceString(kMsgOutputFilesFailed)) + "\n6900: " + out + "/prog.", 0), 0u)
        << text;
    EXPECT_NE(text.find(" could not be written: its folder was removed."), std::string::npos) << text;
    EXPECT_FALSE(Exists(out));
}

// Compiled for a board that is not attached: the download step writes the
// program's ".bin" and ".HEX" beside it, and a ".bin" that cannot be made
// fails the compile.
TEST_F(CompileFileTest, WithoutABoardTheDownloadLeavesTheBinAndHex) {
    ASSERT_EQ(CompileBios(kCompileToTarget), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", "#asm\n nop\n#endasm\n", kCompileToTarget), 0) << Messages();
    EXPECT_TRUE(Exists(folder.Path() + "prog.BDL"));
    EXPECT_TRUE(Exists(folder.Path() + "prog.bin"));
    EXPECT_TRUE(Exists(folder.Path() + "prog.HEX"));
}

TEST_F(CompileFileTest, WithoutABoardABinThatCannotBeMadeFailsTheCompile) {
    ASSERT_EQ(CompileBios(kCompileToTarget), 0) << Messages();
    std::filesystem::create_directory(folder.Path() + "blocked.bin");
    const uint16_t result = CompileProgram("blocked.c", "#asm\n nop\n#endasm\n", kCompileToTarget);
    EXPECT_EQ(result & 2, 2);
    EXPECT_NE(Messages().find("5023: "), std::string::npos) << Messages();
    EXPECT_FALSE(Exists(folder.Path() + "blocked.HEX"));
}

TEST(OutputSourcePathTest, OnlyTheFileNamePartChanges) {
    EXPECT_EQ(OutputFilePath(OutputSourcePath("/w/proj.v2/main", ""), "map"), "/w/proj.v2/main.map");
    EXPECT_EQ(OutputFilePath(OutputSourcePath("/w/proj.v2/main.c", "/out"), "brk"), "/out/main.brk");
    EXPECT_EQ(OutputFilePath(OutputSourcePath("C\\src\\main.c", "/out/"), "HEX"), "/out/main.HEX");
}

TEST_F(CompileFileTest, TheBiosBuildSnapshotAnswersChangesOnce) {
    BiosProjectOptions project;
    EXPECT_NE(entry.HaveBiosBuildSettingsChanged(project), 0);
    EXPECT_EQ(entry.HaveBiosBuildSettingsChanged(project), 0);
    project.inRam = 1;
    EXPECT_NE(entry.HaveBiosBuildSettingsChanged(project), 0);
    EXPECT_EQ(entry.HaveBiosBuildSettingsChanged(project), 0);
    // With Use BIOS File off, the BIOS file's name does not count.
    project.biosFile = "other.c";
    EXPECT_EQ(entry.HaveBiosBuildSettingsChanged(project), 0);
    project.useBiosFile = 1;
    EXPECT_NE(entry.HaveBiosBuildSettingsChanged(project), 0);
    project.biosFile = "OTHER.C";
    EXPECT_EQ(entry.HaveBiosBuildSettingsChanged(project), 0);
    // The processor the BIOS is built for.
    settings.AssumeTarvexCpu = !settings.AssumeTarvexCpu;
    EXPECT_NE(entry.HaveBiosBuildSettingsChanged(project), 0);
    EXPECT_EQ(entry.HaveBiosBuildSettingsChanged(project), 0);
}

TEST_F(CompileFileTest, OnlyALibraryTheBiosUsedCountsAsChanged) {
    ASSERT_EQ(entry.PrepareCompilerEnvironment(), 0);
    EXPECT_EQ(entry.HaveLibrariesChanged(), 0);
    const std::string library = folder.Path() + "lib/Routines.lib";
    auto touch = [&] {
        const auto later = std::filesystem::last_write_time(library) + std::chrono::seconds(5);
        std::ofstream(library, std::ios::app) << "\n";
        std::filesystem::last_write_time(library, later);
    };
    touch();
    EXPECT_EQ(entry.HaveLibrariesChanged(), 0);
    // A program's "#use" does not count; the BIOS's does.
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", "#use Routines.lib\n#asm\n nop\n#endasm\n"), 0) << Messages();
    EXPECT_TRUE(entry.BiosLibraryList.empty());
    folder.AddFile("bios/TarvexBios.c", ReadWholeFile(entry.biosSourcePath) + "#use Routines.lib\n");
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_EQ(entry.BiosLibraryList, std::vector<std::string>{"ROUTINES.LIB"});
    touch();
    EXPECT_EQ(entry.HaveLibrariesChanged(), 1);
    std::filesystem::remove(folder.Path() + "Lib.dir");
    EXPECT_EQ(entry.HaveLibrariesChanged(), 1);
}

}  // namespace

namespace {

class Z180BiosTest : public CompileFileTest {
protected:
    Z180BiosTest() { settings.AssumeTarvexCpu = false; }
    const OriginDirective* Region(const std::string& name) {
        for (const auto& region : compiler.emission.Regions().List())
            if (region->name == name) return region.get();
        return nullptr;
    }
};

TEST_F(Z180BiosTest, TheBiosGetsRegionsForRootCodeRootDataAndXmemCode) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const OriginDirective* code = Region("rootcode");
    const OriginDirective* data = Region("rootdata");
    const OriginDirective* xmem = Region("xmemcode");
    ASSERT_TRUE(code && data && xmem);
    const OriginRegions& regions = compiler.emission.Regions();
    EXPECT_EQ(regions.LowEnd(*code), 0x0000u);
    EXPECT_EQ(Addr24Offset(regions.HighEnd(*code)), 0xCFFF);
    EXPECT_EQ(data->start, 0xD000u);
    EXPECT_FALSE(data->FillsUpward());
    // The xmem code stops below the RAM pages of the settings (0x80 to 0xA0)
    // and goes on above them, never over the RAM.
    EXPECT_EQ(compiler.emission.window.Addr24ToPhysical(xmem->start), 0xD000u);
    EXPECT_EQ(xmem->size, 0x80000 - 0xD000);
    ASSERT_NE(xmem->followOn, nullptr);
    EXPECT_EQ(compiler.emission.window.Addr24ToPhysical(xmem->followOn->start), 0xA0000u);
    EXPECT_EQ(xmem->followOn->size, 0x100000 - 0xA0000);
}

TEST_F(Z180BiosTest, XmemCodeInTheBiosNeedsNoDirective) {
    const std::string bios = ReadWholeFile(entry.biosSourcePath);
    folder.AddFile("bios/TarvexBios.c", bios + "#asm xmem\nbios_far::\n nop\n nop\n#endasm\n");
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_EQ(Messages(), "");
    const symbol* far = compiler.symbols.PeekSymbol(compiler.symbols.global, "bios_far");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(compiler.emission.window.Addr24ToPhysical(far->address), 0xD000u);
}

TEST_F(Z180BiosTest, ThePointerCheckPageMapLiesInRootData) {
    config.ptr = 1;
    environment.SetIncludeBios(true);
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_NE(compiler.frontEnd.dispatch.StartupTableAddress, 0u);
    EXPECT_LT(Addr24Offset(compiler.frontEnd.dispatch.StartupTableAddress), 0xD000);
    EXPECT_EQ(Addr24Offset(compiler.frontEnd.dispatch.StartupTableAddress) & 0xFF, 0);
    // Root variables go on below it.
    EXPECT_LT(Addr24Offset(compiler.emission.slots.RootVarCache->CurrentAddress()),
              Addr24Offset(compiler.frontEnd.dispatch.StartupTableAddress));
}

// A BIOS compiled again that keeps no table area (here one compiled
// without its start-up code) leaves no address of the last one: the
// start-up code must not write a map where code now lies, nor a store's
// check read one. On the Tarvex and on the Z180.
class TableAreaTest : public CompileFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TableAreaTest, ABiosThatKeepsNoneLeavesNoPageMapAddress) {
    settings.AssumeTarvexCpu = GetParam();
    config.ptr = 1;
    environment.SetIncludeBios(true);
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_NE(compiler.frontEnd.dispatch.StartupTableAddress, 0u);
    environment.SetIncludeBios(false);
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_EQ(compiler.frontEnd.dispatch.StartupTableAddress, 0u);
}

INSTANTIATE_TEST_SUITE_P(Processors, TableAreaTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tarvex" : "Z180"; });

}  // namespace

namespace {

TEST_F(CompileFileTest, RootCodeReachingRootDataIsReportedAndTheImagesAreStillWritten) {
    std::string nops;
    for (int i = 0; i < 0x11; ++i) nops += " nop\n";
    folder.AddFile("bios/TarvexBios.c", "#rcodorg rootcode 0x0 0x6000 0x100 apply\n"
                                        "#rvarorg rootdata 0x0 0x60FF 0x200 apply\n"
                                        "#asm\n" + nops + "#endasm\nchar filler[0x100];\n");
    const uint16_t result = CompileBios();
    std::string texts;
    for (const auto& box : boxes.shown) texts += box.text + "\n";
    EXPECT_EQ(driver.Map().RootCodeLastByte, 0x6010) << Messages();
    EXPECT_EQ(driver.Map().LowestRootDataByte, 0x6000);
    EXPECT_NE(result & 2, 0);
    EXPECT_NE(texts.find("503"), std::string::npos) << texts;
    EXPECT_NE(texts.find("16 bytes"), std::string::npos) << texts;
    EXPECT_TRUE(Exists(folder.Path() + "bios/TarvexBios.BIN"));
}

}  // namespace

namespace {

// A BIOS whose root code goes on in a second region marked for splitting,
// on a board whose flash takes the image cut in pieces (code in RAM).
class SplitImageTest : public CompileFileTest {
protected:
    SplitImageTest() {
        request.inRam = 1;
        folder.AddFile("bios/TarvexBios.c", "#rcodorg rootcode 0x0 0x0000 0x100 apply\n"
                                            "#rcodorg more 0x0 0x1000 0x100 follows rootcode splitbin\n"
                                            "#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
                                            "#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n"
                                            "#asm\n nop\n#endasm\n");
        piece = folder.AddFile("bios/TarvexBios0.bin", "old piece");
        folder.AddFile("bios/TarvexBios.bin", "old image");
    }
    std::string piece;
};

// A statement that does not fit the first root code region is compiled again
// in the one that follows: the image, made from the records the listing kept
// in memory, is the image the listing file gives when it is read back.
TEST_F(CompileFileTest, AfterAStatementRetryTheImageIsTheListingFilesImage) {
    config.ccsvrm = 1;  // keep the listing to read it back
    std::string fill;
    for (int i = 0; i < 60; ++i) fill += "    x = " + std::to_string(i) + ";\n";
    folder.AddFile("bios/TarvexBios.c", "#rcodorg rootcode 0x0 0x0000 0x100 apply\n"
                                        "#rcodorg more 0x0 0x1000 0x1000 follows rootcode\n"
                                        "#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
                                        "#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n"
                                        "int x;\nroot void fill() {\n" + fill + "}\n"
                                        // The frame routines the function calls.
                                        "#asm\nsspixffn_::\n ret\nrspixffn_::\n ret\n#endasm\n");
    ASSERT_EQ(CompileBios() & 2, 0) << Messages();
    const std::string base = folder.Path() + "bios/TarvexBios";
    const std::string image = ReadWholeFile(base + ".BIN");
    ASSERT_GT(image.size(), 0x1010u) << "the code did not go on in the following region";
    EXPECT_NE(image.substr(0x1000, 16), std::string(16, '\0'));

    environment.SetCompilingBios(true);  // the same image as the compile made
    uint16_t lowKb = 0;
    vl::PendingFileSet files;
    ASSERT_EQ(
        CompileDriverProbe::Images(driver).WriteRomOutputFiles(base + ".c", true, true, "ROM", "HEX2", "BIN2", nullptr, lowKb, files), 0);
    ASSERT_TRUE(files.Commit());
    environment.SetCompilingBios(false);
    EXPECT_EQ(ReadWholeFile(base + ".BIN2"), image);
}

TEST_F(SplitImageTest, AnImageThisCompileDidNotWriteIsNotCut) {
    config.romc = 1;
    ASSERT_EQ(CompileBios() & 2, 0) << Messages();
    EXPECT_TRUE(Exists(folder.Path() + "bios/TarvexBios.BPF"));
    EXPECT_EQ(ReadWholeFile(piece), "old piece");
}

TEST_F(SplitImageTest, TheImageThisCompileWroteIsCut) {
    config.romc = 0;
    ASSERT_EQ(CompileBios() & 2, 0) << Messages();
    EXPECT_NE(ReadWholeFile(piece), "old piece");
}

// The image files in a folder (binary images, HEX copies, packages) by name, with their bytes.
std::map<std::string, std::string> ImagesIn(const std::string& folder) {
    std::map<std::string, std::string> images;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        for (char& letter : extension) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (extension == ".bin" || extension == ".hex" || extension == ".dlp")
            images[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
    return images;
}

// Every image of a compile (the image, its HEX copy, the pieces and theirs,
// the download package) takes its place only when all were written: one
// that cannot be is named, and every earlier image stays byte for byte.
TEST_F(SplitImageTest, ImagesAreReplacedTogetherOrNotAtAll) {
    // Root code that runs on from its first region into the one marked for
    // splitting: two pieces.
    std::string fill;
    for (int i = 0; i < 60; ++i) fill += "    x = " + std::to_string(i) + ";\n";
    const std::string source = "#rcodorg rootcode 0x0 0x0000 0x100 apply\n"
                               "#rcodorg more 0x0 0x1000 0x1000 follows rootcode splitbin\n"
                               "#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
                               "#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n"
                               "int x;\nroot void fill() {\n" + fill + "}\n"
                               "#asm\nsspixffn_::\n ret\nrspixffn_::\n ret\n#endasm\n";
    struct Case {
        int16_t romc;
        const char* refused;  // made read-only before the second compile
        MessageId box;
    };
    const Case cases[] = {
        {0, "TarvexBios1.hex", kMsgOutputFilesFailed},
        {0, "TarvexBios.HEX", kMsgOutputFilesFailed},
        {3, "TarvexBios.DLP", kMsgPackageNotCreated},
    };
    const std::string bios = folder.Path() + "bios/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        config.romc = c.romc;
        folder.AddFile("bios/TarvexBios.c", source);
        ASSERT_EQ(CompileBios() & 2, 0) << Messages();
        const std::map<std::string, std::string> before = ImagesIn(bios);
        ASSERT_TRUE(before.count(c.refused)) << "the first compile made it";
        chmod((bios + c.refused).c_str(), 0444);
        folder.AddFile("bios/TarvexBios.c", source + "#asm\n nop\n#endasm\n");
        boxes.shown.clear();

        EXPECT_EQ(CompileBios() & 2, 2);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, std::string(GetResourceString(c.box)) + "\n" +
                                           FormatNumbered(kMsgOutputFileNotWritten, bios + c.refused,
                                                          "the file is read-only"));
        EXPECT_EQ(ImagesIn(bios), before);
        for (const auto& entry : std::filesystem::directory_iterator(bios))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary stayed: " << entry.path();
        chmod((bios + c.refused).c_str(), 0644);
    }
}

}  // namespace

namespace {

TEST_F(CompileFileTest, WithoutTimeStampsBothTicksAreAllOnes) {
    settings.IncludeTimeStamp = false;
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const auto bytes = compiler.mmu.ToBytes();
    for (std::size_t i = 56; i < 64; ++i) EXPECT_EQ(bytes[i], 0xFF) << i;
    settings.IncludeTimeStamp = true;
    ASSERT_EQ(CompileBios(), 0) << Messages();
    EXPECT_NE(compiler.mmu.startTick, 0xFFFFFFFFu);
    EXPECT_GE(compiler.mmu.endTick, compiler.mmu.startTick);
}

}  // namespace

namespace {

// The environment compiles again and again with one compiler: what a
// program declared, and where its code and data went, must not be there for
// the next program, while what the BIOS left stays. On both processors.
class RecompileTest : public CompileFileTest, public ::testing::WithParamInterface<bool> {
protected:
    RecompileTest() { settings.AssumeTarvexCpu = GetParam(); }

    static constexpr const char* kProgram =
        "#define PAIRS 2\n"
        "struct pair { int a, b; };\n"
        "struct pair twins[PAIRS];\n"
        "int counter;\n"
        "FuncBlk block;\n"
        "void bump() { counter = counter + 1; }\n"
        "main() { bump(); }\n"
        "#asm xmem\nfar_away::\n nop\n#endasm\n"
        "#asm\n ld hl, bios_idle\n#endasm\n";

    std::string Image(const std::string& name) { return ReadWholeFile(folder.Path() + name + ".BIN"); }
    std::string Map(const std::string& name) { return ReadWholeFile(folder.Path() + name + ".map"); }
};

TEST_P(RecompileTest, TheSameProgramTwiceAfterTheBiosGivesTheSameOutput) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    const std::string image = Image("prog");
    const std::string map = Map("prog");
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    EXPECT_EQ(Image("prog"), image);
    EXPECT_EQ(Map("prog"), map);
}

TEST_P(RecompileTest, AnotherProgramDoesNotSeeTheFirstOnesGlobals) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    const std::string image = Image("prog");
    ASSERT_EQ(CompileProgram("other.c", "struct pair { long a; };\nint other;\n#asm\nmain::\n ret\n#endasm\n"), 0)
        << Messages();
    const SymbolTable& globals = compiler.symbols.global;
    EXPECT_EQ(compiler.symbols.PeekSymbol(globals, "bump"), nullptr);
    EXPECT_EQ(compiler.symbols.PeekSymbol(globals, "counter"), nullptr);
    EXPECT_NE(compiler.symbols.PeekSymbol(globals, "other"), nullptr);
    EXPECT_NE(compiler.symbols.PeekSymbol(globals, "bios_idle"), nullptr);
    // And the first program once more compiles as it did.
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    EXPECT_EQ(Image("prog"), image);
}

TEST_P(RecompileTest, ABiosCompiledAgainIsWhatTheProgramsStartFrom) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    const std::string image = Image("prog");
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    EXPECT_EQ(Image("prog"), image);
    ASSERT_EQ(CompileProgram("prog.c", kProgram), 0) << Messages();
    EXPECT_EQ(Image("prog"), image);
}

// A BIOS function's prototype lies in the prototype pool, which a program
// compile must not empty.
TEST_P(RecompileTest, TheBiosPrototypesStayForEveryProgram) {
    folder.AddFile("bios/TarvexBios.c", ReadWholeFile(entry.biosSourcePath) + "int biosfn(int a);\n");
    ASSERT_EQ(CompileBios(), 0) << Messages();
    const symbol* biosfn = compiler.symbols.PeekSymbol(compiler.symbols.global, "biosfn");
    ASSERT_TRUE(biosfn && biosfn->prototypeOffset);
    const PrototypePool& pool = compiler.functions.pool;
    const PrototypeEntry parameter = pool.At(biosfn->prototypeOffset);
    for (int compile = 0; compile < 2; ++compile) {
        ASSERT_EQ(CompileProgram("proto.c", "long mine(long x, char *y, long z);\n"), 0) << Messages();
        EXPECT_EQ(pool.At(biosfn->prototypeOffset).type, parameter.type) << compile;
        EXPECT_EQ(pool.At(biosfn->prototypeOffset).chain, parameter.chain) << compile;
        EXPECT_GT(pool.FreeIndex(), biosfn->prototypeOffset + 1) << compile;
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, RecompileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tarvex" : "Z180"; });

}  // namespace

namespace {

// The common area lies at the top of the data the memory map lays out (below
// the BIOS's own variables, above the stack and the program's variables)
// and holds what the settings file's "free" gives it, on both processors.
TEST_F(CompileFileTest, TheCommonAreaFollowsTheMemoryMapAndTheFreeSetting) {
    const std::string program = "#begincommon\nint kept[8];\n#endcommon\nint plain;\n";
    for (bool tarvex : {false, true}) {
        settings.AssumeTarvexCpu = tarvex;
        config.free = 0x20;
        ASSERT_EQ(CompileBios() & 2, 0) << Messages();
        EXPECT_EQ(CompileProgram("common.c", program), 0) << Messages();
        const MemoryMap& map = driver.Map();
        const symbol* kept = compiler.symbols.PeekSymbol(compiler.symbols.global, "kept");
        const symbol* plain = compiler.symbols.PeekSymbol(compiler.symbols.global, "plain");
        ASSERT_TRUE(kept && plain);
        EXPECT_EQ(Addr24Offset(kept->address), map.DataTop - 16) << tarvex;
        EXPECT_EQ(map.FreeAreaStart, map.DataTop - 0x1F) << tarvex;
        EXPECT_LT(Addr24Offset(plain->address), map.FreeAreaStart) << tarvex;
        if (!tarvex) EXPECT_LT(Addr24Offset(kept->address), 0xD000) << "the Z180's root data lies below its stack";

        config.free = 0;
        EXPECT_EQ(CompileProgram("common.c", program), 3) << tarvex;
        EXPECT_NE(Messages().find("407:"), std::string::npos) << Messages();
        config.free = 0x400;
        EXPECT_EQ(CompileProgram("common.c", "#begincommon\nchar big[512];\n#endcommon\n"), 0) << Messages();
    }
}

// A caller of its own (not the environment, which builds the BIOS again
// after a change of processor) compiles a program for the other processor
// than the BIOS it compiled: one error names both, nothing is compiled, and
// the BIOS built again for the program's processor lets it compile.
struct ProcessorPair {
    bool biosTarvex;
    const char* text;
};

TEST_F(CompileFileTest, AProgramForTheOtherProcessorThanItsBiosIsRefusedByName) {
    const ProcessorPair cases[] = {
        {true, "6701: The BIOS was compiled for the Tarvex, this program for the Z180: compile the BIOS for the Z180 first."},
        {false, "6701: The BIOS was compiled for the Z180, this program for the Tarvex: compile the BIOS for the Tarvex first."},
    };
    request.referenceProgramEntry = true;
    const std::string program = "int x;\nmain() { x = 1; }\n";
    for (const ProcessorPair& c : cases) {
        for (uint16_t mode : {kCompileToTarget, kCompileToFiles}) {
            std::filesystem::remove(folder.Path() + "other.map");
            settings.AssumeTarvexCpu = c.biosTarvex;
            ASSERT_EQ(CompileBios(mode) & 2, 0) << Messages();
            settings.AssumeTarvexCpu = !c.biosTarvex;
            EXPECT_EQ(CompileProgram("other.c", program, mode), 3) << c.text;
            EXPECT_EQ(compiler.frontEnd.diagnostics.list.entryCount, 1) << Messages();
            EXPECT_NE(Messages().find(c.text), std::string::npos) << Messages();
            EXPECT_FALSE(Exists(folder.Path() + "other.map")) << "the program was compiled";

            ASSERT_EQ(CompileBios(mode) & 2, 0) << Messages();
            EXPECT_EQ(CompileProgram("other.c", program, mode), 0) << Messages();
        }
    }
}

}  // namespace
