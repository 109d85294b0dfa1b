// The debugger from end to end, loaded by the compile commands: command 1250
// sends the cold loader, the pilot BIOS and the fixture BIOS to the simulated
// board (a pseudo-terminal or TCP, the link's own threads) and downloads the
// program through the compile session; the debugger's run control then
// starts it, stops at a breakpoint, watches and steps as the board's script
// has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>

#include "appglobals.h"
#include "cc_cpuword.h"
#include <cstring>
#include "board_rig.h"
#include "cc_download.h"
#include "cc_goentry.h"
#include "compile_ports.h"
#include "debug_fakes.h"
#include "fake_frame_editor.h"
#include "ide_settings_rig.h"
#include "modem_lines.h"
#include "quiet_main_views.h"
#include "status_text.h"
#include "target_adapters.h"
#include "temp_folder.h"
#include "text_pattern.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"

namespace fs = std::filesystem;

namespace {

using simboard::Bytes;
using simboard::Frame;
using namespace vl;

constexpr const char* kSteppedProgram =
    "int counter;\n"        // 1
    "main()\n"              // 2
    "{\n"                   // 3
    "    counter = 41;\n"   // 4: the first statement
    "    counter = 42;\n"   // 5: the breakpoint's line
    "    counter = 43;\n"   // 6: the step's line
    "}\n";

const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
const Bytes kPilotBios = {0xAA, 0xBB, 0xCC, 0x01, 0x02};

void WriteFile(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The windows the commands touch: one editor on the program, nothing else.
class ProgramViews final : public CompileViewPort {
public:
    explicit ProgramViews(FrameEditor& program) : program_(program) {}
    bool HasEditorWindow() override { return true; }
    FrameEditor* RecentEditor() override { return &program_; }
    FrameEditor* FindEditorByFileName(const std::string&) override { return nullptr; }
    void FocusEditor(FrameEditor&) override {}
    void SetDebugEditor(FrameEditor*) override {}
    void ActiveChildToOrdinaryEditor() override {}
    bool MessageWindowExists() override { return false; }
    void ClearMessageWindow() override {}
    void HideMessageWindow() override {}
    void ShowMessageWindow(bool) override { ++messageWindowShown; }
    void ResetMessageEditors() override {}
    void EnableCompileButton(bool) override {}
    void SetWaitCursor(bool) override {}
    void SetCurrentFileName(const std::string&) override {}
    std::optional<std::time_t> FileTime(const std::string&) override { return std::nullopt; }
    WindowHandle Owner() override { return nullptr; }
    int messageWindowShown = 0;

private:
    FrameEditor& program_;
};

// The run control as the commands start it; just before the start the
// board is given the program the script describes (its addresses come from
// the compile that has just placed the statements).
class ScriptedStart final : public ProgramRunPort {
public:
    ScriptedStart(ProgramRunPort& run, std::function<void()> beforeStart)
        : run_(run), beforeStart_(std::move(beforeStart)) {}
    void SetExecutionFile(const std::string& path) override { run_.SetExecutionFile(path); }
    void ReadEnabledDebugOptions() override { run_.ReadEnabledDebugOptions(); }
    bool StartProgram() override {
        beforeStart_();
        return run_.StartProgram();
    }
    void ClearTargetBreakpoints() override { run_.ClearTargetBreakpoints(); }
    void ShowExecutionPoint(bool quiet) override { run_.ShowExecutionPoint(quiet); }
    void KeepCaret(bool on) override { run_.KeepCaret(on); }

private:
    ProgramRunPort& run_;
    std::function<void()> beforeStart_;
};

std::string Hex(ADDR24 address) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", address);
    return text;
}

struct DownloadRig {
    DownloadRig(bool tcp, int cpu) : tcp_(tcp), cpu_(cpu) {
        ResetGlobals();
        CopyInstallTree();
        settings.AssumeTarvexCpu = cpu_ == kCpuTarvex;
        // The file compiled is the program's path as the editor names it.
        WriteFile(file, Bytes(kSteppedProgram, kSteppedProgram + std::strlen(kSteppedProgram)));
    }
    ~DownloadRig() { comm.CloseTargetConnection(); }
    const bool tcp_;
    const int cpu_;

    // ---- the program directory: the fixture BIOS and libraries, loaders ----
    TempFolder folder;
    const std::string program = folder.Path() + "program/";
    const std::string file = folder.Path() + "work/stepped.c";
    void CopyInstallTree() {
        const fs::path tree(VLW_INSTALL_TREE);
        fs::create_directories(program);
        fs::copy_file(tree / "Lib.dir", program + "Lib.dir");
        fs::copy(tree / "bios", program + "bios", fs::copy_options::recursive);
        fs::copy(tree / "lib", program + "lib", fs::copy_options::recursive);
        WriteFile(program + "bios/coldload.bin", kColdLoader);
        WriteFile(program + "bios/pilot.bin", kPilotBios);
    }

    // ---- the board, served over the link ----
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, !tcp_};
    LoopRig<> loop;
    FakeModemLines modemLines;
    DefaultLinkFactory factory{&modemLines};
    RecordingMessageBoxes boxes;
    PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{loop.context, factory, boxes, progress, &pane};
    CommunicationSettings communication;

    // ---- the compile session, downloading through the link ----
    FrontEndSettings settings;
    CompilerSettings config;
    EnvironmentState environment;
    TargetRequests requests{comm, run};
    LinkTarget target{requests, comm, [this] { commands.ReconnectAtBiosBaudRate(); }};
    LinkBoardInfo boardInfo{requests};
    CompileSession session{{.settings = settings,
                            .config = config,
                            .environment = environment,
                            .boxes = boxes,
                            .programDirectory = program,
                            .board = &boardInfo,
                            .progress = &progress,
                            .link = &target}};
    Compiler& compiler = session.TheCompiler();
    LineTable& lineTable = session.Lines();

    // ---- the debugger, with fakes of the windows ----
    Disassembler disassembler;
    FakeHost host;
    FakeStdio stdio;
    CompileStatus status{boxes};
    SessionProgram compiled{compiler};
    WatchWindowSlot watchSlot;
    TargetBreakpoints boardBreakpoints{requests};
    DebugViews views{requests, lineTable, disassembler, host};
    HostBreakpointWindow breakpointWindow{host, run};
    BreakpointList breakpoints{lineTable, breakpointWindow, run, boardBreakpoints, compiled, status};
    RunControl run{requests, comm, host, views, lineTable, breakpoints, watchSlot, boxes};
    DriverWatchCompiler watchCompiler{compiler, requests, [this] { return std::string(run.ExecutionPoint().file.Text()); }};
    WatchEnvironment watchEnvironment{requests, watchCompiler, boxes};
    WatchLists lists{watchEnvironment};

    // ---- the compile commands over their real ports ----
    PlainShellCompiler shell;
    QuietMainViews mainViews;
    MainWindowCore main{{.comm = comm,
                         .requests = requests,
                         .communication = communication,
                         .compiler = shell,
                         .progress = progress,
                         .views = mainViews,
                         .boxes = boxes}};
    ProjectOptions project;
    std::string biosFile;
    test::IdeSettingsRig ide{"download_e2e_settings.reg"};
    SessionCompilerPort compilerPort{{.session = session,
                                      .communication = communication,
                                      .project = project,
                                      .biosFile = biosFile,
                                      .settings = ide.settings}};
    LinkTargetPort targetPort{
        {.comm = comm, .requests = requests, .communication = communication, .passPhrase = &main}};
    FakeFrameEditor editor{file};
    ProgramViews programViews{editor};
    DebuggerProgramRun programRun{run, breakpoints, host.keepCaret};
    std::function<void()> beforeStart = [] {};
    ScriptedStart scriptedStart{programRun, [this] { beforeStart(); }};
    CompileCommands commands{{.compiler = compilerPort,
                              .target = targetPort,
                              .views = programViews,
                              .run = scriptedStart,
                              .main = main,
                              .communication = communication,
                              .environment = environment,
                              .progress = progress,
                              .boxes = boxes,
                              .options = [] { return CompileCommandOptions{}; },
                              .programDirectory = program,
                              .random = [] { return uint16_t{0x2468}; }}};

    void UseLink() {
        CommSettings link = LinkSettings(PtyPair::kPort);
        // Replies given time on a loaded machine (nothing here waits them out).
        link.SerialResponseTimeout = 3000;
        link.EthernetResponseTimeout = 3000;
        if (tcp_) {
            uint16_t port = 0;
            board.SetNetworkLoader("", 0, Bytes(16, 0));
            server.ServeTcp(Listen(port));
            link.UseTcp = 1;
            link.TcpPort = port;
        } else {
            server.ServePty(pty.Release());
        }
        communication.SetCommSettings(link);
        host.stdio = &stdio;
    }
    ADDR24 StatementAt(uint16_t line) const {
        const ADDR24 address = lineTable.LookupCodeAddress(file.c_str(), line, 5);
        if (address == 0) ADD_FAILURE() << "no statement on line " << line;
        return address;
    }
    bool Pump(const std::function<bool()>& done) { return PumpUntil(loop.dispatcher, done); }
    bool Stopped() { return !host.runStates.empty() && host.runStates.back() == RunControl::kRunStopped; }
    std::vector<Frame> Arrived(uint8_t subtype) const {
        std::vector<Frame> frames;
        for (const Frame& f : board.Arrivals())
            if (f.type == 1 && f.subtype == subtype) frames.push_back(f);
        return frames;
    }
};

// Over a TCP link or a pseudo-terminal, for a program on either processor.
class DebugAfterDownload : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(DebugAfterDownload, StartBreakWatchAndStep) {
    DownloadRig rig(std::get<0>(GetParam()), std::get<1>(GetParam()));
    rig.UseLink();
    FakeEditor& editor = rig.host.AddEditor(rig.file, true);
    FakeTextWindow& registers = rig.host.Open(DebugWindowKind::Registers);
    FakeTextWindow& watchRows = rig.host.Open(DebugWindowKind::Watch);

    // The board's program: it stops at main's first statement, then at the
    // breakpoint, then one statement on, where the watch reads 42 and the
    // program has written "hi".
    ADDR24 first = 0, broken = 0, next = 0;
    rig.beforeStart = [&] {
        first = rig.StatementAt(4), broken = rig.StatementAt(5), next = rig.StatementAt(6);
        simboard::BoardScript script;
        simboard::ScriptOptions options;
        std::string error;
        ASSERT_TRUE(simboard::ParseBoardScript("path " + Hex(first) + " " + Hex(broken) + " " + Hex(next) +
                                                   "\n"
                                                   "regs 1 1140 2222 3333 1234 DF00 5555 6666 7777 8888 9999 AAAA\n"
                                                   "watch 2 0 0 2 0 0 0 0 2A 0 0 0\n"
                                                   "stdout 2 hi\\n\n",
                                               script, options, error))
            << error;
        rig.board.SetScript(script);
    };

    // Command 1250: the loaders and the BIOS, then the program; the run
    // control starts it and the point is main's first statement.
    rig.commands.CmCompileToTarget();
    ASSERT_TRUE(rig.boxes.shown.empty()) << rig.boxes.shown.front().text;
    ASSERT_EQ(rig.programViews.messageWindowShown, 0);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(rig.environment.IsBiosLoaded);
    if (!rig.tcp_) {
        // The cold loader's bytes and the pilot BIOS's image went raw.
        const Bytes raw = rig.board.RawArrivals();
        EXPECT_NE(std::search(raw.begin(), raw.end(), kColdLoader.begin(), kColdLoader.begin() + 3), raw.end());
        EXPECT_NE(std::search(raw.begin(), raw.end(), kPilotBios.begin() + 2, kPilotBios.end()), raw.end());
    }
    EXPECT_EQ(rig.main.Mode(), 1);
    EXPECT_EQ(rig.Arrived(6).size(), 1u);
    // The program's bytes where the download put them: in place over a
    // serial link; over TCP the network loader keeps the streamed image in
    // the upper half.
    const uint32_t firstPhysical = rig.compiler.emission.window.Addr24ToPhysical(first);
    const uint32_t landed = (rig.tcp_ ? ProgramDownload::kSecondHalf : 0) + firstPhysical;
    EXPECT_EQ(rig.board.Memory(landed, 3), (Bytes{rig.compiler.image.ByteAt(firstPhysical),
                                                         rig.compiler.image.ByteAt(firstPhysical + 1),
                                                         rig.compiler.image.ByteAt(firstPhysical + 2)}));
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_TRUE(rig.run.ExecutionPoint().shown);
    EXPECT_EQ(rig.run.ExecutionPoint().line, 3);
    // The first start after the download leaves the caret where it was.
    EXPECT_EQ(editor.caretLine, 0);

    // A breakpoint on line 5: the board gets the byte before the statement.
    editor.caretLine = 4;
    editor.caretIndex = 4;
    ASSERT_TRUE(rig.breakpoints.ToggleRst18BreakpointAtCaret(&editor));
    ASSERT_EQ(rig.board.Breakpoints().size(), 1u);
    EXPECT_EQ(rig.board.Breakpoints()[0], broken - 1);

    // Run: it stops there, with the script's registers.
    rig.host.runStates.clear();
    rig.run.RunProgram();
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, broken);
    EXPECT_EQ(editor.caretLine, 4);
    std::string rows;
    for (const std::string& row : registers.rows) rows += row + "\n";
    EXPECT_NE(rows.find("HL  1234  HL' AAAA"), std::string::npos) << rows;
    EXPECT_NE(rows.find("BC  2222  BC' 8888"), std::string::npos) << rows;

    // A watch on counter: its code is registered and lies in the board's memory.
    cTextWatch watch(watchRows, rig.watchEnvironment, rig.run, rig.views, rig.lists);
    rig.watchSlot.window = &watch;
    rig.lists.watches.Insert(-1, "counter");
    ASSERT_EQ(rig.Arrived(9).size(), 1u);
    cWatchList::cWatch& counter = *rig.lists.watches.At(0);
    ASSERT_EQ(rig.board.Watches().size(), 1u);
    EXPECT_EQ(rig.board.Watches()[0].first, counter.codeStart);
    EXPECT_EQ(rig.board.Watches()[0].second, counter.codeSize);
    const Bytes code = rig.board.Memory(Addr24Offset(counter.codeStart), counter.codeSize);
    EXPECT_EQ(code.back(), 0xC9);

    // Step: the next line, the watch reads 42, and the output arrives once.
    rig.host.runStates.clear();
    rig.run.StepProgram(3, 0);
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, next);
    EXPECT_EQ(editor.caretLine, 5);
    ASSERT_TRUE(rig.Pump([&] {
        for (const std::string& row : watchRows.rows)
            if (text_pattern::Finds(row, "counter.*int.*42 \\(0x002A\\)")) return true;
        return false;
    })) << testing::PrintToString(watchRows.rows);
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.output == "hi\n"; })) << rig.stdio.output;
    ASSERT_TRUE(rig.Pump([&] { return rig.board.StdoutAcks() == 1; }));
    watch.Close();
    rig.watchSlot.window = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Links, DebugAfterDownload,
                         testing::Combine(testing::Bool(), testing::Values(kCpuTarvex, kCpuZ180)),
                         [](const testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Tcp" : "Pty") +
                                    (std::get<1>(info.param) == kCpuZ180 ? "Z180" : "Tarvex");
                         });

}  // namespace
