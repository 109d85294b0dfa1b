// Runs compiled programs on the Z180 model or the Tarvex model, chosen per
// harness. A program is compiled by vlwcc (the real compile driver: the
// fixture BIOS, then the program) for that processor into a folder of its own, against a private copy of the fixture's program
// directory with Exec.lib added; the BIOS's and the program's listings are
// laid into the model's physical memory; the run starts at reset and ends
// when the program calls __xexit, hits a trap, runs its stack into the data,
// halts, or reaches the step limit.
//
//   ExecHarness harness;
//   ExecRun run = harness.RunFile(ExecProgramPath("long_math.c"));
//   EXPECT_TRUE(run.Passed()) << run.Describe();
//
// Programs check themselves with ASSERT (Exec.lib): each failing check sends
// its line to the board's test port, and RECORD(v) sends a value; the run
// lists both.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tarvex_model.h"
#include "z180_model.h"

enum class ExecCpu { Z180, Tarvex };

// How a program's functions keep their locals, as a compile of a variant
// of its text gives them: as the program is written (its #useix line: an
// IX frame), in a frame reached from SP (the #useix line taken out), or in
// an IX frame with a 200-byte array declared first in every function, so
// that the other locals lie beyond the reach of IX's displacement.
enum class ExecFrame { AsWritten, StackPointer, Large };

struct RomRecord {
    uint8_t page = 0;
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

// A statement of the line table file (".brk"): its line and column and
// where its code begins (page << 16 | logical address).
struct StatementAddress {
    std::string file;  // the file's name without its folder
    int line = 0;
    int column = 0;
    uint32_t address = 0;
};

struct CompiledProgram {
    std::string name;          // the source's file name
    bool compiled = false;
    std::string diagnostics;   // what vlwcc wrote on standard error
    std::vector<RomRecord> records;  // the BIOS's, then the program's, in listing order
    // Functions and labels of both map files: page << 16 | logical address.
    std::map<std::string, uint32_t> symbols;
    std::map<std::string, uint32_t> data;  // global and static variables, alike
    uint16_t startup = 0;      // the program's start-up code
    std::vector<StatementAddress> statements;  // the program's line table

    std::optional<uint16_t> Symbol(const std::string& symbol) const;
    std::optional<uint16_t> Variable(const std::string& name) const;
    // The first statement at or after the line (of the program's own file).
    std::optional<StatementAddress> StatementOn(int line) const;
};

struct ExecRun {
    enum class End { Exit, Trap, StepLimit, StackIntoData, Halt, UnknownInstruction, NotCompiled };
    std::string program;
    End end = End::NotCompiled;
    uint16_t pc = 0;            // where the run stopped
    uint8_t page = 0;           // the CBR (Z180) or XPC (Tarvex) page then
    int trap = 0;               // the trap's number (End::Trap)
    uint16_t trapCaller = 0;    // the return address on the stack at the trap
    // At the exit: whether __xexit was called from the start-up code (after
    // main returned) rather than reached some other way.
    bool exitFromStartup = false;
    uint16_t exitCaller = 0;
    long steps = 0;
    std::vector<int> failedLines;
    std::vector<uint16_t> records;
    std::string diagnostics;
    // Each time the run reached a watched address (page << 16 | address, the
    // page 0 below the window), the address and the stack pointer, in order.
    std::vector<std::pair<uint32_t, uint16_t>> watchedStack;

    bool Passed() const { return end == End::Exit && exitFromStartup && failedLines.empty(); }
    // One line for a test failure: how the run ended, where, and the failed checks.
    std::string Describe() const;
};

// The trap numbers the fixture's routines and BIOS send.
enum : int { kTrapBound = 1, kTrapArrayBound = 2, kTrapNoRoutine = 3, kTrapStrayInterrupt = 4 };

class ExecHarness {
public:
    explicit ExecHarness(ExecCpu cpu = ExecCpu::Z180);
    ~ExecHarness();
    ExecHarness(const ExecHarness&) = delete;
    ExecHarness& operator=(const ExecHarness&) = delete;

    // Settings beside the program (NAME.cfg for NAME.c) are read by its
    // compile, unless UseSettings gave some.
    CompiledProgram Compile(const std::string& sourcePath);
    // A program given as text, written to a file of that name first.
    CompiledProgram CompileText(const std::string& fileName, const std::string& text);
    // A program of its own file, its text changed for the frame (with its
    // settings file, if any).
    CompiledProgram CompileVariant(const std::string& sourcePath, ExecFrame frame);

    ExecRun Run(const CompiledProgram& program, long stepLimit = kDefaultStepLimit,
                const std::set<uint32_t>& watched = {});
    ExecRun RunFile(const std::string& sourcePath, long stepLimit = kDefaultStepLimit) {
        return Run(Compile(sourcePath), stepLimit);
    }
    ExecRun RunText(const std::string& fileName, const std::string& text, long stepLimit = kDefaultStepLimit) {
        return Run(CompileText(fileName, text), stepLimit);
    }

    // A model with the program loaded and the MMU at its reset state, for
    // calling routines directly.
    std::unique_ptr<Z180Model> Load(const CompiledProgram& program);
    std::unique_ptr<TarvexModel> LoadTarvex(const CompiledProgram& program);

    ExecCpu Cpu() const { return cpu_; }

    // Lines of the compiler settings file ("rams  = 14") that the later
    // compiles read in place of the factory settings.
    void UseSettings(const std::string& lines);

    // The harness's own copy of the program directory (bios/, lib/,
    // Lib.dir), which a test may change before its compiles.
    std::string ProgramDirectory() const { return folder_ + "program/"; }

    static constexpr long kDefaultStepLimit = 20'000'000;

private:
    static bool UseSettingsBeside(const std::string& sourcePath, const std::string& compileFolder);

    std::string folder_;  // the program directory's copy and the outputs
    int compiles_ = 0;
    bool ownSettings_ = false;  // vlwcc runs in folder_, where vlw.cfg lies
    ExecCpu cpu_;
};

// A program of tests/exec/programs.
std::string ExecProgramPath(const std::string& fileName);

// Calls a routine of a loaded model: the registers as given, the words
// pushed (the first one deepest) and a return address the run stops at.
// Bytes the routine takes from behind its call lie at the return address,
// and the run stops behind them. False when it does not return within the
// step limit.
struct RoutineCall {
    uint16_t hl = 0, de = 0, bc = 0, af = 0;
    std::vector<uint16_t> stack = {};
    std::vector<uint8_t> inlineBytes = {};
};
struct RoutineResult {
    bool returned = false;
    uint16_t hl = 0, de = 0, bc = 0, af = 0;
    uint16_t sp = 0;       // the stack pointer after the return
    uint16_t spBefore = 0; // before the call (the return address pushed)
    int StackBytesTaken() const { return sp - spBefore; }
};
RoutineResult CallRoutine(Z180Model& model, uint16_t address, const RoutineCall& call, long stepLimit = 200'000);
RoutineResult CallRoutine(TarvexModel& model, uint16_t address, const RoutineCall& call, long stepLimit = 200'000);

// A program's text for a frame (ExecFrame).
std::string ExecFrameVariant(const std::string& text, ExecFrame frame);
