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
    return FamilyWindow::Register;
}

DebugEditor* EditorOf(cEditFrame* frame) {
    return frame ? dynamic_cast<DebugEditor*>(frame->EditorWindow()) : nullptr;
}

cEditFrame* FrameOfEditor(const Documents& documents, const FrameEditor* editor) {
    if (!editor) return nullptr;
    for (cEditFrame* frame : documents.EditFrames().InOrder())
        if (frame->Editor() == editor) return frame;
    return nullptr;
}

}  // namespace

DebugEditor* MainWindowDebuggerHost::GetEditor(const std::string& file, int flags) {
    cMainWindow* main = slot_.Get();
    if (!main) return nullptr;
    FrameEditor* editor = main->GetEditor(file.empty() ? nullptr : file.c_str(), flags);
    return EditorOf(FrameOfEditor(documents_, editor));
}

DebugEditor* MainWindowDebuggerHost::GetDebugEditor() { return EditorOf(documents_.DebugEditorFrame()); }

DebugEditor* MainWindowDebuggerHost::ActiveEditor() {
    cMainWindow* main = slot_.Get();
    return main ? EditorOf(dynamic_cast<cEditFrame*>(main->activeSubWindow())) : nullptr;
}

void MainWindowDebuggerHost::RaiseEditFrame(const std::string& file) {
    cMainWindow* main = slot_.Get();
    cEditFrame* frame = main ? documents_.FindByFileName(file) : nullptr;
    if (!frame) return;
    main->setActiveSubWindow(frame);
    frame->raise();
    if (frame->EditorWindow()) frame->EditorWindow()->setFocus();
}

void MainWindowDebuggerHost::SetRunState(int state) {
    cMainWindow* main = slot_.Get();
    if (!main) return;
    main->SetRunState(state);
    Q_EMIT main->CommandStateChanged();
}

void MainWindowDebuggerHost::RefreshRunState() {
    if (cMainWindow* main = slot_.Get()) main->RefreshRunState();
}

void MainWindowDebuggerHost::ShowInterruptPriority(uint16_t value) {
    priorityShown_ = value;
    if (cMainWindow* main = slot_.Get()) main->ShowInterruptPriority(value);
}

DebugTextWindow* MainWindowDebuggerHost::Window(DebugWindowKind kind) {
    cMainWindow* main = slot_.Get();
    return main ? dynamic_cast<DebugTextWindow*>(main->ShowFamily(FamilyOf(kind), 0)) : nullptr;
}

DebugTextWindow* MainWindowDebuggerHost::ShowWindow(DebugWindowKind kind) {
    cMainWindow* main = slot_.Get();
    return main ? dynamic_cast<DebugTextWindow*>(main->ShowFamily(FamilyOf(kind), kWindowCreate | kWindowActivate))
                : nullptr;
}

AppDebugger::AppDebugger(const AppDebuggerLinks& links)
    : requests_(links.requests), boxes_(links.boxes), host_(links.documents, links.main),
      disassembler_(&links.session.Symbols(), &links.session.DisassemblerSymbolHost()),
      program_(links.session), boardBreakpoints_(links.requests),
      views_(links.requests, links.session.Lines(), disassembler_, host_,
             [&session = links.session] { return static_cast<int>(session.TargetCpuWord()); }),
      breakpointWindow_(host_, run_),
      breakpoints_(links.session.Lines(), breakpointWindow_, run_, boardBreakpoints_, program_,
                   links.session.Status()),
      run_(links.requests, links.comm, host_, views_, links.session.Lines(), breakpoints_, watchSlot_, links.boxes),
      watchCompiler_(links.session.WatchCompile(), links.requests,
                     [this] { return std::string(run_.ExecutionPoint().file.Text()); }),
      environment_(links.requests, watchCompiler_, links.boxes), lists_(environment_) {}

AppDebugger::~AppDebugger() = default;

bool AppDebugger::BreakpointsEnabled() { return run_.BreakpointsEnabled(); }

bool AppDebugger::ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) {
    return breakpoints_.ToggleBreakpointAtCaret(kind, &editor);
}

int AppDebugger::BreakpointCount() { return breakpoints_.Count(); }
void AppDebugger::RemoveAllBreakpoints() { breakpoints_.RemoveAllBreakpoints(); }

std::vector<bp> AppDebugger::Breakpoints() {
    return std::vector<bp>(breakpoints_.Entries().begin(), breakpoints_.Entries().end());
}

void AppDebugger::DiscardBreakpoints() { breakpoints_.DiscardBreakpoints(); }
ExecutionPointView AppDebugger::ExecutionPoint() { return run_.ExecutionPoint(); }
void AppDebugger::RemoveExecutionHighlights() { run_.RemoveExecutionHighlight(); }
bool AppDebugger::WatchExpressionsEnabled() { return run_.WatchExpressionsEnabled(); }
bool AppDebugger::CompilingWatch() { return watchCompiler_.Compiling(); }
void AppDebugger::ClearAssemblyCaches() { views_.ResetCodeCache(); }

}  // namespace vl
