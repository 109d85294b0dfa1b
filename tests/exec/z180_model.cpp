/*
 * Runs Z180 machine code on the Z80 core of the z80ex library and adds what the core lacks:
 * further ED-prefixed instructions, a mapping of 16-bit addresses into 1 MB of memory, internal
 * registers, and two countdown timers with interrupts. Step drives it all: an instruction goes to
 * the local decoder first and to the core if that declines, then its clocks advance the timers,
 * then a pending timer interrupt may be taken. The core reaches memory and ports through static
 * callbacks that receive the model as their user pointer, so both routes share one memory and one
 * set of internal registers.
 */
#include "z180_model.h"

#include <algorithm>

namespace {

constexpr uint8_t kParity = 0x04;
constexpr uint8_t kHalf = 0x10;
constexpr uint8_t kSubtract = 0x02;

bool EvenParity(uint8_t value) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) bits += (value >> i) & 1;
    return bits % 2 == 0;
}

}  // namespace

// The core keeps this object's address for its callbacks, so the model must stay at the same place
// for as long as cpu_ exists.
Z180Model::Z180Model() : memory_(0x100000, 0), internalIo_(kInternalPorts, 0), externalIo_(0x10000, 0) {
    cpu_ = z80ex_create(&Read, this, &Write, this, &PortRead, this, &PortWrite, this, &Vector, this);
}

Z180Model::~Z180Model() { z80ex_destroy(cpu_); }

// Memory and the external port values survive a reset, so a program loaded beforehand is still
// there.
void Z180Model::Reset() {
    z80ex_reset(cpu_);
    cbr = 0;
    bbr = 0;
    // With both bases 0, this split maps each logical address to the same physical one.
    cbar = 0xF0;
    std::fill(internalIo_.begin(), internalIo_.end(), 0);
    clocksToCount_ = kClocksPerCount;
    flagSeen_[0] = flagSeen_[1] = false;
    vector_ = 0xFF;
}

void Z180Model::LoadPhysical(uint32_t address, const std::vector<uint8_t>& bytes) {
    // Addresses wrap at 1 MB instead of running off the end of memory_.
    for (std::size_t i = 0; i < bytes.size(); ++i) memory_[(address + i) & 0xFFFFF] = bytes[i];
}

// The high nibble of cbar is the first page that uses cbr, the low nibble the first that uses bbr;
// pages below both stay at base 0. The base is added to the whole address and does not replace its
// page: with cbar 0xE8 and cbr 0x76, logical 0xE123 becomes 0x76000 + 0xE123 = 0x84123.
uint32_t Z180Model::Physical(uint16_t logical) const {
    const int page = logical >> 12;
    uint32_t base = 0;
    if (page >= (cbar >> 4))
        base = cbr;
    else if (page >= (cbar & 0x0F))
        base = bbr;
    return (logical + (base << 12)) & 0xFFFFF;
}

// Low byte first. Each byte is looked up by its own logical address, since the two may lie in
// differently mapped pages; the byte after 0xFFFF is at 0x0000.
uint16_t Z180Model::PeekWord(uint16_t logical) const {
    return static_cast<uint16_t>(Peek(logical) | (Peek(static_cast<uint16_t>(logical + 1)) << 8));
}

void Z180Model::PokeWord(uint16_t logical, uint16_t value) {
    Poke(logical, static_cast<uint8_t>(value));
    Poke(static_cast<uint16_t>(logical + 1), static_cast<uint8_t>(value >> 8));
}

void Z180Model::Step() {
    int clocks = kZ180InstructionClocks;
    // z80ex_step may return after a prefix byte alone, so the local decoder and the interrupt are
    // tried only where AtInstruction holds. A locally executed instruction costs the same fixed
    // clocks whatever it does, a repeating one included.
    if (!AtInstruction() || !StepZ180Instruction()) clocks = z80ex_step(cpu_);
    RunTimers(clocks);
    if (AtInstruction()) TakeTimerInterrupt();
}

// A timer at 0 starts again from its reload value at its next count, so a
// reload value R raises the flag every R + 1 counts.
void Z180Model::RunTimers(int clocks) {
    uint8_t& tcr = internalIo_[kTcr];
    // With both timers off, the clocks left until the next count stay as they are.
    if ((tcr & 0x03) == 0) return;
    // The overshoot carries into the next count: with 3 clocks left, a 5-clock instruction gives
    // one count and leaves kClocksPerCount - 2. A long instruction may give several counts.
    for (clocksToCount_ -= clocks; clocksToCount_ <= 0; clocksToCount_ += kClocksPerCount) {
        for (int timer = 0; timer < 2; ++timer) {
            if ((tcr & (1 << timer)) == 0) continue;
            const uint8_t port = kTmdr[timer];
            uint16_t count = static_cast<uint16_t>(internalIo_[port] | internalIo_[port + 1] << 8);
            if (count == 0) {
                count = static_cast<uint16_t>(internalIo_[kRldr[timer]] | internalIo_[kRldr[timer] + 1] << 8);
            } else if (--count == 0) {
                // The flag rises on reaching 0, not on the reload. With a reload value of 3 the
                // counts run 3, 2, 1, 0, 3, so the flag comes every 4 counts.
                tcr |= static_cast<uint8_t>(0x40 << timer);
            }
            internalIo_[port] = static_cast<uint8_t>(count);
            internalIo_[port + 1] = static_cast<uint8_t>(count >> 8);
        }
    }
}

// Timer 0 before timer 1, as the processor orders them. The core takes the
// interrupt in mode 2 whatever mode the program chose: the Z180 vectors its
// internal interrupts in every mode.
void Z180Model::TakeTimerInterrupt() {
    const uint8_t tcr = internalIo_[kTcr];
    uint8_t source = 0;
    // A timer asks for an interrupt when both its flag (0x40 or 0x80) and its enable bit (0x10 or
    // 0x20) are set. Taking the interrupt does not clear the flag; the program does that through
    // ProgramIn.
    if ((tcr & 0x50) == 0x50)
        source = 0x04;
    else if ((tcr & 0xA0) == 0xA0)
        source = 0x06;
    if (source == 0 || !z80ex_int_possible(cpu_)) return;
    // Must be set before z80ex_int, which fetches it through the Vector callback. The top three
    // bits come from the program's register: 0x20 there gives 0x24 for timer 0 and 0x26 for timer
    // 1.
    vector_ = static_cast<uint8_t>((internalIo_[kIl] & 0xE0) | source);
    const uint16_t mode = Get(regIM);
    Set(regIM, 2);
    const int clocks = z80ex_int(cpu_);
    // The program's own mode goes back at once, so the switch to mode 2 never shows in its state.
    Set(regIM, mode);
    RunTimers(clocks);
}

// Register codes of the instruction encodings: B C D E H L (HL) A.
uint8_t Z180Model::Reg8(int code) const {
    switch (code) {
        case 0: return static_cast<uint8_t>(Get(regBC) >> 8);
        case 1: return static_cast<uint8_t>(Get(regBC));
        case 2: return static_cast<uint8_t>(Get(regDE) >> 8);
        case 3: return static_cast<uint8_t>(Get(regDE));
        case 4: return static_cast<uint8_t>(Get(regHL) >> 8);
        case 5: return static_cast<uint8_t>(Get(regHL));
        case 6: return Peek(Get(regHL));
        default: return A();
    }
}

void Z180Model::SetReg8(int code, uint8_t value) {
    const auto high = [&](Z80_REG_T reg) { Set(reg, static_cast<uint16_t>((Get(reg) & 0x00FF) | (value << 8))); };
    const auto low = [&](Z80_REG_T reg) { Set(reg, static_cast<uint16_t>((Get(reg) & 0xFF00) | value)); };
    switch (code) {
        case 0: high(regBC); break;
        case 1: low(regBC); break;
        case 2: high(regDE); break;
        case 3: low(regDE); break;
        case 4: high(regHL); break;
        case 5: low(regHL); break;
        case 6: break;  // flags only
        default: high(regAF); break;
    }
}

// Rebuilds F from nothing, so a subtract flag must be added after the call. A result of 0 sets
// both zero and parity, as no set bits count as even.
void Z180Model::SetLogicFlags(uint8_t result, bool halfCarry, bool keepCarry) {
    uint8_t flags = static_cast<uint8_t>(keepCarry ? (F() & kCarry) : 0);
    if (result & 0x80) flags |= kSign;
    if (result == 0) flags |= kZero;
    if (EvenParity(result)) flags |= kParity;
    if (halfCarry) flags |= kHalf;
    Set(regAF, static_cast<uint16_t>((A() << 8) | flags));
}

// The ED-prefixed instructions the Z180 adds; true when one was executed.
bool Z180Model::StepZ180Instruction() {
    const uint16_t pc = Get(regPC);
    if (Peek(pc) != 0xED) return false;
    const uint8_t op = Peek(static_cast<uint16_t>(pc + 1));
    const uint8_t n = Peek(static_cast<uint16_t>(pc + 2));
    // Bits 3 to 5 hold the register code: 0x28 gives 5, which is L.
    const int r = (op >> 3) & 7;
    const auto advance = [&](int bytes) { Set(regPC, static_cast<uint16_t>(pc + bytes)); };
    if (op < 0x40 && (op & 7) == 0) {  // in0 r, (n)
        const uint8_t value = ProgramIn(n);
        SetReg8(r, value);
        SetLogicFlags(value, false, true);
        advance(3);
        return true;
    }
    if (op < 0x40 && (op & 7) == 1 && r != 6) {  // out0 (n), r
        InternalOut(n, Reg8(r));
        advance(3);
        return true;
    }
    if (op < 0x40 && (op & 7) == 4) {  // tst r, tst (hl)
        SetLogicFlags(static_cast<uint8_t>(A() & Reg8(r)), true, false);
        advance(2);
        return true;
    }
    switch (op) {
        case 0x4C: case 0x5C: case 0x6C: case 0x7C: {  // mlt rr
            const Z80_REG_T pairs[] = {regBC, regDE, regHL, regSP};
            const Z80_REG_T pair = pairs[(op >> 4) - 4];
            const uint16_t value = Get(pair);
            // The product of the two halves fits the pair, as 255 * 255 is 65025. B = 0x12 and C =
            // 0x10 leave 0x0120 in BC; the flags are untouched.
            Set(pair, static_cast<uint16_t>((value >> 8) * (value & 0xFF)));
            advance(2);
            return true;
        }
        case 0x64:  // tst n
            SetLogicFlags(static_cast<uint8_t>(A() & n), true, false);
            advance(3);
            return true;
        case 0x74:  // tstio n
            SetLogicFlags(static_cast<uint8_t>(ProgramIn(static_cast<uint8_t>(Get(regBC))) & n), true, false);
            advance(3);
            return true;
        case 0x83: case 0x93: case 0x8B: case 0x9B: {  // otim, otimr, otdm, otdmr
            const int step = (op & 0x08) ? -1 : 1;
            const bool repeat = (op & 0x10) != 0;
            // The repeating forms finish within a single Step, with no timer count or interrupt
            // between bytes. From HL = 0x8000, B = 2, C = 0x20, otimr sends the bytes at 0x8000
            // and 0x8001 to ports 0x20 and 0x21 and ends with HL = 0x8002, B = 0, C = 0x22. B is
            // tested after the decrement, so starting at 0 it sends 256 bytes.
            do {
                const uint16_t hl = Get(regHL);
                const uint16_t bc = Get(regBC);
                InternalOut(static_cast<uint8_t>(bc), Peek(hl));
                Set(regHL, static_cast<uint16_t>(hl + step));
                const uint8_t b = static_cast<uint8_t>((bc >> 8) - 1);
                // The cast keeps a wrap of C from carrying into B.
                Set(regBC, static_cast<uint16_t>((b << 8) | static_cast<uint8_t>(bc + step)));
                SetLogicFlags(b, false, false);
                Set(regAF, static_cast<uint16_t>(Get(regAF) | kSubtract));
            } while (repeat && (Get(regBC) >> 8) != 0);
            advance(2);
            return true;
        }
        default:
            return false;
    }
}

// Reads without side effects; accesses by the program go through ProgramIn, which also tracks the
// timer flags.
uint8_t Z180Model::InternalIn(uint8_t port) const {
    switch (port) {
        case 0x38: return cbr;
        case 0x39: return bbr;
        case 0x3A: return cbar;
        default: return port < kInternalPorts ? internalIo_[port] : 0xFF;
    }
}

// A timer flag is cleared in two steps: the program reads the control register while the flag is
// set, then either byte of that timer's count. Reading the count alone leaves the flag up, and
// reading the control register with the flag down cancels the first step.
uint8_t Z180Model::ProgramIn(uint8_t port) {
    const uint8_t value = InternalIn(port);
    for (int timer = 0; timer < 2; ++timer) {
        const uint8_t flag = static_cast<uint8_t>(0x40 << timer);
        if (port == kTcr) {
            flagSeen_[timer] = (value & flag) != 0;
        } else if ((port == kTmdr[timer] || port == kTmdr[timer] + 1) && flagSeen_[timer]) {
            internalIo_[kTcr] &= static_cast<uint8_t>(~flag);
            flagSeen_[timer] = false;
        }
    }
    return value;
}

void Z180Model::InternalOut(uint8_t port, uint8_t value) {
    switch (port) {
        case 0x38: cbr = value; break;
        case 0x39: bbr = value; break;
        case 0x3A: cbar = value; break;
        case kTcr:  // the two flags are the timers' to set
            // Writing 0x11 while timer 0's flag is up stores 0x51, so starting or stopping a timer
            // cannot lose a pending flag.
            internalIo_[kTcr] = static_cast<uint8_t>((value & 0x3F) | (internalIo_[kTcr] & 0xC0));
            break;
        default:
            if (port < kInternalPorts) internalIo_[port] = value;
            break;
    }
}

// The value is kept for later reads of the same 16-bit port. The test hook looks at the low
// address byte alone, so ports 0x00F0 and 0x12F0 both reach it as 0xF0.
void Z180Model::ExternalOut(uint16_t port, uint8_t value) {
    externalIo_[port] = value;
    const uint8_t low = static_cast<uint8_t>(port);
    if (low >= 0xF0 && testPort) testPort(low, value);
}

Z80EX_BYTE Z180Model::Read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* self) {
    return static_cast<Z180Model*>(self)->Peek(addr);
}

void Z180Model::Write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self) {
    static_cast<Z180Model*>(self)->Poke(addr, value);
}

// The core's port accesses are the Z80 forms (in a, (c) and the rest): with
// the high address byte 0 and a low byte below 0x40 they reach the internal
// registers, as on the processor; any other address is external I/O.
Z80EX_BYTE Z180Model::PortRead(Z80EX_CONTEXT*, Z80EX_WORD port, void* self) {
    auto* model = static_cast<Z180Model*>(self);
    // Goes through ProgramIn so that a plain in instruction clears timer flags just as in0 does.
    if (IsInternalPort(port)) return model->ProgramIn(static_cast<uint8_t>(port));
    return model->externalIo_[port];
}

void Z180Model::PortWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* self) {
    auto* model = static_cast<Z180Model*>(self);
    if (IsInternalPort(port))
        model->InternalOut(static_cast<uint8_t>(port), value);
    else
        model->ExternalOut(port, value);
}

Z80EX_BYTE Z180Model::Vector(Z80EX_CONTEXT*, void* self) { return static_cast<Z180Model*>(self)->vector_; }
