#include "cc_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver_doubles.h"
#include "driver_rig.h"
#include "emit_probe.h"
#include "map_file_probe.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace {

class EditorBuffer final : public SourceEditBuffer {
public:
    std::string FileName() override { return name; }
    bool Modified() override { return modified; }
    void WriteToStream(std::ostream& out) override { out << text; }
    void WriteBackup() override { ++backups; }
    std::string name;
    int backups = 0;
    bool modified = true;
    std::string text;
};

// A compiler over a copy of the fixture's program directory; the Tarvex
// BIOS from there, then programs after it.
class RunCompilationTest : public ::testing::Test, protected DriverRig {
protected:
    RunCompilationTest() {
        std::filesystem::copy(FixtureDirectory(), folder.Path(), std::filesystem::copy_options::recursive);
        compiler.frontEnd.ReadLibraryDirectory(folder.Path());
    }

    std::string BiosText() {
        std::ifstream file(folder.Path() + "bios/TarvexBios.c", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    uint16_t Bios(const std::string& extra = {}) {
        const uint16_t result = Run(BiosText() + extra, true);
        programRootCode_ = compiler.emission.slots.RootCodeCache->CurrentAddress();
        programRootData_ = compiler.emission.slots.RootVarCache->CurrentAddress();
        return result;
    }
    // A program compile keeps the globals of the compiles before it, so each
    // program here follows a fresh BIOS, as in the harness.
    uint16_t Program(const std::string& text) {
        if (Bios() != 1) return 0xFFFF;
        return Run(text, false);
    }

    uint16_t Run(const std::string& text, bool bios) {
        environment.SetCompilingBios(bios);
        input.mainFile = folder.AddFile(bios ? "bios.c" : "main.c", text);
        compiler.BeginFile(true);
        const uint16_t result =
            compiler.RunCompilation(input, bios ? 0 : programRootCode_, bios ? 0xDFFF : programRootData_, 0, 0x60);
        compiler.EndFile();
        return result;
    }

    std::string Messages() const { return DiagnosticMessages(compiler); }
    uint8_t ByteAt(ADDR24 address) { return compiler.image.ByteAt(compiler.emission.window.Addr24ToPhysical(address)); }

    CompileInput input{
        .mainFile = {}, .outputFileFlags = kOutputFlashLayout, .request = {.referenceProgramEntry = false}};
    ADDR24 programRootCode_ = 0;
    ADDR24 programRootData_ = 0;
};

TEST_F(RunCompilationTest, BiosThenProgramCompileAndTheProgramSeesTheBiosGlobals) {
    ASSERT_EQ(Bios(), 1) << Messages();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
    ASSERT_EQ(Program("#asm\n ld hl, bios_idle\n#endasm\n"), 1) << Messages();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
    EXPECT_NE(compiler.symbols.PeekSymbol(compiler.symbols.global, "bios_idle"), nullptr);
}

TEST_F(RunCompilationTest, ASecondBiosCompileStartsWithoutTheFirstOnesGlobals) {
    ASSERT_EQ(Bios("#asm\nfirst_only::\n nop\n#endasm\n"), 1) << Messages();
    ASSERT_NE(compiler.symbols.PeekSymbol(compiler.symbols.global, "first_only"), nullptr);
    ASSERT_EQ(Bios(), 1) << Messages();
    EXPECT_EQ(compiler.symbols.PeekSymbol(compiler.symbols.global, "first_only"), nullptr);
}

TEST_F(RunCompilationTest, ACompilerLimitAnswersZeroAndLeavesTheCachesReset) {
    ASSERT_EQ(Bios(), 1) << Messages();
    EXPECT_EQ(Program("#asm\n nop\n nop\n#endasm\n#fatal \"stop\"\n"), 0);
    const EmitCache& root = *compiler.emission.slots.RootCodeCache;
    EXPECT_EQ(EmitCacheProbe::UsedLength(root), 0);
    EXPECT_EQ(root.CurrentAddress(), root.WindowStart());
    // The next compile runs as usual.
    EXPECT_EQ(Program("#asm\n nop\n#endasm\n"), 1) << Messages();
}

TEST_F(RunCompilationTest, XmemCodeEndingOnAnOddAddressGetsOnePaddingByte) {
    ASSERT_EQ(Bios(), 1) << Messages();
    const ADDR24 start = compiler.emission.slots.XmemCodeCache->CurrentAddress();
    ASSERT_EQ(Program("#asm xmem\n nop\n nop\n nop\n#endasm\n"), 1) << Messages();
    const ADDR24 end = compiler.emission.slots.XmemCodeCache->CurrentAddress();
    EXPECT_EQ(Addr24Offset(end) - Addr24Offset(start), 4);
    EXPECT_EQ(ByteAt(end - 1), 0x00);
}

// For RAM the BIOS's xmem code starts on the RAM page and then goes where its
// region says; the program's goes on behind it, inside that region.
TEST_F(RunCompilationTest, InTheRamLayoutProgramXmemCodeFollowsTheBiosXmemCode) {
    input.outputFileFlags = 0;
    ASSERT_EQ(Bios("#asm xmem\n nop\n nop\n#endasm\n"), 1) << Messages();
    const EmitCache& xmem = *compiler.emission.slots.XmemCodeCache;
    const ADDR24 biosEnd = xmem.CurrentAddress();
    ASSERT_EQ(Addr24Page(biosEnd), 0x10);
    ASSERT_EQ(Run("#asm xmem\n nop\n nop\n#endasm\n", false), 1) << Messages();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
    EXPECT_EQ(xmem.CurrentAddress(), biosEnd + 2);
}

// The memory view records the xdata area: in the RAM layout xdata lies among
// the xmem code, so the area runs from where the program's xmem code starts
// to where it ends; in the flash layout it is the xdata segment's base.
TEST_F(RunCompilationTest, TheMemoryViewRecordsTheXdataArea) {
    const Addr24Window& window = compiler.emission.window;
    for (bool flash : {false, true}) {
        SCOPED_TRACE(flash ? "flash layout" : "RAM layout");
        input.outputFileFlags = flash ? kOutputFlashLayout : 0;
        ASSERT_EQ(Bios(), 1) << Messages();
        const uint32_t xmemStart = window.Addr24ToPhysical(compiler.emission.slots.XmemCodeCache->CurrentAddress());
        ASSERT_EQ(Run("xdata tbl { 1, 2, 3 };\n", false), 1) << Messages();
        const uint32_t start = window.Addr24ToPhysical(compiler.mmu.xdataStart);
        const uint32_t end = window.Addr24ToPhysical(compiler.mmu.xdataEnd);
        if (flash) {
            EXPECT_EQ(start, compiler.XdataSegmentBase);
            EXPECT_EQ(end, start);
        } else {
            EXPECT_EQ(start, xmemStart);
            EXPECT_EQ(end, window.Addr24ToPhysical(compiler.mmu.xmemCodeEnd));
            EXPECT_GE(end - start, 6u);
        }
        EXPECT_NE(start, 0u);
    }
}

// The driver hands the BIOS compile a root data origin of 0; the BIOS's
// "#rvarorg" then places its data, and that place is what is recorded.
TEST_F(RunCompilationTest, TheBiosRootDataStartsWhereItsRegionPutsIt) {
    environment.SetCompilingBios(true);
    input.mainFile = folder.AddFile("bios.c", BiosText());
    compiler.BeginFile(true);
    ASSERT_EQ(compiler.RunCompilation(input, 0, 0, 0, 0x60), 1) << Messages();
    compiler.EndFile();
    EXPECT_EQ(compiler.mmu.rootDataStart, MakeAddr24(0, 0xDFFF));
}

TEST_F(RunCompilationTest, AModifiedEditorBufferOfTheMainFileIsCompiledInItsPlace) {
    ASSERT_EQ(Bios(), 1) << Messages();
    EditorBuffer editor;
    editor.text = "#asm\nfrom_editor::\n nop\n#endasm\n";
    input.request.editor = &editor;
    // The name differs from the main file's in case only.
    editor.name = folder.Path() + "MAIN.C";
    ASSERT_EQ(Program("#asm\nfrom_file::\n nop\n#endasm\n"), 1) << Messages();
    EXPECT_NE(compiler.symbols.PeekSymbol(compiler.symbols.global, "from_editor"), nullptr);
    EXPECT_EQ(compiler.symbols.PeekSymbol(compiler.symbols.global, "from_file"), nullptr);
    // Saved, the file is read.
    editor.modified = false;
    ASSERT_EQ(Program("#asm\nfrom_file::\n nop\n#endasm\n"), 1) << Messages();
    EXPECT_NE(compiler.symbols.PeekSymbol(compiler.symbols.global, "from_file"), nullptr);
}

TEST_F(RunCompilationTest, AnUnreadableMainFileCompilesAsAnEmptyText) {
    ASSERT_EQ(Bios(), 1) << Messages();
    environment.SetCompilingBios(false);
    input.mainFile = folder.Path() + "missing.c";
    compiler.BeginFile(true);
    EXPECT_EQ(compiler.RunCompilation(input, programRootCode_, programRootData_, 0, 0x60), 1);
    compiler.EndFile();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
}

TEST_F(RunCompilationTest, AProgramWithoutMainIsReportedWhenTheEntryIsTaken) {
    ASSERT_EQ(Bios(), 1) << Messages();
    input.request.referenceProgramEntry = true;
    ASSERT_EQ(Program("#asm\n nop\n#endasm\n"), 1);
    EXPECT_NE(Messages().find("main"), std::string::npos) << Messages();
    ASSERT_EQ(Program("#asm\nmain::\n ret\n#endasm\n"), 1);
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
    EXPECT_EQ(compiler.ProgramEntryAddress,
              compiler.symbols.PeekSymbol(compiler.symbols.global, "main")->address);
}

TEST_F(RunCompilationTest, TheParameterBlockRecordsTheStackFromStackorg) {
    // The fixture BIOS names the Tarvex's stack segment.
    ASSERT_EQ(Program("#asm\n nop\n#endasm\n"), 1) << Messages();
    auto bytes = compiler.mmu.ToBytes();
    EXPECT_EQ(bytes[36], 0x00);
    EXPECT_EQ(bytes[37], 0xA0);
    EXPECT_EQ(bytes[38], 0xFF);
    EXPECT_EQ(bytes[39], 0xDF);
    // A BIOS that does not: the bank area, unless the program names one.
    std::string bios = BiosText();
    const std::size_t define = bios.find("#define STACKORG");
    ASSERT_NE(define, std::string::npos);
    bios.erase(define, bios.find('\n', define) - define);
    folder.AddFile("bios/TarvexBios.c", bios);
    ASSERT_EQ(Program("#asm\n nop\n#endasm\n"), 1) << Messages();
    bytes = compiler.mmu.ToBytes();
    EXPECT_EQ(bytes[36], 0x00);
    EXPECT_EQ(bytes[37], 0xD0);
    ASSERT_EQ(Program("#define STACKORG 0xC000\n#asm\n nop\n#endasm\n"), 1) << Messages();
    bytes = compiler.mmu.ToBytes();
    EXPECT_EQ(bytes[36], 0x00);
    EXPECT_EQ(bytes[37], 0xC0);
    for (std::size_t i = 64; i < CompilerMmuView::kSize; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(RunCompilationTest, AGeneratedLineTooLongIsFatalAndTheNextCompileStillAssembles) {
    ASSERT_EQ(Bios(), 1) << Messages();
    const std::string longLine = " nop ;" + std::string(1100, 'x');
    EXPECT_THROW(compiler.generatedLines.EmitAsmLine("%s", longLine.c_str()), xCCErrOvflo);
    ASSERT_EQ(Program("#asm\nafter_fatal::\n nop\n#endasm\n"), 1) << Messages();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
}

}  // namespace

namespace {

class SymbolSettingTest : public RunCompilationTest, public ::testing::WithParamInterface<int16_t> {};

// A symbol table size of 0 or below would leave no room at all.
TEST_P(SymbolSettingTest, AnyTableSizeSettingCompilesTheBios) {
    config.sym = GetParam();
    ASSERT_EQ(Bios(), 1) << Messages();
    EXPECT_EQ(compiler.frontEnd.diagnostics.GetDiagnosticStatus(), 0) << Messages();
    EXPECT_NE(compiler.symbols.PeekSymbol(compiler.symbols.global, "bios_idle"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SymbolSettingTest, ::testing::Values<int16_t>(0, -1, 1, 32767));

}  // namespace

namespace {

// Keeps where each source began, as the line table is told.
class BeginRecorder final : public CompileLineTable {
public:
    void LineTableReset() override { begins.clear(); }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t) override {
        begins.push_back(file.substr(file.find_last_of('/') + 1) + " " + std::to_string(line) + ":" +
                         std::to_string(column));
    }
    void LineTableEndSource(int line, int column, uint32_t) override {
        ends.push_back(std::to_string(line) + ":" + std::to_string(column));
    }
    void LineTableAddStatement(const std::string&, uint16_t, uint16_t, uint32_t) override {}
    void LineTableWrite(std::ostream&) override {}
    std::size_t LineTableCount() override { return 0; }
    void CutLineTable(std::size_t) override {}
    void LineTableSnapshot() override {}
    void LineTableRollback() override {}
    std::vector<std::string> begins;
    std::vector<std::string> ends;
};

// The compiler alone over a copy of the fixture's program directory, its
// line table a recorder.
class CompilerLineTableTest : public ::testing::Test {
protected:
    CompilerLineTableTest() {
        std::filesystem::copy(FixtureDirectory(), folder.Path(), std::filesystem::copy_options::recursive);
    }

    TempFolder folder;
    FrontEndSettings settings;
    CompilerSettings config;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    NoBoard board;
    BeginRecorder table;
    vl::RecordingMessageBoxes boxes;
    NoProgress progress;
    Compiler compiler{{.settings = settings,
                       .config = config,
                       .environment = environment,
                       .board = board,
                       .lineTable = table,
                       .boxes = boxes,
                       .progress = progress,
                       .driver = noDriver,
                       .programDirectory = folder.Path()}};
    NoCompileDriver noDriver{compiler};
};

TEST_F(CompilerLineTableTest, SourcesBeginOneBasedAndEndAsTheScannerCounts) {
    compiler.frontEnd.ReadLibraryDirectory(folder.Path());
    environment.SetCompilingBios(true);
    const CompileInput input{.mainFile = folder.Path() + "bios/TarvexBios.c", .outputFileFlags = kOutputFlashLayout};
    compiler.BeginFile(true);
    ASSERT_EQ(compiler.RunCompilation(input, 0, 0xDFFF, 0, 0x60), 1);
    compiler.EndFile();
    // The main file is read from its first line and column.
    EXPECT_NE(std::find(table.begins.begin(), table.begins.end(), "TarvexBios.c 1:1"), table.begins.end())
        << ::testing::PrintToString(table.begins);
    EXPECT_FALSE(table.ends.empty());
}

}  // namespace

namespace {

// A function definition ends the map entry of the assembly label before it,
// and its own entry ends where its code does.
TEST_F(RunCompilationTest, AFunctionClosesTheAssemblyLabelBeforeIt) {
    ASSERT_EQ(Program("#nodebug\n#asm\nstart::\n nop\n nop\n#endasm\nroot void f(void) { int a; }\n"), 1)
        << Messages();
    int32_t startSize = -1;
    int32_t functionSize = -1;
    for (const auto& entry : MapFileProbe::RootFunctionList(compiler.mapFile)) {
        if (entry->name == "start") startSize = entry->size;
        if (entry->name == "f") functionSize = entry->size;
    }
    EXPECT_EQ(startSize, 2);
    EXPECT_EQ(functionSize, 5);  // 27 FE 27 02 C9 on the Tarvex
}

// A global label of the program's last top-level block ends where the
// source does.
TEST_F(RunCompilationTest, TheEndOfTheSourceClosesTheLastAssemblyLabel) {
    ASSERT_EQ(Program("#nodebug\nroot void f(void) { }\n#asm\nlast::\n nop\n nop\n nop\n#endasm\n"), 1) << Messages();
    int32_t lastSize = -1;
    for (const auto& entry : MapFileProbe::RootFunctionList(compiler.mapFile))
        if (entry->name == "last") lastSize = entry->size;
    EXPECT_EQ(lastSize, 3);
}

}  // namespace
