// The simulated board's debug kernel when it runs what was downloaded on a
// processor's model (tests/exec): the Z180's or the Tarvex's, whichever the
// download was built for. The model's physical memory is the board's
// memory. Starting the BIOS runs the BIOS's reset code (which sets the MMU
// and the stack) up to its jump into the program, and the program waits
// there. A start resets the processor and runs the BIOS from address 0;
// the BIOS enters the program's start-up code at the address in its program
// word, which the board fills as a loader does (the start-up code is found
// behind the BIOS by its first instructions, the word by the BIOS's reset
// code). Which processor the download is for shows there too: a start whose
// download the board's processor cannot place is tried on the other one,
// which takes over the memory and stays. The program stops where the
// compiler's statement restarts (rst 0x28) meet a breakpoint, a step or a
// stop request, and when its exit routine tells the board's port that it
// ended. Watches run their code on the model at a stop; the program's
// console ports reach the standard-output window and take what is typed
// there. The control is the same for both processors; what differs (the
// model, the register message, which instructions a step runs over, where
// the program is placed) is the machine's (execution_machine.h).
//
// The board's test ports (external I/O, low address byte):
//   0xF0/0xF1 a failed check's line, 0xF2/0xF3 a recorded value (Exec.lib)
//   0xF4 a character of standard output
//   0xF5 the program asks for a character; 0xF6 reads nonzero once one has
//        come (ld bc, 0x00F6: in a, (c)), 0x00F7 holds it
//   0xF8/0xF9 the address of a watch's ten result bytes
//   0xFE a trap (its number), 0xFF the exit routine
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simboard.h"

namespace simboard {

class ExecutionMachine;

// What the program sent to the test ports over its runs, for tests.
struct ExecutionLog {
    std::vector<int> failedLines;
    std::vector<uint16_t> records;
    std::vector<int> traps;
    int exits = 0;
    std::string output;  // every character of standard output
};

// The debug kernel's tables the board keeps for both of its kinds.
struct KernelTables {
    const std::vector<uint32_t>& breakpoints;  // page << 16 | (statement address - 1)
    const std::vector<std::pair<uint32_t, uint8_t>>& watches;
    uint8_t sendFlags;
};

class BoardExecution {
public:
    explicit BoardExecution(Processor processor, const ExecutionLimits& limits = {});
    ~BoardExecution();
    BoardExecution(const BoardExecution&) = delete;
    BoardExecution& operator=(const BoardExecution&) = delete;

    // The memory of the processor that runs the download (it changes only
    // at a start).
    std::vector<uint8_t>& Memory();
    Processor CurrentProcessor() const;
    // A logical address through the MMU as it stands.
    uint32_t Physical(uint16_t logical) const;
    // The debug kernel's messages; each answers the frames to send now.
    // (1,6): refused at once without a program; otherwise the program runs
    // from the reset in the board's turns (Advance) and the start report
    // comes when it meets its first statement or the start's budget ends.
    std::vector<Frame> Start();
    // The processor's reset, as into the bootstrap: nothing runs.
    void Reset();
    // The BIOS started anew (0,5) or the board reset (1,15): the BIOS's
    // reset code runs up to its jump into the program, which waits there for
    // the start; memory without a BIOS only resets the processor. A BIOS of
    // the other processor makes that one the board's.
    void RestartBios();
    // The client that asked for the start has gone: its report is not
    // sent, and the program stands where the start got it to.
    void AbandonStart();
    void Run();                                             // (1,7)
    bool Step(uint8_t bits);                                // (1,1): false when the bits ask for no step
    std::vector<Frame> Stop(const KernelTables& tables);    // (1,8)
    Frame WatchResults(const KernelTables& tables);         // (1,13)
    Bytes Registers() const;                                // (1,17)
    void WriteRegisters(const Bytes& registers);            // (1,22)
    void TakeInput(uint8_t character);                      // (1,14)
    void TakeOutputAck();                                   // (1,149)

    // Runs the program for a slice of time; the frames it sends meanwhile
    // (output, input requests, a stop).
    std::vector<Frame> Advance(const KernelTables& tables);
    // The program runs and wants the processor (a caller comes back soon).
    bool Busy() const;
    bool Running() const { return running_; }
    // A start runs and its report is still to come.
    bool Starting() const { return startPending_; }
    const ExecutionLog& Log() const { return log_; }

    static constexpr uint16_t kWindowStart = 0xE000;

private:
    enum class Mode { Free, StatementInto, StatementOver, InstructionInto, InstructionOver };
    enum class Halt { None, Hook, Exit, Instruction, Unknown, Fallback, Budget, Waiting };

    void OnPort(uint8_t port, uint8_t value);
    // The board's processor when it accepts the memory, else the other one,
    // which then takes the memory over; nullptr when neither accepts it.
    ExecutionMachine* MachineFor(bool (*accepts)(ExecutionMachine&));
    // The start's machine: the one that can place the download.
    ExecutionMachine* PlaceProgram();
    void StopProgram();
    // Runs at most steps model steps; taken tells how many ran.
    Halt RunFor(long steps, std::chrono::steady_clock::time_point until, long* taken = nullptr);
    // One model step: an instruction, or one prefix byte of one.
    Halt StepOnce();
    Halt InstructionDone();
    bool StopsAtHook(uint16_t pc, const KernelTables& tables) const;
    std::vector<Frame> StopFrames(const KernelTables& tables, uint8_t report);
    Bytes RunWatch(uint32_t address, std::chrono::steady_clock::time_point until);
    void DeliverInput();
    void FlushOutput(std::vector<Frame>& out);
    bool OutputHeld() const;
    Bytes ReadLogical(uint16_t logical, size_t count) const;

    const ExecutionLimits limits_;
    // Both processors' machines; model_ is the one that runs the download.
    std::unique_ptr<ExecutionMachine> machines_[2];
    ExecutionMachine* model_;
    const KernelTables* tables_ = nullptr;  // during Advance and Start

    bool started_ = false;
    bool running_ = false;
    bool startPending_ = false;
    std::chrono::steady_clock::time_point startDeadline_{};
    long startStepsLeft_ = 0;  // model steps
    Mode mode_ = Mode::Free;
    uint16_t stepSp_ = 0;
    long stepsThisRun_ = 0;
    // Where the instruction being stepped began (its prefixes take steps).
    uint16_t instructionPc_ = 0;
    uint16_t instructionSp_ = 0;
    bool stopRequested_ = false;
    long stepsSinceStopRequest_ = 0;
    std::chrono::steady_clock::time_point stopRequestedAt_{};

    bool exitSignalled_ = false;
    std::optional<uint16_t> watchResultAt_;
    uint8_t watchAddressLow_ = 0;
    uint16_t lineLow_ = 0;

    bool inputWanted_ = false;
    bool inputRequestSent_ = false;
    std::chrono::steady_clock::time_point inputAskedAt_{};
    std::deque<uint8_t> input_;

    std::string output_;
    int textsUnacked_ = 0;
    std::chrono::steady_clock::time_point lastTextAt_{};

    ExecutionLog log_;
};

}  // namespace simboard
