#include "board_execution.h"

#include <algorithm>

#include "execution_machine.h"

namespace simboard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kHook = 0xEF;  // rst 0x28, before every statement of debug code
constexpr uint8_t kStopReport = 5;
constexpr uint8_t kStartReport = 6;
constexpr size_t kStopContextSize = 260;
constexpr size_t kStackWords = 16;
constexpr size_t kWatchValueSize = 10;
constexpr size_t kTextChunk = 128;

constexpr uint16_t kWatchReturn = 0xFFFF;
// Standard output waits for the link's acknowledgements once this many
// texts are unanswered, at most for the hold time.
constexpr int kMostUnackedTexts = 8;
constexpr auto kOutputHoldTime = std::chrono::seconds(1);
constexpr auto kInputRequestRepeat = std::chrono::milliseconds(300);

// Test ports (low address byte).
enum : uint8_t {
    kPortLineLow = 0xF0, kPortLineHigh = 0xF1, kPortRecordLow = 0xF2, kPortRecordHigh = 0xF3,
    kPortOutput = 0xF4, kPortInputRequest = 0xF5, kPortWatchLow = 0xF8, kPortWatchHigh = 0xF9,
    kPortTrap = 0xFE, kPortExit = 0xFF,
};
constexpr uint16_t kInputReady = 0x00F6;
constexpr uint16_t kInputCharacter = 0x00F7;

// The physical address of a breakpoint's (or watch's) page and logical address.
uint32_t PhysicalOf(uint32_t address) {
    const uint16_t logical = static_cast<uint16_t>(address);
    if (logical < BoardExecution::kWindowStart) return logical;
    return (logical + ((address >> 16 & 0xFF) << 12)) & 0xFFFFF;
}

// The BIOS's reset work is a few instructions; a BIOS that has not reached
// its jump into the program after this many has lost its way.
constexpr long kBiosResetSteps = 100'000;

}  // namespace

std::optional<BiosReset> FindBiosReset(const std::vector<uint8_t>& m, bool (*setsMmu)(const uint8_t* code)) {
    if (m[0] != 0xC3) return std::nullopt;
    const uint16_t reset = static_cast<uint16_t>(m[1] | m[2] << 8);
    bool mmu = false;
    for (uint32_t at = reset; at + 3 < reset + 64u; ++at) {
        mmu = mmu || setsMmu(&m[at]);
        if (m[at] == 0x2A && m[at + 3] == 0xE9) {
            if (!mmu) return std::nullopt;
            return BiosReset{static_cast<uint16_t>(m[at + 1] | m[at + 2] << 8), static_cast<uint16_t>(at + 3)};
        }
    }
    return std::nullopt;
}

BoardExecution::BoardExecution(Processor processor, const ExecutionLimits& limits)
    : limits_(limits), machines_{MakeZ180Machine(), MakeTarvexMachine()} {
    for (auto& machine : machines_) machine->OnTestPort([this](uint8_t port, uint8_t value) { OnPort(port, value); });
    model_ = machines_[processor == Processor::Z180 ? 0 : 1].get();
}

BoardExecution::~BoardExecution() = default;

std::vector<uint8_t>& BoardExecution::Memory() { return model_->Memory(); }

Processor BoardExecution::CurrentProcessor() const { return model_->Kind(); }

uint32_t BoardExecution::Physical(uint16_t logical) const { return model_->Physical(logical); }

void BoardExecution::OnPort(uint8_t port, uint8_t value) {
    switch (port) {
        case kPortLineLow:
        case kPortRecordLow: lineLow_ = value; break;
        case kPortLineHigh: log_.failedLines.push_back(lineLow_ | value << 8); break;
        case kPortRecordHigh: log_.records.push_back(static_cast<uint16_t>(lineLow_ | value << 8)); break;
        case kPortOutput:
            output_ += static_cast<char>(value);
            log_.output += static_cast<char>(value);
            break;
        case kPortInputRequest:
            inputWanted_ = true;
            inputRequestSent_ = false;
            model_->SetExternalIo(kInputReady, 0);
            break;
        case kPortWatchLow: watchAddressLow_ = value; break;
        case kPortWatchHigh: watchResultAt_ = static_cast<uint16_t>(watchAddressLow_ | value << 8); break;
        case kPortTrap: log_.traps.push_back(value); break;
        case kPortExit: exitSignalled_ = true; break;
        default: break;
    }
}

// ---- the start ----

// The other processor takes the memory over only when what it holds is its.
ExecutionMachine* BoardExecution::MachineFor(bool (*accepts)(ExecutionMachine&)) {
    if (accepts(*model_)) return model_;
    ExecutionMachine* other = machines_[model_ == machines_[0].get() ? 1 : 0].get();
    const std::vector<uint8_t> kept = other->Memory();
    other->Memory() = model_->Memory();
    if (accepts(*other)) return other;
    other->Memory() = kept;
    return nullptr;
}

ExecutionMachine* BoardExecution::PlaceProgram() {
    return MachineFor([](ExecutionMachine& machine) { return machine.PlaceProgram(); });
}

// A BIOS that has just been started has done its reset work before it
// answers: the MMU and the stack are set as the program will find them, so
// what is written to logical addresses from now on (watch code before the
// program's start) lands where the program runs it. The program itself does
// not run: the processor waits at the BIOS's jump into it until the
// debugger's start.
void BoardExecution::RestartBios() {
    StopProgram();
    ExecutionMachine* bios =
        MachineFor([](ExecutionMachine& machine) { return machine.BiosHandOver().has_value(); });
    if (!bios) {
        model_->Reset();
        return;
    }
    model_ = bios;
    model_->Reset();
    const uint16_t handOver = *model_->BiosHandOver();
    for (long i = 0; i < kBiosResetSteps; ++i) {
        if (model_->AtInstruction() && model_->Pc() == handOver) break;
        if (!model_->Step()) break;
    }
    model_->DropPendingPrefix();
    exitSignalled_ = false;
}

std::vector<Frame> BoardExecution::Start() {
    running_ = false;
    started_ = false;
    startPending_ = false;
    ExecutionMachine* placed = PlaceProgram();
    if (!placed) {
        model_->Reset();
        return {Frame{1, kStartReport | 0x40, {}}};
    }
    model_ = placed;
    model_->Reset();
    started_ = true;
    input_.clear();
    inputWanted_ = false;
    inputRequestSent_ = false;
    output_.clear();
    textsUnacked_ = 0;
    stopRequested_ = false;
    exitSignalled_ = false;
    // The start runs to the program's first statement, a slice at each of
    // the board's turns, so that the requests that follow are answered
    // meanwhile as a board's kernel answers them while its program runs.
    running_ = true;
    mode_ = Mode::StatementInto;
    stepsThisRun_ = 0;
    startPending_ = true;
    startDeadline_ = Clock::now() + limits_.startTime;
    startStepsLeft_ = limits_.startSteps;
    return {};
}

void BoardExecution::Reset() {
    StopProgram();
    model_->Reset();
}

void BoardExecution::StopProgram() {
    running_ = false;
    started_ = false;
    startPending_ = false;
    inputWanted_ = false;
}

void BoardExecution::AbandonStart() {
    if (!startPending_) return;
    model_->DropPendingPrefix();
    startPending_ = false;
    running_ = false;
    mode_ = Mode::Free;
}

// ---- running ----

void BoardExecution::Run() {
    if (!started_) return;
    startPending_ = false;
    running_ = true;
    mode_ = Mode::Free;
    stepsThisRun_ = 0;
}

bool BoardExecution::Step(uint8_t bits) {
    const bool over = bits & 0x01;
    if (bits & 0x04) {
        mode_ = over && model_->IsCall(model_->Pc()) ? Mode::InstructionOver : Mode::InstructionInto;
    } else if (bits & 0x08) {
        mode_ = over ? Mode::StatementOver : Mode::StatementInto;
    } else {
        return false;
    }
    if (!started_) return true;
    startPending_ = false;
    stepSp_ = model_->Sp();
    stepsThisRun_ = 0;
    running_ = true;
    return true;
}

std::vector<Frame> BoardExecution::Stop(const KernelTables& tables) {
    if (running_ && !inputWanted_) {
        stopRequested_ = true;
        stepsSinceStopRequest_ = 0;
        stopRequestedAt_ = Clock::now();
        return {};
    }
    tables_ = &tables;
    std::vector<Frame> out = StopFrames(tables, kStopReport);
    tables_ = nullptr;
    return out;
}

bool BoardExecution::StopsAtHook(uint16_t pc, const KernelTables& tables) const {
    if (stopRequested_) return true;
    const uint32_t here = model_->Physical(pc);
    for (uint32_t breakpoint : tables.breakpoints)
        if (PhysicalOf(breakpoint) == here) return true;
    switch (mode_) {
        case Mode::StatementInto: return true;
        case Mode::StatementOver: return model_->Sp() >= stepSp_;
        default: return false;
    }
}

// One step of the model: an instruction, or one prefix byte (DD, FD) of a
// Z180 instruction, so that a chain of prefixes as long as memory still
// counts against every budget. A statement restart that stops the program is
// not executed: the program stands at its statement. An instruction the
// processor does not know stops the program before it.
BoardExecution::Halt BoardExecution::StepOnce() {
    ExecutionMachine& m = *model_;
    if (!m.AtInstruction()) {
        if (!m.Step()) return Halt::Unknown;
        return m.AtInstruction() ? InstructionDone() : Halt::None;
    }
    const uint16_t pc = m.Pc();
    const uint16_t sp = m.Sp();
    instructionPc_ = pc;
    instructionSp_ = sp;
    const bool instructionStep = mode_ == Mode::InstructionInto || mode_ == Mode::InstructionOver;
    if (m.Peek(pc) == kHook) {
        if (stepsThisRun_ > 0 && StopsAtHook(pc, *tables_)) {
            m.SetPc(static_cast<uint16_t>(pc + 1));
            return Halt::Hook;
        }
        if (instructionStep) {
            m.SetPc(static_cast<uint16_t>(pc + 1));
            ++stepsThisRun_;
            return mode_ == Mode::InstructionInto || sp >= stepSp_ ? Halt::Instruction : Halt::None;
        }
    }
    if (!m.Step()) return Halt::Unknown;
    return m.AtInstruction() ? InstructionDone() : Halt::None;
}

// The instruction that began at instructionPc_ has ended.
BoardExecution::Halt BoardExecution::InstructionDone() {
    ExecutionMachine& m = *model_;
    ++stepsThisRun_;
    if (exitSignalled_) {
        exitSignalled_ = false;
        ++log_.exits;
        // The stop is at the exit routine's first instruction.
        if (m.Sp() != instructionSp_) m.UndoInterrupt(instructionSp_);
        m.SetPc(instructionPc_);
        return Halt::Exit;
    }
    if (mode_ == Mode::InstructionInto) return Halt::Instruction;
    if (mode_ == Mode::InstructionOver && m.Sp() >= stepSp_) return Halt::Instruction;
    return Halt::None;
}

BoardExecution::Halt BoardExecution::RunFor(long steps, Clock::time_point until, long* taken) {
    long i = 0;
    const auto ran = [&i, taken](Halt halt) {
        if (taken) *taken = i;
        return halt;
    };
    for (; i < steps;) {
        if ((i & 1023) == 1023 && Clock::now() >= until) return ran(Halt::Budget);
        const Halt halt = StepOnce();
        ++i;
        if (halt != Halt::None) return ran(halt);
        if (inputWanted_) {
            DeliverInput();
            if (inputWanted_) return ran(Halt::Waiting);
        }
        if (stopRequested_ && (++stepsSinceStopRequest_ > limits_.stopFallbackSteps ||
                               ((i & 1023) == 0 && Clock::now() - stopRequestedAt_ >= limits_.stopFallbackTime)))
            return ran(Halt::Fallback);
    }
    return ran(Halt::Budget);
}

std::vector<Frame> BoardExecution::Advance(const KernelTables& tables) {
    std::vector<Frame> out;
    if (!running_) return out;
    tables_ = &tables;
    DeliverInput();
    Halt halt = Halt::Waiting;
    long steps = limits_.sliceSteps;
    Clock::time_point until = Clock::now() + limits_.sliceTime;
    if (startPending_) {
        steps = std::min(steps, startStepsLeft_);
        until = std::min(until, startDeadline_);
    }
    long taken = 0;
    if (!inputWanted_ && !OutputHeld()) halt = RunFor(steps, until, &taken);
    startStepsLeft_ -= taken;
    FlushOutput(out);
    const auto now = Clock::now();
    if (inputWanted_ && (!inputRequestSent_ || now - inputAskedAt_ >= kInputRequestRepeat)) {
        out.push_back(Frame{1, 14, {}});
        inputRequestSent_ = true;
        inputAskedAt_ = now;
    }
    // A start that has used its budget reports where the program stands.
    const bool startSpent =
        startPending_ && (startStepsLeft_ <= 0 || Clock::now() >= startDeadline_);
    if ((halt != Halt::None && halt != Halt::Waiting && halt != Halt::Budget) || startSpent) {
        const uint8_t report = startPending_ && !stopRequested_ ? kStartReport : kStopReport;
        std::vector<Frame> stop = StopFrames(tables, report);
        out.insert(out.end(), stop.begin(), stop.end());
    }
    tables_ = nullptr;
    return out;
}

bool BoardExecution::Busy() const { return running_ && !inputWanted_ && !OutputHeld(); }

// ---- standard output and input ----

void BoardExecution::DeliverInput() {
    if (!inputWanted_ || input_.empty()) return;
    model_->SetExternalIo(kInputCharacter, input_.front());
    model_->SetExternalIo(kInputReady, 1);
    input_.pop_front();
    inputWanted_ = false;
    inputRequestSent_ = false;
}

void BoardExecution::TakeInput(uint8_t character) {
    input_.push_back(character);
    DeliverInput();
}

void BoardExecution::TakeOutputAck() {
    if (textsUnacked_ > 0) --textsUnacked_;
}

bool BoardExecution::OutputHeld() const {
    return textsUnacked_ >= kMostUnackedTexts && Clock::now() - lastTextAt_ < kOutputHoldTime;
}

void BoardExecution::FlushOutput(std::vector<Frame>& out) {
    for (size_t at = 0; at < output_.size(); at += kTextChunk) {
        const std::string chunk = output_.substr(at, kTextChunk);
        out.push_back(Frame{1, 21, Bytes(chunk.begin(), chunk.end())});
        ++textsUnacked_;
        lastTextAt_ = Clock::now();
    }
    output_.clear();
}

// ---- what a stop reports ----

Bytes BoardExecution::ReadLogical(uint16_t logical, size_t count) const {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = model_->Peek(static_cast<uint16_t>(logical + i));
    return bytes;
}

Bytes BoardExecution::Registers() const { return model_->Registers(); }

void BoardExecution::WriteRegisters(const Bytes& r) { model_->WriteRegisters(r); }

std::vector<Frame> BoardExecution::StopFrames(const KernelTables& tables, uint8_t report) {
    std::vector<Frame> out;
    FlushOutput(out);
    model_->DropPendingPrefix();
    running_ = false;
    startPending_ = false;
    mode_ = Mode::Free;
    stopRequested_ = false;
    out.push_back(Frame{1, 17, Registers()});
    if (tables.sendFlags & 4) out.push_back(Frame{1, 19, ReadLogical(model_->Pc(), kStopContextSize)});
    if (tables.sendFlags & 1) out.push_back(Frame{1, 20, ReadLogical(model_->Sp(), kStackWords * 2)});
    if (tables.sendFlags & 2) out.push_back(WatchResults(tables));
    FlushOutput(out);  // what the watches wrote
    out.push_back(Frame{1, report, {}});
    return out;
}

// ---- watches ----

// Runs a watch's code as a subroutine of the stopped program, with
// interrupts off; the BIOS's watch routine tells where the ten result bytes
// lie. Registers, page and interrupt state are the program's again after.
Bytes BoardExecution::RunWatch(uint32_t address, Clock::time_point until) {
    ExecutionMachine& m = *model_;
    m.SaveState();
    const uint16_t logical = static_cast<uint16_t>(address);
    m.EnterWatch(static_cast<uint8_t>(address >> 16), logical >= kWindowStart);
    const uint16_t sp = static_cast<uint16_t>(m.Sp() - 2);
    m.PokeWord(sp, kWatchReturn);
    m.SetSp(sp);
    m.SetPc(logical);
    watchResultAt_.reset();
    for (long i = 0; i < limits_.watchSteps && !exitSignalled_; ++i) {
        if (m.AtInstruction() && m.Pc() == kWatchReturn) break;
        if ((i & 1023) == 1023 && Clock::now() >= until) break;
        if (!m.Step()) break;
    }
    m.DropPendingPrefix();  // a watch's unfinished prefix must not reach the program
    Bytes value(kWatchValueSize, 0);
    if (watchResultAt_ && !exitSignalled_) value = ReadLogical(*watchResultAt_, kWatchValueSize);
    exitSignalled_ = false;
    m.RestoreState();
    return value;
}

// All the watches of one report share one time budget; those it does not
// reach report zero bytes.
Frame BoardExecution::WatchResults(const KernelTables& tables) {
    Bytes entries;
    const Clock::time_point until = Clock::now() + limits_.watchesTime;
    for (const auto& [address, size] : tables.watches) {
        const bool runs = started_ && !running_ && Clock::now() < until;
        const Bytes value = runs ? RunWatch(address, until) : Bytes(kWatchValueSize, 0);
        entries.insert(entries.end(), value.begin(), value.end());
        for (int b = 0; b < 4; ++b) entries.push_back(static_cast<uint8_t>(address >> 8 * b));
        entries.push_back(size);
    }
    return Frame{1, 18, entries};
}

}  // namespace simboard
