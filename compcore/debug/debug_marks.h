// The debugger's state that the windows show: the breakpoint list, the
// execution point, the board's debug options and whether a watch expression
// is being compiled. The debugger's parts keep that state here and nowhere
// else (the breakpoint list, run control and the watch compiler each write
// their own piece); the editors, the message window and the main window read
// it. It is made before any of them, so the windows never hold the debugger.
#pragma once
#include <list>

#include "breakpoints.h"
#include "target_requests.h"

struct DebugMarks {
    // In ascending physical address; written by BreakpointList.
    std::list<bp> breakpoints;
    // Written by RunControl.
    ExecutionPointView executionPoint;
    // As the board last reported them; written by RunControl.
    DebugOptions options;
    // Set by the watch compiler while it compiles an expression: the editor a
    // compile reads is then the execution file's, not the debug editor.
    bool compilingWatch = false;

    bool BreakpointsEnabled() const { return options.options & 1; }
    bool InstructionStepEnabled() const { return options.options & 2; }
    bool WatchExpressionsEnabled() const { return options.options & 4; }
};
