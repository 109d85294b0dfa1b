// The little-endian stream forms shared by lists and index files: 16-bit
// counts and texts with a 16-bit length prefix (length + 1, then the text and
// its zero byte).
#pragma once
#include <cstdint>
#include <cstring>
#include <istream>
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

inline bool ReadU16(std::istream& in, uint16_t& value) {
    unsigned char bytes[2];
    if (!in.read(reinterpret_cast<char*>(bytes), 2)) return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

inline bool ReadU32(std::istream& in, uint32_t& value) {
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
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

// Reads a text written by WriteText; a text whose bytes do not end in a zero
// is cut at its stored length. False when the stream ends inside it.
inline bool ReadText(std::istream& in, std::string& text) {
    uint16_t n = 0;
    if (!ReadU16(in, n)) return false;
    std::string bytes(n, '\0');
    if (n && !in.read(bytes.data(), n)) return false;
    auto zero = bytes.find('\0');
    text = zero == std::string::npos ? bytes : bytes.substr(0, zero);
    return true;
}
