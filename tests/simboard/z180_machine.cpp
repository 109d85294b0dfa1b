// The executing board's Z180: the Z180 model, with the MMU's common area 1
// as the page of the register message and a stop inside a chain of prefixes.
#include <optional>

#include "board_execution.h"
#include "execution_machine.h"
#include "z180_model.h"

namespace simboard {

namespace {

constexpr uint8_t kHook = 0xEF;  // rst 0x28
constexpr uint8_t kNop = 0x00;

void PutWord(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t WordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// out0 to CBR, BBR or CBAR.
bool SetsMmu(const uint8_t* code) { return code[0] == 0xED && code[1] == 0x39 && code[2] >= 0x38 && code[2] <= 0x3A; }

// The register message's words (from byte 4) in the order it carries them.
constexpr Z80_REG_T kMessageWords[] = {regAF_, regBC_, regDE_, regHL_, regAF, regBC, regDE, regHL, regIX, regIY};

constexpr Z80_REG_T kSavedRegs[12] = {regAF, regBC, regDE, regHL, regAF_, regBC_,
                                      regDE_, regHL_, regIX, regIY, regPC, regSP};

class Z180Machine final : public ExecutionMachine {
public:
    Processor Kind() const override { return Processor::Z180; }
    std::vector<uint8_t>& Memory() override { return model_.PhysicalMemory(); }
    void OnTestPort(std::function<void(uint8_t, uint8_t)> port) override { model_.testPort = std::move(port); }
    void SetExternalIo(uint16_t port, uint8_t value) override { model_.SetExternalIo(port, value); }

    void Reset() override { model_.Reset(); }
    bool Step() override {
        model_.Step();
        return true;
    }
    bool AtInstruction() const override { return model_.AtInstruction(); }

    // A no-operation byte completes the prefix.
    void DropPendingPrefix() override {
        if (model_.AtInstruction()) return;
        const uint16_t pc = Pc();
        const uint8_t byte = model_.Peek(pc);
        const uint16_t iff1 = model_.Get(regIFF1);
        model_.Set(regIFF1, 0);  // no interrupt is taken after the completing byte
        model_.Poke(pc, kNop);
        model_.Step();
        model_.Poke(pc, byte);
        SetPc(pc);
        model_.Set(regIFF1, iff1);
    }

    uint16_t Pc() const override { return model_.Get(regPC); }
    void SetPc(uint16_t pc) override { model_.Set(regPC, pc); }
    uint16_t Sp() const override { return model_.Get(regSP); }
    void SetSp(uint16_t sp) override { model_.Set(regSP, sp); }
    uint32_t Physical(uint16_t logical) const override { return model_.Physical(logical); }
    uint8_t Peek(uint16_t logical) const override { return model_.Peek(logical); }
    void PokeWord(uint16_t logical, uint16_t value) override { model_.PokeWord(logical, value); }
    uint8_t PageOf(uint16_t logical) const override {
        const uint16_t commonOne = static_cast<uint16_t>((model_.cbar >> 4) << 12);
        return logical >= commonOne && commonOne != 0 ? model_.cbr : 0;
    }

    // call nn, call cc, nn and the restarts.
    bool IsCall(uint16_t logical) const override {
        const uint8_t op = model_.Peek(logical);
        if (op == 0xCD) return true;
        if ((op & 0xC7) == 0xC4) return true;
        return (op & 0xC7) == 0xC7 && op != kHook;
    }

    // The status byte: the interrupt priority the processor runs at, 0 with
    // interrupts enabled and 3 with them off.
    Bytes Registers() const override {
        Bytes r(SimBoard::kRegisterSize, 0);
        const uint16_t pc = Pc();
        PutWord(r, 0, Sp());
        r[2] = PageOf(pc);
        for (size_t i = 0; i < std::size(kMessageWords); ++i) PutWord(r, 4 + 2 * i, model_.Get(kMessageWords[i]));
        r[24] = model_.Get(regIFF1) ? 0 : 3;
        PutWord(r, 25, pc);
        return r;
    }
    void WriteRegisters(const Bytes& r) override {
        SetSp(WordAt(r, 0));
        for (size_t i = 0; i < std::size(kMessageWords); ++i) model_.Set(kMessageWords[i], WordAt(r, 4 + 2 * i));
        SetPc(WordAt(r, 25));
    }

    void UndoInterrupt(uint16_t sp) override {
        SetSp(sp);
        model_.Set(regIFF1, 1);
        model_.Set(regIFF2, 1);
    }

    void SaveState() override {
        for (int i = 0; i < 12; ++i) saved_.regs[i] = model_.Get(kSavedRegs[i]);
        saved_.iff1 = model_.Get(regIFF1);
        saved_.iff2 = model_.Get(regIFF2);
        saved_.cbr = model_.cbr;
    }
    void EnterWatch(uint8_t page, bool window) override {
        model_.Set(regIFF1, 0);
        model_.Set(regIFF2, 0);
        if (window) model_.cbr = page;
    }
    void RestoreState() override {
        for (int i = 0; i < 12; ++i) model_.Set(kSavedRegs[i], saved_.regs[i]);
        model_.Set(regIFF1, saved_.iff1);
        model_.Set(regIFF2, saved_.iff2);
        model_.cbr = saved_.cbr;
    }

    std::optional<uint16_t> BiosHandOver() override {
        const std::optional<BiosReset> reset = FindBiosReset(Memory(), SetsMmu);
        if (!reset) return std::nullopt;
        return reset->jump;
    }

    // The program's start-up code follows the 256 bytes of its interrupt
    // vector table behind the BIOS and begins by pointing I at that table
    // (ld a, page; ld i, a; ld hl, nn; push hl).
    bool PlaceProgram() override {
        std::vector<uint8_t>& m = Memory();
        const std::optional<BiosReset> reset = FindBiosReset(m, SetsMmu);
        std::optional<uint16_t> startup;
        for (uint32_t at = 0x100; at < BoardExecution::kWindowStart - 8 && !startup; ++at)
            if (m[at] == 0x3E && m[at + 1] == ((at >> 8) - 1) && m[at + 2] == 0xED && m[at + 3] == 0x47 &&
                m[at + 4] == 0x21 && m[at + 7] == 0xE5)
                startup = static_cast<uint16_t>(at);
        if (!reset || !startup) return false;
        m[reset->word] = static_cast<uint8_t>(*startup);
        m[reset->word + 1] = static_cast<uint8_t>(*startup >> 8);
        return true;
    }

private:
    struct Saved {
        uint16_t regs[12];
        uint16_t iff1, iff2;
        uint8_t cbr;
    };

    Z180Model model_;
    Saved saved_{};
};

}  // namespace

std::unique_ptr<ExecutionMachine> MakeZ180Machine() { return std::make_unique<Z180Machine>(); }

}  // namespace simboard
