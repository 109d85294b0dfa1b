// The compile commands, the link and the debugger wired as the application
// wires them, against the simulated board served over a pseudo-terminal or
// TCP (the link's own threads), with fakes of the windows: the rig of the
// debugger's end-to-end tests. The program directory is a copy of the one
// beside the tools (fixture BIOS and libraries), with stand-ins of the cold
// loader and pilot BIOS and the execution tests' Exec.lib.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "appglobals.h"
#include "board_rig.h"
#include "cc_cpuword.h"
#include "cc_download.h"
#include "compcore/link/recording_status_pane.h"
#include "compile_session_probe.h"
#include "compile_ports.h"
#include "debug_fakes.h"
#include "gui/shellcore/fake_frame_editor.h"
#include "gui/shellcore/quiet_main_views.h"
#include "gui/simulated_board_pauses.h"
#include "hex_text.h"
#include "ide_settings_rig.h"
#include "modem_lines.h"
#include "session_program.h"
#include "status_text.h"
#include "target_adapters.h"
#include "temp_folder.h"
#include "text_pattern.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"
#include "fake_modem_lines.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"
#include "absent_parts.h"
#include "plain_shell_compiler.h"

namespace download_rig {

using simboard::Bytes;
using simboard::Frame;
using namespace vl;

namespace fs = std::filesystem;

inline const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
inline const Bytes kPilotBios = {0xAA, 0xBB, 0xCC, 0x01, 0x02};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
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

// The link's clock of the rig: it moves only when the link pauses (a raw
// read's looks, the pauses of a load), and then once the board has done what
// it was sent. A wait for a reply never moves it, so no reply is ever late.
class PausePacedClock final : public vl::LinkClock {
public:
    explicit PausePacedClock(simboard::BoardServer& server) : paced_(server) {}
    int64_t Now() const override { return paced_.Now(); }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t) override {
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    void SleepUntil(int64_t deadline) override { paced_.SleepUntil(deadline); }

private:
    BoardPacedClock paced_;
};

struct DownloadRig {
    DownloadRig(bool tcp, int cpu, const std::string& programText,
                simboard::BoardKind kind = simboard::BoardKind::Scripted)
        : tcp_(tcp), cpu_(cpu), board(kind) {
        ResetGlobals();
        CopyInstallTree();
        settings.AssumeTarvexCpu = cpu_ == kCpuTarvex;
        // The file compiled is the program's path as the editor names it.
        WriteFile(file, Bytes(programText.begin(), programText.end()));
    }
    ~DownloadRig() { comm.CloseTargetConnection(); }
    const bool tcp_;
    const int cpu_;

    // ---- the program directory: the fixture BIOS and libraries, loaders ----
    TempFolder folder;
    const std::string program = folder.Path() + "program/";
    const std::string file = folder.Path() + "work/program.c";
    void CopyInstallTree() {
        const fs::path tree(VLW_INSTALL_TREE);
        fs::create_directories(program);
        fs::copy_file(tree / "Lib.dir", program + "Lib.dir");
        fs::copy(tree / "bios", program + "bios", fs::copy_options::recursive);
        fs::copy(tree / "lib", program + "lib", fs::copy_options::recursive);
        WriteFile(program + "bios/coldload.bin", kColdLoader);
        WriteFile(program + "bios/pilot.bin", kPilotBios);
        fs::copy_file(fs::path(VLW_SOURCE_DIR) / "tests/exec/Exec.lib", program + "lib/Exec.lib");
        std::ofstream(program + "Lib.dir", std::ios::app) << "lib/Exec.lib\tchecks of the execution tests\n";
    }

    // ---- the board, served over the link ----
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, !tcp_};
    LoopRig<PausePacedClock> loop{server};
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
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    TargetRequests requests{comm};
    LinkTarget target{requests, comm, [this] { commands.ReconnectAtBiosBaudRate(); }};
    LinkBoardInfo boardInfo{requests};
    CompileSession session{{.settings = settings,
                            .config = config,
                            .environment = environment,
                            .boxes = boxes,
                            .board = boardInfo.Source(),
                            .progress = progress,
                            .link = target.Link(),
                            .programDirectory = program}};
    Compiler& compiler = CompileSessionProbe::CompilerOf(session);
    LineTable& lineTable = session.Lines();

    // ---- the debugger, with fakes of the windows ----
    Disassembler disassembler;
    FakeHost host;
    FakeStdio stdio;
    CompileStatus status{boxes};
    SessionProgram compiled{session};
    WatchWindowSlot watchSlot;
    TargetBreakpoints boardBreakpoints{requests};
    DebugViews views{requests, lineTable, disassembler, host};
    HostBreakpointWindow breakpointWindow{host, run};
    DebugMarks marks;
    BreakpointList breakpoints{lineTable, breakpointWindow, run, boardBreakpoints, compiled, status, marks.breakpoints};
    RunControl run{requests, comm, host, views, lineTable, breakpoints, watchSlot, boxes, marks};
    BoardEvents events{comm, requests, run};
    DriverWatchCompiler watchCompiler{session.WatchCompile(), requests,
                                      [this] { return std::string(run.ExecutionPoint().file.Text()); },
                                      marks.compilingWatch};
    WatchEnvironment watchEnvironment{requests, run, watchCompiler, boxes};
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
                         .boxes = boxes,
                         .passPhrase = NoPassPhrasePrompt()}};
    std::string biosFile;
    test::IdeSettingsRig ide{"download_e2e_settings.reg"};
    SessionCompilerPort compilerPort{{.session = session,
                                      .communication = communication,
                                      .project = project,
                                      .biosFile = biosFile,
                                      .settings = ide.settings,
                                      .projectDefines = ProjectDefines::None(),
                                      .clearAssemblyCaches = [] {},
                                      .recordBiosBuild = [](bool) {},
                                      .bufferOf = [](FrameEditor*) -> SourceEditBuffer* { return nullptr; }}};
    LinkTargetPort targetPort{
        {.comm = comm,
         .requests = requests,
         .communication = communication,
         .owner = [] { return WindowHandle{}; },
         .passPhrase = &main,
         .coldLoad = kSimulatedBoardPauses.coldLoad}};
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
                              .random = [] { return uint16_t{0x2468}; },
                              .pauses = kSimulatedBoardPauses}};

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
    bool Pump(const std::function<bool()>& done) { return loop.PumpUntil(done); }
    bool Stopped() { return !host.runStates.empty() && host.runStates.back() == RunControl::kRunStopped; }
    std::vector<Frame> Arrived(uint8_t subtype) const {
        std::vector<Frame> frames;
        for (const Frame& f : board.Arrivals())
            if (f.type == 1 && f.subtype == subtype) frames.push_back(f);
        return frames;
    }
};

}  // namespace download_rig
