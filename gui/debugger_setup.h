// The debugger inside the application: run control, the breakpoints, the
// debug views and the watch environment, over the main window as their host.
// The application makes it after the main window, which it takes in its
// constructor: it registers its breakpoint commands in the frame's registry
// and listens to the main window leaving debug mode. What the windows show
// of it (breakpoints, execution point, debug options) it keeps in the marks
// the windows were handed; its run control becomes the link's debugger, so
// the board's own messages reach it.
#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "breakpoint_commands.h"
#include "breakpoints.h"
#include "cc_dis.h"
#include "compile_session.h"
#include "debug_marks.h"
#include "debug_seams.h"
#include "msgbox.h"
#include "run_control.h"
#include "session_program.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"

class cMainWindow;

namespace vl {

class Documents;

// The main window as the debugger sees it: editors from the edit frames,
// the debugger windows from the window family, the status bar's panes.
class MainWindowDebuggerHost final : public DebuggerHost {
public:
    MainWindowDebuggerHost(Documents& documents, cMainWindow& main) : documents_(documents), main_(main) {}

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
    cMainWindow& main_;
    uint16_t priorityShown_ = 0;
};

// What the debugger is built on.
struct AppDebuggerLinks {
    Documents& documents;
    cMainWindow& main;
    // Where the breakpoint commands are registered (the frame's).
    CommandRegistry& commands;
    // Where the debugger keeps what the windows show of it.
    DebugMarks& marks;
    CompileSession& session;
    TargetRequests& requests;
    TargetComm& comm;
    MessageBoxes& boxes;
};

class AppDebugger final : public BreakpointPort {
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
    // The watch lists of the program being debugged.
    WatchLists& Lists() { return lists_; }
    TargetRequests& Requests() { return requests_; }
    MessageBoxes& Boxes() { return boxes_; }

    // BreakpointPort
    bool BreakpointsEnabled() override;
    bool ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) override;
    int BreakpointCount() override;
    void RemoveAllBreakpoints() override;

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
    BreakpointCommands commands_;
    // Ties the main window's signals to this object's lifetime.
    QObject listening_;
};

}  // namespace vl
