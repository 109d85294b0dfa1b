// Bytes and addresses as the tests write them: two upper-case hex digits a
// byte, bytes apart by one space, a 16-bit value low byte first; an address
// in upper-case hex without leading zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace hex_text {

inline std::string Byte(uint32_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

inline std::string Word(uint32_t value) { return Byte(value) + " " + Byte(value >> 8); }

// One byte's text written count times, a space apart ("33 33 33").
inline std::string Bytes(const std::string& byte, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (text.empty() ? "" : " ") + byte;
    return text;
}

// Bytes in a row, a space apart ("3E 05 C9").
inline std::string Row(const uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (text.empty() ? "" : " ") + Byte(bytes[i]);
    return text;
}

inline std::string Row(const std::vector<uint8_t>& bytes) { return Row(bytes.data(), bytes.size()); }

// Byte values written out in a test (only the low byte of each counts).
inline std::string Row(std::initializer_list<uint32_t> values) {
    std::string text;
    for (uint32_t value : values) text += (text.empty() ? "" : " ") + Byte(value);
    return text;
}

// An address or a number: "10E000", "0".
inline std::string Number(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace hex_text
