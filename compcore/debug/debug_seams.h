// What the debugger needs of the windows around it. The shell's windows
// implement these; tests give fakes. Positions count from 0 unless said.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "breakpoints.h"

// One of the debugger's output windows: rows of text, a caret, coloured
// rows, and for the disassembly window the clock-cycle list of its rows.
class DebugTextWindow {
public:
    virtual ~DebugTextWindow() = default;
    virtual void AppendLine(const std::string& text) = 0;
    virtual void SetLine(int row, const std::string& text) = 0;
    virtual void Clear() = 0;
    virtual void SetPainting(bool on) = 0;
    virtual void GetCaret(int& line, int& column) = 0;
    virtual void SetCaret(int line, int column) = 0;
    // Moves the caret back to the position the window keeps for itself.
    virtual void RestoreStoredCaret() = 0;
    virtual void ClearHighlights() = 0;
    // Gives the row the execution-point colours over its whole width.
    virtual void HighlightRow(int row) = 0;
    virtual void ClearCycleList() = 0;
    virtual void AddCycleCount(int count) = 0;
};

// The watch texts a source file keeps with its debug information (stored
// beside the file): the watch expressions and the watch dialog's history.
struct WatchTexts {
    std::vector<std::string> watches;
    std::vector<std::string> history;
};

class WatchListStore {
public:
    virtual ~WatchListStore() = default;
    virtual WatchTexts LoadWatchTexts() = 0;
    virtual void StoreWatchTexts(const WatchTexts& texts) = 0;
};

// A source editor as the debugger uses it: the breakpoints' view of it and
// what the execution point needs.
class DebugEditor : public BreakpointEditor {
public:
    // The debug information of the editor's source; null when the editor
    // keeps none (its buffer has no store behind it).
    virtual WatchListStore* GetDebugInfo();
    virtual void SetCaret(int line, int index) = 0;
    // The buffer position one character past (line, index).
    virtual void NextCharPosition(int& line, int& index) = 0;
    // The display column of a buffer position (tabs expanded), from
    // startColumn.
    virtual int BufferToDisplay(int line, int index, int startColumn) = 0;
    // Colours the range from (line, index) to (endLine, endIndex) with the
    // execution-point colours and redraws.
    virtual void AddExecutionHighlight(int line, int index, int endLine, int endIndex) = 0;
    virtual void ClearAllRanges() = 0;
    virtual void HighlightBreakpoints() = 0;
};

// What the standard-output window does for the running program.
class StdioSink {
public:
    virtual ~StdioSink() = default;
    // The program starts afresh: input file closed, the output log anew.
    virtual void ResetStdioState() = 0;
    virtual void WriteStdioOutput(const char* text, uint16_t length) = 0;
    // The next character of the input, false when there is none.
    virtual bool ReadStdioInput(uint8_t& character) = 0;
};

// The six debugger windows; each may be missing.
enum class DebugWindowKind { Registers, Assembly, Stack, Watch, Dump, Stdio };

// The main window as the debugger sees it.
class DebuggerHost {
public:
    virtual ~DebuggerHost() = default;
    // The editor of the file; flags 1 opens one when none shows it.
    virtual DebugEditor* GetEditor(const std::string& file, int flags) = 0;
    // The editor whose positions the location rows use, or null.
    virtual DebugEditor* GetDebugEditor() = 0;
    // The active source editor, or null.
    virtual DebugEditor* ActiveEditor() = 0;
    // Brings the file's edit frame to the top and gives it the focus.
    virtual void RaiseEditFrame(const std::string& file) = 0;
    // 1 stopped, 2 running.
    virtual void SetRunState(int state) = 0;
    virtual void RefreshRunState() = 0;
    virtual void ShowInterruptPriority(uint16_t value) = 0;
    // The interrupt-priority value the status bar shows now.
    virtual uint16_t InterruptPriorityShown() = 0;
    // Set by the compile-and-run command around its first start.
    virtual bool KeepCaret() = 0;
    // Null when the window does not exist.
    virtual DebugTextWindow* Window(DebugWindowKind kind) = 0;
    // Makes the window when missing (the assembly and dump windows).
    virtual DebugTextWindow* ShowWindow(DebugWindowKind kind) = 0;
    virtual StdioSink* Stdio() = 0;
};
