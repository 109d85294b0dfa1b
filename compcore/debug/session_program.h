// The last compile's program as the breakpoints read it: its exit routine
// and the code start of every function compiled.
//
//   SessionProgram program(session);
//   BreakpointList breakpoints(lines, window, run, target, program, status, marks.breakpoints);
#pragma once
#include "breakpoints.h"
#include "compile_session.h"

class SessionProgram final : public CompiledProgram {
public:
    explicit SessionProgram(CompileSession& session) : session_(session) {}
    uint16_t ProgramExitAddress() override { return session_.ProgramExitAddress(); }
    const std::vector<ADDR24>& FunctionStartList() override { return session_.FunctionStarts(); }

private:
    CompileSession& session_;
};
