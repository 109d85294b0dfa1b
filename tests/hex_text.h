// Emitted bytes as the tests write them: two upper-case hex digits a byte,
// a 16-bit value low byte first, bytes apart by one space.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace hex_text
