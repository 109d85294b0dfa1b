// The debugger's breakpoints and the report of a program's run-time error.
//
// Breakpoints sit only where compiled statements begin: an editor's caret is
// looked up in the line table, the board gets the request, and the editor
// colours the statement's first character. When the program halts in its
// exit routine, the board's error routine was reached: the code and place
// of the error are shown, and the program is restarted.
//
// What this needs of the editors, the main window, run control, the board
// and the compiled program comes through the small interfaces below.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "cc_status.h"
#include "message_ids.h"
#include "line_table.h"
#include "mvstring.h"
#include "target_registers.h"
#include "target_requests.h"

// An editor window as the breakpoints use it. Positions count from 0.
class BreakpointEditor {
public:
    virtual ~BreakpointEditor() = default;
    virtual bool HasWindow() = 0;
    virtual void GetCaret(int& line, int& index) = 0;
    virtual std::string GetFileName() = 0;
    // Gives the one character at the position the breakpoint colours and
    // redraws it.
    virtual void ColourBreakpointCharacter(int line, int column) = 0;
    // Removes the coloured range that starts at the position and redraws.
    virtual void RemoveRangeAt(int line, int column) = 0;
};

// The execution point as the main window keeps it (0-based position).
struct ExecutionPointView {
    bool shown = false;
    MVString file;
    int line = 0;
    int column = 0;
};

class BreakpointMainWindow {
public:
    virtual ~BreakpointMainWindow() = default;
    // The editor of the file; flag 1 opens one when none shows it. Null when
    // there is none.
    virtual BreakpointEditor* GetEditor(const char* file, int flags) = 0;
    virtual ExecutionPointView ExecutionPoint() = 0;
};

class BreakpointRunControl {
public:
    virtual ~BreakpointRunControl() = default;
    virtual const TargetRegisterSet& TargetRegisters() = 0;
    // Set while a start of the program is in progress.
    virtual bool Starting() = 0;
    // Starts the program; board failures raise xTCErr.
    virtual bool StartProgram() = 0;
    // From the board's debug options.
    virtual bool BreakpointsEnabled() = 0;
    virtual int MaxBreakpoints() = 0;
};

// The board's breakpoint requests; a failure raises xTCErr.
class BreakpointTarget {
public:
    virtual ~BreakpointTarget() = default;
    // Address: the byte before the statement, page in bits 16-23. False when
    // the board refused it (its table is full).
    virtual bool ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value) = 0;
    virtual void RemoveAllTargetBreakpoints() = 0;
};

// The breakpoint requests of the open link.
class TargetBreakpoints final : public BreakpointTarget {
public:
    explicit TargetBreakpoints(TargetRequests& requests) : requests_(requests) {}
    bool ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value) override {
        return requests_.ToggleTargetBreakpoint(address, mode, value);
    }
    void RemoveAllTargetBreakpoints() override { requests_.RemoveAllTargetBreakpoints(); }

private:
    TargetRequests& requests_;
};

// What the last compile left of the program.
class CompiledProgram {
public:
    virtual ~CompiledProgram() = default;
    // Logical address of the exit routine __xexit__.
    virtual uint16_t ProgramExitAddress() = 0;
    // The code start of every function, in order of compilation.
    virtual const std::vector<ADDR24>& FunctionStartList() = 0;
};

// One breakpoint.
struct bp {
    ADDR24 address = 0;
    uint16_t line = 0;    // statement line, from 1
    uint16_t column = 0;  // statement column, from 1
    MVString fileName;
};

inline constexpr uint8_t kBreakpointKindRst18 = 0xDF;
inline constexpr uint8_t kBreakpointKindRst20 = 0xE7;

// The mode bytes of the set and clear requests.
inline constexpr uint8_t kBreakpointModeSet = 2;
inline constexpr uint8_t kBreakpointModeSetRst20 = 18;
inline constexpr uint8_t kBreakpointModeClear = 4;

// What the toggle command shows when the list is full.
inline constexpr const char* kBreakpointListFullText =
    "Cannot add any more breakpoints.  Remove a breakpoint, or increase the number of breakpoints supported in "
    "the debugger options";

// The message number of a run-time error code's text; kNoMessage for a code
// without one.
MessageId RunTimeErrorMessage(uint8_t code);

class BreakpointList {
public:
    // The list itself is kept in `entries` (the debugger's marks the windows read),
    // in ascending physical address.
    BreakpointList(const LineTable& lineTable, BreakpointMainWindow& mainWindow, BreakpointRunControl& runControl,
                   BreakpointTarget& target, CompiledProgram& program, CompileStatus& status, std::list<bp>& entries);

    // The toggle of F2 (a restart 0x18 breakpoint) and Alt+F2 (0x20). False
    // without an editor or its window, or when the list is full.
    bool ToggleBreakpointAtCaret(uint8_t kind, BreakpointEditor* editor);
    // Sets the breakpoint of the statement at the address, or removes it when
    // it is set; false only when the list, or the board's table, is full.
    bool SetBreakpoint(ADDR24 address, uint8_t kind, uint16_t& line, uint16_t& column, MVString& file);
    void ClearBreakpoint(ADDR24 address);
    void RemoveAllBreakpoints();
    // Leaving debug mode: the list goes, the board is not told.
    void DiscardBreakpoints();
    // Once a downloaded program has started.
    void ClearTargetBreakpoints();
    void ResetBreakpointCount() { count_ = 0; }

    bool IsBreakpointAt(uint16_t line, uint16_t column, const MVString& file) const;
    // Line and column from 0.
    void MarkBreakpoint(int line, int column, bool on, const MVString& file);

    // False when the program stopped in its exit routine during a start (the
    // caller reports); else true, after reporting an exit at any other time
    // and starting the program again.
    bool CheckStopAddress(const TargetRegisterSet& registers);
    void ReportRunTimeError(uint16_t hl, uint16_t alternateHl);
    // The function whose code holds the address: the index i with
    // start[i] <= address < start[i + 1]; else the last index (-1 without
    // functions).
    int FunctionIndexOf(ADDR24 address) const;

    int Count() const { return count_; }

private:
    friend class BreakpointListProbe;

    const Addr24Window& Window() const { return lineTable_.Window(); }
    static uint32_t TargetAddress(ADDR24 address);
    std::list<bp>::iterator InsertInAddressOrder(bp breakpoint);
    // The code address of the nearest statement at or below the error
    // address within its function; false when there is none.
    bool FindStatementOfError(ADDR24 errorAddress, int function, ADDR24& statement) const;

    const LineTable& lineTable_;
    BreakpointMainWindow& mainWindow_;
    BreakpointRunControl& runControl_;
    BreakpointTarget& target_;
    CompiledProgram& program_;
    CompileStatus& status_;
    std::list<bp>& list_;
    int count_ = 0;
};
