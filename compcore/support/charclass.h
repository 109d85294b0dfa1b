// Character classes. The line reader fills one table of 256 masks, indexed by
// the unsigned byte value, each holding one class flag or none; every scanner
// of the compiler classes characters through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

enum CharClass : uint32_t {
    kClassLeadByte = 0x01,  // first byte of a double-byte character
    kClassLetter = 0x02,
    kClassDigit = 0x04,
    kClassBlank = 0x08,    // space, tab, form feed
    kClassLineEnd = 0x10,  // carriage return, line feed
    kClassUnderscore = 0x20,
    kClassDot = 0x40,
};

inline constexpr uint32_t kIdentifierStart = kClassLeadByte | kClassLetter | kClassUnderscore;
inline constexpr uint32_t kIdentifierChar = kIdentifierStart | kClassDigit;
inline constexpr uint32_t kBlankOrLineEnd = kClassBlank | kClassLineEnd;

// The table as its readers see it.
using CharClassMasks = std::span<const uint32_t, 256>;

// Bytes of the identifier character at hand: a double-byte lead byte brings its second byte.
inline std::size_t CharacterWidth(uint32_t charClass, unsigned char next) {
    return (charClass & kClassLeadByte) && next != 0 ? 2 : 1;
}
