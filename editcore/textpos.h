// The packed buffer position shared by the text windows, the line buffer and
// the debugger: the line (from 0, signed) in the high 16 bits and the byte
// index into the line's text (from 0) in the low 16 bits. Packed values
// compare as whole 32-bit numbers: by line, then by index. A negative value
// (such as -1) stands for no position.
#pragma once
#include <cstdint>

constexpr int32_t PackPosition(int line, int index) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(line)) << 16) |
                                static_cast<uint16_t>(index));
}

constexpr int PositionLine(int32_t position) {
    return static_cast<int16_t>(static_cast<uint32_t>(position) >> 16);
}

constexpr int PositionIndex(int32_t position) {
    return static_cast<uint16_t>(static_cast<uint32_t>(position) & 0xFFFF);
}
