// Run control: starts, runs, stops and steps the program on the board,
// keeps the board's debug options, and handles the board's stop: the
// execution point in the source editor, the register, disassembly, watch
// and dump windows, and the stack, standard-output and standard-input
// traffic. It is the link's debugger (the board's own messages arrive here)
// and the breakpoints' run control.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>

#include "breakpoints.h"
#include "debug_marks.h"
#include "debug_seams.h"
#include "msgbox.h"
#include "board_events.h"
#include "target_requests.h"
#include "view_texts.h"
#include "watches.h"

// The watch window's refill at a stop.
class WatchRefresh {
public:
    virtual ~WatchRefresh() = default;
    virtual void RefillWatches(ADDR24 programCounter) = 0;
};

// The four step commands of the shell (over or into, by instruction or by
// source statement); the shell maps its command ids onto them.
enum class StepCommand { Over, TraceInto, OverSource, TraceIntoSource };

class RunControl final : public TargetDebugger, public BreakpointRunControl, public ProgramStop {
public:
    static constexpr size_t kStopContextSize = 260;
    static constexpr int kStepInstruction = 2;
    static constexpr int kStepStatement = 3;
    static constexpr int kRunStopped = 1;
    static constexpr int kRunRunning = 2;
    static constexpr int kStartRetries = 1;
    static constexpr int kStartTimeoutMs = 500;
    static constexpr int kStartSendFlag = 3;

    // The execution point and the board's debug options are kept in `marks`.
    RunControl(TargetRequests& requests, TargetComm& comm, DebuggerHost& host, DebugViews& views,
               const LineTable& lineTable, BreakpointList& breakpoints, WatchRefresh& watches,
               vl::MessageBoxes& boxes, DebugMarks& marks);

    // ---- run control ----
    bool StartProgram() override;
    // The program's run is over (debug mode left): its stop is forgotten
    // until the next start stops the program again.
    void EndRun() { stopped_ = false; }
    std::optional<ADDR24> StopAddress() override;
    void RunProgram();
    int StopProgram();
    int StepProgram(int mode, int variant);
    // The step of one of the four step commands.
    int StepByCommand(StepCommand command);
    void ReadEnabledDebugOptions();
    bool BreakpointsEnabled() override { return marks_.BreakpointsEnabled(); }
    bool InstructionStepEnabled() const { return marks_.InstructionStepEnabled(); }
    bool WatchExpressionsEnabled() const { return marks_.WatchExpressionsEnabled(); }
    int MaxBreakpoints() override { return marks_.options.maxBreakpoints; }
    int MaxWatchExpressions() const { return marks_.options.maxWatches; }
    void ToggleInterruptPriorityPane(uint16_t value);
    // From the value the pane shows now.
    void ToggleInterruptPriorityPane();
    int DisassembleAtCaret();
    int DisassembleAt(ADDR24 address);
    ADDR24 DisassembleAtProgramCounter(DebugTextWindow& window);
    int DumpAt(uint32_t address, int lineCount, std::ostream* stream);
    void SetExecutionFile(const std::string& file);
    void RemoveExecutionHighlight();
    void ShowExecutionPoint(bool quiet);
    void RefreshDumpWindow();

    const ExecutionPointView& ExecutionPoint() const { return point_; }
    bool Starting() override { return starting_; }
    bool IsReadingStdioInput() const { return reading_; }
    const TargetRegisterSet& TargetRegisters() override { return requests_.Registers(); }

    // ---- the board's own messages ----
    void HandleTargetStop(uint16_t statusWord) override;
    void OnStdioInputRequest() override;
    void RefreshWatchWindow() override;
    void StoreStopContext(const uint8_t* data, uint16_t length) override;
    void OnStackWords(const uint8_t* data, uint16_t length) override;
    void OnStdioText(const char* text, uint16_t length) override;

private:
    friend class RunControlProbe;

    // Removes the execution colour at the point in the editor of its file
    // and puts a breakpoint's colour back there.
    void UncolourExecutionPoint();

    TargetRequests& requests_;
    TargetComm& comm_;
    DebuggerHost& host_;
    DebugViews& views_;
    const LineTable& lineTable_;
    BreakpointList& breakpoints_;
    WatchRefresh& watches_;
    vl::MessageBoxes& boxes_;
    DebugMarks& marks_;
    ExecutionPointView& point_;
    std::array<uint8_t, kStopContextSize> stopContext_{};
    size_t stopContextCount_ = 0;
    bool starting_ = false;
    bool reading_ = false;
    // The program has stopped in this run: the registers are its stop's.
    bool stopped_ = false;
    // Stops handled so far: a stop handled inside another (the new start
    // after the program's end) supersedes it.
    unsigned stopsHandled_ = 0;
};

// The breakpoints' view of the main window: editors from the host, the
// execution point from run control.
class HostBreakpointWindow final : public BreakpointMainWindow {
public:
    HostBreakpointWindow(DebuggerHost& host, const RunControl& runControl) : host_(host), runControl_(runControl) {}
    BreakpointEditor* GetEditor(const char* file, int flags) override { return host_.GetEditor(file, flags); }
    ExecutionPointView ExecutionPoint() override { return runControl_.ExecutionPoint(); }

private:
    DebuggerHost& host_;
    const RunControl& runControl_;
};
