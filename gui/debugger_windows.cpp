/*
 * Builds the debugger's text windows on request and carries out the debugger commands of the main
 * window. The constructor turns its links into one set of services, gives the debugger host its
 * standard-output channel and installs a factory per window kind. RegisterCommands binds command
 * ids to the Cm methods, which do their work inside the main window's Run and fetch their windows
 * through it. The poll timer is state shared by the commands: those that talk to the stopped board
 * stop it first and start it again when done. The destructor takes the channel and the factories
 * back, so the linked objects have to outlive this one.
 */
#include "debugger_windows.h"

#include "compile_commands.h"
#include "dialog_opt.h"
#include "shell_editors.h"
#include "frame_host.h"
#include "frames.h"
#include "required_link.h"
#include "resources.h"
#include "xerr.h"

namespace vl {
namespace {

// The stored flag is a number, so a nonzero value of any size counts as "use the default"; the
// colour is passed along in both cases.
TextColorSetting TextColour(const ColorSetting& setting) { return {setting.useDefault != 0, setting.color}; }

// The watch window as the frames' add-watch command reaches it.
class ShellWatchWindow final : public cTextWatchWindow, public WatchDialogSeam {
public:
    using cTextWatchWindow::cTextWatchWindow;
    // The qualified name is needed: an unqualified call would find this override again and recurse
    // without end.
    void RunWatchDialog(const std::string& text) override { cTextWatchWindow::RunWatchDialog(text); }
};

}  // namespace

// Lays the section for kind_ over a default TextLook. An empty face name keeps the default face,
// while height and weight are taken over as stored. The settings are read at each call, so a
// window made later gets the values of that moment.
TextLook SettingsTextLook::EditorLook() const {
    TextLook look;
    if (!settings_) return look;
    const WindowLook& window = settings_->Look(kind_);
    if (!window.font.faceName.empty()) look.font.faceName = window.font.faceName;
    look.font.height = window.font.height;
    look.font.weight = window.font.weight;
    look.foreground = TextColour(window.foreground);
    look.background = TextColour(window.background);
    look.selectionForeground = TextColour(window.selectionForeground);
    look.selectionBackground = TextColour(window.selectionBackground);
    return look;
}

// Members are initialized in the order of their declaration, and everything here reads links_, so
// links_ has to stay the first member. The service callbacks capture this rather than copies of
// the links; a copied or moved object would leave them pointing at the old one.
DebuggerWindows::DebuggerWindows(DebuggerWindowLinks links)
    : links_(std::move(links)),
      services_{
          .requests = links_.debugger.Requests(),
          .comm = links_.comm,
          .run = links_.debugger.Run(),
          .views = links_.debugger.Views(),
          .boxes = links_.debugger.Boxes(),
          .mode = [this] { return links_.main.Mode(); },
          .mainWindow = [this] { return static_cast<QWidget*>(&links_.main); },
          .registerWindow =
              [this] { return dynamic_cast<DebugTextWindow*>(links_.main.ShowFamily(FamilyWindow::Register, 0)); },
          .guard = [this](const std::function<void()>& step) { links_.main.Run(step); },
          .stopPollTimer = [this] { links_.main.StopPollTimer(); },
          .startPollTimer = [this] { links_.main.StartPollTimer(); },
          .help = [this](QWidget* owner, uint32_t context) { links_.help.ShowHelp(owner, context); }},
      shared_(links_.shared),
      registerLook_(links_.settings, WindowKind::Register), stackLook_(links_.settings, WindowKind::Stack),
      assemblyLook_(links_.settings, WindowKind::Assembly), watchLook_(links_.settings, WindowKind::Watch),
      dumpLook_(links_.settings, WindowKind::Dump) {
    constexpr const char* kOwner = "DebuggerWindows";
    // These checks come before the host or the factories receive a pointer into this object. If
    // construction fails with an exception the destructor does not run, so nothing that it would
    // have to undo may be set up earlier.
    vl::RequireLink(links_.flashSizeBytes, kOwner, "flashSizeBytes");
    vl::RequireLink(links_.browseDumpFile, kOwner, "browseDumpFile");
    RequireDebugWindowServices(services_);
    // The dialogs work on their own copies of the histories; CmDisassembleAt and CmDumpMemory
    // write them back after their dialogs have closed.
    if (links_.settings) {
        dasm_.entries = links_.settings->History(HistoryKind::Dasm);
        dump_.addresses.entries = links_.settings->History(HistoryKind::Dump);
        dump_.files.entries = links_.settings->History(HistoryKind::File);
    }
    // Without linked options the object's own ones serve. They are declared before stdio_ and are
    // therefore destroyed after the channel that is given them.
    StdioWindowOptions& stdioOptions = links_.stdioOptions ? *links_.stdioOptions : ownStdioOptions_;
    StdioSettings& stdioOutput = links_.stdioOutput ? *links_.stdioOutput : ownStdioOutput_;
    // The channel calls this when it wants a terminal, and gets null if no stdio window results.
    // Follow is queued with the window as its context object, so Qt drops the call if the window
    // is destroyed before the event loop gets to it.
    stdio_ = std::make_unique<StdioChannel>(stdioOutput, stdioOptions, [this](int flags) -> StdioTerminal* {
        auto* window = dynamic_cast<cTextStdio*>(links_.main.ShowFamily(FamilyWindow::Stdio, flags));
        if (!window) return nullptr;
        // Output shows once the event loop runs again.
        QMetaObject::invokeMethod(window, [window] { window->Follow(); }, Qt::QueuedConnection);
        return &window->Terminal();
    });
    // The host holds a plain pointer while stdio_ keeps the ownership.
    links_.debugger.Host().stdio = stdio_.get();
    RegisterFactories();
}

// The body runs before the members are destroyed, so the host lets go of the channel while it
// still exists. The loop names the same six kinds that RegisterFactories sets; an added kind
// belongs in both places, or its lambda would keep a pointer to a dead object.
DebuggerWindows::~DebuggerWindows() {
    links_.debugger.Host().stdio = nullptr;
    for (FamilyWindow window :
         {FamilyWindow::Register, FamilyWindow::Stack, FamilyWindow::Assembly, FamilyWindow::Stdio,
          FamilyWindow::Watch, FamilyWindow::Dump})
        links_.windows.Set(window, {});
}

// Only an open register window is refilled: with none, showing the
// execution point would ask a board that may not be stopped (or not there).
void DebuggerWindows::RefillRegisterWindow() {
    if (!links_.main.Frame(FamilyWindow::Register)) return;
    RefillWithPollPaused([this] { links_.debugger.Run().ShowExecutionPoint(false); });
}

// The refill starts at the address that row 0 shows now, so the same code stays at the top when
// only its detail changes. Without an open assembly window the cast gives null and the board is
// not asked.
void DebuggerWindows::RefillAssemblyWindow() {
    auto* window = dynamic_cast<DebugTextWindow*>(links_.main.ShowFamily(FamilyWindow::Assembly, 0));
    if (!window) return;
    RefillWithPollPaused([this, window] {
        DebugViews& views = links_.debugger.Views();
        views.FillAssemblyWindow(views.RowAddress(0), DebugViews::kRefill, *window);
    });
}

// No poll of the board runs between the requests of a refill.
void DebuggerWindows::RefillWithPollPaused(const std::function<void()>& refill) {
    // The timer's state is noted first, so polling that the user has switched off is not switched
    // on by a refill.
    const bool polling = links_.main.PollTimer().isActive();
    if (polling) links_.main.StopPollTimer();
    links_.main.Run(refill);
    if (polling) links_.main.StartPollTimer();
}

// Runs once for each window made, so the execution colours are those the settings hold at that
// time; without settings the defaults of EditorMarkColours apply.
DebugWindowParts DebuggerWindows::Parts(const SettingsTextLook& look) {
    // The execution point's row in the colours the editors use for it.
    const EditorMarkColours marks = links_.settings ? MarkColoursOf(*links_.settings) : EditorMarkColours{};
    const COLORREF foreground = marks.executionText, background = marks.executionBackground;
    return {.shared = shared_,
            .look = look,
            .beeper = beeper_,
            .lookup = links_.lookup,
            .boxes = services_.boxes,
            .executionForeground = foreground,
            .executionBackground = background,
            .help = services_.help};
}

// The factories share one pattern: make the text window, hand it to its frame, run SetupWindow,
// then answer both pointers. Each lambda captures this, which is why the destructor replaces them
// with empty ones.
void DebuggerWindows::RegisterFactories() {
    links_.windows.Set(FamilyWindow::Register, [this](cMainWindow& main, WindowPlacementRecord& record) {
        auto* window = new cTextRegister(Parts(registerLook_), services_);
        auto* frame = new cRegisterFrame(main.Host(), window, &record);
        frame->SetupWindow();
        // Filling asks the board and can throw. The caller has not received the frame yet, so it
        // is deleted here, and the exception goes on to whoever asked for the window.
        try {
            window->FillFromBoard();
        } catch (...) {
            delete frame;
            throw;
        }
        return FamilyWindowParts{.frame = frame, .text = window};
    });
    links_.windows.Set(FamilyWindow::Stack, [this](cMainWindow& main, WindowPlacementRecord& record) {
        auto* window = new cTextStack(Parts(stackLook_), services_);
        auto* frame = new cStackFrame(main.Host(), window, &record);
        frame->SetupWindow();
        return FamilyWindowParts{.frame = frame, .text = window};
    });
    links_.windows.Set(FamilyWindow::Watch, [this](cMainWindow& main, WindowPlacementRecord& record) {
        AppDebugger& debugger = links_.debugger;
        // The watch texts belong to the file of the debug editor. Without such an editor the
        // window is made with null debug information.
        DebugEditor* editor = debugger.Host().GetDebugEditor();
        auto* window = new ShellWatchWindow(Parts(watchLook_), debugger.Watches(), debugger.Run(), debugger.Views(),
                                            debugger.Lists(), editor ? editor->GetDebugInfo() : nullptr,
                                            debugger.WatchSlot());
        auto* frame = new cWatchFrame(main.Host(), window, &record);
        frame->SetupWindow();
        return FamilyWindowParts{.frame = frame, .text = window};
    });
    links_.windows.Set(FamilyWindow::Stdio, [this](cMainWindow& main, WindowPlacementRecord& record) {
        const StdioWindowOptions& options = links_.stdioOptions ? *links_.stdioOptions : ownStdioOptions_;
        TerminalColour foreground = 0x000000, background = 0xFFFFFF;
        TextFontSetting font;
        if (links_.settings) {
            const WindowLook& look = links_.settings->Look(WindowKind::Stdio);
            // "Default" keeps black on white rather than the stored colour word.
            if (!look.foreground.useDefault) foreground = look.foreground.color;
            if (!look.background.useDefault) background = look.background.color;
            // There is no member look for this kind, so a temporary one reads the font. Its
            // colours are not used, because the terminal takes plain colour values instead of
            // "default" flags.
            font = SettingsTextLook(links_.settings, WindowKind::Stdio).EditorLook().font;
        }
        auto* window = new cTextStdio(options, foreground, background, font, services_);
        auto* frame = new cStdioFrame(main.Host(), window, &record);
        frame->SetupWindow();
        return FamilyWindowParts{.frame = frame, .text = window};
    });
    links_.windows.Set(FamilyWindow::Dump, [this](cMainWindow& main, WindowPlacementRecord& record) {
        auto* window = new cTextDump(Parts(dumpLook_), services_);
        auto* frame = new cDumpFrame(main.Host(), window, &record);
        frame->SetupWindow();
        return FamilyWindowParts{.frame = frame, .text = window};
    });
    links_.windows.Set(FamilyWindow::Assembly, [this](cMainWindow& main, WindowPlacementRecord& record) {
        // The width is settled when the window is made; a later change of the option counts for
        // the next assembly window.
        const bool wide = links_.options.AssumeTarvexCpu();
        auto* window = new cTextAssembly(wide, Parts(assemblyLook_), services_);
        auto* frame = new cAssemblyFrame(main.Host(), window, &record);
        frame->SetupWindow();
        return FamilyWindowParts{.frame = frame, .text = window};
    });
}

// ---- enabling ----

bool DebuggerWindows::EditorExists() { return links_.documents.AnyEditFrame(); }

// Needs an open connection, and then either a BIOS that needs no reload or compile state 2. With a
// reload needed, state 0 gives false and state 2 gives true.
bool DebuggerWindows::BoardCommandsEnabled() {
    const int state = static_cast<int>(links_.compile.CompileState());
    return links_.comm.IsTargetConnectionOpen() && (!links_.compiler.IsBiosReloadNeeded() || state == 2);
}

// The handlers and enablers capture this object, so it has to live for as long as the registry can
// call them.
void DebuggerWindows::RegisterCommands(CommandRegistry& registry) {
    auto stopped = [this] { return Mode() == 1; };
    auto debugging = [this] { return Mode() == 1 || Mode() == 2; };
    struct Entry {
        int id;
        std::function<void()> run;
        std::function<bool()> enabled;
    };
    // Run and its checked form share CmRun but differ when RST is not included: the first is
    // disabled, while the second has no enabler, stays reachable and explains the refusal in a
    // box.
    const Entry entries[] = {
        {kCmEditMode, [this] { CmEditMode(); },
         [this] { return links_.documents.DebugEditorFrame() != nullptr; }},
        {kCmRun, [this] { CmRun(); },
         [this] {
             const int state = static_cast<int>(links_.compile.CompileState());
             return EditorExists() && state == 0 && links_.options.IncludeRst();
         }},
        {kCmRunChecked, [this] { CmRunChecked(); }, nullptr},
        {kCmRunNoPolling, [this] { CmRunNoPolling(); }, [this] { return EditorExists() && Mode() == 1; }},
        {kCmStepOver, [this] { CmStep(StepCommand::Over); }, stopped},
        {kCmTraceInto, [this] { CmStep(StepCommand::TraceInto); }, stopped},
        {kCmStepOverSource, [this] { CmStep(StepCommand::OverSource); }, stopped},
        {kCmTraceIntoSource, [this] { CmStep(StepCommand::TraceIntoSource); }, stopped},
        {kCmResetProgram, [this] { CmResetProgram(); }, stopped},
        {kCmStopProgram, [this] { CmStopProgram(); }, [this] { return Mode() == 2; }},
        {kCmToggleInterruptPriority, [this] { CmToggleInterruptPriority(); }, stopped},
        {kCmTogglePolling, [this] { CmTogglePolling(); }, debugging},
        {kCmCloseConnection, [this] { CmCloseConnection(); }, nullptr},
        {kCmStdioWindow, [this] { CmStdioWindow(); }, debugging},
        {kCmWatchWindow, [this] { CmWatchWindow(); }, debugging},
        {kCmClearWatches, [this] { CmClearWatches(); }, debugging},
        {kCmUpdateWatches, [this] { CmUpdateWatches(); }, debugging},
        {kCmAssemblyWindow, [this] { CmAssemblyWindow(); }, debugging},
        {kCmRegisterWindow, [this] { CmRegisterWindow(); }, debugging},
        {kCmStackWindow, [this] { CmStackWindow(); }, debugging},
        {kCmDisassembleAt, [this] { CmDisassembleAt(); }, [this] { return BoardCommandsEnabled(); }},
        {kCmDisassembleAtCursor, [this] { CmDisassembleAtCursor(); }, debugging},
        {kCmDumpMemory, [this] { CmDumpMemory(); }, [this] { return BoardCommandsEnabled(); }},
    };
    for (const Entry& entry : entries) {
        registry.SetHandler(entry.id, entry.run);
        // Entries with a null enabler leave the registry's own default in force.
        if (entry.enabled) registry.SetEnabler(entry.id, entry.enabled);
    }
}

// ---- the commands ----

void DebuggerWindows::WithTimerStopped(const std::function<void()>& step) {
    // A return inside the step ends the step alone, so the timer still starts again; the window
    // toggles rely on this. An exception leaves for Run past the restart, and the timer stays
    // stopped.
    links_.main.Run([this, &step] {
        links_.main.StopPollTimer();
        step();
        links_.main.StartPollTimer();
    });
}

void DebuggerWindows::RaiseAndFocus(FamilyWindow window) {
    QMdiSubWindow* frame = links_.main.Frame(window);
    if (!frame) return;
    links_.main.setActiveSubWindow(frame);
    frame->raise();
    frame->setFocus();
}

void DebuggerWindows::CloseWindow(FamilyWindow window) {
    if (QMdiSubWindow* frame = links_.main.Frame(window)) {
        // With this attribute Qt destroys the frame after the close instead of hiding it. The
        // deletion is deferred to the event loop, so the frame can still exist when this method
        // returns.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->close();
    }
}

// Edit mode ends the run state's stage.
void DebuggerWindows::CmEditModeStep() { links_.main.SetDebugMode(0); }

void DebuggerWindows::CmEditMode() {
    links_.main.Run([this] { CmEditModeStep(); });
}

// The mode is read a second time because the compile may have changed it. If the compile does not
// end in mode 1, nothing is run, and in mode 2 neither branch applies.
void DebuggerWindows::RunAfterEdit() {
    if (Mode() == 0) {
        links_.compile.CmCompileToTarget();
    }
    if (Mode() == 1) {
        links_.main.StartPollTimer();
        links_.debugger.Run().RunProgram();
    }
}

void DebuggerWindows::CmRun() {
    links_.main.Run([this] { RunAfterEdit(); });
}

void DebuggerWindows::CmRunChecked() {
    if (!EditorExists()) return;
    // The texts are cut to 64 and 40 characters for the box.
    if (!links_.options.IncludeRst()) {
        links_.debugger.Boxes().Show({static_cast<QWidget*>(&links_.main),
                                      std::string(GetResourceString(kMsgRunNeedsRst)).substr(0, 64),
                                      std::string(GetResourceString(kMsgCompilerCaption)).substr(0, 40),
                                      BoxKind::Error, BoxButtons::Ok});
        return;
    }
    CmRun();
}

// The timer is deliberately not started again here: the program runs on without being polled.
void DebuggerWindows::CmRunNoPolling() {
    links_.main.Run([this] {
        links_.main.StopPollTimer();
        links_.debugger.Run().RunProgram();
    });
}

void DebuggerWindows::CmStep(StepCommand command) {
    WithTimerStopped([this, command] { links_.debugger.Run().StepByCommand(command); });
}

void DebuggerWindows::CmResetProgram() {
    links_.main.Run([this] {
        links_.debugger.Requests().ResetTarget();
        links_.debugger.Run().StartProgram();
        // Shown last, since the reset and the new start both change where the program stands.
        links_.debugger.Run().ShowExecutionPoint(false);
    });
}

void DebuggerWindows::CmStopProgram() {
    WithTimerStopped([this] { links_.debugger.Run().StopProgram(); });
}

void DebuggerWindows::CmToggleInterruptPriority() {
    links_.main.Run([this] { links_.debugger.Run().ToggleInterruptPriorityPane(); });
}

void DebuggerWindows::CmTogglePolling() {
    links_.main.Run([this] {
        if (links_.main.Core().PollTimerRunning())
            links_.main.StopPollTimer();
        else
            links_.main.StartPollTimer();
    });
}

void DebuggerWindows::CmCloseConnection() {
    // Set before the mode changes and the connection closes, so that both steps already find it.
    links_.main.Core().skipReset = true;
    links_.main.Run([this] {
        if (Mode() != 0) links_.main.SetDebugMode(0);
        links_.comm.CloseTargetConnection();
    });
}

void DebuggerWindows::CmStdioWindow() {
    links_.main.Run([this] {
        links_.main.ShowStdioWindow(kWindowCreate | kWindowActivate);
        RaiseAndFocus(FamilyWindow::Stdio);
    });
}

void DebuggerWindows::CmWatchWindow() {
    links_.main.Run([this] {
        links_.main.ShowWatchWindow(kWindowCreate | kWindowActivate);
        RaiseAndFocus(FamilyWindow::Watch);
    });
}

void DebuggerWindows::CmClearWatches() {
    // Flags of 0 ask for an existing window without creating one, so there is nothing to clear
    // when it is closed.
    auto* window = dynamic_cast<cTextWatchWindow*>(links_.main.ShowFamily(FamilyWindow::Watch, 0));
    if (!window) return;
    WithTimerStopped([window] { window->Watch().Clear(); });
}

void DebuggerWindows::CmUpdateWatches() {
    auto* window = dynamic_cast<cTextWatchWindow*>(links_.main.ShowFamily(FamilyWindow::Watch, 0));
    if (!window) return;
    // Tested before the timer is touched, so a refusal leaves polling as it was.
    if (!links_.debugger.Run().WatchExpressionsEnabled()) {
        links_.debugger.Boxes().Show({static_cast<QWidget*>(&links_.main), GetResourceString(kMsgWatchesNotEnabled),
                                      "error", BoxKind::Plain, BoxButtons::Ok});
        return;
    }
    WithTimerStopped([this, window] {
        window->Watch().RequestUpdate();
        RaiseAndFocus(FamilyWindow::Watch);
    });
}

void DebuggerWindows::CmAssemblyWindow() {
    WithTimerStopped([this] {
        // The command is a toggle: an open window is closed and the board is not asked for code.
        if (links_.main.Frame(FamilyWindow::Assembly)) {
            CloseWindow(FamilyWindow::Assembly);
            return;
        }
        auto* window = dynamic_cast<DebugTextWindow*>(
            links_.main.ShowAssemblyWindow(kWindowCreate | kWindowActivate));
        if (!window) return;
        links_.debugger.Run().DisassembleAtProgramCounter(*window);
        RaiseAndFocus(FamilyWindow::Assembly);
    });
}

void DebuggerWindows::CmRegisterWindow() {
    links_.main.Run([this] {
        if (links_.main.Frame(FamilyWindow::Register)) {
            CloseWindow(FamilyWindow::Register);
            return;
        }
        auto* window = dynamic_cast<cTextRegister*>(
            links_.main.ShowRegisterWindow(kWindowCreate | kWindowActivate));
        if (!window) return;
        // A new window has already been filled once by its factory, so after this call it holds
        // two register blocks.
        links_.debugger.Views().FillRegisterWindow(*window, links_.debugger.Requests().Registers());
        RaiseAndFocus(FamilyWindow::Register);
    });
}

void DebuggerWindows::CmStackWindow() {
    WithTimerStopped([this] {
        if (links_.main.Frame(FamilyWindow::Stack)) {
            CloseWindow(FamilyWindow::Stack);
            return;
        }
        auto* window = dynamic_cast<DebugTextWindow*>(links_.main.ShowStackWindow(kWindowCreate | kWindowActivate));
        if (!window) return;
        // Sixteen words from SP on: with SP at DFF0 the last one lies at DFF0 + 1E = E00E.
        links_.debugger.Views().FillStackWindow(*window, links_.debugger.Requests().Registers(), 16);
        RaiseAndFocus(FamilyWindow::Stack);
    });
}

void DebuggerWindows::CmDisassembleAt() {
    links_.main.Run([this] {
        links_.main.StopPollTimer();
        {
            cDlgDasm dialog(services_, dasm_, &links_.main);
            dialog.exec();
        }
        // Copied back whether the dialog was accepted or cancelled, so refused addresses are
        // remembered too. The inner block has destroyed the dialog by then.
        if (links_.settings) links_.settings->History(HistoryKind::Dasm) = dasm_.entries;
        links_.main.StartPollTimer();
    });
}

void DebuggerWindows::CmDumpMemory() {
    links_.main.Run([this] {
        links_.main.StopPollTimer();
        {
            cDlgDump dialog(services_, dump_,
                            DumpDialogLinks{.progress = links_.main.Progress(),
                                            .flashSizeBytes = links_.flashSizeBytes,
                                            .browse = links_.browseDumpFile},
                            &links_.main);
            dialog.exec();
            if (links_.settings) {
                links_.settings->History(HistoryKind::Dump) = dump_.addresses.entries;
                links_.settings->History(HistoryKind::File) = dump_.files.entries;
            }
            // A failure during the dump is raised again only here, after exec() has returned,
            // because exceptions must not pass through Qt's event loop. The histories are stored
            // before it so that a failed dump keeps them, and the throw skips the timer's restart.
            dialog.RethrowFailure();
        }
        links_.main.StartPollTimer();
    });
    // A dump into a file opens no window, so there may be no frame to bring forward.
    if (QMdiSubWindow* frame = links_.main.Frame(FamilyWindow::Dump)) {
        links_.main.setActiveSubWindow(frame);
        frame->setFocus();
    }
}

void DebuggerWindows::CmDisassembleAtCursor() {
    WithTimerStopped([this] { links_.debugger.Run().DisassembleAtCaret(); });
}

}  // namespace vl
