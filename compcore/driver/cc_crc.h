// The CRC-16 of the image files and the download package, one byte at a time,
// most significant bit first (with polynomial 0x1021 and start 0:
// CRC-16/XMODEM).
#pragma once
#include <cstdint>

constexpr uint16_t Crc16Step(uint8_t byte, uint16_t polynomial, uint16_t crc) {
    uint32_t value = crc;
    uint32_t data = static_cast<uint32_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
        bool top = ((value ^ data) & 0x8000) != 0;
        value = top ? (value << 1) ^ polynomial : value << 1;
        data <<= 1;
    }
    return static_cast<uint16_t>(value);
}
