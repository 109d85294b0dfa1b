// The main window's logic over a link to the simulated board (links over
// memory), with recording windows and boxes.
#include "main_window_core.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appglobals.h"
#include "compcore/link/recording_status_pane.h"
#include "target_comm_rig.h"
#include "xerr.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"
#include "absent_parts.h"
#include "plain_shell_compiler.h"

namespace vl {
namespace {

// Stands in for the real windows and keeps what the core asks of them. Calls whose order or number
// matters go into one list as text, while the two status bar panes keep just their latest value.
// The open flags, debugEditor and editorsAccept are the answers the core gets back, so a test
// steers the core by setting them.
class RecordingViews final : public MainWindowViews {
public:
    // No timer fires here; the tests call PollTick themselves, and PollTick does its work whether
    // or not the timer was started.
    void StartTimer() override { calls.push_back("start timer"); }
    void StopTimer() override { calls.push_back("stop timer"); }
    void ShowRunState(int pane) override { runState = pane; }
    void ShowPriorityPane(int value) override { interruptPriority = value; }
    void ClearExecutionPointFlag() override {}
    bool FamilyWindowExists(FamilyWindow window) override { return open[static_cast<int>(window)]; }
    // Clearing the flag matters: FamilyWindowExists must answer false afterwards, or the next mode
    // change would close the same window again. The number recorded is the enum value, so "close
    // 5" is the Register window.
    void CloseFamilyWindow(FamilyWindow window) override {
        open[static_cast<int>(window)] = false;
        calls.push_back("close " + std::to_string(static_cast<int>(window)));
    }
    // Recorded as window number, then flags: "show 1 3" is the Watch window with kWindowCreate (1)
    // and kWindowActivate (2) combined.
    void ShowFamilyWindow(FamilyWindow window, int flags) override {
        open[static_cast<int>(window)] = true;
        calls.push_back("show " + std::to_string(static_cast<int>(window)) + " " + std::to_string(flags));
    }
    bool HasDebugEditor() override { return debugEditor; }
    void EnterDebugEditor() override { calls.push_back("enter editor"); }
    // Forgets the editor as the interface demands. EnterDebugEditor does not set debugEditor
    // again, so a second return to edit mode on the same rig records no further "leave editor".
    void LeaveDebugEditor() override {
        calls.push_back("leave editor");
        debugEditor = false;
    }
    void RemoveExecutionHighlights() override {}
    void DiscardBreakpoints() override { calls.push_back("discard breakpoints"); }
    bool EditorsAcceptEndSession() override {
        calls.push_back("ask editors");
        return editorsAccept;
    }
    void SaveProject() override { calls.push_back("save project"); }
    void SaveSettings() override { calls.push_back("save settings"); }
    void CloseMainWindow() override { calls.push_back("close main window"); }
    WindowHandle Owner() override { return nullptr; }

    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    std::vector<std::string> calls;
    // Indexed by FamilyWindow. All start closed, so a mode change closes nothing unless a test or
    // an earlier ShowFamilyWindow has opened a window.
    std::array<bool, kFamilyWindowCount> open{};
    bool debugEditor = true;
    bool editorsAccept = true;
    // Outside the pane values 0 to 3, so a check against kRunEdit (0) passes only after
    // ShowRunState was really called.
    int runState = -1;
    int interruptPriority = 0;
};

// A prompt that answers as told (no answer: the user cancelled).
class ScriptedPrompt final : public PassPhrasePrompt {
public:
    std::optional<std::string> answer;
    // Counted because ProvidePassPhraseDigest has to release the prompt exactly once, whether a
    // phrase was entered or not.
    int released = 0;
    // Hands out a copy, so the core's wiping of the phrase after hashing leaves the scripted
    // answer as it was.
    std::optional<std::string> Prompt(WindowHandle) override { return answer; }
    void Release() override { ++released; }
};

// Joins a core to the simulated link and the recording parts. The core keeps references to the
// members above it, so it must stay declared last: it is then built after them and destroyed
// before them.
struct CoreRig {
    FacadeRig link;
    CommunicationSettings communication;
    PlainShellCompiler compiler;
    PlainProgressBox progress;
    RecordingViews views;
    ScriptedPrompt prompt;
    MainWindowCore core{{.comm = link.comm,
                         .requests = link.requests,
                         .communication = communication,
                         .compiler = compiler,
                         .progress = progress,
                         .views = views,
                         .boxes = link.boxes,
                         .passPhrase = prompt}};

    // The body runs after the core has been built. That works because the core keeps a reference
    // to `communication` and reads the settings afresh at each use. The link is not opened here;
    // tests that need the board call Open.
    explicit CoreRig(bool tcp = false, int pollInterval = 3000) {
        ResetGlobals();
        CommSettings settings = MemorySettings(tcp);
        // Both intervals get the same value, so the tick count PollPeriodTicks works out does not
        // depend on the transport chosen.
        settings.SerialPollInterval = pollInterval;
        settings.EthernetPollInterval = pollInterval;
        communication.SetCommSettings(settings);
    }
    void Open() { link.Open(communication.GetCommSettings()); }
    // Counts the frames that reached the simulated board. In these tests 0/1 is the system poll,
    // 1/24 the debug poll and 1/15 the reset.
    int Received(int type, int subtype) const {
        return static_cast<int>(std::count_if(link.received.begin(), link.received.end(), [&](const auto& frame) {
            return frame.type == type && frame.subtype == subtype;
        }));
    }
    int Ticks(int count) {
        for (int i = 0; i < count; ++i) core.PollTick();
        return count;
    }
};

// 3000 / 70 is 42 in whole numbers. After 41 ticks nothing has gone out; the next 43 bring the
// total to 84, with polls at ticks 42 and 84 because SendPoll sets the counter back to 0.
TEST(MainWindowPoll, SerialIntervalSendsOneSystemPollEveryFortyTwoTicks) {
    CoreRig rig(false, 3000);
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.Ticks(41);
    EXPECT_EQ(rig.Received(0, 1), 0);
    rig.Ticks(43);
    EXPECT_EQ(rig.Received(0, 1), 2);
    EXPECT_EQ(rig.Received(1, 24), 0);
    EXPECT_TRUE(rig.core.PollTimerRunning());
    EXPECT_TRUE(rig.link.boxes.shown.empty());
}

// 30000 / 70 is cut down to 428, so tick 427 is still silent and the next one polls. Over TCP
// SendPoll picks the debug poll, and no system poll may appear.
TEST(MainWindowPoll, TcpIntervalSendsTheDebugPollAtTick428) {
    CoreRig rig(true, 30000);
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.Ticks(427);
    EXPECT_EQ(rig.Received(1, 24), 0);
    rig.Ticks(1);
    EXPECT_EQ(rig.Received(1, 24), 1);
    EXPECT_EQ(rig.Received(0, 1), 0);
}

// 50 / 70 is 0 in whole numbers. PollTick raises the counter before comparing, so it runs from 1
// to 500 here and does not match 0.
TEST(MainWindowPoll, IntervalBelowOnePeriodNeverPolls) {
    CoreRig rig(false, 50);
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.Ticks(500);
    EXPECT_EQ(rig.Received(0, 1), 0);
}

// The event is read before the tick is counted. PollTick shows it through ShowLinkEvent and then
// throws to reach the common failure path, where alreadyShown keeps the thrown error from opening
// a second box.
TEST(MainWindowPoll, LinkEventShowsItsOwnBoxOnceAndReturnsToEditMode) {
    CoreRig rig;
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.link.comm.RecordLinkEvent(kEventBadFrame, 1, 2);
    rig.core.PollTick();
    ASSERT_EQ(rig.link.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.link.boxes.shown[0].text.find("5033"), std::string::npos);
    EXPECT_EQ(rig.core.Mode(), 0);
    EXPECT_FALSE(rig.link.comm.IsTargetConnectionOpen());
    EXPECT_FALSE(rig.core.PollTimerRunning());
    EXPECT_TRUE(rig.compiler.reload);
    // Closing the link was the last step: no reset went out.
    EXPECT_EQ(rig.Received(1, 15), 0);
}

// 140 / 70 is 2, so the second tick sends the poll that fails.
TEST(MainWindowPoll, FailedPollIsShownAndTheReturnToEditModeSkipsTheReset) {
    CoreRig rig(false, 140);
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.link.answering = false;  // the board stops answering: the poll times out
    rig.Ticks(2);
    EXPECT_EQ(rig.link.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.core.Mode(), 0);
    EXPECT_FALSE(rig.link.comm.IsTargetConnectionOpen());
    EXPECT_EQ(rig.Received(1, 15), 0);
    // The failure path sets skipReset before it enters edit mode, and LeaveTargetForEdit uses it
    // up. If it stayed set, the next ordinary return to edit mode would also go without its reset.
    EXPECT_FALSE(rig.core.skipReset);
    EXPECT_TRUE(rig.compiler.reload);
}

// vlwsim --pty as a child process; its first output line names the terminal.
struct PtySimulator {
    pid_t pid = -1;
    std::string device;

    // Starts the simulator with its standard output on a pipe and blocks until the first line has
    // been read, so `device` is complete when the constructor returns.
    PtySimulator() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execl(VLWSIM_PATH, VLWSIM_PATH, "--pty", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves the child without running the exit
            // handlers and stream flushing inherited from the test process; the parent then reads
            // end of file and finds `device` empty.
            _exit(127);
        }
        // The parent must give up its own write end, otherwise the read below would wait for ever
        // instead of seeing end of file when the child dies early.
        close(pipeFds[1]);
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') device += c;
        close(pipeFds[0]);
    }
    // Stops the board and waits until it really is stopped: kill() returns
    // before the signal takes effect, and a poll sent in between is answered.
    // The board is this process's child, so its stop is reported to waitpid.
    bool Stop() const {
        if (kill(pid, SIGSTOP) != 0) return false;
        int status = 0;
        pid_t reported;
        // WUNTRACED makes waitpid report a stopped child as well as an ended one. A wait broken by
        // a signal is simply repeated.
        do reported = waitpid(pid, &status, WUNTRACED);
        while (reported < 0 && errno == EINTR);
        // False when the child ended instead of stopping, since waitpid reports that too.
        return reported == pid && WIFSTOPPED(status);
    }
    ~PtySimulator() {
        // A stopped process does not act on SIGTERM until it is continued, so without this the
        // waitpid below could hang after Stop.
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// The polls go over a real serial link: while the simulated board answers,
// the main window stays in debug mode; once it stops answering, the next
// poll fails and the window returns to edit mode.
TEST(MainWindowPoll, SerialPollsOverAPtyAreAnsweredByTheSimulatedBoard) {
    PtySimulator sim;
    ASSERT_FALSE(sim.device.empty());
    // The 9 in the name goes with settings.Port below; the two have to be changed together.
    setenv("VLW_COM9", sim.device.c_str(), 1);
    ResetGlobals();
    SteadyLinkClock clock;
    QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    DefaultLinkFactory factory;
    RecordingMessageBoxes boxes;
    PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{context, factory, boxes, progress, &pane};
    RecordingDebugger debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};
    CommunicationSettings communication;
    PlainShellCompiler compiler;
    RecordingViews views;
    // Built by hand because CoreRig brings its own link over memory, while this test needs a real
    // serial one. The parts above must outlive the core.
    MainWindowCore core{{.comm = comm,
                         .requests = requests,
                         .communication = communication,
                         .compiler = compiler,
                         .progress = progress,
                         .views = views,
                         .boxes = boxes,
                         .passPhrase = NoPassPhrasePrompt()}};

    CommSettings settings = MemorySettings(false);
    settings.Port = 9;
    // Time-outs long enough that a slow board (a loaded machine, sanitizers)
    // never leaves a late reply behind for the next poll to take.
    settings.SerialResponseTimeout = 1500;
    settings.SerialRetryCount = 1;
    settings.SerialPollInterval = 3000;
    communication.SetCommSettings(settings);
    comm.OpenTargetConnection(nullptr, settings, kModePackets);
    requests.RegisterTargetHandlers();
    core.SetDebugMode(2);

    // 84 ticks at 3000 / 70 = 42 ticks a poll make two answered polls and leave the counter at 0.
    for (int tick = 0; tick < 84; ++tick) core.PollTick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(core.Mode(), 2);
    EXPECT_TRUE(comm.IsTargetConnectionOpen());

    // A stopped board answers nothing late, so the failing poll need not
    // wait the long time-out out.
    ASSERT_TRUE(sim.Stop());
    comm.SetLinkTimeout(100);
    // The counter starts from 0 again, so the failing poll comes at the 42nd tick at the latest.
    // The mode check ends the loop once the window is back in edit mode.
    for (int tick = 0; tick < 42 && core.Mode() == 2; ++tick) core.PollTick();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(core.Mode(), 0);
    EXPECT_FALSE(comm.IsTargetConnectionOpen());
}

// All six records say open, yet kReopenOrder leaves out Stdio (2), so the expected list goes from
// 1 to 3. Entering mode 1 sends nothing to the board, which is why the link is not opened.
TEST(MainWindowMode, EnteringDebugModeReopensTheRecordedWindowsButNeverStdio) {
    CoreRig rig;
    for (FamilyWindow window : {FamilyWindow::Watch, FamilyWindow::Stdio, FamilyWindow::Assembly, FamilyWindow::Dump,
                                FamilyWindow::Register, FamilyWindow::Stack})
        rig.core.Placement(window).open = 1;
    rig.core.SetDebugMode(1);
    std::vector<std::string> shown;
    for (const std::string& call : rig.views.calls)
        if (call.rfind("show ", 0) == 0) shown.push_back(call);
    EXPECT_EQ(shown, (std::vector<std::string>{"show 1 3", "show 3 3", "show 4 3", "show 5 3", "show 6 3"}));
    EXPECT_EQ(rig.views.Count("enter editor"), 1);
}

TEST(MainWindowMode, LeavingDebugModeClosesDebuggerWindowsAndKeepsThemRecordedAsOpen) {
    CoreRig rig;
    rig.Open();
    rig.core.SetDebugMode(1);
    // Opened in the view alone, with its record untouched, so the record checked below can only
    // have been set by ChangeDebugMode when it closed the window.
    rig.views.open[static_cast<int>(FamilyWindow::Register)] = true;
    rig.core.SetDebugMode(0);
    EXPECT_EQ(rig.views.Count("close 5"), 1);
    EXPECT_EQ(rig.core.Placement(FamilyWindow::Register).open, 1);
    EXPECT_EQ(rig.views.Count("discard breakpoints"), 1);
    EXPECT_EQ(rig.views.Count("leave editor"), 1);
    EXPECT_EQ(rig.views.interruptPriority, -1);
}

TEST(MainWindowMode, LeavingOnTcpClosesTheLinkAndMarksTheBiosForReloading) {
    CoreRig rig(true);
    rig.Open();
    rig.core.SetDebugMode(1);
    rig.core.SetDebugMode(0);
    EXPECT_FALSE(rig.link.comm.IsTargetConnectionOpen());
    EXPECT_TRUE(rig.compiler.reload);
    EXPECT_EQ(rig.Received(1, 15), 0);
}

// The first return sends one reset. The second is covered by skipReset, so the count stays at 1,
// and the flag is cleared by that single use.
TEST(MainWindowMode, LeavingOnSerialResetsTheBoardUnlessSkipResetWasSet) {
    CoreRig rig;
    rig.Open();
    rig.core.SetDebugMode(1);
    rig.core.SetDebugMode(0);
    EXPECT_EQ(rig.Received(1, 15), 1);
    EXPECT_TRUE(rig.link.comm.IsTargetConnectionOpen());

    rig.core.SetDebugMode(1);
    rig.core.skipReset = true;
    rig.core.SetDebugMode(0);
    EXPECT_EQ(rig.Received(1, 15), 1);
    EXPECT_FALSE(rig.core.skipReset);
}

// LeaveTargetForEdit swallows whatever ResetTarget throws, so a silent board neither blocks the
// change to edit mode nor raises a box.
TEST(MainWindowMode, ResetFailureOnTheWayToEditModeIsIgnored) {
    CoreRig rig;
    rig.Open();
    rig.core.SetDebugMode(1);
    rig.link.answering = false;
    rig.core.SetDebugMode(0);
    EXPECT_EQ(rig.core.Mode(), 0);
    EXPECT_TRUE(rig.link.boxes.shown.empty());
}

// Mode 2 depends on the timer: with it the pane is polling, without it free running with the stage
// Stopped. Mode 5 takes the default branch, which shows the edit pane and leaves the stage alone.
TEST(MainWindowMode, RunStatePanesAndStages) {
    struct Case {
        int mode;
        bool polling;
        int pane;
        TargetStage stage;
    };
    const Case cases[] = {{0, false, kRunEdit, TargetStage::None},
                          {1, false, kRunStopped, TargetStage::Stopped},
                          {2, true, kRunPolling, TargetStage::Polling},
                          {2, false, kRunFree, TargetStage::Stopped},
                          {5, false, kRunEdit, TargetStage::None}};
    for (const Case& c : cases) {
        // A new rig for each case, because the unknown mode does not clear runStage_ and would
        // otherwise keep the stage of the case before it.
        CoreRig rig;
        if (c.polling) rig.core.StartPollTimer();
        rig.core.SetRunState(c.mode);
        EXPECT_EQ(rig.views.runState, c.pane) << "mode " << c.mode;
        EXPECT_EQ(CurrentTargetStage(), c.stage) << "mode " << c.mode;
    }
}

TEST(MainWindowMode, EditModeShowsTheConnectionInTheMessagePane) {
    CoreRig rig;
    rig.core.SetRunState(0);
    ASSERT_FALSE(rig.link.pane.shown.empty());
    EXPECT_EQ(rig.link.pane.shown.back(), "COM1: 115200");
}

// The first refresh always shows, since lastShownMode_ starts at -1. The 99 is a marker no pane
// uses; it survives because the second refresh finds the mode unchanged.
TEST(MainWindowMode, RefreshShowsOnlyAChangedMode) {
    CoreRig rig;
    rig.core.RefreshRunState();
    rig.views.runState = 99;
    rig.core.RefreshRunState();
    EXPECT_EQ(rig.views.runState, 99);
}

TEST(MainWindowClose, RefusedWhileARequestWaitsThenClosedWhenTheCommandReturns) {
    CoreRig rig;
    rig.Open();
    rig.link.answering = false;
    bool refused = false;
    rig.core.Run([&] {
        // The board holds its reply; a close arrives while the request waits.
        rig.link.comm.Context().Dispatcher().Post([&] { refused = !rig.core.CanClose(); });
        // Waiting for the reply lets the dispatcher run the posted close. CanClose finds the
        // command running, cancels the request and refuses; the cancelled request then ends the
        // command.
        rig.link.requests.SendSystemPoll();
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(rig.link.boxes.shown.empty());
    EXPECT_FALSE(rig.core.Guard().PendingClose);
    EXPECT_EQ(rig.views.Count("close main window"), 1);
}

// Between two of its requests (a BIOS load polling its progress box) a
// command still runs: the close leaves the link as it is, waits, and is
// carried out once the command has returned, with no box for what the
// command then fails with.
TEST(MainWindowClose, AskedBetweenACommandsRequestsWaitsForTheCommand) {
    CoreRig rig;
    rig.Open();
    bool refused = false;
    rig.core.Run([&] {
        refused = !rig.core.CanClose();
        EXPECT_TRUE(rig.link.comm.IsTargetConnectionOpen()) << "the link stays for the command's next step";
        EXPECT_EQ(rig.views.Count("close main window"), 0);
        // Plays the command's next step failing after the close was asked for. The guard must
        // swallow it, as the window is about to go.
        throw xTCErr(kMsgLinkFailed, "test", 1);
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(rig.link.boxes.shown.empty());
    EXPECT_EQ(rig.views.Count("close main window"), 1);
    EXPECT_FALSE(rig.core.Guard().PendingClose);
    // No command runs now, so this call closes the link, saves and asks the editors.
    EXPECT_TRUE(rig.core.CanClose()) << "the close asked again";
}

// A command run by another (the exit command's edit mode) closes the window
// only when the outermost returns.
TEST(MainWindowClose, OnlyTheOutermostCommandCarriesOutTheClose) {
    // The inner command returns with the close still pending, and nothing may be closed at that
    // point because the outer one is still at work.
    CoreRig rig;
    rig.core.Run([&] {
        rig.core.Run([&] { EXPECT_FALSE(rig.core.CanClose()); });
        EXPECT_EQ(rig.views.Count("close main window"), 0);
    });
    EXPECT_EQ(rig.views.Count("close main window"), 1);
}

// A close while the polling timer's poll waits for the board, no command
// running: the poll is cancelled without a box, and the close is asked
// again once that has ended.
TEST(MainWindowClose, AskedDuringAPollOfTheTimerIsAskedAgainWithoutABox) {
    CoreRig rig;
    rig.Open();
    rig.core.SetDebugMode(2);
    rig.link.answering = false;
    bool refused = false;
    // No command is running, so CanClose closes the link itself. The waiting poll keeps the
    // connection open for the moment, so it sets PendingClose, asks for the close again and
    // refuses. PollTick reads PendingClose to leave out its box.
    rig.link.comm.Context().Dispatcher().Post([&] { refused = !rig.core.CanClose(); });
    // 42 ticks are enough for the default interval of 3000 ms to send its poll; the loop ends as
    // soon as the close has been refused.
    for (int tick = 0; tick < 42 && !refused; ++tick) rig.core.PollTick();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(rig.link.boxes.shown.empty());
    EXPECT_GE(rig.views.Count("close main window"), 1);
    EXPECT_TRUE(rig.core.CanClose());
    EXPECT_TRUE(rig.core.Closing());
}

TEST(MainWindowClose, WithoutARequestTheEditorsAreAskedAndARefusalKeepsTheWindow) {
    CoreRig rig;
    rig.views.editorsAccept = false;
    EXPECT_FALSE(rig.core.CanClose());
    EXPECT_FALSE(rig.core.Closing());
    // The project and settings are saved before the editors are asked, so a refusal does not undo
    // the saving. Closing and Ending are set only once the editors accept.
    EXPECT_EQ(rig.views.Count("save settings"), 1);
    rig.views.editorsAccept = true;
    EXPECT_TRUE(rig.core.CanClose());
    EXPECT_TRUE(rig.core.Closing());
    EXPECT_TRUE(rig.core.Ending());
}

TEST(MainWindowClose, DeferredCloseRefusedByAnEditorLeavesTheNextCommandsErrorsShown) {
    CoreRig rig;
    rig.core.Guard().PendingClose = true;
    rig.core.Run([] {});
    EXPECT_EQ(rig.views.Count("close main window"), 1);
    // The editor refused that close: the environment runs on.
    rig.core.Run([] { throw xTCErr(kMsgLinkFailed, "test", 1); });
    EXPECT_EQ(rig.link.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.views.Count("close main window"), 1);
}


std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    // Two hex digits and the terminating null.
    char two[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// Any answer counts as entered, because the core asks whether the optional holds a value and not
// what the text is. The digest is written straight into the caller's 16 bytes.
TEST(MainWindowPassPhrase, EmptyPhraseIsHashedIntoTheCallersKey) {
    CoreRig rig;
    ScriptedPrompt& prompt = rig.prompt;
    prompt.answer = "";
    uint8_t key[16] = {};
    EXPECT_TRUE(rig.core.ProvidePassPhraseDigest(key));
    EXPECT_EQ(Hex(key, 16), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(prompt.released, 1);
}

TEST(MainWindowPassPhrase, CancelledPromptCancelsTheRequest) {
    CoreRig rig;
    rig.Open();
    ScriptedPrompt& prompt = rig.prompt;
    uint8_t key[16] = {};
    // The provider is called as it would be in the middle of a request, so the cancellation is
    // checked before EndRequest.
    rig.link.comm.BeginRequest();
    EXPECT_FALSE(rig.core.ProvidePassPhraseDigest(key));
    EXPECT_TRUE(rig.link.comm.DriverCancelled());
    rig.link.comm.EndRequest();
    EXPECT_EQ(prompt.released, 1);
}

}  // namespace
}  // namespace vl
