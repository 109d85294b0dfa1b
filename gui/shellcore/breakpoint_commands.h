// The debugger's breakpoint commands: toggle a breakpoint at the caret of
// the active source editor (F2), toggle an RST 20 breakpoint there, clear
// every breakpoint. They belong to the debugger, which registers them in the
// frame's command registry when it is made; the editors only show the marks.
// A failed board request leaves debug mode with the BIOS to be reloaded, as
// the main window's command guard does.
#pragma once
#include <cstdint>

#include "breakpoints.h"
#include "command_table.h"
#include "error_sites.h"
#include "msgbox.h"

class xErr;

namespace vl {

// The debugger's breakpoints as the commands change them.
class BreakpointPort {
public:
    virtual ~BreakpointPort() = default;
    // The board reports breakpoints as enabled.
    virtual bool BreakpointsEnabled() = 0;
    // Toggles the breakpoint at the editor's caret; false when the list is full.
    virtual bool ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) = 0;
    virtual int BreakpointCount() = 0;
    // Removes every breakpoint, on the board too.
    virtual void RemoveAllBreakpoints() = 0;
};

// What the commands need of the main window: the editor they act on, the
// debugger's mode, the poll timer and the way back to edit mode.
class BreakpointCommandHost {
public:
    virtual ~BreakpointCommandHost() = default;
    // The source editor of the active child window, or null.
    virtual BreakpointEditor* ActiveEditor() = 0;
    // 0 edit, 1 debugging and stopped, 2 debugging and running.
    virtual int Mode() = 0;
    virtual void StopPollTimer() = 0;
    virtual void StartPollTimer() = 0;
    virtual void SetDebugMode(int mode) = 0;
    virtual void ForceBiosReload() = 0;
    virtual void HideProgressBox() = 0;
    // The owner of the boxes a failed command shows.
    virtual WindowHandle MainWindowHandle() = 0;
};

class BreakpointCommands {
public:
    // Registers the three commands and their enablers in `registry`.
    BreakpointCommands(BreakpointPort& breakpoints, BreakpointCommandHost& host, MessageBoxes& boxes,
                       CommandRegistry& registry);
    BreakpointCommands(const BreakpointCommands&) = delete;
    BreakpointCommands& operator=(const BreakpointCommands&) = delete;

private:
    bool ToggleEnabled();
    bool ClearEnabled();
    void CmToggleBreakpoint();
    void CmToggleRst20Breakpoint();
    void CmClearBreakpoints();
    void RecoverFromFailure(xErr& error, const ErrorSite& site);

    BreakpointPort& breakpoints_;
    BreakpointCommandHost& host_;
    MessageBoxes& boxes_;
    // Set while a toggle waits on the board: a second one is ignored.
    bool busy_ = false;
};

}  // namespace vl
