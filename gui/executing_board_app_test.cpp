// Debugging a running program through the assembled application's actions
// and keys: the simulated board (a pseudo-terminal, or TCP) runs what the
// compile command downloads on the model of the processor it was built for
// (the Tarvex of a new user's settings, or the Z180), so every stop, watch
// value, register and line of output is the program's own.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "action_keys.h"
#include "app_start_rig.h"
#include "board_app_rig.h"
#include "board_rig.h"
#include "cc_cpuword.h"
#include "command_table.h"
#include "debug_text_window.h"
#include "debugger_setup.h"
#include "event_wait.h"
#include "frames.h"
#include "gui/progress_box_text.h"
#include "gui/simulated_board_pauses.h"
#include "main_frame.h"
#include "main_window.h"
#include "message_ids.h"
#include "modem_lines.h"
#include "progress_box.h"
#include "resources.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "text_stdio.h"
#include "vlwapp.h"
#include "watch_window.h"
#include "board_execution.h"
#include "fake_modem_lines.h"
#include "recording_message_boxes.h"
#include "terminal_rows.h"
#include "progress_box_probe.h"
#include "held_key_player.h"
#include "qt_message_boxes.h"

namespace fs = std::filesystem;

namespace executing_board_app {

using simboard::Bytes;
using vl::FamilyWindow;

const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
const Bytes kPilotBios = {0xCC, 0x01, 0x02};

struct Case {
    bool tcp;
    int cpu;
};

class ExecutingBoardApp : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        WriteLoaderFiles(program_, kColdLoader, kPilotBios);
        WriteWholeFile(program_ + "vlwd", "program");
        // The execution tests' program and the library it reads.
        fs::copy_file(fs::path(VLW_SOURCE_DIR) / "tests/exec/Exec.lib", program_ + "lib/Exec.lib");
        std::ofstream(program_ + "Lib.dir", std::ios::app) << "lib/Exec.lib\tchecks of the execution tests\n";
        text_ = ReadWholeFile(std::string(VLW_SOURCE_DIR) + "/tests/exec/programs/debug_loop.c");
        source_ = folder_.AddFile("work/debug_loop.c", text_);

        const bool tcp = GetParam().tcp;
        uint16_t port = 0;
        if (tcp) board_.SetNetworkLoader("", 0, Bytes(16, 0x5A));
        server_ = ServeBoard(board_, pty_, tcp, port);
        clock_ = std::make_unique<BoardPacedClock>(*server_);
        WriteWholeFile(program_ + "default.vlp", BoardProject(tcp, port));
        vl::AppStart start = AppStartIn(folder_, program_, *clock_);
        start.linkFactory = &factory_;
        start.boxes = ShownBoxes();
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        ASSERT_TRUE(app_->InitInstance());
        app_->Parts().frame->resize(1000, 700);
        app_->Parts().frame->show();
        // A new user's settings assume a Tarvex. For a Z180: the Options
        // menu's toggle, then (on a serial link) the BIOS loaded again, as a
        // user does.
        EXPECT_TRUE(app_->Parts().options.AssumeTarvexCpu());
        if (GetParam().cpu == kCpuZ180 && app_->Parts().options.AssumeTarvexCpu()) {
            Trigger(vl::kCmToggleAssumeTarvexCpu);
            if (!tcp && LoadsBiosAfterTheToggle()) Trigger(vl::kCmLoadBios);
        }
        boxes_.shown.clear();
    }
    void TearDown() override {
        if (app_) app_->Parts().link.CloseTargetConnection();
        app_.reset();
        if (server_) server_->Stop();
    }

    virtual bool LoadsBiosAfterTheToggle() const { return true; }
    // Where the program's boxes go: recorded, unless a case shows them.
    virtual vl::MessageBoxes* ShownBoxes() { return &boxes_; }
    cMainWindow& Main() { return *app_->Parts().main; }
    QAction* Action(int id) { return app_->Parts().frame->Actions().Action(id); }
    void Trigger(int id) { TriggerEnabledAction(*app_->Parts().frame, id); }
    void PressKeyOf(int id) { PressKeyOfAction(*app_->Parts().frame, *Frame()->EditorWindow(), id); }
    // Runs or steps with the action and waits for the stop.
    void UntilStopped(int id) {
        Trigger(id);
        LoopUntil([&] { return Main().Mode() == 1; });
        ASSERT_EQ(Main().Mode(), 1);
    }
    cEditFrame* Frame() { return Main().EditFrames().Head(); }
    cTextEdit& Editor() { return *dynamic_cast<cTextEdit*>(Frame()->Editor()); }
    // Lines from 1 of the first line of the source holding the text.
    static int LineIn(const std::string& source, const std::string& text) {
        const size_t at = source.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n')) + 1;
    }
    int LineOf(const std::string& text) const { return LineIn(text_, text); }
    ADDR24 LineAddress(const std::string& text) {
        return app_->Parts().session.Lines().LookupCodeAddress(source_.c_str(), static_cast<uint16_t>(LineOf(text)), 1);
    }
    int PointLine() { return app_->Parts().debugger->Run().ExecutionPoint().line + 1; }
    ADDR24 ProgramCounter() { return app_->Parts().debugger->Run().TargetRegisters().PC; }
    std::vector<std::string> Rows(FamilyWindow kind) {
        auto* window = dynamic_cast<cDebugTextWindow*>(Main().TextWindow(kind));
        std::vector<std::string> rows;
        if (!window) return rows;
        for (int row = 0; row < 100; ++row) rows.push_back(window->RowText(row));
        return rows;
    }
    static bool AnyMatches(const std::vector<std::string>& rows, const std::string& text) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
    }
    // The newest row of the watch window that names the expression.
    std::string WatchOf(const std::string& expression) {
        auto* watches = dynamic_cast<cTextWatchWindow*>(Main().TextWindow(FamilyWindow::Watch));
        std::string last;
        if (!watches) return last;
        for (int row = 0; row < 100; ++row) {
            const std::string text = watches->RowText(row);
            if (text.rfind(expression + " ", 0) == 0) last = text;
        }
        return last;
    }
    std::string WatchOfI() { return WatchOf("i"); }
    // Kept in the list through the Add Watch dialog (Add, then OK).
    void AddWatch(const std::string& expression) {
        QTimer::singleShot(0, [expression] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QComboBox*>("expression101")->setEditText(QString::fromStdString(expression));
            dialog->findChild<QPushButton*>("add103")->click();
            dialog->findChild<QPushButton*>("ok")->click();
        });
        Main().setActiveSubWindow(Frame());
        Trigger(vl::kCmAddWatch);
    }
    std::string StdioText() {
        auto* stdio = dynamic_cast<cTextStdio*>(Main().TextWindow(FamilyWindow::Stdio));
        std::string text;
        if (!stdio) return text;
        for (int row = 0; row < 4; ++row) text += TerminalRow(stdio->Terminal(), row) + "\n";
        return text;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }

    TempFolder folder_;
    vl::RecordingMessageBoxes boxes_;
    std::string program_;
    std::string text_;
    std::string source_;
    PtyPair pty_;
    // As vlwsim --run: a Tarvex board until a Z180 download comes.
    simboard::SimBoard board_{simboard::BoardKind::Tarvex};
    std::unique_ptr<simboard::BoardServer> server_;
    // The link's clock moves only once the board has done what it was sent.
    std::unique_ptr<BoardPacedClock> clock_;
    FakeModemLines modemLines_;
    DefaultLinkFactory factory_{&modemLines_};
    std::unique_ptr<vlwApp> app_;
};

TEST_P(ExecutingBoardApp, BreakWatchStepAndRunToTheEnd) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    Trigger(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(PointLine(), LineOf("for (i = 0"));

    // F2 on the call in the loop.
    Editor().SetCaret(LineOf("total = add(") - 1, 2);
    PressKeyOf(vl::kCmToggleBreakpoint);
    const ADDR24 call = LineAddress("total = add(");
    ASSERT_EQ(board_.Breakpoints(), std::vector<uint32_t>{call - 1});

    // A watch on the loop counter, through the Add Watch dialog.
    Trigger(vl::kCmWatchWindow);
    AddWatch("i");
    ASSERT_EQ(board_.Watches().size(), 1u);

    // Run: the stop is on the call's line, i is 0; again: 1.
    UntilStopped(vl::kCmRun);
    EXPECT_EQ(PointLine(), LineOf("total = add("));
    EXPECT_EQ(ProgramCounter(), call);
    EXPECT_NE(WatchOfI().find(" 0 (0x0000)"), std::string::npos) << WatchOfI();
    UntilStopped(vl::kCmRun);
    EXPECT_NE(WatchOfI().find(" 1 (0x0001)"), std::string::npos) << WatchOfI();

    // The register window shows the statement's address as PC.
    Trigger(vl::kCmRegisterWindow);
    char pc[16];
    std::snprintf(pc, sizeof pc, "PC  %04X", Addr24Offset(call));
    EXPECT_TRUE(AnyMatches(Rows(FamilyWindow::Register), pc)) << testing::PrintToString(Rows(FamilyWindow::Register));

    // Step over the call: the next line; run to the call and step into it:
    // the callee's first line.
    Main().setActiveSubWindow(Frame());
    UntilStopped(vl::kCmStepOverSource);
    EXPECT_EQ(PointLine(), LineOf("counter++"));
    UntilStopped(vl::kCmRun);
    UntilStopped(vl::kCmTraceIntoSource);
    EXPECT_EQ(PointLine(), LineOf("sum = a + b"));
    EXPECT_EQ(ProgramCounter(), LineAddress("sum = a + b"));
    EXPECT_SCREENSHOT(*app_->Parts().frame, QString::fromStdString(std::string("executing_board_step_into_") +
                                                                      (GetParam().tcp ? "tcp_" : "pty_") +
                                                                      (GetParam().cpu == kCpuZ180 ? "z180" : "tarvex")));

    // Without the breakpoint the program runs to its end: its line in the
    // standard-output window, the exit routine reported as run-time error 0,
    // and the program started again.
    Main().setActiveSubWindow(Frame());
    Trigger(vl::kCmClearBreakpoints);
    EXPECT_TRUE(board_.Breakpoints().empty());
    Trigger(vl::kCmRun);
    LoopUntil([&] { return !BoxTexts().empty(); });
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_NE(BoxTexts().front().find("code 0"), std::string::npos) << BoxTexts().front();
    LoopUntil([&] { return Main().Mode() == 1; });
    EXPECT_EQ(PointLine(), LineOf("for (i = 0"));
    EXPECT_NE(StdioText().find("loop done"), std::string::npos) << StdioText();
    // The new start's first stop has one block of watch rows, as every stop:
    // the block before it is the last stop before the run, in the callee.
    const std::vector<std::string> watchRows = Rows(FamilyWindow::Watch);
    std::vector<std::string> places;
    for (size_t row = 0; row + 1 < watchRows.size(); ++row)
        if (watchRows[row].rfind("----------", 0) == 0) places.push_back(watchRows[row + 1]);
    ASSERT_GE(places.size(), 2u);
    EXPECT_NE(places[places.size() - 2], places.back()) << testing::PrintToString(watchRows);
    EXPECT_EQ(places.back().rfind("line " + std::to_string(LineOf("for (i = 0")) + ",", 0), 0u) << places.back();
    const simboard::ExecutionLog log = board_.ExecutionResults();
    EXPECT_EQ(log.exits, 1);
    EXPECT_TRUE(log.failedLines.empty());
    EXPECT_EQ(log.records, std::vector<uint16_t>{3});
    EXPECT_EQ(board_.RunningProcessor(),
              GetParam().cpu == kCpuZ180 ? simboard::Processor::Z180 : simboard::Processor::Tarvex);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.tcp ? "Tcp" : "Pty") + (info.param.cpu == kCpuZ180 ? "Z180" : "Tarvex");
}

INSTANTIATE_TEST_SUITE_P(Links, ExecutingBoardApp,
                         testing::Values(Case{false, kCpuZ180}, Case{false, kCpuTarvex}, Case{true, kCpuZ180},
                                         Case{true, kCpuTarvex}),
                         CaseName);

// The user only unticks "Assume Tarvex CPU" and presses F5: the BIOS the
// start-up loaded was built for the Tarvex, so the compile builds and loads
// it again for the Z180 before the program, and the program stops at main.
class ProcessorChangedThenCompiled : public ExecutingBoardApp {
protected:
    bool LoadsBiosAfterTheToggle() const override { return false; }
};

TEST_P(ProcessorChangedThenCompiled, TheBiosIsLoadedAgainBeforeTheProgram) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    PressKeyOf(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(PointLine(), LineOf("for (i = 0"));
    EXPECT_FALSE(app_->Parts().compiler.IsBiosReloadNeeded());

    // The next compile keeps that BIOS and brings the program down again.
    PressKeyOf(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(PointLine(), LineOf("for (i = 0"));
}

INSTANTIATE_TEST_SUITE_P(SerialLink, ProcessorChangedThenCompiled, testing::Values(Case{false, kCpuZ180}),
                         [](const testing::TestParamInfo<Case>&) { return std::string("pty"); });

// The fixture board's BIOS gives the flash size as a board's BIOS does:
// after a compile to the board, Inspect > Dump at Address > "Save the whole
// flash to a file" writes as many bytes as the board has flash.
class WholeFlashSaved : public ExecutingBoardApp {};

TEST_P(WholeFlashSaved, AfterACompileTheWholeFlashGoesIntoTheFile) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    PressKeyOf(vl::kCmCompileToTarget);
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    const std::string path = folder_.Path() + "work/flash.bin";
    QString count;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QRadioButton*>("flash111")->click();
        count = dialog->findChild<QLineEdit*>("count105")->text();
        dialog->findChild<QComboBox*>("name104")->setEditText(QString::fromStdString(path));
        dialog->findChild<QPushButton*>("ok")->click();
    });
    Trigger(vl::kCmDumpMemory);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    // The board's 1 MB, as its BIOS gives it: all the program's code lies there.
    EXPECT_EQ(count, "1048576");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 1048576u);
}

INSTANTIATE_TEST_SUITE_P(SerialLink, WholeFlashSaved, testing::Values(Case{false, kCpuZ180}),
                         [](const testing::TestParamInfo<Case>&) { return std::string("pty"); });

// Watches kept from the session before are compiled with the next program,
// before its start: on the Z180 after the switch from the Tarvex (the
// compile loads the BIOS for the Z180 first, and the board turns many times
// while the program compiles, as while a box of the compile waits for the
// user), and on the Z180 again. Nothing of the program has run at the first
// stop, and the watches follow the program as it runs.
class WatchesBeforeTheStart : public ExecutingBoardApp {};

TEST_P(WatchesBeforeTheStart, ShowTheProgramsValuesFromTheFirstStop) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    Trigger(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    Trigger(vl::kCmWatchWindow);
    AddWatch("i");
    AddWatch("total");
    ASSERT_EQ(board_.Watches().size(), 2u);
    if (GetParam().cpu == kCpuTarvex) Trigger(vl::kCmToggleAssumeTarvexCpu);
    const size_t outputBefore = board_.ExecutionResults().output.size();

    bool paused = false;
    QTimer pause;
    QObject::connect(&pause, &QTimer::timeout, [&] {
        // The program's compile, after the BIOS's for the other processor.
        cDlgMsg* box = ProgressBoxProbe::Box(app_->Parts().progress);
        if (paused || !box || app_->Parts().environment.State().CompilingBios || !ShowsACompile(*box)) return;
        paused = true;
        pause.stop();
        server_->WaitForTurns(50);
    });
    pause.start(0);
    Main().setActiveSubWindow(Frame());
    Trigger(vl::kCmCompileToTarget);
    pause.stop();
    EXPECT_TRUE(paused);
    // Nothing has stopped yet: no box about where the program stopped.
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(Main().Mode(), 1);
    EXPECT_EQ(board_.RunningProcessor(), simboard::Processor::Z180);
    EXPECT_EQ(PointLine(), LineOf("for (i = 0"));
    EXPECT_EQ(board_.ExecutionResults().output.size(), outputBefore) << board_.ExecutionResults().output;
    EXPECT_EQ(StdioText().find_first_not_of(" \n"), std::string::npos) << StdioText();
    EXPECT_NE(WatchOf("total").find(" 0 (0x0000)"), std::string::npos) << WatchOf("total");

    Editor().SetCaret(LineOf("counter++") - 1, 2);
    PressKeyOf(vl::kCmToggleBreakpoint);
    const int totals[] = {0, 1, 3};
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        UntilStopped(vl::kCmRun);
        EXPECT_EQ(PointLine(), LineOf("counter++"));
        char value[32];
        std::snprintf(value, sizeof value, " %d (0x%04X)", turn, turn);
        EXPECT_NE(WatchOf("i").find(value), std::string::npos) << WatchOf("i");
        std::snprintf(value, sizeof value, " %d (0x%04X)", totals[turn], totals[turn]);
        EXPECT_NE(WatchOf("total").find(value), std::string::npos) << WatchOf("total");
    }
    EXPECT_SCREENSHOT(*app_->Parts().frame,
                      QString::fromStdString(std::string("executing_board_watches_before_the_start_") +
                                             (GetParam().tcp ? "tcp_" : "pty_") +
                                             (GetParam().cpu == kCpuZ180 ? "z180" : "after_the_switch")));
}

INSTANTIATE_TEST_SUITE_P(Links, WatchesBeforeTheStart,
                         testing::Values(Case{false, kCpuZ180}, Case{false, kCpuTarvex}, Case{true, kCpuZ180},
                                         Case{true, kCpuTarvex}),
                         CaseName);

// F5 on one program right after another on the Z180: the program with
// costatements extends the BIOS's initialisation chain; the program without
// them, compiled next, puts the BIOS's own chain end back, so that it stops
// at its first statement and runs to its end as the first time.
class ProgramAfterProgram : public ExecutingBoardApp {};

TEST_P(ProgramAfterProgram, DebugsAsTheFirstTime) {
    const std::string examples = std::string(VLW_SOURCE_DIR) + "/examples/";
    const std::string countingText = ReadWholeFile(examples + "counting.c");
    const std::string costatementText = ReadWholeFile(examples + "costatement.c");
    const std::string counting = folder_.AddFile("work/counting.c", countingText);
    const std::string costatement = folder_.AddFile("work/costatement.c", costatementText);
    const struct {
        const std::string& file;
        int firstLine;
    } programs[] = {{counting, LineIn(countingText, "for (i = 0")},
                    {costatement, LineIn(costatementText, "count = 0;")},
                    {counting, LineIn(countingText, "for (i = 0")}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.file);
        Main().OpenFile(program.file.c_str());
        Trigger(vl::kCmCompileToTarget);
        ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        ASSERT_EQ(Main().Mode(), 1);
        EXPECT_EQ(PointLine(), program.firstLine);
    }

    // Without breakpoints the program runs to its end: its sums, then the
    // exit routine as run-time error 0, and it starts again.
    Trigger(vl::kCmRun);
    LoopUntil([&] { return !BoxTexts().empty(); });
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_NE(BoxTexts().front().find("code 0"), std::string::npos) << BoxTexts().front();
    LoopUntil([&] { return Main().Mode() == 1; });
    EXPECT_EQ(PointLine(), programs[2].firstLine);
    EXPECT_EQ(board_.ExecutionResults().output, "0\n1\n3\n6\n0\ndone\n");
    EXPECT_EQ(board_.ExecutionResults().exits, 1);
}

// The watches added on one program are its own: after another program was
// debugged, both are back in its list, with the program's values from the
// first stop, though neither name means anything in the other program.
TEST_P(ProgramAfterProgram, KeepsEachProgramsWatches) {
    const std::string examples = std::string(VLW_SOURCE_DIR) + "/examples/";
    const std::string countingText = ReadWholeFile(examples + "counting.c");
    const std::string counting = folder_.AddFile("work/counting.c", countingText);
    const std::string costatement = folder_.AddFile("work/costatement.c", ReadWholeFile(examples + "costatement.c"));
    auto debug = [&](const std::string& file) {
        Main().OpenFile(file.c_str());
        Trigger(vl::kCmCompileToTarget);
        ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        ASSERT_EQ(Main().Mode(), 1);
    };
    auto watchTexts = [&] { return app_->Parts().debugger->Lists().watches.Texts(); };
    const std::vector<std::string> countingWatches{"i", "total"};

    debug(counting);
    Trigger(vl::kCmWatchWindow);
    for (const std::string& expression : countingWatches) AddWatch(expression);
    ASSERT_EQ(watchTexts(), countingWatches);
    debug(costatement);
    EXPECT_TRUE(watchTexts().empty()) << testing::PrintToString(watchTexts());
    debug(counting);
    EXPECT_EQ(watchTexts(), countingWatches);
    EXPECT_EQ(board_.Watches().size(), countingWatches.size());
    EXPECT_NE(WatchOf("total").find(" 0 (0x0000)"), std::string::npos) << WatchOf("total");

    Editor().SetCaret(LineIn(countingText, "putchar('0'") - 1, 2);
    PressKeyOf(vl::kCmToggleBreakpoint);
    UntilStopped(vl::kCmRun);
    EXPECT_NE(WatchOf("i").find(" 0 (0x0000)"), std::string::npos) << WatchOf("i");
    UntilStopped(vl::kCmRun);
    EXPECT_NE(WatchOf("i").find(" 1 (0x0001)"), std::string::npos) << WatchOf("i");
    EXPECT_NE(WatchOf("total").find(" 1 (0x0001)"), std::string::npos) << WatchOf("total");
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_SCREENSHOT(*app_->Parts().frame,
                      QString::fromStdString(std::string("executing_board_watches_after_another_program_") +
                                             (GetParam().tcp ? "tcp" : "pty")));
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramAfterProgram, testing::Values(Case{false, kCpuZ180}, Case{true, kCpuZ180}),
                         CaseName);

// The end of the program is shown in a box (run-time error code 0) and the
// program is started again. Return, held down in the editor while the
// program runs, goes on repeating (in every form X11 sends) while the box is
// up: the box stands until Return is pressed again, and the program then
// stops at its first statement, once.
class EndOfProgramWithAHeldKey : public ExecutingBoardApp {
protected:
    vl::MessageBoxes* ShownBoxes() override { return &shownBoxes_; }
    vl::QtMessageBoxes shownBoxes_;
};

TEST_P(EndOfProgramWithAHeldKey, TheBoxStandsUntilAKeyIsPressedWhileItIsUp) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    PressKeyOf(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    for (held_keys::RepeatForm form : held_keys::AllForms()) {
        SCOPED_TRACE(held_keys::FormName(form));
        const int exitsBefore = board_.ExecutionResults().exits;
        held_keys::HeldKeysThroughBoxes keys(
            form, {held_keys::kReturnKey},
            form == held_keys::RepeatForm::Measured ? "held_key_leaves_end_of_program_standing" : "");
        keys.plays = [](QDialog& box) { return qobject_cast<QMessageBox*>(&box) != nullptr; };
        QApplication::setActiveWindow(app_->Parts().frame);
        Frame()->EditorWindow()->setFocus();
        keys.PressAndHold(*Frame()->EditorWindow(), held_keys::kReturnKey);
        PressKeyOf(vl::kCmRun);
        ASSERT_TRUE(LoopUntil([&] { return keys.Seen() == 1 && Main().Mode() == 1; }));
        EXPECT_EQ(keys.stood, std::vector<bool>{true}) << "the held Return answered the box";
        keys.Finish();
        EXPECT_EQ(board_.ExecutionResults().exits, exitsBefore + 1);
        EXPECT_EQ(PointLine(), LineOf("for (i = 0"));
        EXPECT_EQ(keys.Seen(), 1) << "the program ran to its end again";
    }
}

INSTANTIATE_TEST_SUITE_P(Links, EndOfProgramWithAHeldKey, testing::Values(Case{false, kCpuTarvex}, Case{true, kCpuZ180}),
                         CaseName);

// Add Watch by keys alone: Ctrl+W in the editor shows the word at the caret
// (placed, as a stop places it, with no selection: the place the text was
// entered at before is no selection) all selected, so a typed name replaces it; Alt+A adds the name and leaves
// it selected with the focus in the field, so the next name typed replaces
// it in turn; Return ends the dialog.
class WatchesByKeys : public ExecutingBoardApp {};

TEST_P(WatchesByKeys, EachNameTypedAfterAnAddReplacesTheOneBefore) {
    Main().OpenFile(source_.c_str());
    ASSERT_NE(Frame(), nullptr);
    Trigger(vl::kCmCompileToTarget);
    ASSERT_EQ(Main().Mode(), 1);
    Trigger(vl::kCmWatchWindow);
    Main().setActiveSubWindow(Frame());
    Editor().SetCaret(LineOf("counter++") - 1, 2);
    bool ended = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<cDlgWatch*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A failed expectation ends the dialog, not the run.
        const auto closeOnFailure = qScopeGuard([dialog] {
            if (dialog->isVisible()) dialog->reject();
        });
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* combo = dialog->findChild<QComboBox*>("expression101");
        QLineEdit* field = combo->lineEdit();
        auto* add = dialog->findChild<QPushButton*>("add103");
        ASSERT_EQ(dialog->focusWidget(), combo) << dialog->focusWidget()->metaObject()->className();
        EXPECT_EQ(field->selectedText(), "counter") << "the word at the caret";
        for (const QString& name : {QString("i"), QString("total")}) {
            QTest::keyClicks(dialog->focusWidget(), name);
            EXPECT_EQ(field->text(), name) << "the name replaced what was selected";
            QSignalSpy added(add, &QAbstractButton::clicked);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::AltModifier);
            ASSERT_TRUE(added.count() > 0 || added.wait(kEventBoundMs)) << "Alt+A is the Add button";
            EXPECT_EQ(dialog->focusWidget(), combo);
            EXPECT_EQ(field->selectedText(), name);
        }
        EXPECT_SCREENSHOT(*dialog, "watch_dialog_after_adds_by_keys");
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        ended = true;
    });
    PressKeyOf(vl::kCmAddWatch);
    EXPECT_TRUE(ended);
    auto* watches = dynamic_cast<cTextWatchWindow*>(Main().TextWindow(FamilyWindow::Watch));
    ASSERT_NE(watches, nullptr);
    const auto& list = watches->Watch().Lists().watches;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetExpression(0), "i");
    EXPECT_EQ(list.GetExpression(1), "total");
    EXPECT_EQ(board_.Watches().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(SerialLink, WatchesByKeys, testing::Values(Case{false, kCpuTarvex}),
                         [](const testing::TestParamInfo<Case>&) { return std::string("pty"); });

}  // namespace executing_board_app
