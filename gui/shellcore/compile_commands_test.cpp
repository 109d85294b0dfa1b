// The compile commands over recording ports: which loaders run, what is
// compiled, which boxes appear and what mode the environment ends in.
#include "compile_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "appglobals.h"
#include "envsettings.h"
#include "gui/shellcore/fake_frame_editor.h"
#include "gui/shellcore/quiet_main_views.h"
#include "resources.h"
#include "target_comm_rig.h"
#include "xerr.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"
#include "absent_parts.h"
#include "plain_shell_compiler.h"

namespace vl {
namespace {

using Log = std::vector<std::string>;

// Matches whole entries only, so the order of calls is not looked at and a rate or mode number at
// the end must agree too: "pilot 57600" does not match "pilot 9600".
bool Has(const Log& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

// The compiler: shares its reload flag with the main window's compiler port.
class FakeCompiler final : public CompileCompilerPort {
public:
    // Both arguments are kept as references: the environment's state is read afresh at each
    // compile, and the shell compiler must outlive this object. Rig declares both before it.
    FakeCompiler(PlainShellCompiler& shell, const EnvironmentState& environment)
        : environment(environment), shell_(shell) {}
    // The flag lives in the shell compiler that the main window also holds, so a reload asked for
    // through either side shows up in both, and tests set it as rig.shell.reload.
    bool IsBiosReloadNeeded() const override { return shell_.reload; }
    void SetBiosReloadNeeded(bool needed) override { shell_.reload = needed; }
    void ForceBiosReload() override { shell_.reload = true; }
    bool HaveLibrariesChanged() override { return librariesChanged; }
    bool HaveBiosBuildSettingsChanged() override { return settingsChanged; }
    void SaveBiosBuildSettings() override { log.push_back("save bios settings"); }
    void ClearFlashBlockMap() override {}
    void BeginBiosCode() override { log.push_back("begin bios code"); }
    void InitProgramSymbols() override {}
    void ResetProgramSymbols() override { log.push_back("reset program symbols"); }
    void ClearDebugCaches() override { log.push_back("clear caches"); }
    // The entry is logged before any result is given, so a compile that ends by an exception still
    // leaves its trace. A program compile reads "compile /w/blink.c 0", with the mode last.
    uint16_t CompileMainProgram(const ShellCompileRequest& request) override {
        const bool bios = request.bios;
        log.push_back((bios ? "compile bios " : "compile ") + request.path + " " + std::to_string(request.mode));
        compileStates.push_back(environment.CompileState);
        (bios ? biosStage : programStage) = CurrentTargetStage();
        // Overwritten by each compile: after a BIOS and program pair these hold the editors of the
        // program's request, not those of the BIOS.
        biosEditor = request.biosEditor;
        programEditor = request.programEditor;
        if (bios) {
            // A BIOS compiled to its end leaves the reload flag clear.
            if (!(biosResult & 2) && !environment.CompileBiosFirst) shell_.reload = false;
            // Returning here keeps onCompile out of the BIOS compile, so a hook that throws hits
            // the program compile alone.
            return biosResult;
        }
        // Runs after the entry, state and stage are recorded. The cancel and failure tests throw
        // from here, and programResult is then never returned.
        if (onCompile) onCompile();
        return programResult;
    }
    int DiagnosticCount() const override { return diagnostics; }
    int WarningCount() const override { return warnings; }
    void CloseOutputFile() override { log.push_back("close output"); }
    void RecordBiosBuild(bool includeRst) override { lastBiosIncludeRst = includeRst; }

    const EnvironmentState& environment;
    FrameEditor* programEditor = nullptr;
    Log log;
    bool librariesChanged = false;
    bool settingsChanged = false;
    // Results use the port's bits: 0 is a clean compile, 1 leaves diagnostics but succeeds, 2
    // fails without any, 3 fails with diagnostics.
    uint16_t biosResult = 0;
    uint16_t programResult = 0;
    int diagnostics = 0;
    int warnings = 0;
    std::function<void()> onCompile;
    // Empty until a compile of that kind has run, which keeps "never compiled" apart from
    // "compiled in no stage".
    std::optional<TargetStage> biosStage, programStage;  // what each compile ran in
    FrameEditor* biosEditor = nullptr;
    // Optional so that a test expecting true also proves that the build was recorded at all.
    std::optional<bool> lastBiosIncludeRst;
    std::vector<int32_t> compileStates;  // what each compile found

private:
    PlainShellCompiler& shell_;
};

// A board that writes each request down as text and returns at once. The pauses appear as entries
// such as "sleep 400" with their length, but cost the tests no time.
class FakeTarget final : public CompileTargetPort {
public:
    // An entry and its stage share one index, which StageAt depends on. Every port call has to go
    // through here, or later entries would be paired with the wrong stage.
    void Note(const std::string& entry) {
        log.push_back(entry);
        stages.push_back(CurrentTargetStage());
    }
    void Open(int mode) override { Note("open " + std::to_string(mode)); }
    void Close() override { Note("close"); }
    void SetLinkRetryCount(int count) override { Note("retries " + std::to_string(count)); }
    void ResetTarget() override { Note("reset"); }
    void GetTargetDebugTag(uint16_t& tag) override {
        Note("get tag");
        tag = boardTag;
    }
    // Only recorded: boardTag keeps its value. After a BIOS load the commands hold the new tag
    // while this board still reports the old one, so a further compile on the same rig meets a
    // mismatch unless the test sets boardTag itself.
    void SetTargetDebugTag(uint16_t tag) override { Note("set tag " + std::to_string(tag)); }
    void StartTargetBios(uint8_t mode) override { Note("start bios " + std::to_string(mode)); }
    bool SetTargetBaudRate(uint32_t baud) override {
        Note("board baud " + std::to_string(baud));
        return true;
    }
    void SetBaudRateViaLoader(uint32_t baud) override { Note("loader baud " + std::to_string(baud)); }
    void ResetTargetViaLoader() override { Note("reset via loader"); }
    // The attempt is logged before the answer, so a cold loader that fails to start still appears
    // in the log.
    bool SendColdLoader(const std::string&, uint32_t baud) override {
        Note("cold loader " + std::to_string(baud));
        return coldLoaderStarts;
    }
    void SendPilotBios(const std::string&, uint32_t baud) override {
        Note("pilot " + std::to_string(baud));
    }
    void WaitMilliseconds(int milliseconds) override { Note("wait " + std::to_string(milliseconds)); }
    void Sleep(int milliseconds) override { Note("sleep " + std::to_string(milliseconds)); }

    // The target stage the last call starting with `prefix` ran in; None when there was none.
    std::optional<TargetStage> StageAt(const std::string& prefix) const {
        // Counts down from the newest entry. The comparison happens before the decrement, so an
        // empty log ends the loop at once instead of wrapping the unsigned index.
        for (size_t i = log.size(); i-- > 0;)
            if (log[i].starts_with(prefix)) return stages[i];
        // No value means the call was never made. That differs from TargetStage::None, which is a
        // call made while no stage was set.
        return std::nullopt;
    }

    Log log;
    std::vector<TargetStage> stages;  // beside each entry of the log
    uint16_t boardTag = 0;
    bool coldLoaderStarts = true;
};

class FakeViews final : public CompileViewPort {
public:
    bool HasEditorWindow() override { return recent != nullptr; }
    FrameEditor* RecentEditor() override { return recent; }
    // Knows one editor only and compares the paths exactly, so a test's BIOS editor must carry the
    // very path that BuildBiosSourcePath returns.
    FrameEditor* FindEditorByFileName(const std::string& path) override {
        return biosEditor && biosEditor->GetFileName() == path ? biosEditor : nullptr;
    }
    void FocusEditor(FrameEditor&) override {}
    void SetDebugEditor(FrameEditor* editor) override { debugEditor = editor; }
    void ActiveChildToOrdinaryEditor() override { log.push_back("ordinary editor"); }
    bool MessageWindowExists() override { return messageWindow; }
    void ClearMessageWindow() override { log.push_back("clear messages"); }
    void HideMessageWindow() override { log.push_back("hide messages"); }
    void ShowMessageWindow(bool executionPoint) override {
        // Keeps the port's promise that showing creates a missing window, so a later
        // MessageWindowExists answers true.
        messageWindow = true;
        log.push_back(executionPoint ? "show messages at execution point" : "show messages");
    }
    void ResetMessageEditors() override { log.push_back("reset message editors"); }
    void EnableCompileButton(bool on) override { log.push_back(on ? "button on" : "button off"); }
    // Left out of the log on purpose of the exact comparisons: cursor changes do not count among
    // the entries a test lists.
    void SetWaitCursor(bool) override {}
    void SetCurrentFileName(const std::string& path) override { currentFile = path; }
    // The path is ignored, so every file appears to have the same time. Clearing biosTime stands
    // for a file that cannot be looked at.
    std::optional<std::time_t> FileTime(const std::string&) override { return biosTime; }
    WindowHandle Owner() override { return nullptr; }

    Log log;
    FrameEditor* recent = nullptr;
    FrameEditor* biosEditor = nullptr;
    FrameEditor* debugEditor = nullptr;
    bool messageWindow = false;
    std::string currentFile;
    // Equal to the BiosSourceTime that Rig gives the commands, so the source counts as unchanged
    // until a test moves one of the two.
    std::optional<std::time_t> biosTime = 100;
};

// Shares one log across all calls, so a test can compare the whole start sequence, order included,
// and not just the presence of a step.
class FakeRun final : public ProgramRunPort {
public:
    void SetExecutionFile(const std::string& path) override { log.push_back("execution file " + path); }
    void ReadEnabledDebugOptions() override { log.push_back("read options"); }
    bool StartProgram() override {
        log.push_back("start program");
        return starts;
    }
    void ClearTargetBreakpoints() override { log.push_back("clear breakpoints"); }
    void ShowExecutionPoint(bool) override { log.push_back("show execution point"); }
    void KeepCaret(bool on) override { log.push_back(on ? "keep caret" : "caret free"); }
    Log log;
    bool starts = true;
};

// The tag that both the board and the commands hold at the start. It differs from Rig's
// nextRandom, so a newly drawn tag cannot be mistaken for the old one.
constexpr uint16_t kTag = 0x1234;
const std::string kProgram = "/w/blink.c";

// Everything a command touches, wired together. Members are built in the order they are declared
// and the later ones keep references to the earlier ones, so the order matters: the shell and
// environment come before the compiler, and the commands come last.
struct Rig {
    FacadeRig link;
    CommunicationSettings communication;
    PlainShellCompiler shell;
    PlainProgressBox progress;
    QuietMainViews mainViews;
    RecordingMessageBoxes boxes;
    MainWindowCore main{{.comm = link.comm,
                         .requests = link.requests,
                         .communication = communication,
                         .compiler = shell,
                         .progress = progress,
                         .views = mainViews,
                         .boxes = boxes,
                         .passPhrase = NoPassPhrasePrompt()}};
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    FakeCompiler compiler{shell, environment.State()};
    FakeTarget target;
    FakeViews views;
    FakeRun run;
    FakeFrameEditor program{kProgram};
    // Read through a callback each time a command asks, so a test may change the options after the
    // rig is built and still affect the next command.
    CompileCommandOptions options;
    uint16_t nextRandom = 0x4321;
    // The two callbacks capture this rig by address, so a rig has to stay where it was built.
    CompileCommands commands{{.compiler = compiler,
                              .target = target,
                              .views = views,
                              .run = run,
                              .main = main,
                              .communication = communication,
                              .environment = environment,
                              .progress = progress,
                              .boxes = boxes,
                              .options = [this] { return options; },
                              .programDirectory = "/opt/vlw/",
                              .random = [this] { return nextRandom; }}};

    // A serial board that holds the BIOS of the last load, unchanged since.
    explicit Rig(bool tcp = false) {
        ResetGlobals();
        CommSettings settings = MemorySettings(tcp);
        communication.SetCommSettings(settings);
        views.recent = &program;
        // With the port, the source time and the board's tag below, this makes all the remembered
        // facts agree with the present ones. A test that wants the BIOS loaded upsets one of them.
        commands.DebugTag = kTag;
        commands.BiosPort = settings.Port;
        commands.BiosSourceTime = 100;
        target.boardTag = kTag;
        compiler.biosResult = 0;
    }
    // Judged by the first loader being sent at its 2400 rate. It tells that a load was begun, not
    // that it succeeded.
    bool BiosLoaded() const { return Has(target.log, "cold loader 2400"); }
    // The trailing 0 is kCompileModeTarget, so a compile to files would not count.
    bool ProgramCompiled() const { return Has(compiler.log, "compile " + kProgram + " 0"); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }
};

TEST(CompileToTarget, UnchangedSerialBoardSkipsEveryLoaderAndCompilesTheProgram) {
    Rig rig;
    rig.commands.CmCompileToTarget();
    // Shows that the decision went as far as asking the board, and that the matching tag is what
    // let the loaders be skipped.
    EXPECT_TRUE(Has(rig.target.log, "get tag"));
    EXPECT_FALSE(rig.BiosLoaded());
    EXPECT_FALSE(Has(rig.target.log, "pilot 57600"));
    EXPECT_FALSE(Has(rig.compiler.log, "begin bios code"));
    EXPECT_TRUE(rig.ProgramCompiled());
    EXPECT_EQ(rig.main.CurrentMode(), 1);
    EXPECT_FALSE(rig.commands.TargetCompileBusy);
    // The last entry, so the button comes back only after the message window has been dealt with.
    EXPECT_EQ(rig.views.log.back(), "button on");
}

// Each step of the command runs in the target stage that names it (the first
// words of a link error raised there), also when it starts with the program
// stopped in debug mode; the started program's run state holds afterwards.
TEST(CompileToTarget, EachStepRunsInItsOwnStage) {
    // One pass per path: the changed build settings bring in the BIOS load, and without them the
    // program is compiled alone.
    for (bool biosFirst : {false, true}) {
        SCOPED_TRACE(biosFirst ? "the BIOS first" : "the program alone");
        Rig rig;
        rig.compiler.settingsChanged = biosFirst;
        // Starting from a stage other than None makes a forgotten stage change visible: the step
        // would be recorded under Stopped.
        rig.main.SetDebugMode(1);
        ASSERT_EQ(CurrentTargetStage(), TargetStage::Stopped);
        rig.commands.CmCompileToTarget();
        if (biosFirst) {
            EXPECT_EQ(rig.target.StageAt("cold loader"), TargetStage::BiosLoad);
            EXPECT_EQ(rig.target.StageAt("pilot"), TargetStage::PilotBios);
            EXPECT_EQ(rig.compiler.biosStage, TargetStage::BiosCompile);
            // The tag is sent once the BIOS compile's stage has ended and before the program's
            // begins, hence None and not an absent call.
            EXPECT_EQ(rig.target.StageAt("set tag"), TargetStage::None) << "after the BIOS compile";
        }
        EXPECT_EQ(rig.target.StageAt("reset"), TargetStage::ProgramCompile) << "the board's reset before the compile";
        EXPECT_EQ(rig.compiler.programStage, TargetStage::ProgramCompile);
        EXPECT_EQ(rig.main.CurrentMode(), 1);
        EXPECT_EQ(CurrentTargetStage(), TargetStage::Stopped);
    }
}

// Each case upsets a single fact on a fresh rig, so a load can only come from that reason. The
// field tagRead tells whether the board is asked for its tag on the way: a changed source time is
// enough without it, while a different tag can only be found by reading it.
TEST(CompileToTarget, EachReasonAloneLoadsTheBiosFirst) {
    struct Case {
        const char* reason;
        std::function<void(Rig&)> make;
        bool tagRead;
    };
    // Declared outside the loop because a case hands its address to the rig. Its path is the
    // default BIOS source, otherwise the lookup by file name would not find it.
    FakeFrameEditor biosEditor("/opt/vlw/bios/TarvexBios.c");
    const Case cases[] = {
        {"reload flag", [](Rig& r) { r.shell.reload = true; }, false},
        {"BIOS source saved", [](Rig& r) { r.views.biosTime = 101; }, false},
        {"libraries", [](Rig& r) { r.compiler.librariesChanged = true; }, false},
        {"build settings", [](Rig& r) { r.compiler.settingsChanged = true; }, false},
        {"BIOS modified in an editor",
         [&](Rig& r) {
             biosEditor.modified = true;
             r.views.biosEditor = &biosEditor;
         },
         true},
        {"another port", [](Rig& r) { r.commands.BiosPort = 2; }, false},
        {"another tag", [](Rig& r) { r.target.boardTag = 0x9999; }, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.compiler.biosResult = 0;
        c.make(rig);
        // The BIOS compile succeeds and leaves the reload flag clear.
        rig.compiler.onCompile = nullptr;
        rig.commands.CmCompileToTarget();
        EXPECT_TRUE(rig.BiosLoaded()) << c.reason;
        EXPECT_TRUE(Has(rig.target.log, "pilot 57600")) << c.reason;
        EXPECT_TRUE(Has(rig.compiler.log, "compile bios /opt/vlw/bios/TarvexBios.c 0")) << c.reason;
        EXPECT_EQ(Has(rig.target.log, "get tag"), c.tagRead) << c.reason;
        EXPECT_EQ(rig.commands.DebugTag, 0x4321) << c.reason;
        // The random source's 0x4321 in decimal, 17185: the same value must reach the board and
        // stay in DebugTag for the next comparison.
        EXPECT_TRUE(Has(rig.target.log, "set tag 17185")) << c.reason;
        EXPECT_TRUE(rig.ProgramCompiled()) << c.reason;
    }
}

TEST(CompileToTarget, TcpLoadsTheBiosEveryTimeWithoutAskingTheTag) {
    Rig rig(true);
    // The second run follows a successful load with nothing changed, which on a serial board would
    // skip the loaders. Over TCP it must load again.
    for (int run = 0; run < 2; ++run) {
        // Without this the first run's entries would satisfy the second run's checks.
        rig.target.log.clear();
        rig.commands.CmCompileToTarget();
        EXPECT_TRUE(rig.BiosLoaded()) << run;
        EXPECT_FALSE(Has(rig.target.log, "get tag")) << run;
        EXPECT_TRUE(Has(rig.target.log, "retries 0")) << run;
    }
}

TEST(CompileToTarget, FailedColdLoaderStopsBeforeTheProgramCompile) {
    Rig rig;
    rig.shell.reload = true;
    rig.target.coldLoaderStarts = false;
    rig.commands.CmCompileToTarget();
    EXPECT_FALSE(rig.ProgramCompiled());
    EXPECT_FALSE(Has(rig.compiler.log, "begin bios code"));
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{GetResourceString(kMsgColdLoaderNoDsr)});
    // The flag must survive the failed load, so that the next compile tries the BIOS again instead
    // of trusting a board that has none.
    EXPECT_TRUE(rig.shell.reload);
    EXPECT_FALSE(rig.commands.TargetCompileBusy);
}

TEST(CompileToTarget, FailedBiosCompileStopsBeforeTheProgramCompile) {
    Rig rig;
    rig.shell.reload = true;
    // Only the failure bit is set. The fake then leaves the reload flag as it was, as a BIOS that
    // did not compile is still owed to the board.
    rig.compiler.biosResult = 2;
    rig.commands.CmCompileToTarget();
    EXPECT_TRUE(Has(rig.compiler.log, "begin bios code"));
    EXPECT_FALSE(rig.ProgramCompiled());
    EXPECT_TRUE(rig.shell.reload);
}

// With the option off the compile runs in state 1 and the load moves it to 2. The box names RAM or
// flash by inRam, and the environment stays in edit mode, 0, as there is nothing to debug.
TEST(CompileAndLoad, WithoutDebugCodeTheProgramIsLoadedAndNotStarted) {
    for (bool inRam : {false, true}) {
        Rig rig;
        rig.options.includeRst = false;
        rig.options.inRam = inRam;
        rig.commands.CmCompileToTarget();
        EXPECT_TRUE(rig.ProgramCompiled());
        EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{GetResourceString(inRam ? kMsgLoadedIntoRam : kMsgLoadedIntoFlash)});
        EXPECT_EQ(rig.main.CurrentMode(), 0);
        EXPECT_EQ(rig.environment.State().CompileState, 2);
        EXPECT_FALSE(Has(rig.run.log, "start program"));
    }
}

TEST(CompileAndLoad, WarningsOnlyShowTheMessagesAndStillStartTheProgram) {
    Rig rig;
    // Bit 0 without bit 1: there is something to list, yet the compile succeeded and the start
    // goes ahead.
    rig.compiler.programResult = 1;
    rig.compiler.warnings = 1;
    rig.compiler.diagnostics = 1;
    EXPECT_EQ(rig.commands.CompileAndLoad(kCompileModeTarget), 1);
    EXPECT_TRUE(Has(rig.views.log, "show messages at execution point"));
    // The whole sequence matters. The caret is held before the program starts and freed only after
    // the execution point is shown, so the first display does not move it.
    EXPECT_EQ(rig.run.log, (Log{"execution file " + kProgram, "read options", "keep caret", "start program",
                                "clear breakpoints", "show execution point", "caret free"}));
    EXPECT_EQ(rig.main.CurrentMode(), 1);
    EXPECT_TRUE(rig.main.PollTimerRunning());
    EXPECT_EQ(rig.views.debugEditor, &rig.program);
}

TEST(CompileAndLoad, ErrorsShowTheMessagesAndOnTcpCloseTheLink) {
    for (bool tcp : {false, true}) {
        Rig rig(tcp);
        // Both bits, 1 + 2: diagnostics were left and the compile failed.
        rig.compiler.programResult = 3;
        rig.compiler.diagnostics = 2;
        EXPECT_EQ(rig.commands.CompileAndLoad(kCompileModeTarget), 0) << tcp;
        // A whole-entry match, so the variant that sets the execution-point flag, used after a
        // success, would not pass here.
        EXPECT_TRUE(Has(rig.views.log, "show messages")) << tcp;
        EXPECT_EQ(Has(rig.target.log, "close"), tcp) << tcp;
        // Over TCP the link is closed and the BIOS has to be loaded again. A serial board keeps
        // its BIOS, and the flag stays clear.
        EXPECT_EQ(rig.shell.reload, tcp) << tcp;
        EXPECT_EQ(rig.main.CurrentMode(), 0) << tcp;
        EXPECT_TRUE(rig.run.log.size() == 1) << tcp;  // only the execution file
    }
}

TEST(CompileAndLoad, CleanCompileLeavesTheMessageWindowHidden) {
    Rig rig;
    // The window is there from an earlier compile, so the commands have something to clear and
    // hide.
    rig.views.messageWindow = true;
    rig.commands.CmCompileToTarget();
    // Compared in full, so a window shown again after a clean compile would fail the test as an
    // extra entry.
    EXPECT_EQ(rig.views.log, (Log{"button off", "clear messages", "hide messages", "reset message editors",
                                  "button on"}));
}

TEST(CompileAndLoad, TcpDownloadOnlyResetsThroughTheLoaderAndSaysSo) {
    Rig rig(true);
    rig.options.tcpDownloadOnly = true;
    EXPECT_EQ(rig.commands.CompileAndLoad(kCompileModeTarget), 1);
    // The packet link (mode 1) serves the download, then the loader itself resets the board and
    // the link is closed. No plain "reset" and no start by the debugger may appear.
    EXPECT_EQ(rig.target.log, (Log{"open 1", "reset via loader", "close"}));
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{"Program Successfully loaded and running on target"});
    EXPECT_EQ(rig.boxes.shown[0].caption, "Success");
    EXPECT_TRUE(rig.shell.reload);
    EXPECT_EQ(rig.main.CurrentMode(), 0);
    EXPECT_FALSE(Has(rig.run.log, "start program"));
}

TEST(CompileAndLoad, SerialCompileResetsTheBoardAndOpensThePacketLinkAtTheBiosRate) {
    Rig rig;
    rig.commands.CompileAndLoad(kCompileModeTarget);
    // The reset comes before the link is opened, with resetSettleMs between the two so that the
    // board is ready to answer.
    EXPECT_EQ(rig.target.log, (Log{"reset", "sleep 400", "open 1"}));
    EXPECT_EQ(rig.communication.GetCommSettings().CurrentBaudRate, 115200);
    EXPECT_EQ(rig.progress.caption, GetResourceString(kMsgCompilingToBoardFlash));
    EXPECT_EQ(rig.views.currentFile, kProgram);
}

TEST(CompileAndLoad, CancelEndsQuietlyInEditMode) {
    Rig rig;
    // Thrown from inside the program compile, where a user's cancel would surface. The command has
    // to absorb it, put the editor back and free the busy flag, without a box.
    rig.compiler.onCompile = [] { throw xUserCancel("test", 1); };
    rig.commands.CmCompileToTarget();
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_FALSE(rig.progress.IsShown());
    EXPECT_EQ(rig.main.CurrentMode(), 0);
    EXPECT_TRUE(Has(rig.views.log, "ordinary editor"));
    EXPECT_FALSE(rig.commands.TargetCompileBusy);
}

TEST(CompileAndLoad, OtherFailureIsShownOnceAndForcesTheBiosReload) {
    Rig rig;
    // Any exception but a cancel takes the other path: one box, result 0, and a BIOS reload, since
    // the state of the board is no longer known.
    rig.compiler.onCompile = [] { throw xInternal("test", 2); };
    EXPECT_EQ(rig.commands.CompileAndLoad(kCompileModeTarget), 0);
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_TRUE(rig.shell.reload);
    EXPECT_FALSE(rig.progress.IsShown());
}

TEST(CompileProgress, TargetlessCaptionNamesTheBoard) {
    Rig rig;
    // Set by hand because the caption step is called directly, without the targetless command that
    // would otherwise mark the build.
    rig.environment.SetTargetlessBuild(true);
    rig.environment.SetTargetlessBoard({.boardId = 0x2a1, .name = "Tarvex core"});
    rig.options.inRam = true;
    rig.commands.ShowCompileProgress();
    EXPECT_EQ(rig.progress.caption, GetResourceString(kMsgCompilingToFilesRam));
    // The board number is padded to four hex digits: 0x2a1 becomes 0x02a1.
    EXPECT_EQ(rig.progress.text, "Board: 0x02a1 - Tarvex core");
    EXPECT_TRUE(rig.progress.withCancel);
}

TEST(LoadBios, CommandShowsTheNoteUnlessNdm) {
    for (bool ndm : {false, true}) {
        Rig rig;
        rig.options.ndm = ndm;
        rig.commands.CmLoadBios();
        // The wait is biosNoteMs, the time the note stays up. With ndm there is no note and so no
        // wait, but the load itself is the same.
        EXPECT_EQ(Has(rig.target.log, "wait 1500"), !ndm) << ndm;
        EXPECT_TRUE(Has(rig.target.log, "set tag 17185")) << ndm;
        EXPECT_FALSE(rig.ProgramCompiled());
        EXPECT_EQ(rig.communication.GetCommSettings().CurrentBaudRate, 115200);
    }
}

TEST(LoadBios, LoaderSequenceOpensRawThenPacketAtTheBiosRate) {
    Rig rig;
    rig.commands.LoadBios();
    // The cold loader needs the raw link (open 0) and the pilot follows on it at a higher rate.
    // Packet mode comes next. The board is told 115200 before the link is opened again at that
    // rate, or the two ends would disagree. The tag goes last, over the final link.
    const Log expected{"close",  "open 0", "cold loader 2400", "pilot 57600", "open 1", "board baud 115200",
                       "open 1", "set tag 17185"};
    EXPECT_EQ(rig.target.log, expected);
    // Remembered so that a later change of port is noticed as a reason to load again.
    EXPECT_EQ(rig.commands.BiosPort, 1);
    EXPECT_EQ(rig.compiler.lastBiosIncludeRst, true);
    EXPECT_FALSE(rig.environment.State().CompilingBios);
}

TEST(ReconnectAtBiosBaudRate, StartsTheBiosByMemoryKindAndTellsANetworkLoaderTheRate) {
    struct Case {
        bool tcp;
        uint16_t memoryMode;
        Log expected;
    };
    // Memory mode 0 starts the BIOS with 2 and mode 1 starts it with 1. Each row first waits
    // biosStartMs. Over TCP the loader is told the rate before the packet link opens, which a
    // serial link does not need.
    const Case cases[] = {
        {false, 0, {"wait 55", "start bios 2", "open 1"}},
        {false, 1, {"wait 55", "start bios 1", "open 1"}},
        {true, 0, {"wait 55", "start bios 2", "loader baud 115200", "loader baud 115200", "open 1"}},
    };
    for (const Case& c : cases) {
        Rig rig(c.tcp);
        rig.environment.SetMemoryMode(c.memoryMode);
        rig.commands.ReconnectAtBiosBaudRate();
        EXPECT_EQ(rig.target.log, c.expected);
        EXPECT_TRUE(Has(rig.compiler.log, "reset program symbols"));
    }
}

TEST(Targetless, CompilesWithoutLinkOrLoaders) {
    Rig rig;
    rig.environment.SetTargetlessBoard({.boardId = 0x101});
    rig.options.includeBios = false;
    rig.commands.CmCompileTargetless();
    // The one request allowed is the closing of the link: no open, reset or loader may follow.
    EXPECT_EQ(rig.target.log, Log{"close"});
    EXPECT_TRUE(Has(rig.compiler.log, "compile bios /opt/vlw/bios/TarvexBios.c 0"));
    EXPECT_TRUE(rig.ProgramCompiled());
    EXPECT_FALSE(rig.environment.State().TargetlessBuildActive);
    // The flag reads 1 although the option is off, because the BIOS is compiled along with the
    // program here.
    EXPECT_EQ(rig.environment.State().IncludeBiosFlag, 1);
    EXPECT_EQ(rig.main.CurrentMode(), 0);
}

// Each command compiles as "Include RST 28" stands when it runs, whatever
// state the compile before left (1 without debug code, 2 loaded so).
TEST(CompileState, EveryCompilingCommandTakesTheOptionAsItStands) {
    // A pointer to the member function lets one loop body drive the different commands.
    struct Command {
        const char* name;
        void (CompileCommands::*run)();
    };
    const Command commands[] = {{"compile to target", &CompileCommands::CmCompileToTarget},
                                {"targetless", &CompileCommands::CmCompileTargetless},
                                {"load bios", &CompileCommands::CmLoadBios}};
    for (const Command& command : commands) {
        // Each pair is the state left behind and the option now. A left 1 or 2 with the option on
        // must compile in state 0, and a left 0 with it off in state 1.
        for (const auto& [left, includeRst] : {std::pair{1, true}, std::pair{2, true}, std::pair{0, false}}) {
            Rig rig;
            rig.shell.reload = true;  // the BIOS goes first
            rig.environment.SetTargetlessBoard({.boardId = 0x101});
            rig.environment.SetCompileState(left);
            rig.options.includeRst = includeRst;
            (rig.commands.*command.run)();
            // Without this an empty list would let the loop below pass with nothing checked.
            ASSERT_FALSE(rig.compiler.compileStates.empty()) << command.name;
            // Covers the BIOS compile as well as the program's, since both must agree on the debug
            // code.
            for (int32_t state : rig.compiler.compileStates)
                EXPECT_EQ(state, includeRst ? 0 : 1) << command.name << " after " << left;
        }
    }
}

TEST(BiosSourcePath, BiosFileWinsOnlyWhenUsedAndNamed) {
    Rig rig;
    EXPECT_EQ(rig.commands.BuildBiosSourcePath(), "/opt/vlw/bios/TarvexBios.c");
    // Switched on but with no name given, the default path still stands. Only the name set below
    // replaces it, and it is taken whole, without the program directory in front.
    rig.options.useBiosFile = true;
    EXPECT_EQ(rig.commands.BuildBiosSourcePath(), "/opt/vlw/bios/TarvexBios.c");
    rig.options.biosFile = "/w/MyBios.c";
    EXPECT_EQ(rig.commands.BuildBiosSourcePath(), "/w/MyBios.c");
}

}  // namespace
}  // namespace vl
