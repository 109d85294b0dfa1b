// The debugger inside the application: run control, the breakpoints, the
// debug views and the watch environment, over the main window as their host.
// The application makes it before the main window, which is handed its
// breakpoints and execution point (vl::BreakpointPort, vl::ExecutionPointPort),
// and installs its run control as the link's debugger, so the board's own
// messages reach it.
#pragma once
#include <QPointer>
#include <memory>
#include <string>

#include "breakpoints.h"
#include "cc_dis.h"
#include "compile_session.h"
#include "debug_seams.h"
#include "ide_ports.h"
#include "msgbox.h"
#include "run_control.h"
#include "session_program.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"

class cMainWindow;

namespace vl {

class Documents;

// The main window as the debugger reaches it. The debugger is made first;
// the application enters the main window here as soon as it is made and
// takes it out before it goes. Without it the debugger finds no editor and
// no window.
class MainWindowSlot {
public:
    void Enter(cMainWindow* main) { main_ = main; }
    cMainWindow* Get() const { return main_; }

private:
    cMainWindow* main_ = nullptr;
};

// The main window as the debugger sees it: editors from the edit frames,
// the debugger windows from the window family, the status bar's panes.
class MainWindowDebuggerHost final : public DebuggerHost {
public:
    MainWindowDebuggerHost(Documents& documents, MainWindowSlot& slot) : documents_(documents), slot_(slot) {}

    DebugEditor* GetEditor(const std::string& file, int flags) override;
    DebugEditor* GetDebugEditor() override;
    DebugEditor* ActiveEditor() override;
    void RaiseEditFrame(const std::string& file) override;
    void SetRunState(int state) override;
    void RefreshRunState() override;
    void ShowInterruptPriority(uint16_t value) override;
    uint16_t InterruptPriorityShown() override { return priorityShown_; }
    bool KeepCaret() override { return keepCaret; }
    DebugTextWindow* Window(DebugWindowKind kind) override;
    DebugTextWindow* ShowWindow(DebugWindowKind kind) override;
    StdioSink* Stdio() override { return stdio; }

    // Set by the compile-and-run command around the program's first start.
    bool keepCaret = false;
    // The standard-output window's terminal, when one is set.
    StdioSink* stdio = nullptr;

private:
    Documents& documents_;
    MainWindowSlot& slot_;
    uint16_t priorityShown_ = 0;
};

// What the debugger is built on.
struct AppDebuggerLinks {
    Documents& documents;
    MainWindowSlot& main;
    CompileSession& session;
    TargetRequests& requests;
    TargetComm& comm;
    MessageBoxes& boxes;
};

class AppDebugger final : public BreakpointPort, public ExecutionPointPort {
public:
    explicit AppDebugger(const AppDebuggerLinks& links);
    ~AppDebugger() override;
    AppDebugger(const AppDebugger&) = delete;
    AppDebugger& operator=(const AppDebugger&) = delete;

    RunControl& Run() { return run_; }
    BreakpointList& BreakpointTable() { return breakpoints_; }
    DebugViews& Views() { return views_; }
    MainWindowDebuggerHost& Host() { return host_; }
    WatchEnvironment& Watches() { return environment_; }
    WatchWindowSlot& WatchSlot() { return watchSlot_; }
    Disassembler& Disassembly() { return disassembler_; }
    // The watch lists of the program being debugged.
    WatchLists& Lists() { return lists_; }
    TargetRequests& Requests() { return requests_; }
    MessageBoxes& Boxes() { return boxes_; }

    // BreakpointPort
    bool BreakpointsEnabled() override;
    bool ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) override;
    int BreakpointCount() override;
    void RemoveAllBreakpoints() override;
    std::vector<bp> Breakpoints() override;
    void DiscardBreakpoints() override;
    // ExecutionPointPort
    ExecutionPointView ExecutionPoint() override;
    void RemoveExecutionHighlights() override;
    bool WatchExpressionsEnabled() override;
    bool CompilingWatch() override;
    void ClearAssemblyCaches() override;

private:
    TargetRequests& requests_;
    MessageBoxes& boxes_;
    MainWindowDebuggerHost host_;
    Disassembler disassembler_;
    SessionProgram program_;
    TargetBreakpoints boardBreakpoints_;
    DebugViews views_;
    WatchWindowSlot watchSlot_;
    HostBreakpointWindow breakpointWindow_;
    BreakpointList breakpoints_;
    RunControl run_;
    DriverWatchCompiler watchCompiler_;
    WatchEnvironment environment_;
    WatchLists lists_;
};

}  // namespace vl
