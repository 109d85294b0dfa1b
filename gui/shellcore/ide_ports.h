// What the windows of the environment ask of the parts below them: the
// debugger's breakpoints and execution point, help, the project, the library
// files. The application builds the real ones before the windows and hands
// each window the ones it needs, by reference, in its constructor. Where a
// configuration has no such part (a test's bare main window, a tool), it
// hands the do-nothing ones of NoIdePorts(), chosen in one place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "breakpoints.h"

namespace vl {

// The debugger's breakpoints as the editors toggle them and the main window
// drops them when it leaves debug mode.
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
    virtual std::vector<bp> Breakpoints() = 0;
    // Forgets every breakpoint without telling the board (leaving debug mode).
    virtual void DiscardBreakpoints() = 0;
};

// Where the program being debugged stands, and the watches' part of it.
class ExecutionPointPort {
public:
    virtual ~ExecutionPointPort() = default;
    virtual ExecutionPointView ExecutionPoint() = 0;
    // The execution point's colour leaves its editor.
    virtual void RemoveExecutionHighlights() = 0;
    // The board reports watch expressions as enabled.
    virtual bool WatchExpressionsEnabled() = 0;
    // A watch expression is being compiled (the editor to read is then the
    // execution file's, not the debug editor).
    virtual bool CompilingWatch() = 0;
    // Before a compile: the assembly window's rows and code cache are emptied.
    virtual void ClearAssemblyCaches() = 0;
};

// The help pages of the environment.
class HelpPort {
public:
    virtual ~HelpPort() = default;
    virtual void ShowHelp(uint32_t context) = 0;
};

// The project the environment works on.
class ProjectPort {
public:
    virtual ~ProjectPort() = default;
    // Writes the current project (nothing when there is none); xErr on failure.
    virtual void SaveProject() = 0;
};

// The library files of the compiler.
class LibraryFilesPort {
public:
    virtual ~LibraryFilesPort() = default;
    // Encrypted library files are never shown to the user.
    virtual bool IsEncryptedFile(const std::string& file) = 0;
};

struct IdePorts {
    BreakpointPort& breakpoints;
    ExecutionPointPort& execution;
    HelpPort& help;
    ProjectPort& project;
    LibraryFilesPort& libraries;
};

// Ports that do nothing: no breakpoints (not enabled, none to count), no
// execution point, no watches, no help, no project, no encrypted files.
IdePorts NoIdePorts();

}  // namespace vl
