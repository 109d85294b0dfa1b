// The application as a new user gets it: a fresh settings folder, the
// default project the application makes at its first start, a copy of the
// program directory the build lays out (its own cold loader and pilot BIOS),
// and the simulated board as a process (vlwsim) behind a pseudo-terminal or
// on TCP. Compiling the blink example to the board works on both.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <gtest/gtest.h>
#include <sstream>

#include "app_start_rig.h"
#include "board_app_rig.h"
#include "board_rig.h"
#include "command_table.h"
#include "debugger_setup.h"
#include "frames.h"
#include "gui/pass_phrase_test_support.h"
#include "gui/simulated_board_pauses.h"
#include "main_frame.h"
#include "main_window.h"
#include "pass_phrase_dialog.h"
#include "progress_box.h"
#include "rangetree.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "vlwapp.h"
#include "recording_message_boxes.h"
#include "breakpoint_list_probe.h"
#include "textdisplay_core_probe.h"

namespace fs = std::filesystem;

namespace {

// vlwsim as a child process; its first output line is the pty's path or
// the TCP port.
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::vector<char*> argv = {const_cast<char*>(VLWSIM_PATH)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VLWSIM_PATH, argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') firstLine_ += c;
        close(pipeFds[0]);
    }
    ~Simulator() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    const std::string& FirstLine() const { return firstLine_; }

private:
    pid_t pid_ = -1;
    std::string firstLine_;
};

class OutOfTheBox : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        WriteWholeFile(program_ + "vlwd", "program");
        source_ = folder_.AddFile("work/blink.c", ReadWholeFile(VLW_SOURCE_DIR "/examples/blink.c"));
    }
    ~OutOfTheBox() override {
        if (app_) app_->Parts().link.CloseTargetConnection();
        app_.reset();
        unsetenv("VLW_COM1");
    }
    void StartApplication() { StartApplication(clock_); }
    void StartApplication(vl::LinkClock& linkClock) {
        vl::AppStart start = AppStartIn(folder_, program_, linkClock);
        start.boxes = &boxes_;
        start.passPhraseWatcher = &passPhrase_;
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        ASSERT_TRUE(app_->InitInstance());
    }
    // What the communications dialog stores when the user picks TCP/IP with
    // the board's address and port; every other setting keeps its default.
    void ChooseTcp(const std::string& port) {
        CommSettings settings = app_->Parts().communication.GetCommSettings();
        settings.UseTcp = 1;
        settings.TcpPort = static_cast<uint16_t>(std::stoi(port));
        std::snprintf(settings.NetworkAddress, sizeof settings.NetworkAddress, "127.0.0.1");
        app_->Parts().communication.SetCommSettings(settings);
    }
    void CompileBlink() {
        app_->Parts().main->OpenFile(source_.c_str());
        ASSERT_NE(app_->Parts().main->EditFrames().Head(), nullptr);
        app_->Parts().frame->Commands().Execute(vl::kCmCompileToTarget);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }
    void ExpectDebugging() {
        EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        EXPECT_EQ(app_->Parts().main->Mode(), 1);
        EXPECT_TRUE(app_->Parts().environment.State().IsBiosLoaded);
        EXPECT_FALSE(app_->Parts().progress.IsShown());
    }

    TempFolder folder_;
    // The board answers in real time; the link's time-outs run on the machine's clock.
    vl::SteadyLinkClock clock_;
    vl::RecordingMessageBoxes boxes_;
    std::string program_;
    std::string source_;
    ScriptedPassPhrase passPhrase_;
    std::unique_ptr<vlwApp> app_;
};

// The default project's serial port 1 is the simulated board's line; the
// start-up loads the BIOS through the cold loader and the pilot BIOS of the
// program directory (the line has no DSR: the processor check is not made).
TEST_F(OutOfTheBox, BlinkCompilesToTheBoardBehindAPseudoTerminal) {
    Simulator board({"--pty"});
    ASSERT_FALSE(board.FirstLine().empty());
    setenv("VLW_COM1", board.FirstLine().c_str(), 1);
    StartApplication();
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    CompileBlink();
    ExpectDebugging();
    // A breakpoint from inside "    led = 0;" (line 25) goes to the start of the statement.
    auto* editor = dynamic_cast<cTextEdit*>(app_->Parts().main->EditFrames().Head()->Editor());
    editor->SetCaret(24, 6);
    app_->Parts().frame->Commands().Execute(vl::kCmToggleBreakpoint);
    const std::list<bp>& breakpoints = BreakpointListProbe::Entries(app_->Parts().debugger->BreakpointTable());
    ASSERT_EQ(breakpoints.size(), 1u);
    EXPECT_EQ(breakpoints.front().line, 25);
    EXPECT_EQ(breakpoints.front().column, 5);
    // Its mark is on the statement's first character.
    const cRangeTree* ranges = TextDisplayCoreProbe::Highlights(editor->Core());
    ASSERT_NE(ranges, nullptr);
    EXPECT_TRUE(ranges->GetRange(static_cast<uint32_t>(PackPosition(24, 4)), nullptr, nullptr));
    EXPECT_FALSE(ranges->GetRange(static_cast<uint32_t>(PackPosition(24, 6)), nullptr, nullptr));
}

// An installation the user cannot write to: the BIOS's outputs and the
// default projects go to the user's data folder, and nothing is said. (The
// board is served here, the link paced by it.)
TEST_F(OutOfTheBox, ReadOnlyProgramDirectoryCompiles) {
    const std::string data = folder_.Path() + "data/";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (const auto& entry : fs::recursive_directory_iterator(program_))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(program_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    PtyPair line;
    setenv("VLW_COM1", line.slavePath.c_str(), 1);
    simboard::SimBoard board;
    uint16_t noTcpPort = 0;
    const std::unique_ptr<simboard::BoardServer> server = ServeBoard(board, line, false, noTcpPort);
    BoardPacedClock linkClock(*server);
    StartApplication(linkClock);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    CompileBlink();
    ExpectDebugging();
    app_->Parts().link.CloseTargetConnection();
    app_.reset();
    EXPECT_TRUE(fs::exists(data + "vlwd/default.vlp"));
    EXPECT_TRUE(fs::exists(data + "vlwd/bios/TarvexBios.brk"));
    EXPECT_FALSE(fs::exists(program_ + "default.vlp"));
    fs::permissions(program_, fs::perms::owner_write, fs::perm_options::add);
    unsetenv("XDG_DATA_HOME");
}

// Without the cold loader file the start-up's BIOS load says which file it
// looked for.
TEST_F(OutOfTheBox, MissingColdLoaderIsNamed) {
    Simulator board({"--pty"});
    setenv("VLW_COM1", board.FirstLine().c_str(), 1);
    fs::remove(program_ + "bios/coldload.bin");
    StartApplication();
    ASSERT_EQ(BoxTexts().size(), 1u) << testing::PrintToString(BoxTexts());
    EXPECT_NE(BoxTexts()[0].find(program_ + "bios/coldload.bin"), std::string::npos) << BoxTexts()[0];
}

// Start-up on serial port 1 with no board behind it: the main frame is drawn
// before the BIOS load tries the port, and the one box names the device and
// the system's reason.
TEST_F(OutOfTheBox, StartWithoutABoardPaintsFirstAndNamesThePortAndTheReason) {
    // Counts what the main frame paints, and notes it when a box shows.
    struct PaintWatch final : QObject, vl::MessageBoxes {
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(object);
            if (event->type() == QEvent::Paint && widget && qobject_cast<cMainFrame*>(widget->window())) ++paints;
            return false;
        }
        int Show(const vl::MessageBoxRequest& request) override {
            texts.push_back(request.text);
            paintsAtBox.push_back(paints);
            return vl::kAnswerOk;
        }
        int paints = 0;
        std::vector<std::string> texts;
        std::vector<int> paintsAtBox;
    };
    struct Case {
        const char* name;
        std::string device;
        int reason;
    };
    const std::vector<Case> cases = {
        {"no such device", folder_.Path() + "no-such-line", ENOENT},
        {"not a terminal", folder_.AddFile("plain-file", "x"), ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("VLW_COM1", c.device.c_str(), 1);
        PaintWatch watch;
        qApp->installEventFilter(&watch);
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.boxes = &watch;
        start.pauses = kSimulatedBoardPauses;
        app_ = std::make_unique<vlwApp>(start);
        ASSERT_TRUE(app_->InitInstance());
        qApp->removeEventFilter(&watch);
        ASSERT_EQ(watch.texts.size(), 1u) << testing::PrintToString(watch.texts);
        const std::string expected =
            "The serial port " + c.device + " cannot be opened: " + std::strerror(c.reason) + ".";
        EXPECT_NE(watch.texts[0].find(expected), std::string::npos) << watch.texts[0];
        EXPECT_GT(watch.paintsAtBox[0], 0) << "the main frame was drawn before the box";
        app_.reset();
    }
}

// TCP/IP chosen in the communications options, nothing else changed. (The
// first start, still on serial port 1, tried to load the BIOS there: what
// it said about that line is not this case's business.)
TEST_F(OutOfTheBox, BlinkCompilesToTheBoardOnTcp) {
    Simulator board({"--tcp", "0"});
    ASSERT_FALSE(board.FirstLine().empty());
    StartApplication();
    ChooseTcp(board.FirstLine());
    boxes_.shown.clear();
    CompileBlink();
    ExpectDebugging();
}

// The same with the network loader asking for its pass phrase, typed in the
// prompt.
TEST_F(OutOfTheBox, BlinkCompilesToANetworkLoaderThatAsksThePhrase) {
    Simulator board({"--tcp", "0", "--loader", "open sesame"});
    ASSERT_FALSE(board.FirstLine().empty());
    setenv("VLW_COM1", "/nonexistent/line", 1);
    StartApplication();
    int prompts = 0;
    passPhrase_.answer = [&prompts](cDlgTCPPassPhrase& dialog) {
        ++prompts;
        dialog.findChild<QLineEdit*>("phrase103")->setText("open sesame");
        dialog.findChild<QPushButton*>("ok")->click();
    };
    ChooseTcp(board.FirstLine());
    boxes_.shown.clear();
    CompileBlink();
    EXPECT_EQ(prompts, 1);
    ExpectDebugging();
}

}  // namespace
