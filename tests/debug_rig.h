// The debugger over a memory link to the simulated board: line table,
// views, breakpoints and run control, with fakes of the windows around.
#pragma once
#include <string>
#include <vector>

#include "cc_status.h"
#include "debug_fakes.h"
#include "run_control.h"
#include "target_comm_rig.h"
#include "view_texts.h"

// Wires the debugger's parts to a simulated board and to the window fakes, so that tests can drive
// whole debugging steps. DebugRig's constructor opens the link before registering the target
// handlers, then resets the code cache and line table. A test next adds statements, writes the
// program counter or watch results straight into the board's state, and pumps the link until its
// condition holds. The small classes ahead of it supply fixed or recorded answers.
class RecordingWatchRefresh final : public WatchRefresh {
public:
    void RefillWatches(ADDR24 programCounter) override { refills.push_back(programCounter); }
    std::vector<ADDR24> refills;
};

// The program stopped where the board's registers say, unless the test
// says its run has not stopped yet.
class RegisterStop final : public ProgramStop {
public:
    explicit RegisterStop(TargetRequests& requests) : requests_(requests) {}
    std::optional<ADDR24> StopAddress() override {
        // Clearing stopped gives no address at all, whatever the registers hold.
        if (!stopped) return std::nullopt;
        return requests_.Registers().PC;
    }
    bool stopped = true;

private:
    TargetRequests& requests_;
};

class FixedProgram final : public CompiledProgram {
public:
    uint16_t ProgramExitAddress() override { return exitAddress; }
    // Returns the live vector, so starts added later show up through a reference already handed
    // out.
    const std::vector<ADDR24>& FunctionStartList() override { return starts; }
    uint16_t exitAddress = 0x4F00;
    std::vector<ADDR24> starts;
};

struct DebugRig {
    FacadeRig link;
    Addr24Window window;
    LineTable lines{window};
    Disassembler disassembler;
    FakeHost host;
    FakeStdio stdio;
    CompileStatus status{link.boxes};
    FixedProgram program;
    RecordingWatchRefresh watches;
    TargetRequests requests{link.comm};
    TargetBreakpoints target{requests};
    DebugViews views{requests, lines, disassembler, host};
    // Members are built in declaration order, so breakpointWindow and breakpoints receive run
    // before it is constructed; their constructors may bind it but not use it.
    HostBreakpointWindow breakpointWindow{host, run};
    DebugMarks marks;
    BreakpointList breakpoints{lines, breakpointWindow, run, target, program, status, marks.breakpoints};
    RunControl run{requests, link.comm, host, views, lines, breakpoints, watches, link.boxes, marks};
    BoardEvents events{link.comm, requests, run};
    RegisterStop stop{requests};

    DebugRig() {
        window.SetWindowPage(0xE);
        host.stdio = &stdio;
        link.Open();
        requests.RegisterTargetHandlers();
        views.ResetCodeCache();
        lines.LineTableReset();
    }
    // One source "a.c": statements at 0x4000 (2,1), 0x4010 (8,3), 0x4020 (9,5).
    void AddStatements(const std::string& file = "a.c") {
        // The addresses are the same for every file name, so a second call with another name
        // describes the same code range again.
        lines.LineTableBeginSource(file.c_str(), 1, 1, 0x4000);
        lines.LineTableAddStatement(file.c_str(), 2, 1, 0x4000);
        lines.LineTableAddStatement(file.c_str(), 8, 3, 0x4010);
        lines.LineTableAddStatement(file.c_str(), 9, 5, 0x4020);
        lines.LineTableEndSource(10, 1, 0x4030);
        lines.LineTableSnapshot();
    }
    void SetPc(ADDR24 pc) { link.comm.Board().TargetRegisters.PC = pc; }
    // The board's result entry for a watch.
    void SetResult(int index, uint8_t type, uint32_t declarator, uint32_t value) {
        // Entries are 15 bytes apart, so index 2 starts at byte 30. Type goes to byte 1,
        // declarator to bytes 2 to 5 and value to 6 to 9; the other bytes keep their contents.
        uint8_t* entry = link.comm.Board().WatchResults.data() + index * 15;
        entry[1] = type;
        // Low byte first: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i) entry[2 + i] = static_cast<uint8_t>(declarator >> 8 * i);
        for (int i = 0; i < 4; ++i) entry[6 + i] = static_cast<uint8_t>(value >> 8 * i);
    }
    bool Pump(const std::function<bool()>& done) { return link.PumpUntil(done); }
};
