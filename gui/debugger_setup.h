// The debugger inside the application: run control, the breakpoints, the
// debug views and the watch environment, over the main window as their host.
// The application makes one once its main window exists and installs its run
// control as the link's debugger, so the board's own messages reach it.
#pragma once
#include <QPointer>
#include <memory>
#include <string>

#include "breakpoints.h"
#include "cc_dis.h"
#include "compile_session.h"
#include "debug_seams.h"
#include "msgbox.h"
#include "run_control.h"
#include "target_adapters.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"

class cMainWindow;

namespace vl {

// The main window as the debugger sees it: editors from the edit frames,
// the debugger windows from the window family, the status bar's panes.
class MainWindowDebuggerHost final : public DebuggerHost {
public:
    explicit MainWindowDebuggerHost(cMainWindow& main) : main_(main) {}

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
    cMainWindow& main_;
    uint16_t priorityShown_ = 0;
};

// What the debugger is built on.
struct AppDebuggerLinks {
    cMainWindow& main;
    CompileSession& session;
    TargetRequests& requests;
    TargetComm& comm;
    MessageBoxes& boxes;
};

class AppDebugger {
public:
    explicit AppDebugger(const AppDebuggerLinks& links);
    ~AppDebugger();
    AppDebugger(const AppDebugger&) = delete;
    AppDebugger& operator=(const AppDebugger&) = delete;

    RunControl& Run() { return run_; }
    BreakpointList& Breakpoints() { return breakpoints_; }
    DebugViews& Views() { return views_; }
    MainWindowDebuggerHost& Host() { return host_; }
    WatchEnvironment& Watches() { return environment_; }
    WatchWindowSlot& WatchSlot() { return watchSlot_; }
    Disassembler& Disassembly() { return disassembler_; }
    // The watch lists of the program being debugged.
    WatchLists& Lists() { return lists_; }
    TargetRequests& Requests() { return requests_; }
    MessageBoxes& Boxes() { return boxes_; }
    cMainWindow& Main() { return main_; }

private:
    cMainWindow& main_;
    TargetRequests& requests_;
    MessageBoxes& boxes_;
    MainWindowDebuggerHost host_;
    SessionDisassemblerHost disassemblerHost_;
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
