// What the executing board's control (board_execution.h) needs of a
// processor: its model, stepped one instruction (or, on the Z180, one prefix
// byte) at a time, its registers as the register message carries them, the
// instructions a step runs over, the interrupt state a watch runs with, and
// where the loader's part puts the program. One implementation per
// processor, each over the model of the execution tests.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "simboard.h"

namespace simboard {

class ExecutionMachine {
public:
    virtual ~ExecutionMachine() = default;

    virtual Processor Kind() const = 0;
    virtual std::vector<uint8_t>& Memory() = 0;
    // Writes to the board's test port (low address byte, value).
    virtual void OnTestPort(std::function<void(uint8_t port, uint8_t value)> port) = 0;
    virtual void SetExternalIo(uint16_t port, uint8_t value) = 0;

    virtual void Reset() = 0;
    // One step; false when the instruction is one the processor does not
    // know (it is left unexecuted, PC at its first byte).
    virtual bool Step() = 0;
    // Between instructions (not inside a chain of prefixes).
    virtual bool AtInstruction() const = 0;
    // A stop inside a chain of prefixes: the prefix taken so far is dropped,
    // so that the program stands before its next byte as between
    // instructions and runs on from there unchanged.
    virtual void DropPendingPrefix() = 0;

    virtual uint16_t Pc() const = 0;
    virtual void SetPc(uint16_t pc) = 0;
    virtual uint16_t Sp() const = 0;
    virtual void SetSp(uint16_t sp) = 0;
    virtual uint32_t Physical(uint16_t logical) const = 0;
    virtual uint8_t Peek(uint16_t logical) const = 0;
    virtual void PokeWord(uint16_t logical, uint16_t value) = 0;
    // The page byte a logical address is reached through as mapped now (0
    // below the extended-memory window).
    virtual uint8_t PageOf(uint16_t logical) const = 0;

    // The instruction at the address is a call or a restart that a step
    // over runs to its return (the statement restart is the debugger's own).
    virtual bool IsCall(uint16_t logical) const = 0;

    // The 27 bytes of the register message, and a register write.
    virtual Bytes Registers() const = 0;
    virtual void WriteRegisters(const Bytes& registers) = 0;

    // An interrupt taken right after the instruction that began with the
    // stack at sp is undone.
    virtual void UndoInterrupt(uint16_t sp) = 0;

    // A watch's run: the state is kept, interrupts are held off and the
    // window shows the page; afterwards everything is put back.
    virtual void SaveState() = 0;
    virtual void EnterWatch(uint8_t page, bool window) = 0;
    virtual void RestoreState() = 0;

    // Where the BIOS's reset code, once it has set the MMU and the stack,
    // jumps into the program through its program word; none when memory
    // holds no BIOS of this processor.
    virtual std::optional<uint16_t> BiosHandOver() = 0;
    // The loader's part: the BIOS's program word gets the start-up code's
    // address. False when memory holds no BIOS and program of this
    // processor.
    virtual bool PlaceProgram() = 0;
};

// The BIOS's reset code, behind the jump at address 0: it sets the MMU
// (setsMmu tells the processor's instructions for that), then loads its
// program word and jumps there (ld hl, (word); jp (hl)).
struct BiosReset {
    uint16_t word;
    uint16_t jump;  // the address of the jp (hl)
};
std::optional<BiosReset> FindBiosReset(const std::vector<uint8_t>& memory, bool (*setsMmu)(const uint8_t* code));

std::unique_ptr<ExecutionMachine> MakeZ180Machine();
std::unique_ptr<ExecutionMachine> MakeTarvexMachine();

}  // namespace simboard
