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
inline constexpr uint8_t kRegB = 0;
inline constexpr uint8_t kRegC = 1;
inline constexpr uint8_t kRegD = 2;
inline constexpr uint8_t kRegE = 3;
inline constexpr uint8_t kRegH = 4;
inline constexpr uint8_t kRegL = 5;
inline constexpr uint8_t kRegA = 6;
inline constexpr uint8_t kRegBC = 7;
inline constexpr uint8_t kRegDE = 8;
inline constexpr uint8_t kRegHL = 9;
inline constexpr uint8_t kRegAF = 10;
inline constexpr uint8_t kRegIX = 11;
inline constexpr uint8_t kRegIY = 12;
inline constexpr uint8_t kRegNone = 13;  // passed to a move: the primary register for the operand's type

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
