// Opcode templates: the short byte strings that the operand moves emit, chosen
// from tables by register and addressing class. The first byte of a template
// is (immediate size << 4) | opcode count: bits 0-3 count the opcode bytes
// that follow, bits 4-6 the immediate bytes the instruction takes after its
// other operands. A template of length 0 is empty.
#pragma once
#include <cstdint>

struct OpcodeTemplate {
    uint8_t bytes[4] = {};

    constexpr int Length() const { return bytes[0] & 0x0F; }
    constexpr int ImmediateSize() const { return (bytes[0] >> 4) & 0x07; }
    constexpr bool Empty() const { return Length() == 0; }
    constexpr uint8_t Opcode(int i) const { return bytes[1 + i]; }
};

inline constexpr OpcodeTemplate kEmptyTemplate{};

// Register codes of code generation (the assembler numbers registers its own way).
struct Reg {
    static constexpr uint8_t B = 0;
    static constexpr uint8_t C = 1;
    static constexpr uint8_t D = 2;
    static constexpr uint8_t E = 3;
    static constexpr uint8_t H = 4;
    static constexpr uint8_t L = 5;
    static constexpr uint8_t A = 6;
    static constexpr uint8_t BC = 7;
    static constexpr uint8_t DE = 8;
    static constexpr uint8_t HL = 9;
    static constexpr uint8_t AF = 10;
    static constexpr uint8_t IX = 11;
    static constexpr uint8_t IY = 12;
    static constexpr uint8_t None = 13;  // passed to a move: the primary register for the operand's type
};

// Addressing modes of an operand move.
enum AddressingMode : uint8_t {
    kModeImmediate = 0,
    kModeDirect = 1,
    kModeThroughHl = 2,
    kModeIxIndexed = 3,
    kModeInRegisters = 4,
    kModeSpRelative = 5,
    kModeNotAddressable = 6,
};
