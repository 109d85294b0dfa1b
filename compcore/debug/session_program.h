// The last compile's program as the breakpoints read it: its exit routine
// and the code start of every function compiled.
//
//   SessionProgram program(session.TheCompiler());
//   BreakpointList breakpoints(lines, window, run, target, program, status);
#pragma once
#include "breakpoints.h"

class Compiler;

class SessionProgram final : public CompiledProgram {
public:
    explicit SessionProgram(Compiler& compiler) : compiler_(compiler) {}
    // The logical address of "__xexit__"; the one the program symbol map
    // recorded last when the program has none.
    uint16_t ProgramExitAddress() override;
    const std::vector<ADDR24>& FunctionStartList() override;

private:
    Compiler& compiler_;
};
