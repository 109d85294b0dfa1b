// The little-endian stream forms shared by lists and index files: 16-bit
// counts and texts with a 16-bit length prefix (length + 1, then the text and
// its zero byte).
#pragma once
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

inline void WriteU16(std::ostream& out, uint16_t value) {
    char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

inline void WriteU32(std::ostream& out, uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.write(bytes, 4);
}

// Writes u16 (length + 1), the text and its zero byte. Texts longer than the
// form can hold are cut.
inline void WriteText(std::ostream& out, const char* text) {
    std::size_t length = std::strlen(text);
    if (length > 0xFFFE) length = 0xFFFE;
    WriteU16(out, static_cast<uint16_t>(length + 1));
    out.write(text, static_cast<std::streamsize>(length));
    out.put('\0');
}
