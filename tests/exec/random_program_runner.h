// Runs the random programs (random_program.h) on the processors' models:
// on the Z180 as written (an IX frame) and with a frame larger than IX's
// displacement reaches, on the Tarvex with an IX frame and with a frame
// reached from SP. A failing program names its first wrong expression; that
// expression can be run alone and made smaller while it still fails the
// same way.
#pragma once
#include <string>
#include <vector>

#include "exec_harness.h"
#include "random_program.h"

namespace randprog {

enum class Mode { Z180IxFrame, Z180LargeFrame, TarvexIxFrame, TarvexSpFrame };

const std::vector<Mode>& AllModes();
const char* ModeName(Mode mode);  // "Z180IxFrame"
ExecCpu CpuOf(Mode mode);

struct Failure {
    enum class Kind { None, WrongValue, Refused, RunEnded };
    Kind kind = Kind::None;
    int caseIndex = -1;      // the first wrong expression, -1 when no line names one
    std::string message;     // a refusal's message number ("6940")
    std::string detail;      // what was wrong: the values, the compiler's message, how the run ended
    // Every expression found wrong, the first one first, each with what was
    // wrong with it (a later one may only follow from an earlier one).
    struct Wrong {
        int caseIndex = -1;
        std::string message;
        std::string detail;
    };
    std::vector<Wrong> all;

    bool Failed() const { return kind != Kind::None; }
    // The same kind of failure, a refusal with the same message number.
    bool SameKindAs(const Failure& other) const { return kind == other.kind && message == other.message; }
    std::string KindName() const;  // "wrong value", "refused", "run ended"
};

// Compiles and runs a program in a mode. `text` is the program as generated
// (the mode's variant is made here); `checks` map its failed checks to cases.
Failure RunProgram(ExecHarness& harness, Mode mode, const std::string& fileName, const std::string& text,
                   const std::vector<ProgramCase>& cases, const std::vector<ProgramCheck>& checks);
Failure RunRandomProgram(ExecHarness& harness, Mode mode, const RandomProgram& program);
Failure RunLoneCase(ExecHarness& harness, Mode mode, const LoneCase& lone);

// The smallest variant of a failing case reached by LoneCase::Simpler that
// still fails the same way, within a number of tries.
LoneCase Reduce(ExecHarness& harness, Mode mode, const LoneCase& lone, const Failure& failure, int tries = 150);

// The text of a program as compiled in a mode.
std::string ModeText(Mode mode, const std::string& text);

}  // namespace randprog
