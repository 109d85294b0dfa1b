// A model of the test board's Tarvex for running compiled programs: a plain
// interpreter of the instruction set as the assembler encodes it, 1 MB of
// physical memory behind the board's mapping, the processor's internal I/O
// and the external I/O ports, and one periodic timer.
//
// Instructions. The Z80 forms the Tarvex keeps run with their Z80 meaning
// and flags (S 0x80, Z 0x40, H 0x10, V 0x04, N 0x02, C 0x01; the V bit is
// the one the conditions lz (clear) and lo (set) test, as po and pe on the
// Z80). The Tarvex's own, with the choices this model makes where the
// instruction's name leaves something open:
//   ld hl|ix|iy,(sp+n) / ld (sp+n),hl|ix|iy   C4/D4 n, DD/FD C4/D4 n; n unsigned
//   ld hl,(ix+d) E4 d, ld hl,(hl+d) DD E4 d, ld hl,(iy+d) FD E4 d, and the
//   stores F4 d, DD F4 d, FD F4 d; d signed; no flags
//   ld hl,ix|iy DD/FD 7C, ld ix|iy,hl DD/FD 7D
//   ljp C7 aa aa pp: XPC = pp, PC = aaaa
//   lcall CF aa aa pp: pushes XPC (one byte), then the return address
//     (two), then as ljp; lret (ED 45) takes both back in reverse order
//   ld xpc,a ED 67 / ld a,xpc ED 77; no flags
//   altd (76): the instruction's destination register is the alternate
//     one (A', F', BC', DE', HL'); flags an instruction sets go to F'.
//     A memory destination stays memory.
//   ioi (D3) / ioe (DB): the instruction's memory operand (not its stack
//     or its code) is an internal / external I/O address instead
//   bool hl|ix|iy (CC, DD/FD CC): 1 when the register is not 0, else 0;
//     Z from the result, S, V and C cleared
//   and/or hl|ix|iy,de (DC/EC, DD/FD DC/EC): S and Z from the result, V and
//     C cleared
//   rr hl|ix|iy (FC, DD/FD FC), rr de (FB), rl de (F3): 17-bit rotates
//     through the carry; C from the bit shifted out, S and Z from the
//     result, V cleared
//   ex de',hl (E3): exchanges HL and the alternate DE; ex (sp),hl is ED 54
//   mul (F7): HL:BC = BC * DE, both signed; no flags
//   ldp (ED/DD/FD 64, 65, 6C, 6D): a word at the physical address
//     ((A & 0x0F) << 16) + the 16-bit address; no flags
//   ld bc'|de'|hl',bc (ED 49/59/69) and ld bc'|de'|hl',de (ED 41/51/61)
//   add sp,n (27 n): n signed; no flags
//   ipset 0-3 (ED 46/56/4E/5E): IP = IP << 2 | level; ipres (ED 5D):
//     IP rotated right by two; push ip / pop ip (ED 76/7E): one byte
//   rst 10, 18, 20, 28, 38: a call of that logical address
//   reti (ED 4D): ipres, then ret
// Every other byte sequence stops the model (StepResult::UnknownOpcode, at
// the address of the instruction's first byte): it never runs as something
// else. The Tarvex has no halt, di, ei, im, in, out, daa or the Z80's
// block searches and transfers; the processor's internal I/O replaces them.
//
// The board. Logical addresses from 0xE000 are the extended-memory window:
// physical = logical + XPC * 0x1000. Below the window the MMU has three
// zones, set by internal I/O ports:
//   0x13 (segment boundaries): high nibble the first page of the data
//        segment, low nibble the first page of the stack segment
//   0x11 (stack segment base), 0x12 (data segment base): a page added to
//        the logical page in that zone
// A logical page at or above the data segment's first page is mapped
// through the data base, else one at or above the stack segment's first
// page through the stack base, else it is root memory as it stands. At
// reset the boundaries are 0xEE and both bases 0: all identity. The
// fixture BIOS maps the stack segment (0xA000-0xBFFF) and the data segment
// (0xC000-0xDFFF) onto the RAM at physical 0x80000 to 0x9FFFF.
//
// The timer: ports 0x21 and 0x22 hold a period (low, high) in executed
// instructions; 0x20's low two bits give its interrupt priority (0: the
// timer stands). It counts one per instruction; at the end of each period
// it raises bit 7 of port 0x23, which a program read of 0x23 clears. While
// the bit is up and its priority is above IP's current level (IP & 3), the
// timer interrupts between instructions: the return address is pushed,
// IP = IP << 2 | priority, and the program goes on at IIR * 256 + 0x40.
//
// Writes to the board's test port (external I/O 0xF0 to 0xFF) go to the
// owner as well.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class TarvexModel {
public:
    struct Registers {
        uint16_t af = 0, bc = 0, de = 0, hl = 0;
        uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;  // the alternate set
        uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
        uint8_t xpc = 0, ip = 0, iir = 0, eir = 0;
        bool operator==(const Registers&) const = default;
    };

    enum class StepResult { Ran, UnknownOpcode };

    TarvexModel();

    // The processor's reset: registers (IP 0xFF: every interrupt held off),
    // MMU, internal I/O and the timer as at power-on; memory and the
    // external ports keep what they hold.
    void Reset();

    // One instruction with its prefixes, then the timer; an interrupt it
    // raises is taken before the next one. An unknown instruction leaves
    // every register as it was, PC at its first byte.
    StepResult Step();

    Registers& Regs() { return regs_; }
    const Registers& Regs() const { return regs_; }
    uint8_t A() const { return static_cast<uint8_t>(regs_.af >> 8); }
    uint8_t F() const { return static_cast<uint8_t>(regs_.af); }

    // Physical memory (20 bits).
    std::vector<uint8_t>& PhysicalMemory() { return memory_; }
    void LoadPhysical(uint32_t address, const std::vector<uint8_t>& bytes);
    uint8_t PeekPhysical(uint32_t address) const { return memory_[address & 0xFFFFF]; }
    void PokePhysical(uint32_t address, uint8_t value) { memory_[address & 0xFFFFF] = value; }

    // Logical memory, through the mapping as it stands.
    uint32_t Physical(uint16_t logical) const;
    uint8_t Peek(uint16_t logical) const { return memory_[Physical(logical)]; }
    void Poke(uint16_t logical, uint8_t value) { memory_[Physical(logical)] = value; }
    uint16_t PeekWord(uint16_t logical) const;
    void PokeWord(uint16_t logical, uint16_t value);

    // I/O as the program sees it, without the side effects of its reads.
    uint8_t InternalIo(uint16_t port) const;
    void SetInternalIo(uint16_t port, uint8_t value) { InternalOut(port, value); }
    uint8_t ExternalIo(uint16_t port) const { return externalIo_[port]; }
    void SetExternalIo(uint16_t port, uint8_t value) { externalIo_[port] = value; }

    // The first page of the stack segment (the floor of the board's stack).
    uint16_t StackSegmentStart() const { return static_cast<uint16_t>((segmentSize_ & 0x0F) << 12); }

    // A write to the test port: low byte of the port, the value.
    std::function<void(uint8_t port, uint8_t value)> testPort;

    static constexpr uint8_t kCarry = 0x01;
    static constexpr uint8_t kSubtract = 0x02;
    static constexpr uint8_t kOverflow = 0x04;
    static constexpr uint8_t kHalf = 0x10;
    static constexpr uint8_t kZero = 0x40;
    static constexpr uint8_t kSign = 0x80;

    // Board ports (internal I/O).
    static constexpr uint16_t kStackSegPort = 0x11, kDataSegPort = 0x12, kSegSizePort = 0x13;
    static constexpr uint16_t kTimerControlPort = 0x20, kTimerPeriodPort = 0x21, kTimerStatusPort = 0x23;
    static constexpr uint16_t kTimerVectorOffset = 0x40;

private:
    class Decoder;
    friend class Decoder;

    uint8_t InternalIn(uint16_t port);
    void InternalOut(uint16_t port, uint8_t value);
    void ExternalOut(uint16_t port, uint8_t value);
    void RunTimer();
    void TakeTimerInterrupt();

    Registers regs_;
    uint8_t segmentSize_ = 0xEE, stackSeg_ = 0, dataSeg_ = 0;
    uint8_t timerControl_ = 0, timerStatus_ = 0;
    uint16_t timerPeriod_ = 0, timerCount_ = 0;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> internalIo_;
    std::vector<uint8_t> externalIo_;
};
