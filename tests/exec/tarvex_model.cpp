/*
 * Interprets Z80-like machine code one instruction at a time, with 1 MB of memory, two I/O spaces
 * and a periodic timer interrupt. Step saves the registers and lets a fresh Decoder run one
 * instruction; on unknown bytes it puts the registers back, otherwise it advances the timer and
 * checks for its interrupt. The Decoder gathers prefixes in altd_, io_ and index_, then passes the
 * opcode to Main, Indexed, Extended or BitGroup, whose operand helpers consult those fields to
 * pick registers and address space. Physical turns 16-bit addresses into 20-bit ones from xpc and
 * the segment registers set through internal ports.
 */
#include "tarvex_model.h"

#include <algorithm>

namespace {

// kV has several uses: signed overflow after arithmetic, even parity after 8-bit logic and CB
// rotates, and "BC is not yet zero" after a block move.
constexpr uint8_t kC = TarvexModel::kCarry, kN = TarvexModel::kSubtract, kV = TarvexModel::kOverflow,
                  kH = TarvexModel::kHalf, kZ = TarvexModel::kZero, kS = TarvexModel::kSign;

bool EvenParity(uint8_t value) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) bits += (value >> i) & 1;
    return bits % 2 == 0;
}

uint8_t High(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
uint8_t Low(uint16_t value) { return static_cast<uint8_t>(value); }
// Bytes are little-endian throughout, so callers pass the byte from the higher address first:
// Word(0x12, 0x34) is 0x1234.
uint16_t Word(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }
uint16_t WithHigh(uint16_t pair, uint8_t value) { return static_cast<uint16_t>((pair & 0x00FF) | value << 8); }
uint16_t WithLow(uint16_t pair, uint8_t value) { return static_cast<uint16_t>((pair & 0xFF00) | value); }

// Masking the value with kS yields the sign flag directly, which relies on kS being bit 7. The
// 16-bit form below has to test bit 15 instead.
uint8_t SignZero(uint8_t value) { return static_cast<uint8_t>((value & kS) | (value == 0 ? kZ : 0)); }
uint8_t SignZero16(uint16_t value) { return static_cast<uint8_t>((value & 0x8000 ? kS : 0) | (value == 0 ? kZ : 0)); }

}  // namespace

// One instruction: its prefixes, its operands and its effect. Run answers
// false for a byte sequence the processor has no instruction for; the caller
// then puts the registers back.
class TarvexModel::Decoder {
public:
    // A Decoder serves a single instruction: Step builds a new one each time, so prefix state
    // cannot leak into the next opcode. It works on the model's live registers by reference, not
    // on a copy.
    explicit Decoder(TarvexModel& model) : m_(model), r_(model.regs_) {}

    bool Run() {
        for (;;) {
            const uint8_t op = Fetch();
            // Prefix bytes go round the loop, other bytes end in a handler. altd and the I/O
            // prefixes exclude each other: once one is set, a further 76, D3 or DB falls through
            // to Main, which refuses it.
            if (op == 0x76 && !altd_ && io_ == 0) {
                altd_ = true;
            } else if ((op == 0xD3 || op == 0xDB) && io_ == 0 && !altd_) {
                io_ = op == 0xD3 ? 1 : 2;
            } else if (op == 0xDD || op == 0xFD) {
                // An index prefix has to be the last one, since Indexed takes the very next byte
                // as its opcode. So 76 DD 7E 05 loads the alternate A from (IX+5).
                index_ = op == 0xDD ? 1 : 2;
                return Indexed(Fetch());
            } else if (op == 0xED) {
                return Extended(Fetch());
            } else if (op == 0xCB) {
                return BitGroup(Fetch(), r_.hl, false);
            } else {
                return Main(op);
            }
        }
    }

private:
    // Code bytes come through Peek rather than Read, so an I/O prefix redirects the operand but
    // not the instruction stream. pc is 16 bits wide and wraps from 0xFFFF to 0.
    uint8_t Fetch() { return m_.Peek(r_.pc++); }
    uint16_t FetchWord() {
        // The low byte is held in a local because C++ does not fix the order in which function
        // arguments are evaluated; two Fetch calls inside Word could swap the bytes. Pop does the
        // same.
        const uint8_t low = Fetch();
        return Word(Fetch(), low);
    }
    int8_t FetchDisplacement() { return static_cast<int8_t>(Fetch()); }

    // The instruction's memory operand: I/O space under a prefix.
    uint8_t Read(uint16_t address) {
        if (io_ == 1) return m_.InternalIn(address);
        if (io_ == 2) return m_.externalIo_[address];
        return m_.Peek(address);
    }
    void Write(uint16_t address, uint8_t value) {
        if (io_ == 1) m_.InternalOut(address, value);
        else if (io_ == 2) m_.ExternalOut(address, value);
        else m_.Poke(address, value);
    }
    uint16_t ReadWord(uint16_t address) { return Word(Read(static_cast<uint16_t>(address + 1)), Read(address)); }
    void WriteWord(uint16_t address, uint16_t value) {
        // The low byte goes first. For a word written to the timer period port this matters, as
        // each half reloads the counter: the second write leaves it holding the complete new
        // period.
        Write(address, Low(value));
        Write(static_cast<uint16_t>(address + 1), High(value));
    }

    void Push(uint16_t value) {
        // The stack grows down with the high byte at the higher address: pushing 0x1234 with sp
        // 0x2000 puts 0x12 at 0x1FFF and 0x34 at 0x1FFE. Going through m_ directly keeps the stack
        // in memory even under an I/O prefix.
        m_.Poke(--r_.sp, High(value));
        m_.Poke(--r_.sp, Low(value));
    }
    uint16_t Pop() {
        const uint8_t low = m_.Peek(r_.sp++);
        return Word(m_.Peek(r_.sp++), low);
    }

    // Registers: sources are the main set; a destination is the alternate
    // one under altd.
    uint16_t& Dest(uint16_t& main, uint16_t& alternate) { return altd_ ? alternate : main; }
    uint16_t& DestAf() { return Dest(r_.af, r_.af2); }
    uint16_t& DestBc() { return Dest(r_.bc, r_.bc2); }
    uint16_t& DestDe() { return Dest(r_.de, r_.de2); }
    uint16_t& DestHl() { return Dest(r_.hl, r_.hl2); }
    uint8_t A() const { return High(r_.af); }
    uint8_t F() const { return Low(r_.af); }
    bool Carry() const { return (F() & kC) != 0; }
    // Replaces half of the destination AF and keeps its other half, so under altd the main A and F
    // stay as they were and the old alternate half survives.
    void SetA(uint8_t value) { DestAf() = WithHigh(DestAf(), value); }
    void SetF(uint8_t value) { DestAf() = WithLow(DestAf(), value); }
    // Flags kept from F, the rest from the new bits.
    void SetFlags(uint8_t keepMask, uint8_t bits) { SetF(static_cast<uint8_t>((F() & keepMask) | (bits & ~keepMask))); }

    uint16_t& IndexRegister() { return index_ == 1 ? r_.ix : r_.iy; }
    // HL, or IX / IY under a prefix (the 16-bit forms).
    uint16_t HlOrIndex() { return index_ == 0 ? r_.hl : IndexRegister(); }
    // altd redirects HL but has no effect on IX and IY, which have no alternate here.
    void SetHlOrIndex(uint16_t value) {
        if (index_ == 0) DestHl() = value;
        else IndexRegister() = value;
    }

    // Codes 4 and 5 mean H and L whatever index_ says, so DD 66 d loads H from (IX+d), not half of
    // IX. Code 6 goes through Read and thus follows an I/O prefix.
    uint8_t Reg8(int code) {
        switch (code) {
            case 0: return High(r_.bc);
            case 1: return Low(r_.bc);
            case 2: return High(r_.de);
            case 3: return Low(r_.de);
            case 4: return High(r_.hl);
            case 5: return Low(r_.hl);
            case 6: return Read(r_.hl);
            default: return A();
        }
    }
    void SetReg8(int code, uint8_t value) {
        switch (code) {
            case 0: DestBc() = WithHigh(DestBc(), value); break;
            case 1: DestBc() = WithLow(DestBc(), value); break;
            case 2: DestDe() = WithHigh(DestDe(), value); break;
            case 3: DestDe() = WithLow(DestDe(), value); break;
            case 4: DestHl() = WithHigh(DestHl(), value); break;
            case 5: DestHl() = WithLow(DestHl(), value); break;
            // The address comes from the main HL even under altd, which redirects register
            // destinations and flags but not memory operands.
            case 6: Write(r_.hl, value); break;
            default: SetA(value); break;
        }
    }

    // Register pairs of bits 4-5: BC DE HL(IX IY) SP.
    uint16_t Pair(int p) {
        switch (p) {
            case 0: return r_.bc;
            case 1: return r_.de;
            case 2: return HlOrIndex();
            default: return r_.sp;
        }
    }
    void SetPair(int p, uint16_t value) {
        switch (p) {
            case 0: DestBc() = value; break;
            case 1: DestDe() = value; break;
            case 2: SetHlOrIndex(value); break;
            // SP has a single copy, so altd does not apply to it.
            default: r_.sp = value; break;
        }
    }
    // push and pop: BC DE HL(IX IY) AF.
    uint16_t StackPair(int p) { return p == 3 ? r_.af : Pair(p); }
    void SetStackPair(int p, uint16_t value) {
        if (p == 3) DestAf() = value;
        else SetPair(p, value);
    }

    // Tests the main F, also under altd. Codes pair up as flag clear, then flag set, in the order
    // Z, C, V, S; the relative jumps in Main use just the first four.
    bool Condition(int code) const {
        const uint8_t f = F();
        switch (code) {
            case 0: return !(f & kZ);
            case 1: return (f & kZ) != 0;
            case 2: return !(f & kC);
            case 3: return (f & kC) != 0;
            case 4: return !(f & kV);  // lz
            case 5: return (f & kV) != 0;  // lo
            case 6: return !(f & kS);
            default: return (f & kS) != 0;
        }
    }

    // Sets the complete F and returns the sum; the caller stores it. a ^ value ^ result leaves the
    // carries into each bit, so masking with kH gives the carry out of bit 3, provided kH is bit
    // 4. Overflow needs operands of equal sign and a result of the other: 0x7F + 0x01 = 0x80 sets
    // V, S and H but not C.
    uint8_t Add8(uint8_t a, uint8_t value, int carryIn) {
        const int sum = a + value + carryIn;
        const uint8_t result = static_cast<uint8_t>(sum);
        SetF(static_cast<uint8_t>(SignZero(result) | ((a ^ value ^ result) & kH) |
                                  (((a ^ ~value) & (a ^ result) & 0x80) ? kV : 0) | (sum > 0xFF ? kC : 0)));
        return result;
    }
    // Here overflow needs operands of different sign and a result whose sign differs from a: 0x80
    // - 0x01 = 0x7F sets V, H and N without C. C means borrow, seen as a negative int: 0x10 - 0x20
    // gives 0xF0 with C.
    uint8_t Subtract8(uint8_t a, uint8_t value, int carryIn) {
        const int difference = a - value - carryIn;
        const uint8_t result = static_cast<uint8_t>(difference);
        SetF(static_cast<uint8_t>(SignZero(result) | ((a ^ value ^ result) & kH) |
                                  (((a ^ value) & (a ^ result) & 0x80) ? kV : 0) | kN | (difference < 0 ? kC : 0)));
        return result;
    }

    // 8-bit arithmetic and logic on A: add adc sub sbc and xor or cp.
    void Alu(int operation, uint8_t value) {
        const uint8_t a = A();
        // Carry is read before any helper runs, because Add8 and Subtract8 overwrite F.
        const int carry = Carry() ? 1 : 0;
        switch (operation) {
            case 0: SetA(Add8(a, value, 0)); return;
            case 1: SetA(Add8(a, value, carry)); return;
            case 2: SetA(Subtract8(a, value, 0)); return;
            case 3: SetA(Subtract8(a, value, carry)); return;
            // Compare is a subtraction whose result is dropped, leaving just the flags.
            case 7: Subtract8(a, value, 0); return;
            default: {
                const uint8_t result = static_cast<uint8_t>(operation == 4 ? (a & value) : operation == 5 ? (a ^ value) : (a | value));
                // Logic results put parity in V and clear C and N; H is set for and, cleared for
                // xor and or.
                SetF(static_cast<uint8_t>(SignZero(result) | (EvenParity(result) ? kV : 0) | (operation == 4 ? kH : 0)));
                SetA(result);
                return;
            }
        }
    }

    // Leaves C alone, so a loop can count without losing a carry. 0x7F becomes 0x80 with V and H;
    // 0xFF becomes 0 with Z and H but no C.
    uint8_t Increment(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value + 1);
        SetFlags(kC, static_cast<uint8_t>(SignZero(result) | ((result & 0x0F) == 0 ? kH : 0) | (result == 0x80 ? kV : 0)));
        return result;
    }
    // The mirror case: V marks 0x80 turning into 0x7F, and H marks a borrow from the upper nibble,
    // seen as a low nibble of 0x0F afterwards.
    uint8_t Decrement(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value - 1);
        SetFlags(kC, static_cast<uint8_t>(SignZero(result) | ((result & 0x0F) == 0x0F ? kH : 0) |
                                          (result == 0x7F ? kV : 0) | kN));
        return result;
    }

    // Keeps S, Z and V, unlike AddWithCarry16, and clears N. H is the carry out of bit 11: 0x0FFF
    // + 1 = 0x1000 sets it.
    uint16_t Add16(uint16_t left, uint16_t right) {
        const int sum = left + right;
        SetFlags(kS | kZ | kV, static_cast<uint8_t>(((left ^ right ^ sum) & 0x1000 ? kH : 0) | (sum > 0xFFFF ? kC : 0)));
        return static_cast<uint16_t>(sum);
    }
    // Does adc and sbc on 16 bits and rebuilds the whole F, with Z judged on the full word. The
    // int in full keeps the bit lost by the cast: 0 - 0 with carry set gives full = -1, so the
    // result is 0xFFFF with C.
    uint16_t AddWithCarry16(uint16_t left, uint16_t right, bool subtract) {
        const int carry = Carry() ? 1 : 0;
        const int full = subtract ? left - right - carry : left + right + carry;
        const uint16_t result = static_cast<uint16_t>(full);
        const bool overflow = subtract ? ((left ^ right) & (left ^ result) & 0x8000) != 0
                                       : ((left ^ ~right) & (left ^ result) & 0x8000) != 0;
        SetF(static_cast<uint8_t>(SignZero16(result) | ((left ^ right ^ result) & 0x1000 ? kH : 0) |
                                  (overflow ? kV : 0) | (subtract ? kN : 0) |
                                  ((subtract ? full < 0 : full > 0xFFFF) ? kC : 0)));
        return result;
    }

    // The CB group: rotates and shifts (rlc rrc rl rr sla sra - srl), bit, res, set.
    uint8_t Rotate(int operation, uint8_t value) {
        uint8_t result = 0;
        bool carry = false;
        switch (operation) {
            case 0: carry = value & 0x80; result = static_cast<uint8_t>(value << 1 | value >> 7); break;
            case 1: carry = value & 1; result = static_cast<uint8_t>(value >> 1 | value << 7); break;
            case 2: carry = value & 0x80; result = static_cast<uint8_t>(value << 1 | (Carry() ? 1 : 0)); break;
            case 3: carry = value & 1; result = static_cast<uint8_t>(value >> 1 | (Carry() ? 0x80 : 0)); break;
            case 4: carry = value & 0x80; result = static_cast<uint8_t>(value << 1); break;
            case 5: carry = value & 1; result = static_cast<uint8_t>((value >> 1) | (value & 0x80)); break;
            default: carry = value & 1; result = static_cast<uint8_t>(value >> 1); break;
        }
        SetF(static_cast<uint8_t>(SignZero(result) | (EvenParity(result) ? kV : 0) | (carry ? kC : 0)));
        return result;
    }

    // op after CB; under a prefix the operand is (IX/IY + d) whatever the
    // register field says, which must then name (hl).
    bool BitGroup(uint8_t op, uint16_t address, bool indexed) {
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        // Both refusals come before get or set is called, so a rejected sequence has touched
        // neither memory nor ports.
        if (indexed && z != 6) return false;
        if (x == 0 && y == 6) return false;  // no sll
        // get reads the main register while set writes the destination one, so under altd a rotate
        // of B leaves B alone and puts the result in the alternate B. For z 6 both use the address
        // passed in.
        const auto get = [&]() { return z == 6 ? Read(address) : Reg8(z); };
        const auto set = [&](uint8_t value) {
            if (z == 6) Write(address, value);
            else SetReg8(z, value);
        };
        switch (x) {
            case 0: set(Rotate(y, get())); break;
            case 1: {
                const bool bitSet = (get() >> y) & 1;
                // A clear bit sets Z and V together; S appears just when bit 7 is tested and found
                // set. H is set in either case and C is kept.
                SetFlags(kC, static_cast<uint8_t>(kH | (bitSet ? 0 : kZ | kV) | (y == 7 && bitSet ? kS : 0)));
                break;
            }
            case 2: set(static_cast<uint8_t>(get() & ~(1 << y))); break;
            default: set(static_cast<uint8_t>(get() | (1 << y))); break;
        }
        return true;
    }

    void Call(uint16_t target) {
        Push(r_.pc);
        r_.pc = target;
    }
    // The displacement is fetched even if the jump is not taken, or pc would stop on it and run it
    // as an opcode. It counts from the byte after it: 18 FE at 0x100 leaves pc at 0x102, and -2
    // leads back to 0x100.
    void RelativeJump(bool taken) {
        const int8_t d = FetchDisplacement();
        if (taken) r_.pc = static_cast<uint16_t>(r_.pc + d);
    }

    // Block moves: the destination is the I/O address under a prefix.
    void BlockMove(int step, bool repeat) {
        // The body runs before BC is tested, so a repeating move entered with BC = 0 wraps to
        // 0xFFFF and copies 65536 bytes. The source is memory under any prefix. A whole repeated
        // move is one Step and thus one timer tick.
        do {
            const uint8_t value = m_.Peek(r_.hl);
            Write(r_.de, value);
            r_.hl = static_cast<uint16_t>(r_.hl + step);
            r_.de = static_cast<uint16_t>(r_.de + step);
            --r_.bc;
        } while (repeat && r_.bc != 0);
        // V tells whether bytes remain, so after a repeating move it is clear. H and N are
        // cleared, S, Z and C survive.
        SetFlags(kS | kZ | kC, r_.bc != 0 ? kV : 0);
    }

    // The 16-bit logic and rotate forms of the Tarvex, on HL/IX/IY or DE.
    void LogicFlags16(uint16_t result) { SetF(SignZero16(result)); }
    // A 17-bit rotation through C: 0x0001 with C set becomes 0x8000 and C stays set, fed by the
    // old bit 0. H, N and V are cleared.
    uint16_t RotateRight16(uint16_t value) {
        const uint16_t result = static_cast<uint16_t>(value >> 1 | (Carry() ? 0x8000 : 0));
        SetF(static_cast<uint8_t>(SignZero16(result) | (value & 1 ? kC : 0)));
        return result;
    }
    uint16_t RotateLeft16(uint16_t value) {
        const uint16_t result = static_cast<uint16_t>(value << 1 | (Carry() ? 1 : 0));
        SetF(static_cast<uint8_t>(SignZero16(result) | (value & 0x8000 ? kC : 0)));
        return result;
    }

    void LongJump() {
        // Address and page are both fetched before pc changes; writing pc after the first word
        // would take the page byte from the jump target.
        const uint16_t address = FetchWord();
        r_.xpc = Fetch();
        r_.pc = address;
    }

    // Forms a 20-bit address from the low four bits of A and a 16-bit offset, without the segment
    // mapping in Physical: A = 0x12 and 0x3456 give 0x23456.
    uint32_t PhysicalOfA(uint16_t address) const { return ((A() & 0x0Fu) << 16) + address; }
    uint16_t PeekPhysicalWord(uint32_t address) const {
        return Word(m_.PeekPhysical(address + 1), m_.PeekPhysical(address));
    }
    void PokePhysicalWord(uint32_t address, uint16_t value) {
        m_.PokePhysical(address, Low(value));
        m_.PokePhysical(address + 1, High(value));
    }

    bool Main(uint8_t op) {
        // Splits the opcode into the usual Z80 fields: x picks the quadrant, y and z the register,
        // condition or operation codes, p and q the pair and its variant. Op 0xC5 gives x 3, p 0,
        // q 0, z 5: push BC.
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        if (x == 1) {
            // 0x76 sits where ld (hl), (hl) would be. It gets here as a second prefix, and Run has
            // no use for it then.
            if (op == 0x76) return false;
            SetReg8(y, Reg8(z));
            return true;
        }
        if (x == 2) {
            Alu(y, Reg8(z));
            return true;
        }
        if (x == 0) {
            switch (z) {
                case 0:
                    switch (y) {
                        case 0: return true;
                        case 1: std::swap(r_.af, r_.af2); return true;
                        case 2: {
                            // The jump tests the decremented value itself, not the register: under
                            // altd the count lands in the alternate B and the main B stays put. B
                            // = 0 becomes 0xFF and jumps, giving 256 passes. Flags are untouched.
                            const uint8_t b = static_cast<uint8_t>(High(r_.bc) - 1);
                            DestBc() = WithHigh(DestBc(), b);
                            RelativeJump(b != 0);
                            return true;
                        }
                        case 3: RelativeJump(true); return true;
                        default: RelativeJump(Condition(y - 4)); return true;
                    }
                case 1:
                    // Pair and SetPair turn pair 2 into IX or IY when index_ is set, which lets
                    // Indexed reuse these rows. With DD, 29 adds IX to itself.
                    if (q == 0) SetPair(p, FetchWord());
                    else SetHlOrIndex(Add16(HlOrIndex(), Pair(p)));
                    return true;
                case 2:
                    switch (y) {
                        case 0: Write(r_.bc, A()); return true;
                        case 1: SetA(Read(r_.bc)); return true;
                        case 2: Write(r_.de, A()); return true;
                        case 3: SetA(Read(r_.de)); return true;
                        case 4: WriteWord(FetchWord(), HlOrIndex()); return true;
                        case 5: SetHlOrIndex(ReadWord(FetchWord())); return true;
                        case 6: Write(FetchWord(), A()); return true;
                        default: SetA(Read(FetchWord())); return true;
                    }
                // Changes a pair by one without touching flags, unlike the 8-bit forms below.
                case 3: SetPair(p, static_cast<uint16_t>(Pair(p) + (q == 0 ? 1 : -1))); return true;
                case 4: SetReg8(y, Increment(Reg8(y))); return true;
                case 5: SetReg8(y, Decrement(Reg8(y))); return true;
                case 6: {
                    const uint8_t n = Fetch();
                    SetReg8(y, n);
                    return true;
                }
                default: return Accumulator(y);
            }
        }
        // These opcodes must be matched before the row decoding below, since several lie in its
        // columns: C9, D9, E9 and F9 share z = 1 with pop and would otherwise be run as one.
        switch (op) {
            case 0xC9: r_.pc = Pop(); return true;
            case 0xD9:
                std::swap(r_.bc, r_.bc2);
                std::swap(r_.de, r_.de2);
                std::swap(r_.hl, r_.hl2);
                return true;
            case 0xE9: r_.pc = HlOrIndex(); return true;
            case 0xF9: r_.sp = HlOrIndex(); return true;
            case 0xC3: r_.pc = FetchWord(); return true;
            case 0xCD: Call(FetchWord()); return true;
            case 0xC7: LongJump(); return true;
            case 0xCF: {
                const uint16_t address = FetchWord();
                const uint8_t page = Fetch();
                // xpc goes on the stack before pc, matching ED 45, which pops pc first and xpc
                // after it. The operands are already fetched, so the pushed pc is the return
                // address.
                m_.Poke(--r_.sp, r_.xpc);
                Push(r_.pc);
                r_.xpc = page;
                r_.pc = address;
                return true;
            }
            case 0xE3: std::swap(r_.de2, DestHl()); return true;  // ex de', hl
            case 0xEB: std::swap(r_.de, DestHl()); return true;
            case 0xF3: DestDe() = RotateLeft16(r_.de); return true;
            case 0xFB: DestDe() = RotateRight16(r_.de); return true;
            // Offsets from SP are unsigned, 0 to 255, and the access stays in memory; the IX forms
            // below take a signed displacement and follow an I/O prefix.
            case 0xC4: DestHl() = m_.PeekWord(static_cast<uint16_t>(r_.sp + Fetch())); return true;
            case 0xD4: m_.PokeWord(static_cast<uint16_t>(r_.sp + Fetch()), r_.hl); return true;
            // Without a prefix this opcode uses IX; Indexed gives the same opcode HL as its base
            // under DD and IY under FD.
            case 0xE4: DestHl() = ReadWord(static_cast<uint16_t>(r_.ix + FetchDisplacement())); return true;
            case 0xF4: WriteWord(static_cast<uint16_t>(r_.ix + FetchDisplacement()), r_.hl); return true;
            case 0xCC: {
                // Reduces HL to a truth value, 0 or 1: 0x1200 becomes 1 with all flags clear, 0
                // stays 0 with Z set.
                const uint16_t result = r_.hl != 0 ? 1 : 0;
                DestHl() = result;
                LogicFlags16(result);
                return true;
            }
            case 0xDC: case 0xEC: {
                const uint16_t result = op == 0xDC ? (r_.hl & r_.de) : (r_.hl | r_.de);
                DestHl() = result;
                LogicFlags16(result);
                return true;
            }
            case 0xFC: DestHl() = RotateRight16(r_.hl); return true;
            case 0xF7: {
                // Signed multiply with the high word to HL and the low word to BC, flags
                // unchanged. BC = 0xFFFF and DE = 2 give -2, so HL = 0xFFFF and BC = 0xFFFE. The
                // largest product, 0x8000 squared, is 0x40000000 and fits int32_t.
                const int32_t product = static_cast<int16_t>(r_.bc) * static_cast<int16_t>(r_.de);
                DestHl() = static_cast<uint16_t>(static_cast<uint32_t>(product) >> 16);
                DestBc() = static_cast<uint16_t>(product);
                return true;
            }
            // Bits 3-5 of the opcode are the target: 0xDF calls 0x18. C7, CF and F7 have other
            // meanings above, so there is no call to 0x00, 0x08 or 0x30.
            case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xFF: Call(op & 0x38); return true;
            default: break;
        }
        switch (z) {
            case 0:
                if (Condition(y)) r_.pc = Pop();
                return true;
            case 1: SetStackPair(p, Pop()); return true;  // q == 1: handled above
            case 2: {
                // The target is fetched before the condition is tested, so that pc moves past it
                // when the jump is not taken.
                const uint16_t target = FetchWord();
                if (Condition(y)) r_.pc = target;
                return true;
            }
            case 5:
                if (q != 0) return false;
                Push(StackPair(p));
                return true;
            case 6: Alu(y, Fetch()); return true;
            default: return false;
        }
    }

    // Row 0, column 7: rlca rrca rla rra, add sp,n, cpl scf ccf.
    bool Accumulator(int y) {
        const uint8_t a = A();
        switch (y) {
            case 0: case 1: case 2: case 3: {
                // Even y rotates left, odd right; y of 2 or 3 goes through carry. With y = 0, 0x81
                // gives 0x03 and C. S, Z and V are kept, whereas the CB rotates recompute them.
                const bool left = y == 0 || y == 2;
                const bool through = y >= 2;
                const bool out = left ? (a & 0x80) : (a & 1);
                const int in = through ? (Carry() ? 1 : 0) : (out ? 1 : 0);
                const uint8_t result = left ? static_cast<uint8_t>(a << 1 | in) : static_cast<uint8_t>(a >> 1 | in << 7);
                SetA(result);
                SetFlags(kS | kZ | kV, out ? kC : 0);
                return true;
            }
            case 4: r_.sp = static_cast<uint16_t>(r_.sp + FetchDisplacement()); return true;
            case 5: SetA(static_cast<uint8_t>(~a)); SetFlags(kS | kZ | kV | kC, kH | kN); return true;
            case 6: SetFlags(kS | kZ | kV, kC); return true;
            // Inverts C and leaves its former value in H.
            default: SetFlags(kS | kZ | kV, static_cast<uint8_t>((Carry() ? kH : kC))); return true;
        }
    }

    bool Extended(uint8_t op) {
        const int p = (op >> 4) & 3;
        if (op >= 0x40 && op < 0x80) {
            switch (op & 0x0F) {
                // index_ is 0 here, because ED is decoded without an index prefix, so pair 2 is
                // HL.
                case 0x02: DestHl() = AddWithCarry16(r_.hl, Pair(p), true); return true;
                case 0x0A: DestHl() = AddWithCarry16(r_.hl, Pair(p), false); return true;
                case 0x03: WriteWord(FetchWord(), Pair(p)); return true;
                case 0x0B: SetPair(p, ReadWord(FetchWord())); return true;
                case 0x09: case 0x01: {
                    // Copies BC or DE into the alternate BC, DE or HL, regardless of altd. The
                    // fourth pair has no entry in the array, hence the refusal before it is
                    // indexed.
                    if (p == 3) return false;
                    const uint16_t value = (op & 0x0F) == 0x09 ? r_.bc : r_.de;
                    uint16_t* alternates[3] = {&r_.bc2, &r_.de2, &r_.hl2};
                    *alternates[p] = value;
                    return true;
                }
                default: break;
            }
        }
        switch (op) {
            case 0x46: case 0x56: case 0x4E: case 0x5E: {
                static constexpr uint8_t levels[4] = {0, 2, 1, 3};  // 46 4E 56 5E by bits 3-4
                // ip is a stack of four 2-bit priorities with the current one in the low bits.
                // From 0xFF, op 46 gives 0xFC, level 0; Ipres then rotates it to 0x3F, and level 3
                // is current again.
                r_.ip = static_cast<uint8_t>(r_.ip << 2 | levels[(op >> 3) & 3]);
                return true;
            }
            case 0x5D: Ipres(); return true;
            // Negation as 0 - A: C is set unless A was 0, and 0x80 stays 0x80 with V set.
            case 0x44: SetA(Subtract8(0, A(), 0)); return true;
            case 0x45: {
                r_.pc = Pop();
                r_.xpc = m_.Peek(r_.sp++);
                return true;
            }
            // Undoes TakeTimerInterrupt: the previous priority comes back and pc is popped. If the
            // timer status has not been read by then, the same Step takes the interrupt again.
            case 0x4D: Ipres(); r_.pc = Pop(); return true;
            case 0x54: {
                // The old top is saved before it is overwritten. Memory receives the main HL,
                // while the old top goes to the alternate HL under altd.
                const uint16_t top = m_.PeekWord(r_.sp);
                m_.PokeWord(r_.sp, r_.hl);
                DestHl() = top;
                return true;
            }
            case 0x47: r_.eir = A(); return true;
            case 0x4F: r_.iir = A(); return true;
            case 0x57: SetA(r_.eir); return true;
            case 0x5F: SetA(r_.iir); return true;
            case 0x67: r_.xpc = A(); return true;
            case 0x77: SetA(r_.xpc); return true;
            case 0x76: m_.Poke(--r_.sp, r_.ip); return true;
            case 0x7E: r_.ip = m_.Peek(r_.sp++); return true;
            case 0x64: PokePhysicalWord(PhysicalOfA(r_.hl), r_.hl); return true;
            case 0x6C: DestHl() = PeekPhysicalWord(PhysicalOfA(r_.hl)); return true;
            case 0x65: PokePhysicalWord(PhysicalOfA(FetchWord()), r_.hl); return true;
            case 0x6D: DestHl() = PeekPhysicalWord(PhysicalOfA(FetchWord())); return true;
            case 0xA0: BlockMove(1, false); return true;
            case 0xA8: BlockMove(-1, false); return true;
            case 0xB0: BlockMove(1, true); return true;
            case 0xB8: BlockMove(-1, true); return true;
            default: return false;
        }
    }

    void Ipres() { r_.ip = static_cast<uint8_t>(r_.ip >> 2 | r_.ip << 6); }

    // After DD or FD: the Z80's index forms and the Tarvex's own.
    bool Indexed(uint8_t op) {
        uint16_t& index = IndexRegister();
        // Each call consumes a displacement byte, so call it once per instruction and in encoding
        // order. Read-modify-write cases therefore keep the address in a local.
        const auto indexedAddress = [&]() { return static_cast<uint16_t>(index + FetchDisplacement()); };
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        switch (op) {
            // These reuse Main, where index_ makes HlOrIndex, Pair and SetPair stand for IX or IY.
            case 0x09: case 0x19: case 0x29: case 0x39: case 0x21: case 0x22: case 0x2A: case 0x23: case 0x2B:
            case 0xE9: case 0xF9:
                return Main(op);
            case 0xE1: index = Pop(); return true;
            case 0xE5: Push(index); return true;
            case 0xE3: {
                const uint16_t top = m_.PeekWord(r_.sp);
                m_.PokeWord(r_.sp, index);
                index = top;
                return true;
            }
            case 0x34: case 0x35: {
                const uint16_t address = indexedAddress();
                const uint8_t value = Read(address);
                Write(address, op == 0x34 ? Increment(value) : Decrement(value));
                return true;
            }
            case 0x36: {
                const uint16_t address = indexedAddress();
                // The displacement precedes the immediate value in the code, so the address must
                // be worked out before this Fetch.
                Write(address, Fetch());
                return true;
            }
            case 0xCB: {
                const uint16_t address = indexedAddress();
                // In this form the displacement comes before the final opcode byte: DD CB 05 46
                // tests bit 0 of (IX+5).
                return BitGroup(Fetch(), address, true);
            }
            case 0xC4: index = m_.PeekWord(static_cast<uint16_t>(r_.sp + Fetch())); return true;
            case 0xD4: m_.PokeWord(static_cast<uint16_t>(r_.sp + Fetch()), index); return true;
            // These 16-bit forms write IX or IY even under altd, but their flags then go to the
            // alternate F.
            case 0xCC: index = index != 0 ? 1 : 0; LogicFlags16(index); return true;
            case 0xDC: index &= r_.de; LogicFlags16(index); return true;
            case 0xEC: index |= r_.de; LogicFlags16(index); return true;
            case 0xFC: index = RotateRight16(index); return true;
            case 0x7C: DestHl() = index; return true;
            case 0x7D: index = r_.hl; return true;
            case 0xE4: {  // ld hl, (hl+d) under DD, (iy+d) under FD
                const uint16_t base = index_ == 1 ? r_.hl : r_.iy;
                DestHl() = ReadWord(static_cast<uint16_t>(base + FetchDisplacement()));
                return true;
            }
            case 0xF4: {
                const uint16_t base = index_ == 1 ? r_.hl : r_.iy;
                WriteWord(static_cast<uint16_t>(base + FetchDisplacement()), r_.hl);
                return true;
            }
            case 0x64: PokePhysicalWord(PhysicalOfA(index), r_.hl); return true;
            case 0x6C: DestHl() = PeekPhysicalWord(PhysicalOfA(index)); return true;
            case 0x65: PokePhysicalWord(PhysicalOfA(FetchWord()), index); return true;
            case 0x6D: index = PeekPhysicalWord(PhysicalOfA(FetchWord())); return true;
            default: break;
        }
        if (x == 1 && z == 6 && y != 6) {  // ld r, (ix+d)
            SetReg8(y, Read(indexedAddress()));
            return true;
        }
        if (x == 1 && y == 6 && z != 6) {  // ld (ix+d), r
            const uint16_t address = indexedAddress();
            Write(address, Reg8(z));
            return true;
        }
        if (x == 2 && z == 6) {
            Alu(y, Read(indexedAddress()));
            return true;
        }
        // What remains, such as forms naming half of IX or IY, is no instruction here.
        return false;
    }

    TarvexModel& m_;
    Registers& r_;
    bool altd_ = false;
    int io_ = 0;     // 1 internal, 2 external I/O
    int index_ = 0;  // 1 IX (DD), 2 IY (FD)
};

// Memory covers the full 20-bit physical range and each I/O space the 16-bit port range, so masked
// addresses and uint16_t ports need no bounds check.
TarvexModel::TarvexModel() : memory_(0x100000, 0), internalIo_(0x10000, 0), externalIo_(0x10000, 0) { Reset(); }

void TarvexModel::Reset() {
    regs_ = Registers{};
    // Priority 3 in all four slots: no timer interrupt gets through until the program lowers it,
    // as the timer's own priority is at most 3.
    regs_.ip = 0xFF;
    // With both nibbles 0xE, neither the data nor the stack segment covers a page, so addresses
    // below 0xE000 map to themselves. Memory and external I/O keep their contents across a reset.
    segmentSize_ = 0xEE;
    stackSeg_ = dataSeg_ = 0;
    timerControl_ = timerStatus_ = 0;
    timerPeriod_ = timerCount_ = 0;
    std::fill(internalIo_.begin(), internalIo_.end(), 0);
}

TarvexModel::StepResult TarvexModel::Step() {
    // This copy takes pc back to the first prefix byte on failure. It covers registers alone, so a
    // decoder path that refuses must do so before writing memory or ports.
    const Registers before = regs_;
    Decoder decoder(*this);
    if (!decoder.Run()) {
        regs_ = before;
        return StepResult::UnknownOpcode;
    }
    // The order matters: a timer that expires on this instruction can interrupt in the same Step,
    // with pc already at the next instruction to return to.
    RunTimer();
    TakeTimerInterrupt();
    return StepResult::Ran;
}

void TarvexModel::LoadPhysical(uint32_t address, const std::vector<uint8_t>& bytes) {
    // Addresses wrap at 1 MB: two bytes loaded at 0xFFFFF land at 0xFFFFF and 0.
    for (std::size_t i = 0; i < bytes.size(); ++i) memory_[(address + i) & 0xFFFFF] = bytes[i];
}

// The tests run from the top page down, so xpc takes pages 0xE and 0xF whatever the segment sizes
// say. With segmentSize_ 0xD6, pages 0xD, 6 to 0xC and 0 to 5 use the data segment, the stack
// segment and base 0. A stackSeg_ of 0x70 then maps 0x8123 to 0x78123.
uint32_t TarvexModel::Physical(uint16_t logical) const {
    const int page = logical >> 12;
    uint32_t base = 0;
    if (page >= 0xE)
        base = regs_.xpc;
    else if (page >= (segmentSize_ >> 4))
        base = dataSeg_;
    else if (page >= (segmentSize_ & 0x0F))
        base = stackSeg_;
    return (logical + (base << 12)) & 0xFFFFF;
}

uint16_t TarvexModel::PeekWord(uint16_t logical) const {
    return Word(Peek(static_cast<uint16_t>(logical + 1)), Peek(logical));
}

void TarvexModel::PokeWord(uint16_t logical, uint16_t value) {
    Poke(logical, Low(value));
    Poke(static_cast<uint16_t>(logical + 1), High(value));
}

// Looks at a port without side effects; ports backed by fields are answered from those, not from
// internalIo_.
uint8_t TarvexModel::InternalIo(uint16_t port) const {
    switch (port) {
        case kStackSegPort: return stackSeg_;
        case kDataSegPort: return dataSeg_;
        case kSegSizePort: return segmentSize_;
        case kTimerControlPort: return timerControl_;
        case kTimerPeriodPort: return Low(timerPeriod_);
        case kTimerPeriodPort + 1: return High(timerPeriod_);
        case kTimerStatusPort: return timerStatus_;
        default: return internalIo_[port];
    }
}

uint8_t TarvexModel::InternalIn(uint16_t port) {
    const uint8_t value = InternalIo(port);
    // Reading the status acknowledges the timer, which is how a pending interrupt request is
    // dropped short of a reset. The value was taken first, so the reader still sees the flag.
    if (port == kTimerStatusPort) timerStatus_ = 0;
    return value;
}

void TarvexModel::InternalOut(uint16_t port, uint8_t value) {
    switch (port) {
        case kStackSegPort: stackSeg_ = value; break;
        case kDataSegPort: dataSeg_ = value; break;
        case kSegSizePort: segmentSize_ = value; break;
        case kTimerControlPort: timerControl_ = value; break;
        // Writing either half restarts the count from the period as it then stands: from 0,
        // writing 0x34 low gives 0x0034, then 0x12 high gives 0x1234.
        case kTimerPeriodPort: timerPeriod_ = WithLow(timerPeriod_, value); timerCount_ = timerPeriod_; break;
        case kTimerPeriodPort + 1: timerPeriod_ = WithHigh(timerPeriod_, value); timerCount_ = timerPeriod_; break;
        case kTimerStatusPort: break;  // the timer's to set
        default: internalIo_[port] = value; break;
    }
}

void TarvexModel::ExternalOut(uint16_t port, uint8_t value) {
    externalIo_[port] = value;
    const uint8_t low = static_cast<uint8_t>(port);
    // The byte is stored first, so testPort already finds it in place. Just the low port byte
    // counts: a write to 0x12F3 reports 0xF3. An unset testPort is skipped.
    if (low >= 0xF0 && testPort) testPort(low, value);
}

void TarvexModel::RunTimer() {
    // Priority 0 or a zero period stops the timer and leaves the count where it is.
    if ((timerControl_ & 3) == 0 || timerPeriod_ == 0) return;
    // Ticks count instructions, not clock cycles. A period of 3 goes 3, 2, 1 and sets the status
    // bit on the third tick, then reloads.
    if (timerCount_ <= 1) {
        timerStatus_ |= 0x80;
        timerCount_ = timerPeriod_;
    } else {
        --timerCount_;
    }
}

void TarvexModel::TakeTimerInterrupt() {
    const uint8_t priority = timerControl_ & 3;
    // The request must outrank the current priority; an equal one waits, with the status bit still
    // set, and is tried again after later instructions.
    if (!(timerStatus_ & 0x80) || priority == 0 || priority <= (regs_.ip & 3)) return;
    regs_.sp = static_cast<uint16_t>(regs_.sp - 2);
    PokeWord(regs_.sp, regs_.pc);
    // Raising the priority keeps the handler from being interrupted at once by the same request,
    // since the status bit is not cleared here. A handler should read the status port before it
    // restores the old priority.
    regs_.ip = static_cast<uint8_t>(regs_.ip << 2 | priority);
    // iir supplies the high byte of the handler's address, so the program must load it before
    // letting the interrupt through.
    regs_.pc = static_cast<uint16_t>(regs_.iir << 8 | kTimerVectorOffset);
}
