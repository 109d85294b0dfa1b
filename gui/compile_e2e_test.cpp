// The compile and download commands from end to end: the application with
// its real main window, compile session, link and debugger, a copy of the
// program directory (fixture BIOS and libraries, loader files written here),
// and the simulated board behind a pseudo-terminal or on TCP.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app_start_rig.h"
#include "gui/progress_box_text.h"
#include "board_app_rig.h"
#include "board_rig.h"
#include "event_wait.h"
#include "compile_session_probe.h"
#include "command_table.h"
#include "debugger_windows.h"
#include "frames.h"
#include "gui/pass_phrase_test_support.h"
#include "gui/simulated_board_pauses.h"
#include "main_frame.h"
#include "main_window.h"
#include "modem_lines.h"
#include "progress_box.h"
#include "resources.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "vlwapp.h"
#include "fake_modem_lines.h"
#include "recording_message_boxes.h"
#include "progress_box_probe.h"

namespace fs = std::filesystem;

namespace {

using simboard::Bytes;
using simboard::Frame;

constexpr const char* kProgram =
    "int counter;\n"       // 1
    "main()\n"             // 2
    "{\n"                  // 3
    "    counter = 41;\n"  // 4
    "    counter = 42;\n"  // 5
    "}\n";

const Bytes kColdLoader = {0x11, 0x22, 0x33, 0x80, 0x24, 0x80};
const Bytes kPilotBios = {0xAA, 0xBB, 0xCC, 0x01, 0x02};
constexpr const char* kPhrase = "board secret";

// Runs `act` from the event loop each time it is polled until it says it is
// done: it runs inside whatever the command under test is doing (the progress
// box's polls, a modal dialog's loop). A zero-interval timer fires at every
// pass of the loop, so a short phase that is polled only once or twice is
// still seen on a loaded machine.
class Watcher {
public:
    explicit Watcher(std::function<bool()> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!done_ && act_()) done_ = true;
        });
        timer_.start(0);
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> act_;
    QTimer timer_;
    bool done_ = false;
};

// The link's clock as the board paces it, telling the test each time the
// link waits (on the window thread, a transfer in progress).
class WatchedClock final : public vl::LinkClock {
public:
    explicit WatchedClock(vl::LinkClock& inner) : inner_(inner) {}
    int64_t Now() const override { return inner_.Now(); }
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override {
        inner_.WaitOn(cv, lock, deadline);
    }
    void SleepUntil(int64_t deadline) override {
        if (onSleep) onSleep();
        inner_.SleepUntil(deadline);
    }
    std::function<void()> onSleep;

private:
    vl::LinkClock& inner_;
};

struct Link {
    bool tcp = false;
    std::string phrase;  // TCP: the network loader's pass phrase
    int baud = 0;        // the board's pace (0: none)
    int replyTimeout = 2000;  // ms, serial and TCP
};

class CompileEndToEnd : public ::testing::Test {
protected:
    void Start(const Link& link) {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        WriteLoaderFiles(program_, kColdLoader, kPilotBios);
        WriteWholeFile(program_ + "vlwd", "program");
        source_ = folder_.AddFile("work/prog.c", kProgram);
        uint16_t tcpPort = 0;
        if (link.tcp) board_.SetNetworkLoader(link.phrase, 1, Bytes(16, 0x5A));
        server_ = ServeBoard(board_, pty_, link.tcp, tcpPort, boardClock_);
        clock_ = std::make_unique<BoardPacedClock>(*server_);
        watchedClock_ = std::make_unique<WatchedClock>(*clock_);
        if (link.baud) {
            simboard::Faults faults;
            faults.baud = link.baud;
            server_->SetFaults(faults);
        }
        WriteWholeFile(program_ + "default.vlp", BoardProject(link.tcp, tcpPort, link.replyTimeout));

        vl::AppStart start = AppStartIn(folder_, program_, *watchedClock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        start.passPhraseWatcher = &passPhrase_;
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        passPhrase_.answer = [this](cDlgTCPPassPhrase& dialog) { AnswerPrompt(dialog); };
        ASSERT_TRUE(app_->InitInstance());
    }
    ~CompileEndToEnd() override {
        if (app_) app_->Parts().link.CloseTargetConnection();
        app_.reset();
        if (server_) server_->Stop();
    }

    void AnswerPrompt(cDlgTCPPassPhrase& dialog) {
        ++prompts_;
        dialog.findChild<QLineEdit*>("phrase103")->setText(QString::fromStdString(typedPhrase_));
        dialog.findChild<QCheckBox*>("remember101")->setChecked(remember_);
        dialog.findChild<QPushButton*>("ok")->click();
    }

    cMainWindow& Main() { return *app_->Parts().main; }
    vl::CompileCommands& Commands() { return app_->Parts().compileCommands->Commands(); }
    void OpenProgram() {
        Main().OpenFile(source_.c_str());
        ASSERT_NE(Main().EditFrames().Head(), nullptr);
    }
    void Command(int id) { app_->Parts().frame->Commands().Execute(id); }
    std::vector<Frame> Arrived(uint8_t type, uint8_t subtype) const {
        std::vector<Frame> frames;
        for (const Frame& frame : board_.Arrivals())
            if (frame.type == type && frame.subtype == subtype) frames.push_back(frame);
        return frames;
    }
    // The program's statements hold the image's bytes in the board's memory.
    void ExpectProgramInBoard() {
        Compiler& compiler = CompileSessionProbe::CompilerOf(app_->Parts().session);
        for (uint16_t line : {4, 5}) {
            const ADDR24 address = app_->Parts().session.Lines().LookupCodeAddress(source_.c_str(), line, 5);
            ASSERT_NE(address, 0u) << line;
            const uint32_t physical = compiler.emission.window.Addr24ToPhysical(address);
            for (uint32_t at = physical; at < physical + 3; ++at)
                EXPECT_EQ(board_.Memory(at, 1)[0], compiler.image.ByteAt(at)) << std::hex << at;
        }
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }

    TempFolder folder_;
    vl::RecordingMessageBoxes boxes_;
    std::string program_;
    std::string source_;
    PtyPair pty_;
    simboard::SimBoard board_;
    // The TCP board's limits run on a clock of the test's (it moves only when told).
    simboard::ManualClock boardClock_;
    std::unique_ptr<simboard::BoardServer> server_;
    // The link's clock moves only once the board has done what it was sent.
    std::unique_ptr<BoardPacedClock> clock_;
    std::unique_ptr<WatchedClock> watchedClock_;
    FakeModemLines modemLines_;
    DefaultLinkFactory factory_{&modemLines_};
    ScriptedPassPhrase passPhrase_;
    std::unique_ptr<vlwApp> app_;
    std::string typedPhrase_ = kPhrase;
    bool remember_ = true;
    int prompts_ = 0;
};

// Start-up on a serial link loads the BIOS through the BIOS load command's routine (the
// cold loader and the pilot BIOS raw, then the BIOS compiled and sent). The
// compile command then finds the board's tag unchanged, loads the program
// alone and starts it; after edit mode the run command compiles again and
// lets the program run.
TEST_F(CompileEndToEnd, PseudoTerminalStartUpLoadsTheBiosThenCompileAndRun) {
    Start({});
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    const Bytes raw = board_.RawArrivals();
    EXPECT_NE(std::search(raw.begin(), raw.end(), kColdLoader.begin(), kColdLoader.begin() + 3), raw.end());
    EXPECT_NE(std::search(raw.begin(), raw.end(), kPilotBios.begin() + 2, kPilotBios.end()), raw.end());
    EXPECT_TRUE(app_->Parts().environment.State().IsBiosLoaded);
    EXPECT_FALSE(app_->Parts().session.IsBiosReloadNeeded());

    OpenProgram();
    Command(vl::kCmCompileToTarget);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(board_.RawArrivals().size(), raw.size());  // no loader again
    EXPECT_EQ(Arrived(1, 27).size(), 1u);                // the tag was read
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(Arrived(1, 6).size(), 1u);  // started
    ExpectProgramInBoard();
    EXPECT_EQ(app_->Parts().compiledFileName, source_);
    EXPECT_FALSE(Commands().TargetCompileBusy);
    EXPECT_TRUE(app_->Parts().frame->Actions().Action(vl::kCmCompileToTarget)->isEnabled());
    EXPECT_FALSE(app_->Parts().progress.IsShown());

    // Run from edit mode: compile first (the BIOS stays), then run.
    Command(vl::kCmEditMode);
    ASSERT_EQ(Main().Mode(), 0);
    Command(vl::kCmRun);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(board_.RawArrivals().size(), raw.size());
    EXPECT_EQ(Arrived(1, 6).size(), 2u);
    EXPECT_EQ(Main().Mode(), 2);
    EXPECT_FALSE(Arrived(1, 7).empty());  // run
}

// The window manager's close of the main window while Load BIOS sends the
// cold loader raw to the board (the reset into the loader done, the loader's
// bytes going out): the close waits in the event queue until the transfer
// lets events run, and then waits for the command, which stops as Cancel
// stops it and shows nothing. Then the window closes and the program's event
// loop ends, with no box at any time.
TEST_F(CompileEndToEnd, ClosingTheWindowDuringARawLoaderTransferEndsTheProgramWithoutABox) {
    Start({});
    ASSERT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    cMainFrame* frame = app_->Parts().frame;
    bool closeAsked = false;
    watchedClock_->onSleep = [&] {
        if (closeAsked || board_.LoaderStage() != simboard::SerialLoaderStage::ColdLoader) return;
        closeAsked = true;
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
    };
    QTimer::singleShot(0, [&] { app_->Parts().frame->Actions().Action(vl::kCmLoadBios)->trigger(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(kEventBoundMs);
    const int code = QCoreApplication::exec();
    watchedClock_->onSleep = nullptr;

    EXPECT_TRUE(closeAsked) << "the transfer never waited on the link's clock";
    EXPECT_EQ(code, 0) << "the event loop did not end";
    EXPECT_TRUE(app_->MainWindowHasClosed());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_FALSE(app_->Parts().link.IsTargetConnectionOpen());
    EXPECT_FALSE(app_->Parts().progress.IsShown());
}

// What the user sees is compiled: an error typed into the editor and not
// saved stops the compile with that error on its line, and nothing is
// loaded; the file on disk stays as it was.
TEST_F(CompileEndToEnd, AModifiedUnsavedEditorIsCompiledFromItsBuffer) {
    Start({});
    OpenProgram();
    auto* edit = dynamic_cast<cTextEdit*>(Main().EditFrames().Head()->Editor());
    ASSERT_NE(edit, nullptr);
    edit->Editor().SetCaret(PackPosition(3, 16));  // after "    counter = 41"
    edit->Editor().InsertText(" +");
    ASSERT_TRUE(edit->IsModified());
    Command(vl::kCmCompileToTarget);
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_TRUE(Arrived(1, 6).empty()) << "nothing started";
    const DiagnosticList& list = app_->Parts().session.CompileDiagnostics().list;
    ASSERT_GT(list.entryCount, 0);
    ASSERT_TRUE(list.head);
    EXPECT_EQ(list.head->line, 4) << list.head->message;
    std::ifstream in(source_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kProgram);
    EXPECT_TRUE(edit->IsModified());
}

// Over TCP the network loader asks for the pass phrase: answered once with
// "remember", the BIOS and the program go down and the program starts; the
// next compile loads the BIOS again without asking.
TEST_F(CompileEndToEnd, TcpAsksThePassPhraseOnceWhenRemembered) {
    Start({.tcp = true, .phrase = kPhrase});
    EXPECT_TRUE(board_.RawArrivals().empty());  // no start-up load on TCP
    OpenProgram();
    for (int compile = 1; compile <= 2; ++compile) {
        SCOPED_TRACE(compile);
        Command(vl::kCmCompileToTarget);
        EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        EXPECT_EQ(prompts_, 1);
        EXPECT_EQ(Main().Mode(), 1);
        EXPECT_EQ(Arrived(1, 6).size(), static_cast<size_t>(compile));
        EXPECT_TRUE(app_->Parts().link.IsTargetConnectionOpen());
    }
    // The streamed image arrives in the upper half (the loader copies it
    // into place when it starts the BIOS).
    Compiler& compiler = CompileSessionProbe::CompilerOf(app_->Parts().session);
    const ADDR24 first = app_->Parts().session.Lines().LookupCodeAddress(source_.c_str(), 4, 5);
    const uint32_t physical = compiler.emission.window.Addr24ToPhysical(first);
    EXPECT_EQ(board_.Memory(CompileSessionProbe::kDownloadSecondHalf + physical, 1)[0], compiler.image.ByteAt(physical));
}

// The user takes a minute over the pass phrase: the loader that asked for
// it waits for the answer, and the load goes on.
TEST_F(CompileEndToEnd, TcpPassPhraseTypedAMinuteAfterThePromptLoads) {
    Start({.tcp = true, .phrase = kPhrase});
    passPhrase_.answer = [this](cDlgTCPPassPhrase& dialog) {
        boardClock_.Advance(60'000);
        server_->ClockMoved();
        server_->WaitForTurns(2);
        AnswerPrompt(dialog);
    };
    OpenProgram();
    Command(vl::kCmCompileToTarget);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(prompts_, 1);
    EXPECT_EQ(server_->IdleDrops(), 0);
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(Arrived(1, 6).size(), 1u);
}

// A wrong phrase: the loader refuses the login; one box says so, nothing is
// reported as loaded, the link is closed and the environment stays in edit
// mode. A request that went out as the loader hung up waits its time-out
// out, so the time-out is short: a loader that hung up answers nothing late.
TEST_F(CompileEndToEnd, TcpWrongPassPhraseRefusesTheLoad) {
    typedPhrase_ = "not the phrase";
    remember_ = false;
    Start({.tcp = true, .phrase = kPhrase, .replyTimeout = 500});
    OpenProgram();
    Command(vl::kCmCompileToTarget);
    EXPECT_EQ(prompts_, 1);
    // The guard's one box (the stage it names depends on how far the loader
    // got before it hung up); no success box.
    ASSERT_EQ(boxes_.shown.size(), 1u) << testing::PrintToString(BoxTexts());
    EXPECT_NE(boxes_.shown[0].caption, "Success");
    EXPECT_NE(BoxTexts()[0].find("target"), std::string::npos) << BoxTexts()[0];
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_FALSE(app_->Parts().link.IsTargetConnectionOpen());
    EXPECT_TRUE(Arrived(1, 6).empty());
    EXPECT_TRUE(app_->Parts().session.IsBiosReloadNeeded());
    EXPECT_FALSE(app_->Parts().progress.IsShown());
    EXPECT_FALSE(Commands().TargetCompileBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The editor the user works in stays the active one after a command with
// the progress box (Load BIOS here): the box, which took the keyboard focus
// from it while the main window took no input, gives the focus back. The
// main window activated again when the box has gone (by the window manager)
// keeps that editor, and F5 pressed there compiles its file, not the first
// editor of the window.
TEST_F(CompileEndToEnd, TheEditorInUseStaysActiveAfterTheProgressBox) {
    Start({});
    const std::string other = folder_.AddFile("work/other.c", "main()\n{\n}\n");
    Main().OpenFile(other.c_str());
    OpenProgram();
    cEditFrame* programFrame = Main().EditFrames().Head();
    ASSERT_EQ(programFrame->Editor()->GetFileName(), source_);
    cMainFrame& frame = *app_->Parts().frame;
    const auto focusInTheProgram = [&]() -> QWidget* {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        QWidget* focus = QApplication::focusWidget();
        if (focus && programFrame->isAncestorOf(focus)) return focus;
        ADD_FAILURE() << "the focus is in " << (focus ? focus->metaObject()->className() : "no widget");
        return nullptr;
    };
    ASSERT_NE(focusInTheProgram(), nullptr);

    Command(vl::kCmLoadBios);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    QWidget* focus = focusInTheProgram();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(Main().activeSubWindow(), programFrame);
    QTest::keyClick(focus, Qt::Key_F5);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(app_->Parts().compiledFileName, source_);
}

// Cancel while the program compiles: the command ends quietly in edit mode
// and the next compile loads and starts the program.
TEST_F(CompileEndToEnd, CancelDuringTheCompileLeavesTheLinkUsable) {
    Start({});
    OpenProgram();
    Watcher cancel([&] {
        cDlgMsg* box = ProgressBoxProbe::Box(app_->Parts().progress);
        if (!box || app_->Parts().environment.State().CompilingBios || !ShowsACompile(*box)) return false;
        box->findChild<QPushButton*>("cancel2")->click();
        return true;
    });
    Command(vl::kCmCompileToTarget);
    ASSERT_TRUE(cancel.Done());
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_TRUE(Arrived(1, 6).empty());  // the download stopped: the program never started
    EXPECT_FALSE(app_->Parts().progress.IsShown());
    EXPECT_FALSE(Commands().TargetCompileBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(app_->Parts().frame->Actions().Action(vl::kCmCompileToTarget)->isEnabled());

    Command(vl::kCmCompileToTarget);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(Arrived(1, 6).size(), 1u);
}

// Cancel while the program goes down to a board paced at 9600 baud: the
// link request stops at once, the command ends quietly in edit mode, and at
// full speed the next compile works.
TEST_F(CompileEndToEnd, CancelDuringASlowDownloadLeavesTheLinkUsable) {
    Start({});
    OpenProgram();
    simboard::Faults slow;
    slow.baud = 9600;
    server_->SetFaults(slow);
    bool shot = false;
    Watcher cancel([&] {
        cDlgMsg* box = ProgressBoxProbe::Box(app_->Parts().progress);
        static const QRegularExpression counts("(^|\\n)\\d+/\\d+$");  // "sent/total"
        if (!box || !counts.match(ShownText(*box)).hasMatch()) return false;
        if (!shot) {
            shot = true;
            EXPECT_SCREENSHOT(*box, "progress_box_during_download");
        }
        box->findChild<QPushButton*>("cancel2")->click();
        return true;
    });
    Command(vl::kCmCompileToTarget);
    ASSERT_TRUE(cancel.Done());
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 0);
    EXPECT_TRUE(Arrived(1, 6).empty());
    EXPECT_FALSE(app_->Parts().progress.IsShown());
    EXPECT_FALSE(Commands().TargetCompileBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    server_->SetFaults({});
    Command(vl::kCmCompileToTarget);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(Main().Mode(), 1);
    EXPECT_EQ(Arrived(1, 6).size(), 1u);
    ExpectProgramInBoard();
}

}  // namespace
