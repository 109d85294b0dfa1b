#include "z180_execution.h"

#include <algorithm>

#include "z180_model.h"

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
constexpr uint8_t kNop = 0x00;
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

void PutWord(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t WordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// Calls and restarts, which a step over runs to their return. The statement
// restart is the debugger's own and steps as one instruction.
bool IsCall(uint8_t op) {
    if (op == 0xCD) return true;
    if ((op & 0xC7) == 0xC4) return true;  // call cc, nn
    return (op & 0xC7) == 0xC7 && op != kHook;  // rst n
}

// The physical address of a breakpoint's (or watch's) page and logical address.
uint32_t PhysicalOf(uint32_t address) {
    const uint16_t logical = static_cast<uint16_t>(address);
    if (logical < Z180Execution::kWindowStart) return logical;
    return (logical + ((address >> 16 & 0xFF) << 12)) & 0xFFFFF;
}

struct SavedState {
    uint16_t regs[12];
    uint16_t iff1, iff2;
    uint8_t cbr;
};

constexpr Z80_REG_T kSavedRegs[12] = {regAF, regBC, regDE, regHL, regAF_, regBC_,
                                      regDE_, regHL_, regIX, regIY, regPC, regSP};

SavedState Save(const Z180Model& model) {
    SavedState state{};
    for (int i = 0; i < 12; ++i) state.regs[i] = model.Get(kSavedRegs[i]);
    state.iff1 = model.Get(regIFF1);
    state.iff2 = model.Get(regIFF2);
    state.cbr = model.cbr;
    return state;
}

void Restore(Z180Model& model, const SavedState& state) {
    for (int i = 0; i < 12; ++i) model.Set(kSavedRegs[i], state.regs[i]);
    model.Set(regIFF1, state.iff1);
    model.Set(regIFF2, state.iff2);
    model.cbr = state.cbr;
}

}  // namespace

Z180Execution::Z180Execution(const ExecutionLimits& limits)
    : limits_(limits), model_(std::make_unique<Z180Model>()) {
    model_->testPort = [this](uint8_t port, uint8_t value) { OnPort(port, value); };
}

Z180Execution::~Z180Execution() = default;

std::vector<uint8_t>& Z180Execution::Memory() { return model_->PhysicalMemory(); }

uint32_t Z180Execution::Physical(uint16_t logical) const { return model_->Physical(logical); }

void Z180Execution::OnPort(uint8_t port, uint8_t value) {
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

// The loader's part: the BIOS's reset code (at the jump at address 0) loads
// its program word and jumps there; the program's start-up code follows the
// 256 bytes of its interrupt vector table behind the BIOS and begins by
// pointing I at that table (ld a, page; ld i, a; ld hl, nn; push hl).
bool Z180Execution::PlaceProgram() {
    std::vector<uint8_t>& m = Memory();
    if (m[0] != 0xC3) return false;
    const uint16_t reset = static_cast<uint16_t>(m[1] | m[2] << 8);
    std::optional<uint16_t> word;
    for (uint32_t at = reset; at + 3 < reset + 64u && !word; ++at)
        if (m[at] == 0x2A && m[at + 3] == 0xE9) word = static_cast<uint16_t>(m[at + 1] | m[at + 2] << 8);
    std::optional<uint16_t> startup;
    for (uint32_t at = 0x100; at < kWindowStart - 8 && !startup; ++at)
        if (m[at] == 0x3E && m[at + 1] == ((at >> 8) - 1) && m[at + 2] == 0xED && m[at + 3] == 0x47 &&
            m[at + 4] == 0x21 && m[at + 7] == 0xE5)
            startup = static_cast<uint16_t>(at);
    if (!word || !startup) return false;
    m[*word] = static_cast<uint8_t>(*startup);
    m[*word + 1] = static_cast<uint8_t>(*startup >> 8);
    return true;
}

std::vector<Frame> Z180Execution::Start() {
    model_->Reset();
    running_ = false;
    started_ = false;
    startPending_ = false;
    if (!PlaceProgram()) return {Frame{1, kStartReport | 0x40, {}}};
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

void Z180Execution::Reset() {
    model_->Reset();
    running_ = false;
    started_ = false;
    startPending_ = false;
    inputWanted_ = false;
}

void Z180Execution::AbandonStart() {
    if (!startPending_) return;
    DropPendingPrefix();
    startPending_ = false;
    running_ = false;
    mode_ = Mode::Free;
}

// ---- running ----

void Z180Execution::Run() {
    if (!started_) return;
    startPending_ = false;
    running_ = true;
    mode_ = Mode::Free;
    stepsThisRun_ = 0;
}

bool Z180Execution::Step(uint8_t bits) {
    const bool over = bits & 0x01;
    if (bits & 0x04) {
        mode_ = over && IsCall(model_->Peek(model_->Get(regPC))) ? Mode::InstructionOver : Mode::InstructionInto;
    } else if (bits & 0x08) {
        mode_ = over ? Mode::StatementOver : Mode::StatementInto;
    } else {
        return false;
    }
    if (!started_) return true;
    startPending_ = false;
    stepSp_ = model_->Get(regSP);
    stepsThisRun_ = 0;
    running_ = true;
    return true;
}

std::vector<Frame> Z180Execution::Stop(const KernelTables& tables) {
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

bool Z180Execution::StopsAtHook(uint16_t pc, const KernelTables& tables) const {
    if (stopRequested_) return true;
    const uint32_t here = model_->Physical(pc);
    for (uint32_t breakpoint : tables.breakpoints)
        if (PhysicalOf(breakpoint) == here) return true;
    switch (mode_) {
        case Mode::StatementInto: return true;
        case Mode::StatementOver: return model_->Get(regSP) >= stepSp_;
        default: return false;
    }
}

// One step of the model: an instruction, or one prefix byte (DD, FD) of an
// instruction, so that a chain of prefixes as long as memory still counts
// against every budget. A statement restart that stops the program is not
// executed: the program stands at its statement.
Z180Execution::Halt Z180Execution::StepOnce() {
    Z180Model& m = *model_;
    if (!m.AtInstruction()) {
        m.Step();
        return m.AtInstruction() ? InstructionDone() : Halt::None;
    }
    const uint16_t pc = m.Get(regPC);
    const uint16_t sp = m.Get(regSP);
    instructionPc_ = pc;
    instructionSp_ = sp;
    const bool instructionStep = mode_ == Mode::InstructionInto || mode_ == Mode::InstructionOver;
    if (m.Peek(pc) == kHook) {
        if (stepsThisRun_ > 0 && StopsAtHook(pc, *tables_)) {
            m.Set(regPC, static_cast<uint16_t>(pc + 1));
            return Halt::Hook;
        }
        if (instructionStep) {
            m.Set(regPC, static_cast<uint16_t>(pc + 1));
            ++stepsThisRun_;
            return mode_ == Mode::InstructionInto || sp >= stepSp_ ? Halt::Instruction : Halt::None;
        }
    }
    m.Step();
    return m.AtInstruction() ? InstructionDone() : Halt::None;
}

// The instruction that began at instructionPc_ has ended.
Z180Execution::Halt Z180Execution::InstructionDone() {
    Z180Model& m = *model_;
    ++stepsThisRun_;
    if (exitSignalled_) {
        exitSignalled_ = false;
        ++log_.exits;
        // The stop is at the exit routine's first instruction; an interrupt
        // taken right after it is undone.
        if (m.Get(regSP) != instructionSp_) {
            m.Set(regSP, instructionSp_);
            m.Set(regIFF1, 1);
            m.Set(regIFF2, 1);
        }
        m.Set(regPC, instructionPc_);
        return Halt::Exit;
    }
    if (mode_ == Mode::InstructionInto) return Halt::Instruction;
    if (mode_ == Mode::InstructionOver && m.Get(regSP) >= stepSp_) return Halt::Instruction;
    return Halt::None;
}

// A stop inside an endless chain of prefixes: the prefix taken so far is
// dropped (a no-operation byte completes it), so the program stands before
// its next byte as between instructions and runs on from there unchanged.
void Z180Execution::DropPendingPrefix() {
    Z180Model& m = *model_;
    if (m.AtInstruction()) return;
    const uint16_t pc = m.Get(regPC);
    const uint8_t byte = m.Peek(pc);
    const uint16_t iff1 = m.Get(regIFF1);
    m.Set(regIFF1, 0);  // no interrupt is taken after the completing byte
    m.Poke(pc, kNop);
    m.Step();
    m.Poke(pc, byte);
    m.Set(regPC, pc);
    m.Set(regIFF1, iff1);
}

Z180Execution::Halt Z180Execution::RunFor(long steps, Clock::time_point until, long* taken) {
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

std::vector<Frame> Z180Execution::Advance(const KernelTables& tables) {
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

bool Z180Execution::Busy() const { return running_ && !inputWanted_ && !OutputHeld(); }

// ---- standard output and input ----

void Z180Execution::DeliverInput() {
    if (!inputWanted_ || input_.empty()) return;
    model_->SetExternalIo(kInputCharacter, input_.front());
    model_->SetExternalIo(kInputReady, 1);
    input_.pop_front();
    inputWanted_ = false;
    inputRequestSent_ = false;
}

void Z180Execution::TakeInput(uint8_t character) {
    input_.push_back(character);
    DeliverInput();
}

void Z180Execution::TakeOutputAck() {
    if (textsUnacked_ > 0) --textsUnacked_;
}

bool Z180Execution::OutputHeld() const {
    return textsUnacked_ >= kMostUnackedTexts && Clock::now() - lastTextAt_ < kOutputHoldTime;
}

void Z180Execution::FlushOutput(std::vector<Frame>& out) {
    for (size_t at = 0; at < output_.size(); at += kTextChunk) {
        const std::string chunk = output_.substr(at, kTextChunk);
        out.push_back(Frame{1, 21, Bytes(chunk.begin(), chunk.end())});
        ++textsUnacked_;
        lastTextAt_ = Clock::now();
    }
    output_.clear();
}

// ---- what a stop reports ----

uint8_t Z180Execution::PageOf(uint16_t logical) const {
    const uint16_t commonOne = static_cast<uint16_t>((model_->cbar >> 4) << 12);
    return logical >= commonOne && commonOne != 0 ? model_->cbr : 0;
}

Bytes Z180Execution::ReadLogical(uint16_t logical, size_t count) const {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = model_->Peek(static_cast<uint16_t>(logical + i));
    return bytes;
}

Bytes Z180Execution::Registers() const {
    const Z180Model& m = *model_;
    Bytes r(SimBoard::kRegisterSize, 0);
    const uint16_t pc = m.Get(regPC);
    PutWord(r, 0, m.Get(regSP));
    r[2] = PageOf(pc);
    PutWord(r, 4, m.Get(regAF_));
    PutWord(r, 6, m.Get(regBC_));
    PutWord(r, 8, m.Get(regDE_));
    PutWord(r, 10, m.Get(regHL_));
    PutWord(r, 12, m.Get(regAF));
    PutWord(r, 14, m.Get(regBC));
    PutWord(r, 16, m.Get(regDE));
    PutWord(r, 18, m.Get(regHL));
    PutWord(r, 20, m.Get(regIX));
    PutWord(r, 22, m.Get(regIY));
    // The status byte: the interrupt priority the processor runs at, 0 with
    // interrupts enabled and 3 with them off.
    r[24] = m.Get(regIFF1) ? 0 : 3;
    PutWord(r, 25, pc);
    return r;
}

void Z180Execution::WriteRegisters(const Bytes& r) {
    Z180Model& m = *model_;
    m.Set(regSP, WordAt(r, 0));
    m.Set(regAF_, WordAt(r, 4));
    m.Set(regBC_, WordAt(r, 6));
    m.Set(regDE_, WordAt(r, 8));
    m.Set(regHL_, WordAt(r, 10));
    m.Set(regAF, WordAt(r, 12));
    m.Set(regBC, WordAt(r, 14));
    m.Set(regDE, WordAt(r, 16));
    m.Set(regHL, WordAt(r, 18));
    m.Set(regIX, WordAt(r, 20));
    m.Set(regIY, WordAt(r, 22));
    m.Set(regPC, WordAt(r, 25));
}

std::vector<Frame> Z180Execution::StopFrames(const KernelTables& tables, uint8_t report) {
    std::vector<Frame> out;
    FlushOutput(out);
    DropPendingPrefix();
    running_ = false;
    startPending_ = false;
    mode_ = Mode::Free;
    stopRequested_ = false;
    out.push_back(Frame{1, 17, Registers()});
    if (tables.sendFlags & 4) out.push_back(Frame{1, 19, ReadLogical(model_->Get(regPC), kStopContextSize)});
    if (tables.sendFlags & 1) out.push_back(Frame{1, 20, ReadLogical(model_->Get(regSP), kStackWords * 2)});
    if (tables.sendFlags & 2) out.push_back(WatchResults(tables));
    FlushOutput(out);  // what the watches wrote
    out.push_back(Frame{1, report, {}});
    return out;
}

// ---- watches ----

// Runs a watch's code as a subroutine of the stopped program, with
// interrupts off; the BIOS's watch routine tells where the ten result bytes
// lie. Registers, page and interrupt state are the program's again after.
Bytes Z180Execution::RunWatch(uint32_t address, Clock::time_point until) {
    Z180Model& m = *model_;
    const SavedState saved = Save(m);
    m.Set(regIFF1, 0);
    m.Set(regIFF2, 0);
    const uint16_t logical = static_cast<uint16_t>(address);
    if (logical >= kWindowStart) m.cbr = static_cast<uint8_t>(address >> 16);
    const uint16_t sp = static_cast<uint16_t>(m.Get(regSP) - 2);
    m.PokeWord(sp, kWatchReturn);
    m.Set(regSP, sp);
    m.Set(regPC, logical);
    watchResultAt_.reset();
    for (long i = 0; i < limits_.watchSteps && !exitSignalled_; ++i) {
        if (m.AtInstruction() && m.Get(regPC) == kWatchReturn) break;
        if ((i & 1023) == 1023 && Clock::now() >= until) break;
        m.Step();
    }
    DropPendingPrefix();  // a watch's unfinished prefix must not reach the program
    Bytes value(kWatchValueSize, 0);
    if (watchResultAt_ && !exitSignalled_) value = ReadLogical(*watchResultAt_, kWatchValueSize);
    exitSignalled_ = false;
    Restore(m, saved);
    return value;
}

// All the watches of one report share one time budget; those it does not
// reach report zero bytes.
Frame Z180Execution::WatchResults(const KernelTables& tables) {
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
