// The executing board's Tarvex: the Tarvex model, with XPC as the page of
// the register message for a program counter in the window and IP as its
// status byte. The model runs a whole instruction, prefixes included, at
// each step.
#include <optional>

#include "board_execution.h"
#include "execution_machine.h"
#include "tarvex_model.h"

namespace simboard {

namespace {

constexpr uint8_t kAllHeld = 0xFF;  // IP with every level held off

void PutWord(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t WordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// ioi ld (nn), a: the MMU's segment registers are internal I/O.
bool SetsSegments(const uint8_t* code) { return code[0] == 0xD3 && code[1] == 0x32; }

// The register message's words (from byte 4) in the order it carries them.
constexpr uint16_t TarvexModel::Registers::* kMessageWords[] = {
    &TarvexModel::Registers::af2, &TarvexModel::Registers::bc2, &TarvexModel::Registers::de2,
    &TarvexModel::Registers::hl2, &TarvexModel::Registers::af,  &TarvexModel::Registers::bc,
    &TarvexModel::Registers::de,  &TarvexModel::Registers::hl,  &TarvexModel::Registers::ix,
    &TarvexModel::Registers::iy};

class TarvexMachine final : public ExecutionMachine {
public:
    Processor Kind() const override { return Processor::Tarvex; }
    std::vector<uint8_t>& Memory() override { return model_.PhysicalMemory(); }
    void OnTestPort(std::function<void(uint8_t, uint8_t)> port) override { model_.testPort = std::move(port); }
    void SetExternalIo(uint16_t port, uint8_t value) override { model_.SetExternalIo(port, value); }

    void Reset() override { model_.Reset(); }
    bool Step() override { return model_.Step() == TarvexModel::StepResult::Ran; }
    bool AtInstruction() const override { return true; }
    void DropPendingPrefix() override {}

    uint16_t Pc() const override { return model_.Regs().pc; }
    void SetPc(uint16_t pc) override { model_.Regs().pc = pc; }
    uint16_t Sp() const override { return model_.Regs().sp; }
    void SetSp(uint16_t sp) override { model_.Regs().sp = sp; }
    uint32_t Physical(uint16_t logical) const override { return model_.Physical(logical); }
    uint8_t Peek(uint16_t logical) const override { return model_.Peek(logical); }
    void PokeWord(uint16_t logical, uint16_t value) override { model_.PokeWord(logical, value); }
    uint8_t PageOf(uint16_t logical) const override {
        return logical >= BoardExecution::kWindowStart ? model_.Regs().xpc : 0;
    }

    // call, lcall and the restarts (the Tarvex has no conditional call).
    bool IsCall(uint16_t logical) const override {
        switch (model_.Peek(logical)) {
            case 0xCD: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xFF: return true;
            default: return false;
        }
    }

    Bytes Registers() const override {
        const TarvexModel::Registers& regs = model_.Regs();
        Bytes r(SimBoard::kRegisterSize, 0);
        PutWord(r, 0, regs.sp);
        r[2] = PageOf(regs.pc);
        for (size_t i = 0; i < std::size(kMessageWords); ++i) PutWord(r, 4 + 2 * i, regs.*kMessageWords[i]);
        r[24] = regs.ip;
        PutWord(r, 25, regs.pc);
        return r;
    }
    void WriteRegisters(const Bytes& r) override {
        TarvexModel::Registers& regs = model_.Regs();
        regs.sp = WordAt(r, 0);
        for (size_t i = 0; i < std::size(kMessageWords); ++i) regs.*kMessageWords[i] = WordAt(r, 4 + 2 * i);
        regs.pc = WordAt(r, 25);
    }

    // The interrupt pushed the return address and shifted IP up by a level.
    void UndoInterrupt(uint16_t sp) override {
        TarvexModel::Registers& regs = model_.Regs();
        regs.sp = sp;
        regs.ip = static_cast<uint8_t>(regs.ip >> 2 | regs.ip << 6);
    }

    void SaveState() override { saved_ = model_.Regs(); }
    void EnterWatch(uint8_t page, bool window) override {
        model_.Regs().ip = kAllHeld;
        if (window) model_.Regs().xpc = page;
    }
    void RestoreState() override { model_.Regs() = saved_; }

    std::optional<uint16_t> BiosHandOver() override {
        const std::optional<BiosReset> reset = FindBiosReset(Memory(), SetsSegments);
        if (!reset) return std::nullopt;
        return reset->jump;
    }

    // dkStartup follows the BIOS's jump into the program, and the program's
    // start-up code, behind the BIOS, begins with a call of it.
    bool PlaceProgram() override {
        std::vector<uint8_t>& m = Memory();
        const std::optional<BiosReset> reset = FindBiosReset(m, SetsSegments);
        if (!reset) return false;
        const uint32_t after = reset->jump + 1u;
        std::optional<uint16_t> startup;
        for (uint32_t at = after; at < BoardExecution::kWindowStart - 3 && !startup; ++at)
            if (m[at] == 0xCD && m[at + 1] == static_cast<uint8_t>(after) && m[at + 2] == static_cast<uint8_t>(after >> 8))
                startup = static_cast<uint16_t>(at);
        if (!startup) return false;
        m[reset->word] = static_cast<uint8_t>(*startup);
        m[reset->word + 1] = static_cast<uint8_t>(*startup >> 8);
        return true;
    }

private:
    TarvexModel model_;
    TarvexModel::Registers saved_;
};

}  // namespace

std::unique_ptr<ExecutionMachine> MakeTarvexMachine() { return std::make_unique<TarvexMachine>(); }

}  // namespace simboard
