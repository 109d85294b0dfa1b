// A model of the test board's Z180 for running compiled programs: 1 MB of
// physical memory behind the Z180 MMU (CBR, BBR and CBAR at internal I/O
// 0x38 to 0x3A), a Z80 core (libz80ex) for the instructions the two share,
// and the Z180's own instructions (in0, out0, mlt, tst, tstio, otim and its
// relatives) executed here before the core sees them. The processor's
// internal I/O registers (0x00 to 0x3F: in0/out0, or the Z80 forms with the
// high address byte 0) and the external I/O ports are bytes that keep what
// is written to them. Writes to the board's test port (external I/O 0xF0
// to 0xFF) go to the owner as well.
//
// The two programmable reload timers count as on the processor: each one
// whose down-count bit is on in TCR (0x10) counts its data register (TMDR0
// 0x0C/0x0D, TMDR1 0x14/0x15) down once every 20 clocks (the clocks the
// core reports per instruction), raises its flag in TCR when it reaches 0
// and starts again from its reload register (RLDR0 0x0E/0x0F, RLDR1
// 0x16/0x17). A flag is cleared by reading TCR and then the timer's data
// register. A raised flag whose interrupt bit is on interrupts the program
// when interrupts are enabled; like every internal interrupt of the Z180 it
// is vectored in any interrupt mode, through the word at I * 256 + (IL & 0xE0)
// + 4 for timer 0 and + 6 for timer 1 (IL at 0x33).
#pragma once
#include <z80ex/z80ex.h>

#include <cstdint>
#include <functional>
#include <vector>

class Z180Model {
public:
    Z180Model();
    ~Z180Model();
    Z180Model(const Z180Model&) = delete;
    Z180Model& operator=(const Z180Model&) = delete;

    // The processor's reset: registers, MMU, internal I/O and timers as at
    // power-on; memory and the external ports keep what they hold.
    void Reset();

    // Physical memory (20 bits).
    std::vector<uint8_t>& PhysicalMemory() { return memory_; }
    void LoadPhysical(uint32_t address, const std::vector<uint8_t>& bytes);
    uint8_t PeekPhysical(uint32_t address) const { return memory_[address & 0xFFFFF]; }
    void PokePhysical(uint32_t address, uint8_t value) { memory_[address & 0xFFFFF] = value; }

    // Logical memory, through the MMU as it stands.
    uint32_t Physical(uint16_t logical) const;
    uint8_t Peek(uint16_t logical) const { return memory_[Physical(logical)]; }
    void Poke(uint16_t logical, uint8_t value) { memory_[Physical(logical)] = value; }
    uint16_t PeekWord(uint16_t logical) const;
    void PokeWord(uint16_t logical, uint16_t value);

    void Set(Z80_REG_T reg, uint16_t value) { z80ex_set_reg(cpu_, reg, value); }
    uint16_t Get(Z80_REG_T reg) const { return z80ex_get_reg(cpu_, reg); }
    uint8_t A() const { return static_cast<uint8_t>(Get(regAF) >> 8); }
    uint8_t F() const { return static_cast<uint8_t>(Get(regAF)); }

    // One instruction (a prefix byte counts as its own step in the core),
    // then the timers; an interrupt they raise is taken before the next one.
    void Step();
    // True between instructions (not after a DD/FD prefix).
    bool AtInstruction() const { return z80ex_last_op_type(cpu_) == 0; }
    bool Halted() const { return z80ex_doing_halt(cpu_) != 0; }

    // I/O as the program sees it: an internal register (0x00 to 0x3F) or
    // an external port.
    uint8_t InternalIo(uint8_t port) const { return InternalIn(port); }
    void SetInternalIo(uint8_t port, uint8_t value) { InternalOut(port, value); }
    uint8_t ExternalIo(uint16_t port) const { return externalIo_[port]; }
    void SetExternalIo(uint16_t port, uint8_t value) { externalIo_[port] = value; }

    // The MMU registers.
    uint8_t cbr = 0;
    uint8_t bbr = 0;
    uint8_t cbar = 0xF0;

    // A write to the test port: low byte of the port, the value.
    std::function<void(uint8_t port, uint8_t value)> testPort;

    static constexpr uint8_t kCarry = 0x01;
    static constexpr uint8_t kZero = 0x40;
    static constexpr uint8_t kSign = 0x80;

private:
    bool StepZ180Instruction();
    void RunTimers(int clocks);
    void TakeTimerInterrupt();
    uint8_t InternalIn(uint8_t port) const;
    // A read by the program: as InternalIn, and it clears a timer's flag.
    uint8_t ProgramIn(uint8_t port);
    void InternalOut(uint8_t port, uint8_t value);
    void ExternalOut(uint16_t port, uint8_t value);
    uint8_t Reg8(int code) const;
    void SetReg8(int code, uint8_t value);
    void SetLogicFlags(uint8_t result, bool halfCarry, bool keepCarry);

    static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* self);
    static void Write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self);
    static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD port, void* self);
    static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* self);
    static Z80EX_BYTE Vector(Z80EX_CONTEXT*, void*);

    static bool IsInternalPort(uint16_t port) { return (port >> 8) == 0 && (port & 0xFF) < kInternalPorts; }
    static constexpr int kInternalPorts = 0x40;

    // Timer registers (the low byte's port of each channel) and TCR bits.
    static constexpr uint8_t kTmdr[2] = {0x0C, 0x14};
    static constexpr uint8_t kRldr[2] = {0x0E, 0x16};
    static constexpr uint8_t kTcr = 0x10, kIl = 0x33;
    static constexpr int kClocksPerCount = 20;
    static constexpr int kZ180InstructionClocks = 12;

    int clocksToCount_ = kClocksPerCount;
    bool flagSeen_[2] = {false, false};  // TCR read while the timer's flag was up
    uint8_t vector_ = 0xFF;              // the low byte the interrupt is vectored with

    std::vector<uint8_t> memory_;
    std::vector<uint8_t> internalIo_;
    std::vector<uint8_t> externalIo_;
    Z80EX_CONTEXT* cpu_ = nullptr;
};
