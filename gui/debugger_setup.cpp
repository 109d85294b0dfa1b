/*
 * Connects the debugger's parts to each other and to the main window. Requests for editors and
 * debug windows go through the host, which looks them up among the edit frames or the window
 * family and casts them to the interface the debugger uses; a null result means there is no
 * suitable one. The constructor also listens for the main window's signals that discard
 * breakpoints and remove the execution highlight.
 */
#include "debugger_setup.h"

#include "documents.h"
#include "frames.h"
#include "main_window.h"

namespace vl {
namespace {

FamilyWindow FamilyOf(DebugWindowKind kind) {
    switch (kind) {
    case DebugWindowKind::Registers: return FamilyWindow::Register;
    case DebugWindowKind::Assembly: return FamilyWindow::Assembly;
    case DebugWindowKind::Stack: return FamilyWindow::Stack;
    case DebugWindowKind::Watch: return FamilyWindow::Watch;
    case DebugWindowKind::Dump: return FamilyWindow::Dump;
    case DebugWindowKind::Stdio: return FamilyWindow::Stdio;
    }
    // Reached only by a value outside the enumerators.
    return FamilyWindow::Register;
}

// Null for a missing frame, and also for a frame whose editor window is not a DebugEditor.
DebugEditor* EditorOf(cEditFrame* frame) {
    return frame ? dynamic_cast<DebugEditor*>(frame->EditorWindow()) : nullptr;
}

// The main window hands back an editor, not its frame, so the frame is found by comparing editor
// pointers.
cEditFrame* FrameOfEditor(const Documents& documents, const FrameEditor* editor) {
    if (!editor) return nullptr;
    for (cEditFrame* frame : documents.EditFrames().InOrder())
        if (frame->Editor() == editor) return frame;
    return nullptr;
}

}  // namespace

DebugEditor* MainWindowDebuggerHost::GetEditor(const std::string& file, int flags) {
    // An empty name is passed on as a null pointer, not as an empty string.
    FrameEditor* editor = main_.GetEditor(file.empty() ? nullptr : file.c_str(), flags);
    return EditorOf(FrameOfEditor(documents_, editor));
}

DebugEditor* MainWindowDebuggerHost::GetDebugEditor() { return EditorOf(documents_.DebugEditorFrame()); }

DebugEditor* MainWindowDebuggerHost::ActiveEditor() {
    return EditorOf(dynamic_cast<cEditFrame*>(main_.activeSubWindow()));
}

// Does nothing when no frame holds the file; it does not open one.
void MainWindowDebuggerHost::RaiseEditFrame(const std::string& file) {
    cEditFrame* frame = documents_.FindByFileName(file);
    if (!frame) return;
    main_.setActiveSubWindow(frame);
    frame->raise();
    if (frame->EditorWindow()) frame->EditorWindow()->setFocus();
}

void MainWindowDebuggerHost::SetRunState(int state) {
    main_.SetRunState(state);
    // Emitted after the state is set, so that listeners asking for it see the new one.
    Q_EMIT main_.CommandStateChanged();
}

void MainWindowDebuggerHost::RefreshRunState() { main_.RefreshRunState(); }

void MainWindowDebuggerHost::ShowInterruptPriority(uint16_t value) {
    // Remembered so that InterruptPriorityShown() can answer without asking the main window.
    priorityShown_ = value;
    main_.ShowInterruptPriority(value);
}

DebugTextWindow* MainWindowDebuggerHost::Window(DebugWindowKind kind) {
    // No flags here, whereas ShowWindow() asks for the window to be created and activated.
    return dynamic_cast<DebugTextWindow*>(main_.ShowFamily(FamilyOf(kind), 0));
}

DebugTextWindow* MainWindowDebuggerHost::ShowWindow(DebugWindowKind kind) {
    return dynamic_cast<DebugTextWindow*>(main_.ShowFamily(FamilyOf(kind), kWindowCreate | kWindowActivate));
}

// Members are built in the order of their declaration. breakpointWindow_ and breakpoints_ receive
// run_ before it is constructed, so their constructors may keep the reference but not call through
// it. The session is captured by its own reference, so the lambda does not depend on links after
// construction. listening_ is declared last and destroyed first, which cuts the signal connections
// while the members their handlers use still exist.
AppDebugger::AppDebugger(const AppDebuggerLinks& links)
    : requests_(links.requests), boxes_(links.boxes), host_(links.documents, links.main),
      disassembler_(&links.session.Symbols(), &links.session.DisassemblerSymbolHost()),
      program_(links.session), boardBreakpoints_(links.requests),
      views_(links.requests, links.session.Lines(), disassembler_, host_,
             [&session = links.session] { return static_cast<int>(session.TargetCpuWord()); }),
      breakpointWindow_(host_, run_),
      breakpoints_(links.session.Lines(), breakpointWindow_, run_, boardBreakpoints_, program_,
                   links.session.Status(), links.marks.breakpoints),
      run_(links.requests, links.comm, host_, views_, links.session.Lines(), breakpoints_, watchSlot_, links.boxes,
           links.marks),
      watchCompiler_(links.session.WatchCompile(), links.requests,
                     [this] { return std::string(run_.ExecutionPoint().file.Text()); }, links.marks.compilingWatch),
      environment_(links.requests, run_, watchCompiler_, links.boxes), lists_(environment_),
      commands_(*this, links.main.BreakpointHostView(), links.boxes, links.commands) {
    // Leaving debug mode ends the program's run: the breakpoints go without
    // the board being told, the stop is forgotten (watches compiled before
    // the next start do not take the ended run's program counter), and the
    // execution point's colour leaves its editor.
    QObject::connect(&links.main, &cMainWindow::DiscardBreakpointsRequested, &listening_, [this] {
        breakpoints_.DiscardBreakpoints();
        run_.EndRun();
    });
    QObject::connect(&links.main, &cMainWindow::RemoveExecutionHighlightsRequested, &listening_,
                     [this] { run_.RemoveExecutionHighlight(); });
}

AppDebugger::~AppDebugger() = default;

// The enabled state comes from run control, while toggling, counting and removing go to the
// breakpoint list.
bool AppDebugger::BreakpointsEnabled() { return run_.BreakpointsEnabled(); }

bool AppDebugger::ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) {
    return breakpoints_.ToggleBreakpointAtCaret(kind, &editor);
}

int AppDebugger::BreakpointCount() { return breakpoints_.Count(); }
void AppDebugger::RemoveAllBreakpoints() { breakpoints_.RemoveAllBreakpoints(); }

}  // namespace vl
