// Character-class tables the tests hand to the scanners in place of the line
// reader's own.
#pragma once
#include <array>
#include <cstdint>

#include "charclass.h"

namespace char_classes {

using Table = std::array<uint32_t, 256>;

// The English module's classes, where no byte starts a double-byte
// character: besides letters, digits, blanks, line ends, the underscore and
// the dot, the bytes 128 to 255 and the control characters other than
// blanks, line ends and ESC count as letters.
inline Table English() {
    Table table{};
    for (int b = 0; b < 256; ++b) {
        uint32_t c = 0;
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) c = kClassLetter;
        else if (b >= '0' && b <= '9') c = kClassDigit;
        else if (b == ' ' || b == '\t' || b == '\f') c = kClassBlank;
        else if (b == '\n' || b == '\r') c = kClassLineEnd;
        else if (b == '_') c = kClassUnderscore;
        else if (b == '.') c = kClassDot;
        else if (b != 0 && b != 27 && (b < 32 || b > 127)) c = kClassLetter;
        table[b] = c;
    }
    return table;
}

// A double-byte code page in small: ASCII letters, digits, blanks, line ends
// and the underscore, kLeadByte starts a double-byte character and
// kSecondLetter is a letter of its own; other bytes are of no class.
inline constexpr unsigned char kLeadByte = 0x81;
inline constexpr unsigned char kSecondLetter = 0x82;

inline Table WithLeadByte() {
    Table table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = kClassLetter;
    for (int c = '0'; c <= '9'; ++c) table[c] = kClassDigit;
    table[' '] = table['\t'] = table['\f'] = kClassBlank;
    table['\r'] = table['\n'] = kClassLineEnd;
    table['_'] = kClassUnderscore;
    table[kLeadByte] = kClassLeadByte;
    table[kSecondLetter] = kClassLetter;
    return table;
}

}  // namespace char_classes
