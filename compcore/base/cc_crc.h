// The CRC-16 of the image files, the download package and the board's
// identification block, one byte at a time, most significant bit first (with
// polynomial 0x1021 and start 0: CRC-16/XMODEM).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t kCrc16Polynomial = 0x1021;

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

// The same CRC a byte at a time through a table of the 256 one-byte steps,
// for the images, where the CRC runs over up to a megabyte. The table is
// built while the program compiles.
struct Crc16Table {
    uint16_t entries[256] = {};
};

consteval Crc16Table MakeCrc16Table(uint16_t polynomial) {
    Crc16Table table;
    for (int byte = 0; byte < 256; ++byte) table.entries[byte] = Crc16Step(static_cast<uint8_t>(byte), polynomial, 0);
    return table;
}

constexpr uint16_t Crc16TableStep(const Crc16Table& table, uint8_t byte, uint16_t crc) {
    return static_cast<uint16_t>((crc << 8) ^ table.entries[(crc >> 8) ^ byte]);
}

// The CRC of a run of bytes, going on from `crc`.
constexpr uint16_t Crc16(const uint8_t* bytes, std::size_t count, uint16_t crc = 0) {
    for (std::size_t i = 0; i < count; ++i) crc = Crc16Step(bytes[i], kCrc16Polynomial, crc);
    return crc;
}
