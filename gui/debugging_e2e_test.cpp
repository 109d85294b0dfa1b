// Debugging as a user does it, through the assembled application's actions
// and keys: compile to the simulated board (a pseudo-terminal, or TCP with
// the network loader's login), set breakpoints from the editor, run to one,
// step, add and clear watches, clear the breakpoints, and recompile with the
// assembly window open; on both processors.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "action_keys.h"
#include "app_start_rig.h"
#include "board_app_rig.h"
#include "board_rig.h"
#include "cc_cpuword.h"
#include "command_table.h"
#include "debug_text_window.h"
#include "debug_windows.h"
#include "debugger_setup.h"
#include "event_wait.h"
#include "frames.h"
#include "gui/pass_phrase_test_support.h"
#include "gui/simulated_board_pauses.h"
#include "main_frame.h"
#include "main_window.h"
#include "modem_lines.h"
#include "progress_box.h"
#include "rangetree.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "textpos.h"
#include "vlwapp.h"
#include "watch_window.h"
#include "fake_modem_lines.h"
#include "recording_message_boxes.h"
#include "breakpoint_list_probe.h"
#include "textdisplay_core_probe.h"

namespace fs = std::filesystem;

namespace debugging_e2e {

using simboard::Bytes;
using vl::FamilyWindow;

constexpr const char* kProgram =
    "int counter;\n"       // 1
    "void bump()\n"        // 2
    "{\n"                  // 3
    "    counter++;\n"     // 4
    "}\n"                  // 5
    "main()\n"             // 6
    "{\n"                  // 7
    "    counter = 41;\n"  // 8
    "    bump();\n"        // 9
    "    counter = 50;\n"  // 10
    "}\n";
constexpr const char* kPhrase = "board secret";
const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
const Bytes kPilotBios = {0xCC, 0x01, 0x02};

struct Case {
    bool tcp;
    int cpu;
};

// The clock of the board's TCP limits: it moves when the test moves it, and
// counts how often the board has read it, so that a test can wait until the
// board's passes have seen a move.
class CountingClock final : public simboard::ServerClock {
public:
    int64_t NowMs() const override {
        ++reads_;
        return now_.load();
    }
    void Advance(int64_t milliseconds) { now_ += milliseconds; }
    int Reads() const { return reads_.load(); }

private:
    std::atomic<int64_t> now_{0};
    mutable std::atomic<int> reads_{0};
};

class DebuggingEndToEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        WriteLoaderFiles(program_, kColdLoader, kPilotBios);
        WriteWholeFile(program_ + "vlwd", "program");
        source_ = folder_.AddFile("work/prog.c", kProgram);

        const bool tcp = GetParam().tcp;
        uint16_t port = 0;
        if (tcp) board_.SetNetworkLoader(kPhrase, 1, Bytes(16, 0x5A));
        server_ = ServeBoard(board_, pty_, tcp, port, boardClock_);
        clock_ = std::make_unique<BoardPacedClock>(*server_);
        WriteWholeFile(program_ + "default.vlp", BoardProject(tcp, port));
        vl::AppStart start = AppStartIn(folder_, program_, *clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        start.passPhraseWatcher = &passPhrase_;
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        passPhrase_.answer = [](cDlgTCPPassPhrase& dialog) {
            dialog.findChild<QLineEdit*>("phrase103")->setText(kPhrase);
            dialog.findChild<QCheckBox*>("remember101")->setChecked(true);
            dialog.findChild<QPushButton*>("ok")->click();
        };
        ASSERT_TRUE(app_->InitInstance());
        app_->Parts().frame->resize(1000, 700);
        app_->Parts().frame->show();
        // The processor the compiler assumes: the Options menu's toggle; on
        // a serial link the BIOS of the start-up is then loaded again
        // (Compile > Load BIOS), as a user does after changing it.
        if (app_->Parts().options.AssumeTarvexCpu() != (GetParam().cpu == kCpuTarvex)) {
            Trigger(vl::kCmToggleAssumeTarvexCpu);
            if (!tcp) Trigger(vl::kCmLoadBios);
        }
        boxes_.shown.clear();
    }
    void TearDown() override {
        if (app_) app_->Parts().link.CloseTargetConnection();
        app_.reset();
        if (server_) server_->Stop();
    }

    cMainWindow& Main() { return *app_->Parts().main; }
    QAction* Action(int id) { return app_->Parts().frame->Actions().Action(id); }
    void Trigger(int id) { TriggerEnabledAction(*app_->Parts().frame, id); }
    void PressKeyOf(int id) { PressKeyOfAction(*app_->Parts().frame, *Frame()->EditorWindow(), id); }
    cEditFrame* Frame() { return Main().EditFrames().Head(); }
    cTextEdit& Editor() { return *dynamic_cast<cTextEdit*>(Frame()->Editor()); }
    void CaretTo(int line) { Editor().SetCaret(line - 1, 9); }  // inside the statement
    ADDR24 LineAddress(int line) { return app_->Parts().session.Lines().LookupCodeAddress(source_.c_str(), line, 5); }
    // The board's path: the statements of lines 8, 9 and 10 of main.
    // The source compiled once to learn its line addresses, the board's path
    // scripted from them, then compiled again: the program stopped at its start.
    void DebugWithTheScriptedPath() {
        Main().OpenFile(source_.c_str());
        Trigger(vl::kCmCompileToTarget);
        ASSERT_EQ(Main().Mode(), 1);
        ScriptThePath();
        Trigger(vl::kCmEditMode);
        Trigger(vl::kCmCompileToTarget);
        ASSERT_EQ(Main().Mode(), 1);
    }
    void ScriptThePath() {
        simboard::BoardScript script;
        for (int line : {8, 9, 10, 10}) script.path.push_back({.address = LineAddress(line) & 0xFFFFFF});
        script.watchValues[1][0] = Bytes{0, 2, 0, 0, 0, 0, 41, 0, 0, 0};  // an int, 41
        board_.SetScript(script);
    }
    // The colours at the character (line and column counted from 1), or
    // none when it has no highlight.
    std::optional<std::pair<COLORREF, COLORREF>> ColoursAt(int line, int column) {
        cRangeData* data = nullptr;
        if (!TextDisplayCoreProbe::Highlights(Editor().Core()) ||
            !TextDisplayCoreProbe::Highlights(Editor().Core())->GetRange(static_cast<uint32_t>(PackPosition(line - 1, column - 1)), nullptr,
                                                    &data))
            return std::nullopt;
        auto* pair = dynamic_cast<cColorPair*>(data);
        if (!pair) return std::nullopt;
        return std::make_pair(pair->background, pair->foreground);
    }
    std::vector<std::string> AssemblyRows() {
        auto* window = dynamic_cast<cDebugTextWindow*>(Main().TextWindow(FamilyWindow::Assembly));
        std::vector<std::string> rows;
        if (!window) return rows;
        for (int row = 0; row < 64; ++row) rows.push_back(window->RowText(row));
        return rows;
    }
    static bool AnyContains(const std::vector<std::string>& rows, const std::string& text) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }
    std::string Shot(const std::string& what) const {
        return what + (GetParam().tcp ? "_tcp" : "_pty") + (GetParam().cpu == kCpuZ180 ? "_z180" : "_tarvex");
    }

    TempFolder folder_;
    vl::RecordingMessageBoxes boxes_;
    std::string program_;
    std::string source_;
    PtyPair pty_;
    simboard::SimBoard board_;
    CountingClock boardClock_;
    std::unique_ptr<simboard::BoardServer> server_;
    // The link's clock moves only once the board has done what it was sent.
    std::unique_ptr<BoardPacedClock> clock_;
    FakeModemLines modemLines_;
    DefaultLinkFactory factory_{&modemLines_};
    ScriptedPassPhrase passPhrase_;
    std::unique_ptr<vlwApp> app_;
};

TEST_P(DebuggingEndToEnd, BreakpointsWatchesAndTheAssemblyWindow) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    // A first compile places the statements; the board's path follows them.
    Trigger(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(app_->Parts().session.TargetCpuWord(), GetParam().cpu);
    ScriptThePath();
    Trigger(vl::kCmEditMode);
    Trigger(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);

    // Breakpoints: line 9 through the menu's action, line 10 with its key.
    EXPECT_FALSE(Action(vl::kCmClearBreakpoints)->isEnabled());
    CaretTo(9);
    Trigger(vl::kCmToggleBreakpoint);
    CaretTo(10);
    PressKeyOf(vl::kCmToggleBreakpoint);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    const uint32_t at9 = (LineAddress(9) & 0xFF0000) | ((LineAddress(9) - 1) & 0xFFFF);
    const uint32_t at10 = (LineAddress(10) & 0xFF0000) | ((LineAddress(10) - 1) & 0xFFFF);
    EXPECT_EQ(board_.Breakpoints(), (std::vector<uint32_t>{at9, at10}));
    const auto mark = ColoursAt(10, 5);
    ASSERT_TRUE(mark.has_value());
    app_->Parts().frame->Actions().Refresh();
    EXPECT_TRUE(Action(vl::kCmClearBreakpoints)->isEnabled());

    // Run: the board stops at line 9's statement; the execution point is
    // there, the mark of line 10 stays.
    Trigger(vl::kCmRun);
    LoopUntil([&] { return Main().Mode() == 1; });
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(app_->Parts().debugger->Run().ExecutionPoint().line, 8);
    int line = 0, index = 0;
    Editor().GetCaret(line, index);
    EXPECT_EQ(line, 8);
    const auto execution = ColoursAt(9, 5);
    ASSERT_TRUE(execution.has_value());
    EXPECT_NE(*execution, *mark);
    EXPECT_EQ(ColoursAt(10, 5), mark);
    EXPECT_SCREENSHOT(*Frame(), QString::fromStdString(Shot("editor_breakpoint_and_execution_point")));

    // Step: the execution point moves on, line 9's mark comes back.
    Trigger(vl::kCmStepOver);
    LoopUntil([&] { return Main().Mode() == 1; });
    EXPECT_EQ(app_->Parts().debugger->Run().ExecutionPoint().line, 9);
    EXPECT_EQ(ColoursAt(9, 5), mark);

    // Add Watch: the dialog's Add and OK; the value comes back at the stop.
    Trigger(vl::kCmWatchWindow);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("expression101")->setEditText("counter");
        dialog->findChild<QPushButton*>("add103")->click();
        dialog->findChild<QPushButton*>("ok")->click();
    });
    auto* watchFrame = Main().Frame(FamilyWindow::Watch);
    ASSERT_NE(watchFrame, nullptr);
    Main().setActiveSubWindow(Frame());
    Trigger(vl::kCmAddWatch);
    EXPECT_EQ(board_.Watches().size(), 1u);
    auto* watches = dynamic_cast<cTextWatchWindow*>(Main().TextWindow(FamilyWindow::Watch));
    ASSERT_NE(watches, nullptr);
    EXPECT_EQ(watches->Watch().Lists().watches.Count(), 1);
    Trigger(vl::kCmStepOver);
    LoopUntil([&] { return Main().Mode() == 1; });
    std::vector<std::string> watchRows;
    for (int row = 0; row < 32; ++row) watchRows.push_back(watches->RowText(row));
    EXPECT_TRUE(AnyContains(watchRows, "41")) << testing::PrintToString(watchRows);

    // Clear Watches: nothing left in the lists or on the board.
    Trigger(vl::kCmClearWatches);
    EXPECT_EQ(watches->Watch().Lists().watches.Count(), 0);
    EXPECT_TRUE(board_.Watches().empty());

    // Clear breakpoints with the editor's command: the board has none left.
    Main().setActiveSubWindow(Frame());
    Trigger(vl::kCmClearBreakpoints);
    EXPECT_TRUE(board_.Breakpoints().empty());
    EXPECT_EQ(app_->Parts().debugger->BreakpointCount(), 0);
    EXPECT_FALSE(ColoursAt(9, 5).has_value());
    // The RST 20 breakpoint through the menu's action, cleared again.
    CaretTo(10);
    Trigger(vl::kCmToggleRst20Breakpoint);
    EXPECT_EQ(app_->Parts().debugger->BreakpointCount(), 1);
    Trigger(vl::kCmClearBreakpoints);
    EXPECT_EQ(app_->Parts().debugger->BreakpointCount(), 0);

    // Recompile with the assembly window open: at the first stop it shows
    // the new code, and the call names its function. The window already
    // shows the code where that stop lands (main's first statement, after a
    // reset of the program), so only the compile's reset of what the window
    // read makes it read the new code.
    Trigger(vl::kCmAssemblyWindow);
    ASSERT_NE(Main().Frame(FamilyWindow::Assembly), nullptr);
    Trigger(vl::kCmResetProgram);
    LoopUntil([&] { return Main().Mode() == 1; });
    ASSERT_EQ(app_->Parts().debugger->Run().ExecutionPoint().line, 7);
    ASSERT_TRUE(AnyContains(AssemblyRows(), "call  bump")) << testing::PrintToString(AssemblyRows());
    Trigger(vl::kCmEditMode);
    Main().setActiveSubWindow(Frame());
    Editor().SetCaret(8, 11);  // the end of "    bump();"
    QTest::keyClicks(Frame()->EditorWindow(), " bump();");
    Trigger(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    const std::vector<std::string> rows = AssemblyRows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& row) { return row.find("call  bump") != std::string::npos; }),
              2)
        << testing::PrintToString(rows);
    EXPECT_SCREENSHOT(*Main().Frame(FamilyWindow::Assembly), QString::fromStdString(Shot("assembly_window_named_calls")));
    EXPECT_FALSE(app_->Parts().progress.IsShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Links, DebuggingEndToEnd,
                         testing::Values(Case{false, kCpuZ180}, Case{false, kCpuTarvex}, Case{true, kCpuZ180},
                                         Case{true, kCpuTarvex}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.tcp ? "Tcp" : "Pty") +
                                    (info.param.cpu == kCpuZ180 ? "Z180" : "Tarvex");
                         });

}  // namespace debugging_e2e

namespace debugging_e2e {

// A board that goes away while the program is stopped: the step that finds
// it gone says so once, naming what the environment was doing.
TEST_P(DebuggingEndToEnd, ALostLinkIsReportedOnce) {
    Main().OpenFile(source_.c_str());
    Trigger(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    boxes_.shown.clear();
    server_->Stop();
    Trigger(vl::kCmStepOver);
    ASSERT_TRUE(LoopUntil([&] { return !BoxTexts().empty() && Main().Mode() == 0; }));
    ASSERT_EQ(BoxTexts().size(), 1u) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(BoxTexts()[0].starts_with("While debugging the stopped program:")) << BoxTexts()[0];
    EXPECT_EQ(Main().Mode(), 0);
}

}  // namespace debugging_e2e

namespace debugging_e2e {

// Options > Show 32-bit Registers refills the register window only when it
// is open. With it closed (in edit mode after the start-up, and stopped after
// a compile) the board is not asked: nothing is reported, the link stays as
// it was and the BIOS needs no reload. With it open, the rows take the other
// register width and the link stays open.
TEST_P(DebuggingEndToEnd, Show32BitRegistersRefillsOnlyAnOpenRegisterWindow) {
    Main().OpenFile(source_.c_str());
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "edit mode");
        if (stopped) {
            Trigger(vl::kCmCompileToTarget);
            ASSERT_EQ(Main().Mode(), 1);
        }
        ASSERT_EQ(Main().Frame(FamilyWindow::Register), nullptr);
        const bool linkOpen = app_->Parts().link.IsTargetConnectionOpen();
        const bool reload = app_->Parts().session.IsBiosReloadNeeded();
        Trigger(vl::kCmToggleShow32BitRegs);
        EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        EXPECT_EQ(app_->Parts().link.IsTargetConnectionOpen(), linkOpen);
        EXPECT_EQ(app_->Parts().session.IsBiosReloadNeeded(), reload);
        EXPECT_EQ(Main().Frame(FamilyWindow::Register), nullptr) << "the toggle opens no window";
    }
    Trigger(vl::kCmRegisterWindow);
    auto* registers = dynamic_cast<cDebugTextWindow*>(Main().TextWindow(FamilyWindow::Register));
    ASSERT_NE(registers, nullptr);
    const auto rows = [registers] {
        std::vector<std::string> texts;
        for (int row = 0; row < cTextRegister::kRows; ++row) texts.push_back(registers->RowText(row));
        return texts;
    };
    const std::vector<std::string> before = rows();
    Trigger(vl::kCmToggleShow32BitRegs);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_NE(rows(), before) << testing::PrintToString(before);
    EXPECT_TRUE(app_->Parts().link.IsTargetConnectionOpen());
    EXPECT_EQ(Main().Mode(), 1);
}

// A board whose own table is already full (breakpoints the environment does
// not know of) refuses the next one: the toggle says so as for a full list,
// and nothing is listed or marked.
TEST_P(DebuggingEndToEnd, ABreakpointTheBoardRefusesIsReportedAsAFullList) {
    Main().OpenFile(source_.c_str());
    Trigger(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    boxes_.shown.clear();
    for (uint8_t i = 0; i < 10; ++i) board_.Handle({1, 2, {i, 0x70, 0, 0, 2, 0, 0}});
    ASSERT_EQ(board_.Breakpoints().size(), 10u);
    Main().setActiveSubWindow(Frame());
    CaretTo(9);
    PressKeyOf(vl::kCmToggleBreakpoint);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBreakpointListFullText});
    EXPECT_EQ(app_->Parts().debugger->BreakpointCount(), 0);
    EXPECT_FALSE(ColoursAt(9, 5).has_value());
    EXPECT_EQ(board_.Breakpoints().size(), 10u);
    EXPECT_EQ(Main().Mode(), 1);
}

// Edit mode reaches the debugger: its breakpoints are forgotten and the
// execution point is no longer shown.
TEST_P(DebuggingEndToEnd, LeavingDebugModeForgetsTheBreakpointsAndTheExecutionPoint) {
    ASSERT_NO_FATAL_FAILURE(DebugWithTheScriptedPath());
    Main().setActiveSubWindow(Frame());
    CaretTo(9);
    PressKeyOf(vl::kCmToggleBreakpoint);
    Trigger(vl::kCmRun);
    LoopUntil([&] { return Main().Mode() == 1; });
    vl::AppDebugger& debugger = *app_->Parts().debugger;
    ASSERT_TRUE(debugger.Run().ExecutionPoint().shown);
    ASSERT_EQ(BreakpointListProbe::Entries(debugger.BreakpointTable()).size(), 1u);

    Trigger(vl::kCmEditMode);
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_TRUE(BreakpointListProbe::Entries(debugger.BreakpointTable()).empty());
    EXPECT_FALSE(debugger.Run().ExecutionPoint().shown);
}

class DebuggingOverTcp : public DebuggingEndToEnd {};

// The environment sends nothing while the program is stopped: a stop
// longer than the board's idle limit (on the board's clock) keeps the
// logged-in connection, and F9 runs on to the next breakpoint over it.
TEST_P(DebuggingOverTcp, AStopLongerThanTheIdleLimitKeepsTheLink) {
    ASSERT_NO_FATAL_FAILURE(DebugWithTheScriptedPath());
    Main().setActiveSubWindow(Frame());
    CaretTo(10);
    Trigger(vl::kCmToggleBreakpoint);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());

    boardClock_.Advance(3 * simboard::ServerLimits{}.idleMs);
    const int readsBefore = boardClock_.Reads();
    ASSERT_TRUE(LoopUntil([&] { return boardClock_.Reads() >= readsBefore + 2; }))
        << "the board's passes see the time that went by";
    EXPECT_EQ(server_->IdleDrops(), 0);
    PressKeyOf(vl::kCmRun);
    LoopUntil([&] { return Main().Mode() == 1 && app_->Parts().debugger->Run().ExecutionPoint().line == 9; });
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(app_->Parts().debugger->Run().ExecutionPoint().line, 9);
    EXPECT_TRUE(app_->Parts().link.IsTargetConnectionOpen());
}

INSTANTIATE_TEST_SUITE_P(Links, DebuggingOverTcp, testing::Values(Case{true, kCpuZ180}),
                         [](const testing::TestParamInfo<Case>&) { return std::string("TcpZ180"); });

}  // namespace debugging_e2e

namespace debugging_e2e {

class WatchFromTheEditor : public DebuggingEndToEnd {};

// The program was compiled from its editor's unsaved text, and a watch
// expression is compiled from that text too: the local variable the editor
// declares is found, though the file on disk names it otherwise.
TEST_P(WatchFromTheEditor, AWatchReadsTheModifiedEditorNotTheFile) {
    WriteWholeFile(source_,
                   "#useix\n"
                   "int counter;\n"
                   "main()\n"
                   "{\n"
                   "    int before;\n"
                   "    before = 1;\n"
                   "    counter = before;\n"
                   "}\n");
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    cTextEditCore& text = Editor().Editor();
    const int last = text.LineCount() - 1;
    text.ReplaceRange(PackPosition(0, 0), PackPosition(last, text.LineLength(last)),
                      "#useix\n"
                      "int counter;\n"
                      "main()\n"
                      "{\n"
                      "    int edited;\n"
                      "    edited = 1;\n"
                      "    counter = edited;\n"
                      "}\n");
    ASSERT_TRUE(Editor().IsModified());
    // Compiled once to learn where the statements are, then again with the
    // board's path through them; run to the breakpoint on line 7, in main.
    Trigger(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    simboard::BoardScript script;
    for (int line : {6, 7, 7}) script.path.push_back({.address = LineAddress(line) & 0xFFFFFF});
    board_.SetScript(script);
    Trigger(vl::kCmEditMode);
    Trigger(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    Main().setActiveSubWindow(Frame());
    CaretTo(7);
    Trigger(vl::kCmToggleBreakpoint);
    Trigger(vl::kCmRun);
    LoopUntil([&] { return Main().Mode() == 1; });
    ASSERT_EQ(Main().Mode(), 1);
    ASSERT_EQ(app_->Parts().debugger->Run().ExecutionPoint().line, 6);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());

    Trigger(vl::kCmWatchWindow);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("expression101")->setEditText("edited");
        dialog->findChild<QPushButton*>("add103")->click();
        dialog->findChild<QPushButton*>("ok")->click();
    });
    Main().setActiveSubWindow(Frame());
    Trigger(vl::kCmAddWatch);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(board_.Watches().size(), 1u);
    EXPECT_TRUE(Editor().IsModified()) << "the editor's text stays unsaved";
}

INSTANTIATE_TEST_SUITE_P(Links, WatchFromTheEditor, testing::Values(Case{false, kCpuZ180}, Case{false, kCpuTarvex}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.cpu == kCpuZ180 ? "PtyZ180" : "PtyTarvex");
                         });

}  // namespace debugging_e2e
