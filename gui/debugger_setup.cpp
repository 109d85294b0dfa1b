#include "debugger_setup.h"

#include "cc_goentry.h"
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
    return FamilyWindow::Register;
}

DebugEditor* EditorOf(cEditFrame* frame) {
    return frame ? dynamic_cast<DebugEditor*>(frame->EditorWindow()) : nullptr;
}

cEditFrame* FrameOfEditor(EditFrameList& frames, const FrameEditor* editor) {
    if (!editor) return nullptr;
    for (cEditFrame* frame : frames.InOrder())
        if (frame->Editor() == editor) return frame;
    return nullptr;
}

}  // namespace

DebugEditor* MainWindowDebuggerHost::GetEditor(const std::string& file, int flags) {
    FrameEditor* editor = main_.GetEditor(file.empty() ? nullptr : file.c_str(), flags);
    return EditorOf(FrameOfEditor(main_.EditFrames(), editor));
}

DebugEditor* MainWindowDebuggerHost::GetDebugEditor() { return EditorOf(main_.EditFrames().debugEditorFrame); }

DebugEditor* MainWindowDebuggerHost::ActiveEditor() {
    return EditorOf(dynamic_cast<cEditFrame*>(main_.activeSubWindow()));
}

void MainWindowDebuggerHost::RaiseEditFrame(const std::string& file) {
    cEditFrame* frame = main_.EditFrames().FindByFileName(file);
    if (!frame) return;
    main_.setActiveSubWindow(frame);
    frame->raise();
    if (frame->EditorWindow()) frame->EditorWindow()->setFocus();
}

void MainWindowDebuggerHost::SetRunState(int state) {
    main_.SetRunState(state);
    Q_EMIT main_.CommandStateChanged();
}

void MainWindowDebuggerHost::RefreshRunState() { main_.RefreshRunState(); }

void MainWindowDebuggerHost::ShowInterruptPriority(uint16_t value) {
    priorityShown_ = value;
    main_.ShowInterruptPriority(value);
}

DebugTextWindow* MainWindowDebuggerHost::Window(DebugWindowKind kind) {
    return dynamic_cast<DebugTextWindow*>(main_.ShowFamily(FamilyOf(kind), 0));
}

DebugTextWindow* MainWindowDebuggerHost::ShowWindow(DebugWindowKind kind) {
    return dynamic_cast<DebugTextWindow*>(main_.ShowFamily(FamilyOf(kind), kWindowCreate | kWindowActivate));
}

AppDebugger::AppDebugger(const AppDebuggerLinks& links)
    : main_(links.main), requests_(links.requests), boxes_(links.boxes), host_(links.main),
      disassemblerHost_(links.session.TheCompiler()),
      disassembler_(&links.session.TheCompiler().symbols, &disassemblerHost_),
      program_(links.session.TheCompiler()), boardBreakpoints_(links.requests),
      views_(links.requests, links.session.Lines(), disassembler_, host_,
             [&compiler = links.session.TheCompiler()] { return static_cast<int>(compiler.emission.TargetCpuWord); }),
      breakpointWindow_(host_, run_),
      breakpoints_(links.session.Lines(), breakpointWindow_, run_, boardBreakpoints_, program_,
                   links.session.TheCompiler().frontEnd.status),
      run_(links.requests, links.comm, host_, views_, links.session.Lines(), breakpoints_, watchSlot_, links.boxes),
      watchCompiler_(links.session.TheCompiler(), links.requests,
                     [this] { return std::string(run_.ExecutionPoint().file.Text()); }),
      environment_(links.requests, watchCompiler_, links.boxes), lists_(environment_) {
    MainWindowHooks& hooks = main_.Hooks();
    hooks.discardBreakpoints = [this] { breakpoints_.DiscardBreakpoints(); };
    hooks.removeExecutionHighlights = [this] { run_.RemoveExecutionHighlight(); };
    hooks.watchExpressionsEnabled = [this] { return run_.WatchExpressionsEnabled(); };
}

AppDebugger::~AppDebugger() {
    MainWindowHooks& hooks = main_.Hooks();
    hooks.discardBreakpoints = nullptr;
    hooks.removeExecutionHighlights = nullptr;
    hooks.watchExpressionsEnabled = nullptr;
}

}  // namespace vl
