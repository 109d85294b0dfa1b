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
    constexpr bool operator==(const OpcodeTemplate&) const = default;
};

inline constexpr OpcodeTemplate kEmptyTemplate{};

// Register codes shared by all of code generation.
enum RegisterCode : uint8_t {
    kRegB = 0,
    kRegC = 1,
    kRegD = 2,
    kRegE = 3,
    kRegH = 4,
    kRegL = 5,
    kRegA = 6,
    kRegBC = 7,
    kRegDE = 8,
    kRegHL = 9,
    kRegAF = 10,
    kRegIX = 11,
    kRegIY = 12,
    kRegNone = 13,  // passed to a move: the primary register for the operand's type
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
